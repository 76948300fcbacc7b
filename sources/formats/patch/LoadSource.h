#pragma once
// What a load reads, decided once: the file is opened a single time, and its
// kind, road, version class, the monolith item or container part inside it
// and the folder its samples resolve against all come from the bytes read
// then. The readers take these bytes; a file replaced after the decision
// cannot be read as something it was not classified as.

#include "formats/files/BPath.h"
#include "platform/FileStatus.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Which reader a load takes.
enum class LoadRoad : int32_t {
    kCurrent,          // binary header 0x110 or higher, or a sound container
    kKit,              // "KIT", or a plain file with the 36-byte header
    kSecondGeneration, // version-2 text patches and binary headers below 0x110
    kForeign,          // a converter path
    kNotLoadable,      // empty, a container item given directly, library-relative
    kWrongType,        // an extension that is neither native nor legacy
    kUnreadable,       // does not open, its monolith holds no patch, or it changed while read
};

// The native kinds, as the readers number them.
enum LoadKind : int32_t {
    kLoadKindMulti = 1,
    kLoadKindBank = 2,
    kLoadKindInstrument = 3,
    kLoadKindGroup = 5,
};

struct LoadSource {
    BPath askedPath;
    // The patch to read: the asked path, or the patch item inside its monolith,
    // or the "patch.<ext>" part of its file container.
    BPath readPath;
    // The folder sample paths resolve against: the file's folder, or the root
    // of its monolith or container.
    BPath sampleRoot;
    std::string extension; // upper-cased; empty for paths that are no file
    LoadRoad road = LoadRoad::kNotLoadable;
    int32_t kind = kLoadKindInstrument;
    // 4 sound container, 3 header 0x110 or higher, 2 0x100..0x10F, 1 below
    // 0x100, 0 none (text patches).
    int32_t versionClass = 0;
    int32_t headerSize = 0; // 36, 170, 222; 0 without a header
    bool monolith = false;
    bool container = false;
    // The bytes of readPath. Complete unless larger than a reader holds in
    // memory; then only its first bytes are here and the reader opens
    // readPath, once it has checked that the file is still the one classified.
    std::vector<uint8_t> content;
    bool contentComplete = false;
    platform::FileIdentity identity; // of the file on disk that holds readPath
    bool hasIdentity = false;
};

// UI thread. Opens the file once through the file layer; a failure is a road,
// never an exception. Empties the container registry before a monolith or
// container is looked into, as a current-format read needs.
LoadSource ClassifyLoadSource(const BPath& path);
// The same for a file of any extension that is read but not loaded into a
// slot (a preset, a snapshot): judged by its bytes alone, the container
// registry left as it is. The kind stays the instrument's.
LoadSource ClassifyFileSource(const BPath& path);

// The file on disk is still the one the source was classified from (same
// file, size and write time).
bool IsLoadSourceUnchanged(const LoadSource& source);

// The version class of a file's first bytes (see LoadSource::versionClass).
int32_t InstrumentFileVersionOfBytes(const uint8_t* bytes, size_t length);
