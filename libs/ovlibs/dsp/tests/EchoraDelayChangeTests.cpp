// The Echora delay's structural changes and its answers to bad input: a
// mode written while it plays fades the whole output out, switches and
// fades back without a click; suspended it switches at once; the effect on
// dry and the placements always fade; values the host only placed take
// effect; nothing outside the table or 0..1 reaches a table row.
#include "EchoraDelayRig.h"

#include "dsp/echora/EchoSeedCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace echora_test;
using OV::DSP::FXFDelay;

// A 220 Hz sine at -6 dB on both channels.
Channels echoSine(int32_t frames)
{
    Channels c(2, std::vector<float>(static_cast<std::size_t>(frames)));
    for (int32_t i = 0; i < frames; ++i)
        c[0][static_cast<std::size_t>(i)] = c[1][static_cast<std::size_t>(i)] =
            static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 220.0 * i / 44100.0));
    return c;
}

double largestSecondDifference(const std::vector<float>& x, int32_t from, int32_t to)
{
    double worst = 0.0;
    for (int32_t i = std::max(from, 2); i < to; ++i) {
        const auto at = static_cast<std::size_t>(i);
        worst = std::max(worst, std::fabs(static_cast<double>(x[at]) - 2.0 * x[at - 1] + x[at - 2]));
    }
    return worst;
}

// The dry sine through the core (all dry): a mode write mutes it for 25 ms,
// switches, and brings it back, never steeper than the sine itself.
TEST(EchoraDelayChanges, AModeWriteWhilePlayingFadesOutSwitchesAndFadesBack)
{
    auto core = makeEchora(44100.0f, {{4, 0.0f}, {10, 0.1f}});
    Channels c = echoSine(44100);
    const Channels reference = c;
    const int32_t writeAt = 8820;
    core_test::CoreHostLoop loop;
    loop.render(*core, c, 0, writeAt);
    core->setParameter(89, 0.4f);
    EXPECT_EQ(core->delayMode(), FXFDelay::Modern);
    loop.render(*core, c, writeAt, 44100 - writeAt);
    EXPECT_EQ(core->delayMode(), FXFDelay::Tape);
    // Silent around the switch, whole again 60 ms later.
    const int32_t fade = static_cast<int32_t>(0.025 * 44100);
    EXPECT_LT(echoPeakDb(c[0], writeAt + fade + 40, writeAt + fade + 60), -60.0);
    EXPECT_NEAR(echoPeakDb(c[0], writeAt + 3 * fade, writeAt + 3 * fade + 441),
                echoPeakDb(reference[0], writeAt + 3 * fade, writeAt + 3 * fade + 441), 0.1);
    const double smooth = largestSecondDifference(reference[0], writeAt, writeAt + 4 * fade);
    // A step would be 0.5; the fades' corners add a little to the sine's own.
    EXPECT_LT(largestSecondDifference(c[0], writeAt, writeAt + 4 * fade), 2.0 * smooth);
    // Suspended, the same write switches at once.
    core->suspend();
    core->setParameter(89, 0.6f);
    EXPECT_EQ(core->delayMode(), FXFDelay::Vintage);
}

// Unchanged values still fade for these: the output dips to 0 and returns.
TEST(EchoraDelayChanges, EffectOnDryAndThePlacementsAlwaysFade)
{
    for (const uint32_t index : {42u, 53u, 60u, 67u, 71u, 80u, 85u, 88u}) {
        SCOPED_TRACE(index);
        auto core = makeEchora(44100.0f, {{4, 0.0f}});
        Channels c = echoSine(8820);
        core_test::CoreHostLoop loop;
        loop.render(*core, c, 0, 441);
        core->setParameter(index, core->getParameter(index));
        float lowest = 1.0f;
        for (int32_t at = 441; at < 8820; at += 32) {
            loop.render(*core, c, at, std::min(32, 8820 - at));
            lowest = std::min(lowest, core->changeGain());
        }
        EXPECT_EQ(lowest, 0.0f);
        EXPECT_EQ(core->changeGain(), 1.0f);
    }
}

