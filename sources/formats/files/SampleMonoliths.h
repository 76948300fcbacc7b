#pragma once
// The samples of a packed library: gathered, in path order, into numbered
// sample monoliths ("<base>_<n>.qzx" in the destination's "Samples" folder),
// each holding one "Samples" folder. A part closes when the next sample
// would take it past the size limit; that sample opens the next part.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace packaging {

// The limit of one sample monolith.
inline constexpr uint64_t kSampleMonolithLimit = 2000ull << 20;

struct SamplePartPlan {
    // The samples of each part, part 0 first; a part may be empty (when the
    // first sample alone is over the limit, part 0 is).
    std::vector<std::vector<std::filesystem::path>> parts;
    // One line per sample left out (its size could not be had).
    std::vector<std::string> failures;
};

// Splits the samples, taken in the given order, by their sizes (64-bit).
SamplePartPlan PlanSampleParts(const std::vector<std::filesystem::path>& samples, uint64_t limitBytes);

// destination/Samples/<base>_<part>.qzx
std::filesystem::path SampleMonolithPath(const std::filesystem::path& destination, const std::string& baseName,
                                         int32_t part);

// Writes one part: a "Samples" folder holding every sample by its file name
// (the record type from its extension). An empty part writes nothing and
// removes an old file of that name: a directory without entries cannot be
// read back. Empty error text on success; the old file stays on failure.
std::string WriteSampleMonolith(const std::vector<std::filesystem::path>& samples,
                                const std::filesystem::path& target);

// Removes "<base>_<n>.qzx" parts from `firstStale` on that an earlier run of
// the same name left; answers how many went.
int32_t RemoveStaleSampleParts(const std::filesystem::path& destination, const std::string& baseName,
                               int32_t firstStale);

// Why a library cannot be packed from `source` into `destination`: empty
// when both folders exist and neither lies inside the other (nor are they
// the same), so nothing written can reach the source.
std::string CheckPackFolders(const std::filesystem::path& source, const std::filesystem::path& destination);

} // namespace packaging
