#pragma once
// What the cores that filter at a multiple of the sample rate share: one
// resampler pair for all channels (state per channel, rows once), the rate
// and block size they are prepared for, and at most 16 channels.

#include "engine/effects/PolyphaseResampler.h"

#include "dsp/IDSPCore.h"

#include <algorithm>
#include <cstdint>

namespace OV::TESSAROFX {

class OversampledCore : public OV::FXPLUGIN::IDSPCore4Tessaro {
public:
    static constexpr int32_t kMaxChannels = 16;

    void release() override
    {
        upsampler.release();
        downsampler.release();
    }
    bool setNumInputs(int32_t count) override
    {
        return IDSPCore4Tessaro::setNumInputs(std::clamp(count, 0, kMaxChannels));
    }
    bool setNumOutputs(int32_t count) override
    {
        return IDSPCore4Tessaro::setNumOutputs(std::clamp(count, 0, kMaxChannels));
    }

    PolyphaseResampler upsampler;
    PolyphaseResampler downsampler;
    float sampleRate = -1.0f;
    float samplePeriod = -1.0f;
    int32_t blockSize = -1;

protected:
    // A block of 0 frames counts as 1.
    void storeRate(float rate, int32_t block)
    {
        sampleRate = rate;
        samplePeriod = 1.0f / rate;
        blockSize = std::max(block, 1);
    }
};

} // namespace OV::TESSAROFX
