// The Echora delay's echo times, heard from the core through the host loop:
// free and synced times, the sync-type switch, spread and offset, and a host
// tempo change. A "Modern" line reads 2 frames behind its delay (the centre
// its modulation swings around) and a simple chain's loop adds 1 frame.
#include "EchoraDelayRig.h"

#include "dsp/echora/EchoSeedCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

using namespace echora_test;
using OV::DSP::FXFDelay;

constexpr int32_t kModernCentre = 2;

struct EchoTimeRow {
    const char* name;
    std::vector<std::pair<uint32_t, float>> settings;
    double bpm;
    double ms;
    float stored;
};

TEST(EchoraDelayTiming, FirstEchoArrivesAtTheTableTime)
{
    const EchoTimeRow rows[] = {
        {"free 0.5", {{10, 0.5f}}, 120.0, 1000.0, 0.5f},
        {"straight 0.5 at 120", {{44, 1.0f}, {13, 0.0f}, {10, 0.5f}}, 120.0, 500.0, 0.5f},
        {"dotted 1 at 20", {{44, 0.0f}, {43, 0.0f}, {13, 0.3f}, {10, 1.0f}}, 120.0, 2250.0, 0.49999875f},
        {"free 1200 ms, then straight at 120", {{44, 1.0f}, {10, 0.6f}, {13, 0.0f}}, 120.0, 1000.0, 0.6875f},
    };
    for (const EchoTimeRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto core = makeEchora(44100.0f);
        core->suspend();
        core->setTempo(row.bpm);
        for (const auto& [index, value] : row.settings)
            core->setParameter(index, value);
        core->resume();
        EXPECT_FLOAT_EQ(core->getParameter(10), row.stored);
        Channels c = echoImpulse(static_cast<int32_t>(row.ms * 44.1) + 2000);
        echoRender(*core, c);
        const std::vector<int32_t> echoes = echoArrivals(c[0], 0, 1000);
        ASSERT_FALSE(echoes.empty());
        EXPECT_EQ(echoes[0], static_cast<int32_t>(row.ms * 44.1 + 0.5) + kModernCentre);
    }
}

// Three segments of 300 ms: equal without spread; (4/3, 2/3, 4/3) T with
// spread 1; offset 0 takes 125 ms off the first.
TEST(EchoraDelayTiming, SpreadAndOffsetPlaceTheSegments)
{
    struct Row {
        const char* name;
        float spread;
        float offset;
        double segments[3];
    };
    constexpr double T = 300.0;
    const Row rows[] = {
        {"no spread", 0.0f, 0.5f, {T, T, T}},
        {"spread 1", 1.0f, 0.5f, {4.0 / 3.0 * T, 2.0 / 3.0 * T, 4.0 / 3.0 * T}},
        {"spread 1, offset 0", 1.0f, 0.0f, {4.0 / 3.0 * T - 125.0, 2.0 / 3.0 * T, 4.0 / 3.0 * T}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto core = makeEchora(44100.0f, {{10, static_cast<float>(T / 2000.0)}, {5, 0.6f}, {16, row.spread},
                                          {17, row.offset}});
        Channels c = echoImpulse(44100 * 2);
        echoRender(*core, c);
        const std::vector<int32_t> echoes = echoArrivals(c[0], 0, 2000);
        ASSERT_GE(echoes.size(), 3u);
        double at = 0.0;
        for (std::size_t i = 0; i < 3; ++i) {
            at += row.segments[i] * 44.1;
            EXPECT_NEAR(echoes[i], at, 8.0) << "echo " << i;
        }
    }
}

// The tempo reaches the core between blocks; an impulse after it echoes on
// the new grid.
TEST(EchoraDelayTiming, AHostTempoChangeRetimesSyncedEchoesFromTheNextBlock)
{
    auto core = makeEchora(44100.0f, {{44, 1.0f}, {13, 0.0f}, {10, 0.5f}});
    core->setTempo(120.0);
    Channels first = echoImpulse(30000);
    echoRender(*core, first);
    EXPECT_EQ(echoArrivals(first[0], 0, 1000).front(), 22050 + kModernCentre);
    core->setTempo(60.0);
    EXPECT_FLOAT_EQ(core->getParameter(10), 0.5f);
    // The old echo fades out with the cross-fade; a fresh impulse after it.
    Channels quiet(2, std::vector<float>(44100, 0.0f));
    echoRender(*core, quiet);
    Channels second = echoImpulse(50000);
    echoRender(*core, second);
    EXPECT_EQ(echoArrivals(second[0], 0, 1000).front(), 44100 + kModernCentre);
}

} // namespace

namespace {

// At mix 0.5 the dry impulse comes out at the latency the core reports: 0
// at 44.1 kHz, the converters' at 96 kHz (its peak; their filters ring ahead).
TEST(EchoraDelayTiming, TheDryPathArrivesAtTheReportedLatency)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto core = makeEchora(rate, {{4, 0.5f}, {10, 0.1f}});
        Channels c = echoImpulse(4000);
        echoRender(*core, c, 32);
        const auto peak = std::max_element(c[0].begin(), c[0].begin() + 2000,
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_EQ(static_cast<int32_t>(peak - c[0].begin()), core->getLatency());
        // At 96 kHz the click passes a half band: half its height.
        EXPECT_NEAR(*peak, rate > 48000.0f ? 0.5f : 1.0f, 0.05f);
    }
}

} // namespace

