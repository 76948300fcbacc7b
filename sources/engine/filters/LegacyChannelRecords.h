#pragma once
// What the legacy filters with their own span loop share: the guard that
// skips a coefficient update for an unchanged setting, the channel loop, and
// the per-channel state records (cleared on reset, read by the tail test).
// Render thread, except Clear (reset).

#include "engine/filters/BFilterBase_MF.h"
#include "engine/filters/FilterStateGuard.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace legacy_records {

// Stores a new cutoff and resonance and says so; false when both are within
// 1e-6 of the last ones, which keeps the coefficients. Compared in double.
inline bool TakeSetting(BFilterBase_MF& filter, float cutoff, float resonance)
{
    if (std::fabs(static_cast<double>(cutoff) - filter.lastCutoff) < 1e-6 &&
        std::fabs(static_cast<double>(resonance) - filter.lastResonance) < 1e-6)
        return false;
    filter.lastCutoff = cutoff;
    filter.lastResonance = resonance;
    return true;
}

// The note-based filters' angle per Hz; 0 before a rate.
inline float RadiansPerHz(float sampleRate)
{
    return sampleRate > 0.0f ? 6.283f / sampleRate : 0.0f;
}

// The channels a span may touch: both counts bound it.
inline int32_t SpanChannels(const BEffectBase& filter)
{
    return filter_state::SpanChannels(filter.inputChannelCount, filter.outputChannelCount,
                                      BEffectBase::kMaxChannels);
}

// Runs body(channel, in, out) for every channel of the span that has both buffers.
template <class Body>
void ForEachChannel(const BEffectBase& filter, const Body& body)
{
    const int32_t channels = SpanChannels(filter);
    for (int32_t ch = 0; ch < channels; ++ch)
    {
        const float* in = filter.inputs[ch];
        float* out = filter.outputs[ch];
        if (in == nullptr || out == nullptr)
            continue;
        body(ch, in, out);
    }
}

template <std::size_t Channels, std::size_t Values>
void Clear(float (&records)[Channels][Values])
{
    for (auto& record : records)
        std::fill(std::begin(record), std::end(record), 0.0f);
}

// True when a value of a channel the span may touch is above the threshold.
template <std::size_t Channels, std::size_t Values>
bool AnyAbove(const BEffectBase& filter, const float (&records)[Channels][Values], float threshold)
{
    const int32_t channels = SpanChannels(filter);
    for (int32_t ch = 0; ch < channels; ++ch)
        for (float v : records[ch])
            if (std::fabs(v) > threshold)
                return true;
    return false;
}

} // namespace legacy_records
