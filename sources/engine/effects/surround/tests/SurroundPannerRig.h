#pragma once
// A surround panner made as a chain makes it (rate, channel count, the
// block's transfer, reset) and run in place over whole signals, with as many
// source channels in and speaker channels out as a chain wires it.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/surround/BEffectSurroundPanner.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/parblocks/BParFXInsertKinds.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace surround_panner_test {

using Signal = std::vector<std::vector<float>>;
constexpr float kRate = 44100.0f;

struct SurroundPannerRig {
    using P = BParFXSurroundPanner;

    // The output layout `speakers`; the air filter off unless a case asks.
    explicit SurroundPannerRig(int32_t speakers = 16, float sampleRate = kRate) : rate(sampleRate)
    {
        block.SetDefaults();
        P::LoadSpeakerPreset(block.speakers, block.speakerCount, speakers);
        block.option597 = false;
        panner->SetValue(rate);
        panner->SetChannelCount(2);
        panner->ResetSmoothing();
    }

    // Sources at these positions (x, y), not LFE.
    void PlaceSources(std::initializer_list<std::pair<float, float>> at)
    {
        block.pointCount = 0;
        for (const auto& [x, y] : at)
            block.points[block.pointCount++] = {x, y, false};
    }
    void Apply() { panner->ApplyTransfer(effect_transfer::SurroundPannerValuesOf(block, rate)); }
    void Start()
    {
        Apply();
        panner->Reset();
    }

    // `in` holds the source channels; the output the first `outputs` channels.
    Signal Run(const Signal& in, int32_t frames, int32_t blockLength, int32_t outputs, bool active = true)
    {
        Signal out(size_t(outputs), std::vector<float>(size_t(frames), 0.0f));
        for (int32_t from = 0; from < frames; from += blockLength) {
            const int32_t n = std::min(blockLength, frames - from);
            for (int32_t c = 0; c < 16; ++c)
                std::fill_n(buffers->samples[c], n, 0.0f);
            for (size_t c = 0; c < in.size(); ++c)
                std::copy_n(in[c].data() + from, n, buffers->samples[c]);
            panner->SetInputChannelCount(int32_t(in.size()));
            panner->SetOutputChannelCount(outputs);
            for (int32_t c = 0; c < 16; ++c)
                panner->SetInputBuffer(buffers->samples[c], c);
            panner->SetBlockSize(n);
            panner->PassThrough();
            panner->SetInputActive(active);
            panner->ProcessBlock(*context, true);
            for (int32_t c = 0; c < outputs; ++c)
                std::copy_n(buffers->samples[c], n, out[size_t(c)].data() + from);
        }
        return out;
    }

    float rate;
    P block;
    std::unique_ptr<BEffectSurroundPanner> panner = std::make_unique<BEffectSurroundPanner>();
    std::unique_ptr<BRenderThreadArea> context = core_test::MakeRenderContext();
    std::unique_ptr<core_test::BlockBuffers> buffers = std::make_unique<core_test::BlockBuffers>();
};

inline std::vector<float> Constant(int32_t frames, float value)
{
    return std::vector<float>(size_t(frames), value);
}

inline std::vector<float> Sine(int32_t frames, double hz, double amplitude, double rate = kRate)
{
    std::vector<float> tone(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        tone[size_t(i)] = float(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return tone;
}

// The amplitude of the `hz` component over `count` frames from `from`.
inline double ToneAmplitude(const std::vector<float>& x, double hz, size_t from, size_t count, double rate = kRate)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += double(x[from + i]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * double(i) / rate);
    return 2.0 * std::abs(sum) / double(count);
}

} // namespace surround_panner_test
