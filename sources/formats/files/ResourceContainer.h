#pragma once
// An instrument's resources: the files its interface and scripts load by name,
// kept as loose files in a "Resources" folder while authoring and packed into
// one resource container (a monolith, extension qzr) holding the same tree for
// distribution. The lookups find a resource in either place.

#include "formats/files/BPath.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace resources {

enum Kind : int32_t {
    kPicture = 0,
    kPictureProperties = 1, // the text file beside a picture, same base name
    kScript = 2,
    kImpulseResponse = 3,
    kData = 4,
    kPerformanceView = 5,
};

inline constexpr const char* kRootFolder = "Resources";

// The subfolder of "Resources" holding the kind; null for an unknown kind.
const char* KindFolder(int32_t kind);
// The extensions the kind's lookup tries, in order, upper case.
std::vector<std::string> KindExtensions(int32_t kind);

// What a pack did. The counts follow the container's folders; `unpacked`
// counts files that do not belong where they lie (a picture without its
// property file counts, as does a property file without its picture),
// `subfolders` folders the container cannot hold.
struct PackReport {
    int32_t pictures = 0;
    int32_t scripts = 0;
    int32_t impulseResponses = 0;
    int32_t dataFiles = 0;
    int32_t performanceViews = 0;
    int32_t unpacked = 0;
    int32_t subfolders = 0;
    // Empty when the container was written; else why it was not.
    std::string error;

    bool Written() const { return error.empty(); }
    // Files were left out, or nothing was written: the user has to know.
    bool HasProblem() const { return unpacked > 0 || !Written(); }
    // The report text the packing callers show.
    std::string Text() const;
};

// Packs `source` (when empty, the "Resources" folder beside the container)
// into the container file, replacing it. False, writing nothing, when the
// source folder does not exist or the container cannot be written (the old
// container stays); the report says which. Any thread; the sources are only
// read.
bool PackResourceContainer(const std::filesystem::path& container, const std::filesystem::path& source,
                           PackReport& report);

// The first existing candidate of `name` for the kind in the folders, in
// order (loose folders and folders inside a container alike); an empty path
// when none holds it. A name already carrying one of the kind's extensions
// has it replaced by each one in turn, any other gets them added.
BPath FindResourceFile(const std::vector<BPath>& folders, const std::string& name, int32_t kind);

// The library folder an instrument folder lies in: the folder holding the
// nearest "Instruments" folder at or above it; empty outside a library.
std::filesystem::path FindLibraryFolder(const std::filesystem::path& instrumentFolder);
// The "Resources" folder inside the packed library's resource container (the
// first qzr file in its "Samples" folder); an empty path when it has none.
BPath FindPackedResources(const std::filesystem::path& libraryFolder);

// The whole content of a file, or of an entry inside a container; empty when
// it cannot be read whole.
std::string ReadFileToString(const BPath& path);

} // namespace resources
