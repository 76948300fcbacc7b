#pragma once
// Turns a source library folder (instruments, samples, resources) into a
// distributable one: every instrument is loaded and saved again under the
// same relative path with its samples read from numbered sample monoliths,
// and the "Resources" folder is packed into the library's resource
// container. Runs on the calling thread and uses the engine's slot 0 as its
// workspace (the multi is erased afterwards); it shows nothing and reports
// through its status and progress. A run writes into a hidden folder of the
// destination and moves what it wrote into place only when everything was
// packed, so a failed or cancelled run leaves the destination as it was.
// Nothing is written outside the destination, and the source is only read.

#include "formats/files/BPath.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class BEngine;

namespace packaging {

struct PackagingStatus {
    static constexpr int32_t kStarted = 1;
    static constexpr int32_t kFailed = 2;
    static constexpr int32_t kSucceeded = 3;
    int32_t code = 0;
    std::string text;
};

// The four settings of a run as the library-creation page and the
// authoring-tool link hand them over; the folders as backslash texts.
struct LibraryCreationSettings {
    std::string libraryName;
    std::string monolithName;
    std::string sourceFolder;
    std::string destinationFolder;
    int32_t unused = 0;
};

class BLibraryPacker {
public:
    // The folder of the destination a run writes into before it moves its
    // files into place.
    static constexpr const char* kStagingFolder = ".tessaro-packing";
    static constexpr const char* kCancelledText = "Packaging cancelled";

    explicit BLibraryPacker(BEngine& engine);
    virtual ~BLibraryPacker() = default;

    // A folder that does not exist is stored empty.
    virtual void SetDestinationFolder(const BPath& folder);
    virtual void SetSourceFolder(const BPath& folder);
    virtual void SetLibraryName(const std::string& name) { libraryName_ = name; }
    virtual void SetMonolithName(const std::string& name) { monolithName_ = name; }
    // One run; its result through ReportStatus and GetStatus.
    virtual void Pack();
    // Takes the four settings (in the setters' order) and packs.
    void PackWithSettings(const LibraryCreationSettings& settings);
    // From any thread: the run under way stops at its next step and writes
    // nothing into the destination.
    void RequestCancel() { cancelRequested_ = true; }

    const std::string& GetLibraryName() const { return libraryName_; }
    const std::string& GetMonolithName() const { return monolithName_; }
    const PackagingStatus& GetStatus() const { return status_; }
    // One line per thing that failed in the last run.
    const std::vector<std::string>& GetFailures() const { return failures_; }

    // Bytes one sample monolith may hold (2000 MiB unless a test asks less).
    void SetSampleMonolithLimit(uint64_t bytes) { sampleMonolithLimit_ = bytes; }
    // Who hears the status: the authoring-tool link, the command line.
    void SetStatusListener(std::function<void(const PackagingStatus&)> listener) { listener_ = std::move(listener); }
    // Hears each step of a run: the share done (0..1) and what is being done.
    using ProgressListener = std::function<void(double done, const std::string& step)>;
    void SetProgressListener(ProgressListener listener) { progress_ = std::move(listener); }

private:
    void ReportStatus(int32_t code, std::string text);
    void ReportProgress(double done, const std::string& step);
    // True when the run must end here: cancelled, or the source is gone.
    bool Halted();
    std::string PackIntoStaging(const std::string& baseName);
    void CommitStaging(const std::string& baseName);
    bool CollectReferencedSamples(const std::vector<std::filesystem::path>& instruments,
                                  std::vector<std::filesystem::path>& referenced);
    bool CheckSamples(const std::vector<std::filesystem::path>& sampleFiles,
                      const std::vector<std::filesystem::path>& referenced);
    void PackResources(const std::string& baseName);
    void PackSamples(const std::vector<std::filesystem::path>& referenced, const std::string& baseName);
    std::vector<std::pair<std::filesystem::path, std::string>> CollectSnapshots();
    void ResaveInstruments(const std::vector<std::filesystem::path>& instruments);

    BEngine& engine_;
    std::filesystem::path source_;
    std::filesystem::path destination_;
    // Where a run writes: the staging folder inside the destination.
    std::filesystem::path target_;
    std::string libraryName_;
    std::string monolithName_;
    uint64_t sampleMonolithLimit_;
    // Source sample (its path text) -> where it lies in a sample monolith;
    // filled during a run only.
    std::map<std::string, BPath> sampleLocations_;
    std::vector<std::string> failures_;
    PackagingStatus status_;
    std::function<void(const PackagingStatus&)> listener_;
    ProgressListener progress_;
    std::atomic<bool> cancelRequested_{false};
    bool cancelled_ = false;
    bool sourceGone_ = false;
};

} // namespace packaging
