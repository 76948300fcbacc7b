#pragma once
// Upper-case identifiers of modulation assignments ("LFO_SINE_CUTOFF",
// "VEL_VOLUME") derived from the module type names and the target names.

#include "engine/parameters/ModulationTargetNames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr int32_t kModuleLabelCount = 16;

// What an internal modulator block keeps between label builds.
struct InternalModLabelCache {
    std::string prefix;
    bool prefixDirty = true;
    uint16_t labelDirty = 0xFFFF; // one bit per target
    std::array<std::string, kModuleLabelCount> labels;
};

// Labels of the first `targetCount` targets (clamped to 0..16) of an internal
// modulator with `typeCode`. Rebuilds the prefix when it is dirty and the labels
// whose bit is set; other positions take the stored label, and positions at or
// above the count are marked dirty. The caller stores the result back.
std::array<std::string, kModuleLabelCount> BuildTargetLabels(int32_t typeCode, const ModulationTargetKind* targets,
                                                             int32_t targetCount, InternalModLabelCache& cache);

// Label of an external-source assignment, or nothing when the label is clean
// or the block is a zone envelope (mode 2, which only clears the flag).
std::optional<std::string> MakeExternalModLabel(int32_t mode, int32_t source, ModulationTargetKind target,
                                                bool& labelDirty);

// The short code of an external source ("PB", "VEL"); empty for unknown ones.
const char* GetExternalSourceLabelCode(int32_t source);
