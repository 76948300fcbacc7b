// The two limiter cores and the Hilbert network of the look-ahead one,
// measured through the host loop: the network's quadrature, the look-ahead
// limiter's delay and ceiling, the plain limiter's bound and followers.

#include "CoreHostLoop.h"

#include "dsp/HilbertAllpassNetwork.h"
#include "dsp/HilbertLimiter.h"
#include "dsp/Limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using OV::DSP::HilbertAllpassNetwork;
using OV::DSP::HilbertLimiter;
using OV::DSP::Limiter;
using LimiterChannels = std::vector<std::vector<float>>;

constexpr double kPi = std::numbers::pi;

// The phase of a steady sine in x from its correlation with cos and sin.
std::complex<double> NetworkPhasor(const std::vector<float>& x, double hz, double rate, size_t from)
{
    std::complex<double> sum;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * kPi * hz * static_cast<double>(i) / rate);
    return sum;
}

TEST(HilbertAllpassNetwork, ABleadsBByNinetyDegreesAcrossTheBandAndPassesDCAtUnity)
{
    struct Case {
        float warp;
        double low;
        double high;
    };
    for (const Case& c : {Case{-0.89f, 20.0, 15000.0}, Case{-0.3f, 200.0, 20000.0}}) {
        for (double hz : {c.low, std::sqrt(c.low * c.high), c.high}) {
            SCOPED_TRACE(testing::Message() << "warp " << c.warp << ", " << hz << " Hz");
            HilbertAllpassNetwork network;
            network.design(c.warp);
            const auto frames = static_cast<size_t>(44100 * 2);
            std::vector<float> a(frames), b(frames);
            for (size_t i = 0; i < frames; ++i) {
                const auto x = static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / 44100.0));
                const HilbertAllpassNetwork::Output out = network.process(x, x);
                a[i] = out.leftA;
                b[i] = out.leftB;
                EXPECT_EQ(out.rightA, out.leftA);
            }
            const double difference = std::arg(NetworkPhasor(a, hz, 44100.0, frames / 2) / NetworkPhasor(b, hz, 44100.0, frames / 2));
            EXPECT_NEAR(difference * 180.0 / kPi, 90.0, 0.25);
        }
    }
    HilbertAllpassNetwork network;
    network.design(-0.89f);
    HilbertAllpassNetwork::Output out{};
    EXPECT_EQ(network.process(0.0f, 0.0f).leftA, 0.0f);
    // Single-precision rounding leaves the settled value within 1e-4.
    for (int32_t i = 0; i < 20000; ++i)
        out = network.process(0.5f, -0.25f);
    EXPECT_NEAR(out.leftA, 0.5f, 1e-4f);
    EXPECT_NEAR(out.leftB, 0.5f, 1e-4f);
    EXPECT_NEAR(out.rightA, -0.25f, 1e-4f);
    EXPECT_NEAR(out.rightB, -0.25f, 1e-4f);
}

TEST(HilbertAllpassNetwork, ANewStrideStartsFromSilenceAndTheSameOneKeepsTheState)
{
    HilbertAllpassNetwork network;
    network.design(-0.89f);
    network.process(1.0f, 1.0f);
    network.setStride(1);
    EXPECT_NE(network.process(0.0f, 0.0f).leftB, 0.0f);
    network.setStride(2);
    EXPECT_EQ(network.process(0.0f, 0.0f).leftB, 0.0f);
    network.setStride(12);
    for (int32_t s = 0; s < HilbertAllpassNetwork::kSections; ++s)
        EXPECT_EQ(network.stride(s), 8);
}

std::unique_ptr<HilbertLimiter> PreparedLookAhead(float rate, float threshold, float ceiling)
{
    auto core = std::make_unique<HilbertLimiter>(false);
    core->init();
    core->setSampleRate(rate, core_test::kControlBlock);
    core->setParameter(0, threshold);
    core->setParameter(2, ceiling);
    core->reset();
    core->resume();
    return core;
}

LimiterChannels LimiterNoise(int32_t frames, float amplitude, uint32_t seed)
{
    LimiterChannels c(2, std::vector<float>(static_cast<size_t>(frames)));
    for (auto& channel : c)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
    return c;
}

