// The Echora delay's tail and levels: how long it reports it rings and how
// long it then runs, the "Diffusion" tail that waits for both outputs, the
// dry/wet balance and the tap balance.
#include "EchoraDelayRig.h"

#include <gtest/gtest.h>

namespace {

using namespace echora_test;
using OV::DSP::FXFDelay;

// Feedback 0: one pass and a bit, twice: 2 x (t + 25 ms). The core runs that
// many frames after the stop, whatever the call lengths, and not one more.
TEST(EchoraDelayTail, WithoutFeedbackTheTailEndsWhenItSaid)
{
    for (const int32_t block : {1, 17, 441}) {
        SCOPED_TRACE(block);
        auto core = makeEchora(44100.0f, {{10, 0.25f}});
        const int32_t tail = core->requestStop();
        EXPECT_EQ(tail, 2 * static_cast<int32_t>((500.0 + 25.0) * 44.1));
        core_test::CoreHostLoop loop;
        Channels c(2, std::vector<float>(static_cast<std::size_t>(block), 0.0f));
        int32_t ran = 0;
        while (core->isRunning() && ran < 2 * tail) {
            loop.render(*core, c, 0, block);
            ran += block;
        }
        EXPECT_GE(ran, tail + 1);
        EXPECT_LT(ran - block, tail + 1);
    }
}

// Loop gains at and beyond 1 never decay: the tail is endless, not a
// division by ln 1 or a negative count turned huge.
TEST(EchoraDelayTail, AtUnityLoopGainTheTailIsEndless)
{
    for (const float feedback : {0.85f, 1.0f}) {
        SCOPED_TRACE(feedback);
        auto core = makeEchora(44100.0f, {{10, 0.05f}, {5, feedback}});
        EXPECT_TRUE(core->computeTail().endless);
        EXPECT_EQ(core->requestStop(), FXFDelay::kEndlessTail);
        Channels c = echoImpulse(44100);
        echoRender(*core, c);
        EXPECT_TRUE(core->isRunning());
    }
    // Just below: long, finite and within an int32 count.
    auto core = makeEchora(44100.0f, {{10, 1.0f}, {5, 0.8333f}});
    const FXFDelay::Tail tail = core->computeTail();
    EXPECT_FALSE(tail.endless);
    EXPECT_GT(tail.frames, 44100u * 60u);
    EXPECT_LT(tail.frames, static_cast<uint64_t>(FXFDelay::kEndlessTail));
}

// An echo on the right alone keeps a "Diffusion" tail running, also while
// the first pass is still in the lines; it ends once both sides have fallen
// below -100 dB.
TEST(EchoraDelayTail, DiffusionTailWaitsForBothOutputs)
{
    auto core = makeEchora(44100.0f, {{89, 0.9f}, {10, 0.025f}, {5, 0.5f}});
    ASSERT_EQ(core->delayMode(), FXFDelay::Diffusion);
    core->requestStop();
    Channels c = echoImpulse(4410, 0, 0.0f, 1.0f);
    echoRender(*core, c, 32);
    EXPECT_GT(echoPeakDb(c[1], 2205, 4410), -40.0);
    EXPECT_TRUE(core->isRunning());
    Channels rest(2, std::vector<float>(44100 * 2, 0.0f));
    echoRender(*core, rest, 32);
    EXPECT_FALSE(core->isRunning());
    EXPECT_LT(core->getParameter(116), -100.0f);
}

// In "Diffusion" the diffusers of the echo units smear each echo: with the
// diffusion amount at 0 they are wires and the echo is one click at its
// time; turned up, the click spreads over many frames and its peak falls.
TEST(EchoraDelayDiffusion, TheDiffusionAmountSmearsTheEcho)
{
    const auto echoOf = [](float amount) {
        auto core = makeEchora(44100.0f, {{89, 0.9f}, {10, 0.025f}, {5, 0.0f}, {109, amount}});
        // Long enough for the all-passes to ring out.
        Channels c = echoImpulse(44100 * 6);
        echoRender(*core, c, 441);
        return c;
    };
    // Both channels: the units' rotation moves some of each side to the other.
    const auto energy = [](const Channels& c, size_t from) {
        double sum = 0.0;
        for (const std::vector<float>& x : c)
            for (size_t i = from; i < x.size(); ++i)
                sum += double(x[i]) * x[i];
        return sum;
    };
    const Channels wire = echoOf(0.0f);
    const Channels smeared = echoOf(1.0f);
    const double wirePeak = echoPeakDb(wire[0], 100, 44100);
    EXPECT_GT(wirePeak, -20.0);
    EXPECT_LT(echoPeakDb(smeared[0], 100, 44100), wirePeak - 6.0);
    // Measured 0.26 of the wire's energy: the echo is smeared, not lost.
    EXPECT_GT(energy(smeared, 100), 0.1 * energy(wire, 100));
}

TEST(EchoraDelayLevels, DryWetBalanceAndTapBalance)
{
    // Index 4 at 0.25: dry 1, wet 0.5, heard at unity levels.
    auto core = makeEchora(44100.0f, {{4, 0.25f}, {10, 0.05f}});
    Channels c = echoImpulse(8000);
    echoRender(*core, c);
    EXPECT_NEAR(c[0][0], 1.0f, 0.01f);
    EXPECT_NEAR(echoPeakDb(c[0], 2000, 8000), 20.0 * std::log10(0.5), 0.1);
    // Tap balance 0 and 1, and the neutral middle.
    const auto low = FXFDelay::tapBalanceLevels(0.0f);
    EXPECT_NEAR(low[0], 0.1122f, 1e-4f);
    EXPECT_NEAR(low[1], 8.91f, 0.01f);
    EXPECT_NEAR(low[2], 0.1122f, 1e-4f);
    const auto high = FXFDelay::tapBalanceLevels(1.0f);
    EXPECT_NEAR(high[0], 1.0f, 1e-6f);
    EXPECT_NEAR(high[1], 0.1122f, 1e-4f);
    EXPECT_NEAR(high[2], 8.91f, 0.01f);
    EXPECT_EQ(FXFDelay::tapBalanceLevels(0.5f), (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    EXPECT_NEAR(FXFDelay::levelCurve(0.5f), 0.21f, 0.005f);
    EXPECT_NEAR(FXFDelay::levelCurve(1.0f), 3.98f, 0.01f);
    EXPECT_NEAR(FXFDelay::modulationRateHz(0.5f), 1.0f, 1e-3f);
}

} // namespace