// A flanger value written while the chorus is selected reaches the shared
// chorus-flanger cores; the chorus's own values return when its type is applied.
TEST(EchoraDelayChanges, AFlangerValueReachesTheCoresTheChorusUses)
{
    auto core = makeEchora(44100.0f, {{46, 0.3f}, {56, 0.2f}});
    ASSERT_EQ(core->effectType(), FXFDelay::Chorus);
    EXPECT_FLOAT_EQ(core->getParameter(56), 0.2f);
    core->setParameter(49, 0.7f);
    EXPECT_FLOAT_EQ(core->getParameter(56), 0.7f);
    // A placement applies the type again once its fade has closed.
    core->setParameter(67, 0.0f);
    Channels c(2, std::vector<float>(4410, 0.0f));
    echoRender(*core, c, 32);
    EXPECT_FLOAT_EQ(core->getParameter(56), 0.2f);
}

// The host places the mode without applying it; the next suspend applies it.
TEST(EchoraDelayChanges, PlacedValuesTakeEffect)
{
    auto core = makeEchora(44100.0f);
    core->storeValue(89, 0.2f);
    EXPECT_EQ(core->delayMode(), FXFDelay::Modern);
    core->suspend();
    EXPECT_EQ(core->delayMode(), FXFDelay::Analogue);
    core->storeValue(89, 0.4f);
    core->resume();
    EXPECT_EQ(core->delayMode(), FXFDelay::Tape);
}

TEST(EchoraDelayBadInput, RefusedOrKeptInRangeAndNeverStaying)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        uint32_t index;
        float value;
    };
    const Row rows[] = {
        {"NaN time", 10, nan},       {"infinite feedback", 5, inf}, {"negative time", 10, -1e9f},
        {"huge time", 10, 1e9f},     {"preset below", 87, -3.0f},   {"blend above", 69, 40.0f},
        {"phaser feedback", 62, 9.0f}, {"mode above", 89, 12.0f},  {"sync type below", 13, -5.0f},
        {"beyond the table", 121, 0.5f}, {"far beyond", 100000, 0.5f}, {"manual tempo above", 43, 5.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OV::DSP::setEchoSeedCounter(7);
        auto core = makeEchora(44100.0f, {{10, 0.05f}, {5, 0.5f}, {44, 0.0f}, {13, 0.0f}});
        core->setParameter(row.index, row.value);
        const float stored = core->getParameter(row.index);
        EXPECT_TRUE(std::isfinite(stored));
        EXPECT_GE(stored, 0.0f);
        EXPECT_LE(stored, row.index < 121 ? 1.0f : 0.0f);
        Channels c = echoImpulse(22050);
        echoRender(*core, c, 17);
        for (const auto& channel : c)
            EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float x) { return std::isfinite(x); }));
    }
    // Tempo 0 and NaN keep the tempo in force; a NaN block is heard as silence.
    auto core = makeEchora(44100.0f, {{44, 1.0f}, {13, 0.0f}, {10, 0.5f}, {5, 0.5f}});
    core->setTempo(120.0);
    core->setTempo(0.0);
    core->setTempo(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(core->tempo(), 120.0);
    Channels poisoned(2, std::vector<float>(441, nan));
    echoRender(*core, poisoned);
    Channels after = echoImpulse(44100);
    echoRender(*core, after);
    EXPECT_TRUE(std::all_of(after[0].begin(), after[0].end(), [](float x) { return std::isfinite(x); }));
    EXPECT_EQ(echoArrivals(after[0], 0, 1000).front(), 22050 + 2);
}

// Stereo only: any other count is refused and two stay in force.
TEST(EchoraDelayBadInput, ChannelCountsOtherThanTwoAreRefused)
{
    FXFDelay core;
    for (const int32_t count : {0, 1, 3, 16}) {
        EXPECT_FALSE(core.setNumInputs(count));
        EXPECT_FALSE(core.setNumOutputs(count));
    }
    EXPECT_EQ(core.getNumInputs(), 2);
    EXPECT_EQ(core.getNumOutputs(), 2);
}

// Far rates: 22.05 kHz runs as it is, 384 kHz at 48 kHz through converters.
TEST(EchoraDelayBadInput, TheFarRatesEcho)
{
    for (const float rate : {22050.0f, 384000.0f}) {
        SCOPED_TRACE(rate);
        auto core = makeEchora(rate, {{10, 0.05f}});
        EXPECT_LE(core->internalRate(), 48000.0f);
        Channels c = echoImpulse(static_cast<int32_t>(rate * 0.2));
        echoRender(*core, c, 32);
        const int32_t latency = core->getLatency();
        const std::vector<int32_t> echoes = echoArrivals(c[0], 0, 1000);
        ASSERT_FALSE(echoes.empty());
        EXPECT_NEAR(echoes[0] - latency, rate * 0.1, rate * 0.0005 + 8.0);
    }
}

} // namespace