// Below the threshold the look-ahead limiter is a delay of its window less
// one frame times the ceiling; the latency it reports is that delay.
TEST(HilbertLimiter, BelowTheThresholdTheOutputIsTheInputTimesTheCeilingOneWindowLate)
{
    struct Case {
        float rate;
        int32_t delay;
    };
    for (const Case& c : {Case{44100.0f, 127}, Case{48000.0f, 127}, Case{96000.0f, 255}, Case{22050.0f, 127}}) {
        SCOPED_TRACE(c.rate);
        auto core = PreparedLookAhead(c.rate, 1.0f, 0.5f);
        EXPECT_EQ(core->getLatency(), c.delay);
        const LimiterChannels in = LimiterNoise(4000, 0.5f, 7);
        LimiterChannels out = in;
        core_test::CoreHostLoop host;
        host.render(*core, out, 0, 4000);
        const double ceiling = std::pow(10.0, (-0.35 - 39.7 * 0.5) / 20.0);
        for (int32_t ch = 0; ch < 2; ++ch) {
            for (int32_t i = 0; i < c.delay; ++i)
                ASSERT_NEAR(out[ch][i], 0.0, 1e-9) << i;
            for (int32_t i = c.delay; i < 4000; ++i)
                ASSERT_NEAR(out[ch][i], in[ch][i - c.delay] * ceiling, 2e-6) << i;
        }
        EXPECT_EQ(core->getParameter(HilbertLimiter::kGainReduction), 0.0f);
    }
}

// A full-scale click with 12 dB of drive: the gain has come down by the time
// it sounds, so it comes out at the ceiling and nothing before or after it
// goes above.
TEST(HilbertLimiter, AClickTwelveDecibelsOverComesOutAtTheCeilingAndNeverAbove)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto core = PreparedLookAhead(rate, 0.7f, 1.0f);
        const int32_t latency = core->getLatency();
        LimiterChannels c(2, std::vector<float>(3000, 0.0f));
        for (int32_t i = 0; i < 3000; ++i)
            c[0][i] = c[1][i] = 0.01f * std::sin(0.05f * static_cast<float>(i));
        c[0][1000] = 1.0f;
        c[1][1000] = -1.0f;
        core_test::CoreHostLoop host;
        host.render(*core, c, 0, 3000);
        const float ceiling = std::pow(10.0f, -0.35f / 20.0f);
        float peak = 0.0f;
        for (const auto& channel : c)
            for (float x : channel)
                peak = std::max(peak, std::fabs(x));
        EXPECT_LE(peak, ceiling * 1.000001f);
        EXPECT_NEAR(std::fabs(c[0][1000 + latency]), ceiling, 1e-4f);
    }
}

// The gain buffer holds one control block: a host that hands over longer
// calls gets them done in pieces, with the output of short calls.
TEST(HilbertLimiter, ACallLongerThanTheBlockSizeIsDoneInPieces)
{
    auto whole = PreparedLookAhead(44100.0f, 0.6f, 1.0f);
    auto pieces = PreparedLookAhead(44100.0f, 0.6f, 1.0f);
    const LimiterChannels in = LimiterNoise(1000, 0.9f, 3);
    LimiterChannels a = in;
    LimiterChannels b = in;
    const float* inputs[4] = {a[0].data(), a[1].data(), a[0].data(), a[1].data()};
    float* outputs[2] = {a[0].data(), a[1].data()};
    whole->updateParameters();
    whole->process(inputs, outputs, 1000, nullptr, 0);
    for (int32_t done = 0; done < 1000; done += 25) {
        const float* in4[4] = {b[0].data() + done, b[1].data() + done, b[0].data() + done, b[1].data() + done};
        float* out2[2] = {b[0].data() + done, b[1].data() + done};
        if (done == 0)
            pieces->updateParameters();
        pieces->process(in4, out2, 25, nullptr, 0);
    }
    EXPECT_EQ(a, b);
}

