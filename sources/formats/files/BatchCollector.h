#pragma once
// Where a batch consolidation puts the files its patches refer to. One
// collector per kind of file (samples, wallpapers, impulse responses) lives
// for the whole batch: a file used by several patches is planned once and
// every patch points at the same copy. The collecting kind gathers all into
// "Collected Samples", the mirroring kind repeats the source folder's
// structure below the destination.

#include "formats/files/BPath.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace BatchCollect {

enum Kind : int32_t { kSamples = 0, kWallpapers = 1, kImpulseResponses = 2 };

class BatchCollector {
public:
    static constexpr const char* kCollectedFolder = "Collected Samples";
    static constexpr const char* kPicturesFolder = "Wallpapers&IRSamples";
    static constexpr const char* kInstrumentsFolder = "Instruments";

    BatchCollector(const BPath& sourceRoot, const BPath& destinationRoot, int32_t kind, std::FILE* log);
    BatchCollector(const BatchCollector&) = delete;
    BatchCollector& operator=(const BatchCollector&) = delete;
    virtual ~BatchCollector() = default;

    // Where the patch itself is saved.
    virtual BPath PlanPatchPath(const BPath& patchPath) const;
    // A destination for each current source; a source planned earlier in the
    // batch keeps its earlier one.
    virtual void PlanDestinations();
    // The patch's referenced files of this collector's kind, each once;
    // empty paths are left out. The current lists start afresh.
    void GatherFiles(const std::vector<BPath>& referenced);
    // Every current destination's folder, with its parents. False at the
    // first that cannot be made (logged).
    bool CreateDestinationFolders() const;

    int32_t GetKind() const { return kind_; }
    const BPath& GetSourceRoot() const { return sourceRoot_; }
    const BPath& GetDestinationRoot() const { return destinationRoot_; }
    const std::vector<BPath>& GetSources() const { return sources_; }
    const std::vector<BPath>& GetDestinations() const { return destinations_; }
    const std::vector<BPath>& GetPlannedDestinations() const { return plannedDestinations_; }

    // The collecting kind's place for a file: below "Collected Samples" (and
    // "Wallpapers&IRSamples" for pictures and impulse responses), in a
    // folder named like the file's own folder, " 1", " 2"... added to the
    // name while another planned file has that place. `taken` are further
    // places to avoid (another collector's in the shared picture folder).
    BPath MakeCollectedFilePath(const BPath& source, const std::vector<BPath>* taken = nullptr) const;
    // destination + "Instruments" + the patch's folder below the source root + its name.
    BPath MakeCollectedPatchPath(const BPath& patchPath) const;
    // Avoided by MakeCollectedFilePath besides this collector's own plans.
    void ShareNamesWith(const BatchCollector* other) { sharedNames_ = other; }

protected:
    // The planned destination of a source planned earlier, or null.
    const BPath* PlannedDestinationOf(const BPath& source) const;
    void AddPlanned(const BPath& source, const BPath& destination);

    BPath destinationRoot_;
    BPath sourceRoot_;
    std::vector<BPath> sources_;
    std::vector<BPath> destinations_;
    int32_t kind_ = kSamples;
    std::FILE* log_ = nullptr;
    std::vector<BPath> plannedSources_;
    std::vector<BPath> plannedDestinations_;
    const BatchCollector* sharedNames_ = nullptr;
};

class BatchCollectorKeepStructure : public BatchCollector {
public:
    using BatchCollector::BatchCollector;
    // destination + the patch's path below the source root.
    BPath PlanPatchPath(const BPath& patchPath) const override;
    // Files below the source root keep their place below the destination,
    // others are collected.
    void PlanDestinations() override;
};

// Every instrument, bank and multi file below the folder, recursively, in
// name order; entries whose name begins with '.' are left out.
std::vector<BPath> CollectPatchFiles(const BPath& folder);

} // namespace BatchCollect
