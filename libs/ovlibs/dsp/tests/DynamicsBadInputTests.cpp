// Bad input to the feedback compressor and the two limiter cores, one table
// over all three: non-finite and out-of-range values and indices, a block of
// NaN samples, channel counts of 0 and 17, a key switched on with one input,
// and rates from 22.05 to 384 kHz. Nothing is read or written outside the
// buffers given, and no NaN stays.

#include "dsp/FBComp.h"
#include "dsp/HilbertLimiter.h"
#include "dsp/Limiter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Core = OV::FXPLUGIN::IDSPCore4Tessaro;

struct BadInputKind {
    const char* name;
    int32_t parameterCount;
    std::unique_ptr<Core> (*make)();
};

const BadInputKind kBadInputKinds[] = {
    {"FBComp", OV::DSP::FBComp::kParameterCount, [] { return std::unique_ptr<Core>(new OV::DSP::FBComp()); }},
    {"Limiter", OV::DSP::Limiter::kParameterCount, [] { return std::unique_ptr<Core>(new OV::DSP::Limiter()); }},
    {"HilbertLimiter", OV::DSP::HilbertLimiter::kParameterCount,
     [] { return std::unique_ptr<Core>(new OV::DSP::HilbertLimiter(false)); }},
};

constexpr int32_t kBlock = 32;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Blocks of a loud sine through `channels` in place, the key (when given)
// behind them; true when every output sample is finite.
bool RunsFinite(Core& core, int32_t channels, int32_t blocks, float fill = 0.0f, bool useFill = false)
{
    std::vector<std::array<float, kBlock>> rows(static_cast<size_t>(std::max(channels, 1)));
    const float* in[16] = {};
    float* out[16] = {};
    for (int32_t c = 0; c < channels; ++c) {
        in[c] = rows[c].data();
        out[c] = rows[c].data();
    }
    bool finite = true;
    for (int32_t b = 0; b < blocks; ++b) {
        for (auto& row : rows)
            for (int32_t i = 0; i < kBlock; ++i)
                row[i] = useFill ? fill : 2.0f * std::sin(0.05f * static_cast<float>(b * kBlock + i));
        core.updateParameters();
        core.process(in, out, kBlock, nullptr, 0);
        for (int32_t c = 0; c < channels; ++c)
            for (float x : rows[c])
                finite = finite && std::isfinite(x);
    }
    return finite;
}

std::unique_ptr<Core> Prepared(const BadInputKind& kind, int32_t channels, float rate)
{
    auto core = kind.make();
    core->setNumInputs(channels);
    core->setNumOutputs(channels);
    core->init();
    EXPECT_TRUE(core->setSampleRate(rate, kBlock));
    core->reset();
    core->resume();
    return core;
}

TEST(DynamicsBadInput, EveryCoreRefusesWhatItCannotTakeAndStaysFinite)
{
    for (const BadInputKind& kind : kBadInputKinds) {
        SCOPED_TRACE(kind.name);
        // Values and indices.
        auto core = Prepared(kind, 2, 44100.0f);
        for (uint32_t index : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 64u, 0xFFFFFFFFu})
            for (float value : {kNaN, kInf, -kInf, -5.0f, 7.0f, 1e30f}) {
                core->setParameter(index, value);
                EXPECT_TRUE(std::isfinite(core->getParameter(index))) << index << " " << value;
            }
        EXPECT_TRUE(RunsFinite(*core, 2, 200));
        for (uint32_t index = 0; index < static_cast<uint32_t>(kind.parameterCount) + 4; ++index)
            EXPECT_TRUE(std::isfinite(core->getParameter(index))) << index;

        // A block of NaN samples; finite again from the next block on.
        core = Prepared(kind, 2, 44100.0f);
        RunsFinite(*core, 2, 1, kNaN, true);
        EXPECT_TRUE(RunsFinite(*core, 2, 1, 0.25f, true));
        EXPECT_TRUE(RunsFinite(*core, 2, 100));
        RunsFinite(*core, 2, 1, kInf, true);
        EXPECT_TRUE(RunsFinite(*core, 2, 100));

        // 17 channels are refused, 0 are taken and write nothing.
        core = kind.make();
        EXPECT_FALSE(core->setNumInputs(17));
        EXPECT_FALSE(core->setNumOutputs(17));
        EXPECT_TRUE(core->setNumInputs(0));
        EXPECT_TRUE(core->setNumOutputs(0));
        core->init();
        core->setSampleRate(44100.0f, kBlock);
        core->resume();
        const float* none[16] = {};
        float* nowhere[16] = {};
        core->updateParameters();
        core->process(none, nowhere, kBlock, nullptr, 0);

        // The key switched on with a single input: only that input is read.
        core = Prepared(kind, 1, 44100.0f);
        for (uint32_t index = 0; index < static_cast<uint32_t>(kind.parameterCount); ++index)
            core->setParameter(index, 1.0f);
        EXPECT_TRUE(RunsFinite(*core, 1, 50));

        // Rates.
        for (float rate : {22050.0f, 384000.0f}) {
            SCOPED_TRACE(rate);
            core = Prepared(kind, 2, rate);
            EXPECT_TRUE(RunsFinite(*core, 2, 400));
        }
        EXPECT_FALSE(kind.make()->setSampleRate(kNaN, kBlock));
        EXPECT_FALSE(kind.make()->setSampleRate(-44100.0f, kBlock));
    }
}

} // namespace