// An output gain set after init and resume but before any rate arrives at
// the first control block instead of never, in both limiters.
TEST(HilbertLimiter, AnOutputGainSetBeforeTheRateArrives)
{
    const double expected = 0.25 * std::pow(10.0, (-0.35 - 39.7 * 0.5) / 20.0);
    HilbertLimiter lookAhead(false);
    Limiter plain;
    for (OV::FXPLUGIN::IDSPCore* core : {static_cast<OV::FXPLUGIN::IDSPCore*>(&lookAhead),
                                         static_cast<OV::FXPLUGIN::IDSPCore*>(&plain)}) {
        core->init();
        core->setParameter(0, 1.0f);
        core->resume();
        core->setParameter(2, 0.5f);
        core->updateParameters();
        core->setSampleRate(44100.0f, core_test::kControlBlock);
        LimiterChannels c(4, std::vector<float>(4000, 0.25f));
        core_test::CoreHostLoop host;
        host.render(*core, c, 0, 4000);
        // The plain limiter's output is -40 (1 - x) dB, the look-ahead one's ceiling.
        const double wanted = core == &plain ? 0.25 * std::pow(10.0, -20.0 / 20.0) : expected;
        EXPECT_NEAR(c[0][3999], wanted, 1e-4);
    }
}

std::unique_ptr<Limiter> PreparedLimiter(float rate, float release, bool sideChain)
{
    auto core = std::make_unique<Limiter>();
    core->init();
    core->setSampleRate(rate, core_test::kControlBlock);
    core->setParameter(0, 1.0f);
    core->setParameter(1, release);
    core->setParameter(2, 1.0f);
    core->setParameter(3, sideChain ? 1.0f : 0.0f);
    core->resume();
    return core;
}

LimiterChannels LimiterSine(double rate, double hz, float amplitude, int32_t frames)
{
    LimiterChannels c(4, std::vector<float>(static_cast<size_t>(frames)));
    for (int32_t i = 0; i < frames; ++i)
        c[0][i] = c[1][i] = amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * i / rate));
    return c;
}

float LimiterPeak(const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

TEST(Limiter, BelowFullScaleItPassesAndAPeakOfTwoIsPulledToOne)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto core = PreparedLimiter(rate, 0.5f, false);
        const auto frames = static_cast<int32_t>(rate);
        LimiterChannels quiet = LimiterSine(rate, 200.0, 0.9f, frames);
        const LimiterChannels in = quiet;
        core_test::CoreHostLoop host;
        host.render(*core, quiet, 0, frames);
        EXPECT_EQ(quiet[0], in[0]);

        LimiterChannels loud = LimiterSine(rate, 200.0, 2.0f, frames);
        host.render(*core, loud, 0, frames);
        // The 5 ms attack: most of the 6 dB are gone after 25 ms.
        EXPECT_GT(LimiterPeak(loud[0], 0, static_cast<size_t>(rate * 0.005)), 1.5f);
        EXPECT_NEAR(LimiterPeak(loud[0], static_cast<size_t>(rate * 0.5), static_cast<size_t>(frames)), 1.0f, 0.02f);
    }
}

// With the key switched on the signal is scaled by the drive and limited by
// the key: a silent key lets +40 dB through, and the output stays in bounds.
TEST(Limiter, TheOutputNeverLeavesTwoAndAHalf)
{
    auto core = PreparedLimiter(48000.0f, 0.5f, true);
    core->suspend();
    core->setParameter(0, 0.0f);
    core->resume();
    LimiterChannels c = LimiterSine(48000.0, 300.0, 0.5f, 4800);
    core_test::CoreHostLoop host;
    host.render(*core, c, 0, 4800);
    EXPECT_EQ(LimiterPeak(c[0], 0, 4800), 2.5f);
    EXPECT_LE(LimiterPeak(c[1], 0, 4800), 2.5f);
}

// The followers start over on reset and on suspend: a loud passage before
// does not hold down the gain of what follows.
TEST(Limiter, ResetAndSuspendClearTheLevels)
{
    for (bool viaSuspend : {false, true}) {
        SCOPED_TRACE(viaSuspend);
        auto core = PreparedLimiter(44100.0f, 1.0f, false);
        LimiterChannels loud = LimiterSine(44100.0, 200.0, 4.0f, 44100);
        core_test::CoreHostLoop host;
        host.render(*core, loud, 0, 44100);
        if (viaSuspend) {
            core->suspend();
            core->resume();
        } else {
            core->reset();
        }
        LimiterChannels quiet = LimiterSine(44100.0, 200.0, 0.5f, 4410);
        const LimiterChannels in = quiet;
        host.render(*core, quiet, 0, 4410);
        EXPECT_EQ(quiet[0], in[0]);
    }
}

} // namespace
