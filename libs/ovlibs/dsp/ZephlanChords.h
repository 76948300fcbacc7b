#pragma once
// The Zephlan flanger's chords: the ratios its four comb lines are tuned to
// against the pitch (line 0 always 1), and their names.

#include <cstdint>

namespace ov::fxweave::dsp {

struct ZephlanChord {
    const char* name;
    float ratios[4];
};

constexpr int32_t kZephlanChordCount = 24;

// Index clamped to 0..23.
const ZephlanChord& zephlanChord(int32_t index);

} // namespace ov::fxweave::dsp
