// The modulation cores' frame: the internal rate it picks per host rate, the
// converters around it, the 20 ms parameter ramps and the latency it reports
// against the delay measured through it.

#include "CoreHostLoop.h"
#include "dsp/ModulatableDSPCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace modulatable_base_test {

using ov::fxweave::dsp::ModulatableDSPCore;

// Output = input x the smoothed gain (parameter 0); remembers what reached it.
class GainCore : public ModulatableDSPCore<2, 2, 2> {
public:
    GainCore()
    {
        installCallback(0, [](ModulatableDSPCore& core) {
            auto& self = static_cast<GainCore&>(core);
            self.gain = self.smoothedValues[0];
        });
    }

    void setDefaults() override
    {
        values[0] = 1.0f;
        values[1] = 0.25f;
    }
    void processInternal(const float* const* inputs, float* const* outputs, int32_t frames) override
    {
        lastInput = inputs[0];
        internalFrames += frames;
        for (int32_t i = 0; i < frames; ++i) {
            advanceRamps();
            outputs[0][i] = inputs[0][i] * gain;
            outputs[1][i] = inputs[1][i] * gain;
        }
    }
    bool prepareInternal(float, float, int32_t) override { return true; }
    int32_t getLatencyFrames() const override { return converterLatency(); }

    float gain = 0.0f;
    const float* lastInput = nullptr;
    int64_t internalFrames = 0;
};

void Prepare(GainCore& core, float rate)
{
    core.init();
    core.setSampleRate(rate, core_test::kControlBlock);
    core.suspend();
    core.reset();
}

struct RateRow {
    float hostRate;
    float internalRate;
    int32_t internalBlock;
    int32_t rampBlocks;
};

TEST(ModulatableCoreBase, InternalRateFollowsTheHostRate)
{
    const RateRow rows[] = {
        {44100.0f, 44100.0f, 32, 28}, {48000.0f, 48000.0f, 32, 30}, {96000.0f, 48000.0f, 16, 60},
        {88200.0f, 44100.0f, 16, 55}, {192000.0f, 48000.0f, 8, 120}, {22050.0f, 44100.0f, 64, 14},
    };
    for (const RateRow& row : rows) {
        GainCore core;
        Prepare(core, row.hostRate);
        EXPECT_EQ(core.internalRate(), row.internalRate) << row.hostRate;
        EXPECT_EQ(core.internalBlockSize(), row.internalBlock) << row.hostRate;
        EXPECT_EQ(core.rampBlocks(), row.rampBlocks) << row.hostRate;
        EXPECT_EQ(core.isResampling(), row.hostRate != row.internalRate) << row.hostRate;

        // A second of host frames gives a second of internal frames.
        const auto frames = static_cast<int32_t>(row.hostRate);
        std::vector<std::vector<float>> channels(2, std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
        core_test::CoreHostLoop host;
        core.resume();
        host.render(core, channels, 0, frames);
        EXPECT_NEAR(static_cast<double>(core.internalFrames), row.internalRate, 2.0) << row.hostRate;
        if (!core.isResampling()) {
            // Without conversion the core works on the caller's own buffer.
            EXPECT_EQ(core.lastInput, channels[0].data() + frames - (frames % 32 == 0 ? 32 : frames % 32));
        }
    }
}

// The first frame (with its fraction) at which a falling output passes level.
double CrossingFrame(const std::vector<float>& out, float level)
{
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (out[i - 1] > level && out[i] <= level)
            return static_cast<double>(i - 1) + (out[i - 1] - level) / (out[i - 1] - out[i]);
    }
    return -1.0;
}

TEST(ModulatableCoreBase, ChangesWhileFreshApplyAtOnceAndRampAfterResume)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        // Before resume: the first frame already has the new gain.
        GainCore fresh;
        Prepare(fresh, rate);
        fresh.setParameter(0, 0.5f);
        std::vector<std::vector<float>> ones(2, std::vector<float>(4096, 1.0f));
        core_test::CoreHostLoop freshHost;
        fresh.resume();
        freshHost.render(fresh, ones, 0, 4096);
        const int32_t settled = fresh.getLatency() + 200;
        EXPECT_NEAR(ones[0][static_cast<std::size_t>(settled)], 0.5f, 1e-3f) << rate;

        // After resume: a straight line over 20 ms of whole control blocks.
        GainCore running;
        Prepare(running, rate);
        running.resume();
        std::vector<std::vector<float>> signal(2, std::vector<float>(16384, 1.0f));
        core_test::CoreHostLoop host;
        host.render(running, signal, 0, 4000);
        running.setParameter(0, 0.5f);
        host.render(running, signal, 4000, 12384);
        const std::vector<float> after(signal[0].begin() + 4000, signal[0].end());
        const double rampFrames = running.internalBlockSize() * running.rampBlocks() / running.resamplingFactor();
        EXPECT_NEAR(rampFrames / rate, 0.02, 0.0008) << rate;
        // A straight line: a quarter of the way down a quarter of the time
        // later. The change acts inside the core, so only the output side
        // of the conversion delays it.
        const double start = CrossingFrame(after, 0.875f) - 0.25 * rampFrames;
        EXPECT_GE(start, -1.0) << rate;
        EXPECT_LE(start, running.getLatency() + 1.0) << rate;
        for (const double part : {0.5, 0.75})
            EXPECT_NEAR(CrossingFrame(after, static_cast<float>(1.0 - 0.5 * part)), start + part * rampFrames, 1.0)
                << rate << " " << part;
        EXPECT_NEAR(after.back(), 0.5f, 1e-4f) << rate;
    }
}