namespace {

// Every mode renders alike whatever the host's call lengths, from the same
// seed count; and the same at 96 kHz through the converters. The echoes of
// a 20 ms burst at -6 dB are heard and never louder than the burst: a loop
// gain of 0.72 takes from each pass. (A click is no measure: the compander
// of "Analogue" swallows it, and the runaway of the clocked modes once
// passed for an echo here at +14 dB.)
TEST(EchoraDelayTiming, EveryModeRendersAlikeAtEveryCallLength)
{
    for (const float rate : {44100.0f, 96000.0f})
        for (const float mode : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, mode value " << mode);
            Channels reference;
            for (const int32_t block : {441, 1, 17, 33}) {
                OV::DSP::setEchoSeedCounter(11);
                auto core = makeEchora(rate, {{89, mode}, {10, 0.02f}, {5, 0.6f}, {92, 0.5f}, {97, 0.5f},
                                              {102, 0.5f}, {103, 1.0f}, {106, 0.5f}});
                Channels c = echoImpulse(static_cast<int32_t>(rate * 0.15), 0, 0.0f);
                for (std::size_t i = 0; i < static_cast<std::size_t>(rate * 0.02); ++i)
                    c[0][i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / rate));
                for (std::size_t i = 0; i < c[0].size(); i += 97)
                    c[1][i] = 0.3f;
                echoRender(*core, c, block);
                if (block == 441) {
                    reference = c;
                    const auto end = static_cast<int32_t>(c[0].size());
                    EXPECT_GT(echoPeakDb(c[0], static_cast<int32_t>(rate * 0.05), end), -40.0);
                    EXPECT_LT(echoPeakDb(c[0], 0, end), -5.5);
                    EXPECT_LT(echoPeakDb(c[1], 0, end), -5.5);
                    continue;
                }
                EXPECT_EQ(c, reference) << "blocks of " << block;
            }
        }
}

} // namespace

namespace {

// Ping-pong: the mono input enters one side of the first line and every
// line swaps the channels, so the echoes alternate; the dual chains in
// series give chain B chain A's echoes a second time later.
TEST(EchoraDelayTiming, RoutingsPlaceTheEchoes)
{
    constexpr int32_t T = 4410 + kModernCentre;
    {
        auto core = makeEchora(44100.0f, {{7, 1.0f}, {10, 0.05f}, {5, 0.6f}});
        ASSERT_EQ(core->routing(), FXFDelay::PingPongRight);
        Channels c = echoImpulse(6 * 4410, 0, 1.0f, 0.0f);
        echoRender(*core, c);
        const std::vector<int32_t> left = echoArrivals(c[0], 0, 1000);
        const std::vector<int32_t> right = echoArrivals(c[1], 0, 1000);
        ASSERT_GE(left.size(), 2u);
        ASSERT_GE(right.size(), 2u);
        // The left input heard on the left after one swap, then right, left, right.
        EXPECT_NEAR(left[0], T, 2);
        EXPECT_NEAR(right[0], 2 * T, 4);
        EXPECT_NEAR(left[1], 3 * T, 6);
        EXPECT_NEAR(right[1], 4 * T, 8);
        for (const int32_t at : left)
            for (const int32_t other : right)
                EXPECT_GT(std::abs(at - other), 1000);
    }
    {
        // Chain A at 100 ms feeding chain B at 200 ms, no feedback.
        auto core = makeEchora(44100.0f, {{9, 1.0f}, {6, 0.0f}, {11, 0.05f}, {12, 0.1f}, {32, 0.5f}, {35, 0.5f},
                                          {36, 0.5f}});
        ASSERT_EQ(core->routing(), FXFDelay::DualSerial);
        Channels c = echoImpulse(6 * 4410);
        echoRender(*core, c);
        const std::vector<int32_t> echoes = echoArrivals(c[0], 0, 1000);
        ASSERT_EQ(echoes.size(), 2u);
        EXPECT_NEAR(echoes[0], T, 2);
        EXPECT_NEAR(echoes[1], T + 2 * 4410 + kModernCentre, 2);
    }
}

} // namespace

namespace {

// A tempo given while the core is suspended (as a prepared effect gets it)
// places the lines too: nothing else follows to place them.
TEST(EchoraDelayTiming, ATempoGivenWhileSuspendedPlacesTheLines)
{
    auto core = makeEchora(44100.0f, {{44, 1.0f}, {13, 0.0f}, {10, 0.5f}});
    core->suspend();
    core->setTempo(120.0);
    core->resume();
    Channels c = echoImpulse(30000);
    echoRender(*core, c);
    EXPECT_EQ(echoArrivals(c[0], 0, 1000).front(), 22050 + kModernCentre);
}

} // namespace
