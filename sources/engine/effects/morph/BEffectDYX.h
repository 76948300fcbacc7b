#pragma once
// The morph effect for N channels: the per-channel converters, pending
// outputs and sample area sized at compile time. N runs 1..10 and 12..16;
// an 11-channel group takes the 12-channel instance.

#include "engine/effects/morph/BEffectDYXBase.h"

template <int32_t N>
class BEffectDYX final : public BEffectDYXBase {
    static_assert(N >= 1 && N <= 16 && N != 11, "the morph effect exists for 1..10 and 12..16 channels");

public:
    bool SupportsChannelCount(int32_t count) const override { return count == N; }

protected:
    ChannelArea Area() const override
    {
        // The area is this object's own state; the base writes it only
        // through a non-const path.
        auto* self = const_cast<BEffectDYX*>(this);
        return {self->inputConverters, self->outputConverters, self->pending, self->samples, N};
    }

private:
    BDyxResampler inputConverters[N] = {};
    BDyxResampler outputConverters[N] = {};
    float pending[N][kPendingOutputs] = {};
    alignas(16) float samples[N * (kAccumulation + kBlock)] = {};
};

// The instance a group of `channels` channels runs; 0 above 16.
constexpr int32_t MorphEffectChannels(int32_t channels)
{
    if (channels < 0 || channels > 16)
        return 0;
    if (channels <= 1)
        return 1;
    return channels == 11 ? 12 : channels;
}
