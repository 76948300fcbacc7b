#pragma once
// Reading a table set: the pair of mip levels the pitch asks for, the point
// of two neighbouring frames and two levels to read, and the four readers
// behind the qualities. Per sample of a voice, on the thread that renders
// it; nothing here allocates or fails (the callers keep the position and
// read phase within 0..1 and the increment finite).

#include "engine/machines/WavetableData.h"
#include "engine/machines/WavetableSinc.h"

#include <array>
#include <cstdint>

namespace wavetable {

// Level i is band-limited for periods of at least this many output samples.
inline constexpr const std::array<float, kMipLevels>& kLevelPeriods = kWavetableHarmonicLimits;

constexpr std::array<float, kMipLevels - 1> MakePeriodReciprocals()
{
    std::array<float, kMipLevels - 1> r{};
    for (size_t i = 0; i + 1 < size_t(kMipLevels); ++i)
        r[i] = 1.0f / (kLevelPeriods[i] - kLevelPeriods[i + 1]);
    return r;
}
inline constexpr std::array<float, kMipLevels - 1> kPeriodReciprocals = MakePeriodReciprocals();

} // namespace wavetable

// The oscillator of one voice.
struct WavetableOscState {
    // Cycles per output sample; the tick stores it before the level choice.
    float increment = 0.0f;
    float phase = 0.0f;
    // Weight of the upper level.
    float levelBlend = 0.0f;
    uint64_t lowerLevel = 0;
    uint64_t upperLevel = 0;
    double sampleRate = 0.0;
    float reciprocalRate = 0.0f;
    // Phase of the inharmonic family's shift.
    float secondPhase = 0.0f;
};

// Where one sample is read: two frames, and in each the lower and upper
// level's absolute index, fraction and half step.
struct WavetableReadPos {
    float frameFraction = 0.0f;
    uint64_t lowerFrame = 0;
    uint64_t upperFrame = 0;
    uint64_t lowerIndex = 0;
    uint64_t upperIndex = 0;
    float lowerFraction = 0.0f;
    float upperFraction = 0.0f;
    float lowerHalfStep = 0.0f;
    float upperHalfStep = 0.0f;
};

// What a tick reads for one frame: the table set and the frame's values.
struct WavetableLeafParams {
    const WavetableMips* tableSet;
    const int32_t& quality;
    const int32_t& mode;
    const float& form;
    const float& position;
    const float& frequency;
    const int32_t& family;
    const float& inharmonic;
};

using WavetableFrameList = std::vector<std::unique_ptr<WavetableMipSet>>;

// The level pair for a read cycle of 1 / (ratio × increment) samples. The
// stored pair is kept while the period stays inside it.
inline void SelectMipLevel(WavetableOscState& state, float ratio)
{
    using wavetable::kLevelPeriods;
    const float period = 1.0f / (ratio * state.increment);
    if (!(period > 2.0f)) {
        state.lowerLevel = state.upperLevel = 28;
        state.levelBlend = 0.0f;
        return;
    }
    if (period >= 2047.0f) {
        state.lowerLevel = state.upperLevel = 0;
        state.levelBlend = 0.0f;
        return;
    }
    if (!(state.upperLevel == state.lowerLevel + 1 && kLevelPeriods[state.lowerLevel] >= period &&
          period > kLevelPeriods[state.upperLevel])) {
        // The smallest level whose period lies below.
        uint64_t low = 1;
        uint64_t high = 28;
        while (low < high) {
            const uint64_t mid = (low + high) / 2;
            if (kLevelPeriods[mid] < period)
                high = mid;
            else
                low = mid + 1;
        }
        state.upperLevel = low;
        state.lowerLevel = low - 1;
    }
    state.levelBlend = (kLevelPeriods[state.lowerLevel] - period) * wavetable::kPeriodReciprocals[state.lowerLevel];
}

