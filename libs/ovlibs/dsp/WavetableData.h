#pragma once
// The table set of one wavetable: per frame a mip set of 29 band-limited
// levels, the same for the frame's quadrature copy, and the DC of each
// frame. Built from sample data at load time (WavetableMipBuilder.h),
// owned by the sample and only read while voices play.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace wavetable {

inline constexpr int32_t kMipLevels = 29;
inline constexpr int32_t kGuardSamples = 20;
inline constexpr int32_t kMipSetFloats = 25704;
inline constexpr int32_t kFrameSamples = 2048;
inline constexpr int32_t kMaxFrames = 256;

// Three levels each of 4096, 2048 … 16 samples, then two of 8.
constexpr int32_t LevelSize(int32_t level) { return 4096 >> (level / 3); }

// Offset of a level's first real sample in its set: each level sits between
// a leading and a trailing guard of 20 samples.
constexpr std::array<int32_t, kMipLevels> MakeLevelOffsets()
{
    std::array<int32_t, kMipLevels> offsets{};
    int32_t running = kGuardSamples;
    for (int32_t level = 0; level < kMipLevels; ++level) {
        offsets[static_cast<size_t>(level)] = running;
        running += LevelSize(level) + 2 * kGuardSamples;
    }
    return offsets;
}
inline constexpr std::array<int32_t, kMipLevels> kLevelOffsets = MakeLevelOffsets();
static_assert(kLevelOffsets[28] + LevelSize(28) + kGuardSamples == kMipSetFloats);

// Per level, about a third of an octave apart; level i keeps the harmonics
// below trunc(limit × 0.5).
inline constexpr std::array<float, kMipLevels> kWavetableHarmonicLimits = {
    2048, 1625, 1290, 1024, 812, 645, 512, 406, 322, 256, 203, 161, 128, 101, 80,
    64,   50,   40,   32,   25,  20,  16,  12,  10,  8,   6,   4,   3,   2};

} // namespace wavetable

struct alignas(64) WavetableMipSet {
    float samples[wavetable::kMipSetFloats];

    const float* Level(int32_t level) const { return samples + wavetable::kLevelOffsets[static_cast<size_t>(level)]; }
    float* Level(int32_t level) { return samples + wavetable::kLevelOffsets[static_cast<size_t>(level)]; }
};

struct WavetableMips {
    std::vector<std::unique_ptr<WavetableMipSet>> frames;
    std::vector<std::unique_ptr<WavetableMipSet>> quadratureFrames;
    std::vector<float> frameDc;

    int32_t FrameCount() const { return static_cast<int32_t>(frames.size()); }
};
