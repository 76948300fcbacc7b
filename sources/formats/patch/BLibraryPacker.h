#pragma once
// Turns a source library folder (instruments, samples, resources) into a
// distributable one: every instrument is loaded and saved again under the
// same relative path with its samples read from numbered sample monoliths,
// and the "Resources" folder is packed into the library's resource
// container. Runs on the calling thread and uses the engine's slot 0 as its
// workspace (the multi is erased afterwards); it shows nothing and reports
// through its status. Nothing is written outside the destination, and the
// source is only read.

#include "formats/files/BPath.h"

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

class BLibraryPacker {
public:
    explicit BLibraryPacker(BEngine& engine);
    virtual ~BLibraryPacker() = default;

    // A folder that does not exist is stored empty.
    virtual void SetDestinationFolder(const BPath& folder);
    virtual void SetSourceFolder(const BPath& folder);
    virtual void SetLibraryName(const std::string& name) { libraryName_ = name; }
    virtual void SetMonolithName(const std::string& name) { monolithName_ = name; }
    // One run; its result through ReportStatus and GetStatus.
    virtual void Pack();

    const std::string& GetLibraryName() const { return libraryName_; }
    const std::string& GetMonolithName() const { return monolithName_; }
    const PackagingStatus& GetStatus() const { return status_; }
    // One line per thing that failed in the last run.
    const std::vector<std::string>& GetFailures() const { return failures_; }

    // Bytes one sample monolith may hold (2000 MiB unless a test asks less).
    void SetSampleMonolithLimit(uint64_t bytes) { sampleMonolithLimit_ = bytes; }
    // Who hears the status: the authoring-tool link, the command line.
    void SetStatusListener(std::function<void(const PackagingStatus&)> listener) { listener_ = std::move(listener); }

private:
    void ReportStatus(int32_t code, std::string text);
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
    std::string libraryName_;
    std::string monolithName_;
    uint64_t sampleMonolithLimit_;
    // Source sample (its path text) -> where it lies in a sample monolith;
    // filled during a run only.
    std::map<std::string, BPath> sampleLocations_;
    std::vector<std::string> failures_;
    PackagingStatus status_;
    std::function<void(const PackagingStatus&)> listener_;
};

} // namespace packaging