inline WavetableReadPos LocateTableRead(const WavetableOscState& state, const WavetableLeafParams& params,
                                        float readPhase)
{
    WavetableReadPos pos;
    // The callers keep at least one frame; a position outside 0..1 (or not
    // a number) is held at the nearer end before it becomes an index.
    const auto last = uint64_t(params.tableSet->frames.size() - 1);
    const float at = params.position < 1.0f ? (params.position > 0.0f ? params.position : 0.0f) : 1.0f;
    const float p = float(last) * at;
    pos.lowerFrame = uint64_t(p);
    pos.upperFrame = pos.lowerFrame + 1 < last ? pos.lowerFrame + 1 : last;
    pos.frameFraction = p - float(pos.lowerFrame);

    const auto lowerSize = wavetable::LevelSize(int32_t(state.lowerLevel));
    const float x = float(lowerSize) * readPhase;
    const auto k = uint64_t(x);
    pos.lowerIndex = k + uint64_t(wavetable::kLevelOffsets[state.lowerLevel]);
    pos.lowerFraction = x - float(k);
    pos.lowerHalfStep = float(lowerSize) * state.increment * 0.5f;
    const auto upperSize = wavetable::LevelSize(int32_t(state.upperLevel));
    if (upperSize == lowerSize) {
        pos.upperIndex = k + uint64_t(wavetable::kLevelOffsets[state.upperLevel]);
        pos.upperFraction = pos.lowerFraction;
        pos.upperHalfStep = pos.lowerHalfStep;
    } else {
        const float y = float(upperSize) * readPhase;
        const auto j = uint64_t(y);
        pos.upperIndex = j + uint64_t(wavetable::kLevelOffsets[state.upperLevel]);
        pos.upperFraction = y - float(j);
        pos.upperHalfStep = float(upperSize) * state.increment * 0.5f;
    }
    return pos;
}

namespace wavetable {

// The four points of two frames and two levels, crossfaded by the level
// blend and then by the frame fraction.
template <class Point>
inline float ReadCrossfaded(const WavetableOscState& state, const WavetableFrameList& frames,
                            const WavetableReadPos& pos, Point point)
{
    const float* f0 = frames[pos.lowerFrame]->samples;
    const float* f1 = frames[pos.upperFrame]->samples;
    const float a = point(f0, pos.lowerIndex, pos.lowerFraction, pos.lowerHalfStep);
    const float b = point(f1, pos.lowerIndex, pos.lowerFraction, pos.lowerHalfStep);
    const float c = point(f0, pos.upperIndex, pos.upperFraction, pos.upperHalfStep);
    const float d = point(f1, pos.upperIndex, pos.upperFraction, pos.upperHalfStep);
    const float y0 = a + (c - a) * state.levelBlend;
    const float y1 = b + (d - b) * state.levelBlend;
    return y0 + (y1 - y0) * pos.frameFraction;
}

} // namespace wavetable

// "Lo-Fi": the stored sample at or before the read point.
inline float ReadTableTruncated(const WavetableOscState& state, const WavetableFrameList& frames,
                                const WavetableReadPos& pos)
{
    return wavetable::ReadCrossfaded(state, frames, pos,
                                     [](const float* f, uint64_t index, float, float) { return f[index]; });
}

// "Medium": Catmull-Rom through the four samples around the read point.
inline float ReadTableHermite(const WavetableOscState& state, const WavetableFrameList& frames,
                              const WavetableReadPos& pos)
{
    return wavetable::ReadCrossfaded(state, frames, pos, [](const float* f, uint64_t index, float t, float) {
        const float s = (f[index + 1] - f[index - 1]) * 0.5f;
        const float e = f[index] - f[index + 1];
        const float c3 = (f[index + 2] - f[index]) * 0.5f + (e + s) + e;
        const float c2 = -(e + s + c3);
        return ((c3 * t + c2) * t + s) * t + f[index];
    });
}

// "High" (the short filter) and "Best" (the long one). Both frames share a
// level's weights, and levels of one length share them too.
inline float ReadTableSinc(const WavetableOscState& state, const WavetableFrameList& frames,
                           const WavetableReadPos& pos, const OV::DSP::SincTable& table)
{
    const float* f0 = frames[pos.lowerFrame]->samples;
    const float* f1 = frames[pos.upperFrame]->samples;
    WavetableSincTaps lower;
    lower.Make(table, pos.lowerHalfStep, pos.lowerFraction);
    const float a = lower.Apply(f0, pos.lowerIndex);
    const float b = lower.Apply(f1, pos.lowerIndex);
    float c;
    float d;
    if (pos.upperHalfStep == pos.lowerHalfStep && pos.upperFraction == pos.lowerFraction) {
        c = lower.Apply(f0, pos.upperIndex);
        d = lower.Apply(f1, pos.upperIndex);
    } else {
        WavetableSincTaps upper;
        upper.Make(table, pos.upperHalfStep, pos.upperFraction);
        c = upper.Apply(f0, pos.upperIndex);
        d = upper.Apply(f1, pos.upperIndex);
    }
    const float y0 = a + (c - a) * state.levelBlend;
    const float y1 = b + (d - b) * state.levelBlend;
    return y0 + (y1 - y0) * pos.frameFraction;
}