TEST(ModulatableCoreBase, ChangeBelowOneUlpStartsNoRamp)
{
    GainCore core;
    Prepare(core, 44100.0f);
    core.setParameter(0, 0.5f);
    core.resume();
    std::vector<std::vector<float>> signal(2, std::vector<float>(256, 1.0f));
    core_test::CoreHostLoop host;
    host.render(core, signal, 0, 64);
    // Half a unit in the last place of 0.5: taken over at once.
    const float below = std::nextafter(0.5f, 0.0f);
    core.setParameter(0, below);
    host.render(core, signal, 64, 1);
    EXPECT_FALSE(core.isParameterRamping(0));
    EXPECT_EQ(core.getParameter(0), below);
    EXPECT_EQ(core.smoothedValues[0], below);
    // A full unit ramps.
    core.setParameter(0, std::nextafter(0.5f, 1.0f));
    host.render(core, signal, 65, 32);
    EXPECT_TRUE(core.isParameterRamping(0));
}

TEST(ModulatableCoreBase, ReportedLatencyIsTheMeasuredDelay)
{
    for (const float rate : {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
        GainCore core;
        Prepare(core, rate);
        core.resume();
        // A band-limited click: a Hann-windowed 2 kHz burst, measured by its peak.
        const int32_t frames = 8192;
        const int32_t at = 1000;
        std::vector<std::vector<float>> channels(2, std::vector<float>(frames, 0.0f));
        const int32_t width = static_cast<int32_t>(rate / 1000.0f);
        for (int32_t i = 0; i <= width; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / width);
            const double phase = 2.0 * std::numbers::pi * 1000.0 * (i - width / 2) / rate;
            for (auto& channel : channels)
                channel[static_cast<std::size_t>(at - width / 2 + i)] = static_cast<float>(w * std::cos(phase));
        }
        core_test::CoreHostLoop host;
        for (int32_t done = 0; done < frames; done += 441)
            host.render(core, channels, done, std::min(441, frames - done));
        int32_t peak = 0;
        for (int32_t i = 0; i < frames; ++i) {
            if (std::fabs(channels[0][i]) > std::fabs(channels[0][peak]))
                peak = i;
        }
        EXPECT_EQ(peak - at, core.getLatency()) << rate;
        EXPECT_NEAR(std::fabs(channels[0][peak]), 1.0f, 0.02f) << rate;
    }
}

TEST(ModulatableCoreBase, IndicesAndValuesOutsideAreRefused)
{
    GainCore core;
    Prepare(core, 44100.0f);
    EXPECT_EQ(core.getParameter(0), 1.0f);
    EXPECT_EQ(core.getParameter(1), 0.25f);
    EXPECT_EQ(core.getParameter(2), 0.0f);
    EXPECT_EQ(core.getParameter(200), 0.0f);
    core.setParameter(2, 0.5f);
    core.setParameter(0xFFFFFFFFu, 0.5f);
    for (const float bad : {NAN, INFINITY, -INFINITY}) {
        core.setParameter(0, bad);
        EXPECT_EQ(core.getParameter(0), 1.0f);
    }
    core.setParameter(0, 7.0f);
    EXPECT_EQ(core.getParameter(0), 1.0f);
    core.setParameter(1, -3.0f);
    EXPECT_EQ(core.getParameter(1), 0.0f);
    EXPECT_EQ(core.parameterText(1, 0.5f), "50.0 %");
    // A rate the converters refuse leaves silence, not stale buffers.
    EXPECT_FALSE(core.setSampleRate(0.0f, 32));
    std::vector<std::vector<float>> channels(2, std::vector<float>(64, 1.0f));
    core_test::CoreHostLoop host;
    host.render(core, channels, 0, 64);
    EXPECT_EQ(channels[0][10], 0.0f);
}

} // namespace modulatable_base_test
