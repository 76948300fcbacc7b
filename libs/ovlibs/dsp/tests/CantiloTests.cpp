// The Cantilo chorus core through the host loop: its voices counted in the
// spectrum of a sine, the rate they sweep at, the voicing each mode value
// selects as heard in the voices' delays, and the latency it reports.

#include "ModulatedDelayProbe.h"
#include "dsp/Cantilo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using ov::fxweave::dsp::cantilo::Cantilo;
using namespace core_test;

std::unique_ptr<Cantilo> Chorus(float rate)
{
    auto core = std::make_unique<Cantilo>();
    PrepareSuspended(*core, rate);
    core->setParameter(Cantilo::Mix, 1.0f);
    return core;
}

// The sidebands a sine gets from each voice pair's sweep in "Synth": the two
// voices of a pair sweep half a cycle apart, so the pair is heard at twice
// its rate, the default rate (1.175 Hz) times the pair's relative rate.
constexpr double kTone = 440.0;
constexpr double kPairOffsets[3] = {2.0 * 1.175, 2.0 * 1.175 * 1.42857, 2.0 * 1.175 * 1.7242};

TEST(CantiloTests, VoicesZeroHalfAndOneSweepTwoFourAndSixVoices)
{
    constexpr float kRate = 44100.0f;
    constexpr int32_t kFrames = 1 << 19;
    const std::vector<float> tone = Sine(kFrames, kTone, kRate);
    struct Case {
        float voices;
        int32_t pairs;
    };
    for (const Case c : {Case{0.0f, 1}, Case{0.5f, 2}, Case{1.0f, 3}}) {
        SCOPED_TRACE(c.voices);
        auto core = Chorus(kRate);
        core->setParameter(Cantilo::Depth, 0.3f);
        core->setParameter(Cantilo::Voices, c.voices);
        core->resume();
        const auto out = RenderStereo(*core, tone, 441)[0];
        // The first second holds the lines' filling.
        const std::size_t from = 1 << 15;
        const double carrier = ToneAmplitude(out, kTone, kRate, from, out.size());
        int32_t heard = 0;
        for (const double offset : kPairOffsets) {
            const double below = Db(ToneAmplitude(out, kTone - offset, kRate, from, out.size()) / carrier);
            const double above = Db(ToneAmplitude(out, kTone + offset, kRate, from, out.size()) / carrier);
            if (below > -50.0 && above > -50.0)
                ++heard;
            else
                EXPECT_LT(std::max(below, above), -70.0) << offset;
        }
        EXPECT_EQ(heard, c.pairs);
    }
}

TEST(CantiloTests, RateAtHalfSweepsAtOnePointOneSevenFiveHertz)
{
    constexpr float kRate = 48000.0f;
    constexpr int32_t kFrames = 1 << 19;
    auto core = Chorus(kRate);
    // "Universal" sweeps its first two voices in phase: the sidebands lie one rate from the tone.
    core->setParameter(Cantilo::Mode, 1.0f);
    core->resume();
    EXPECT_NEAR(core->baseRateHz(), 1.175, 1e-9);
    const auto out = RenderStereo(*core, Sine(kFrames, kTone, kRate), 17)[0];
    EXPECT_NEAR(StrongestFrequency(out, kRate, kTone + 0.8, kTone + 1.5) - kTone, 1.175, 0.01);
}

TEST(CantiloTests, ModeValuesSelectTheVoicingsHeardInTheFirstEcho)
{
    struct Case {
        float mode;
        int32_t kind;
        double seconds;
    };
    // Voices 0 and 1 of each voicing: 3, 7, 11 and 7 ms at the default Delay.
    const Case cases[] = {{0.0f, Cantilo::Synth, 0.003},
                          {0.3f, Cantilo::Ensemble, 0.007},
                          {0.74f, Cantilo::Dimension, 0.011},
                          {1.0f, Cantilo::Universal, 0.007}};
    constexpr float kRate = 44100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto core = Chorus(kRate);
        core->setParameter(Cantilo::Mode, c.mode);
        core->resume();
        EXPECT_EQ(core->mode(), c.kind);
        const auto out = RenderStereo(*core, Impulse(4096, 0), 33)[0];
        // The wet path carries the input itself; the voices follow it. The
        // sweep only lengthens a voice's delay, by less than 0.2 ms at Depth 0.
        const auto first = static_cast<double>(PeakIndex(out, 10, 4096));
        EXPECT_GE(first, c.seconds * kRate - 1.0);
        EXPECT_LE(first, (c.seconds + 0.0002) * kRate + 2.0);
    }
}

TEST(CantiloTests, ReportedLatencyIsTheDryArrivalAtEveryRate)
{
    for (const float rate : {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        auto core = Chorus(rate);
        core->setParameter(Cantilo::Mix, 0.5f);
        core->resume();
        const int32_t at = 100;
        const auto out = RenderStereo(*core, Impulse(2048, at), 441)[0];
        // The voices come 3 ms later; the dry path only passes the converters.
        const auto peak = static_cast<int32_t>(PeakIndex(out, 0, static_cast<std::size_t>(at + 0.002 * rate)));
        EXPECT_EQ(peak - at, core->getLatency());
        if (rate == 44100.0f || rate == 48000.0f) {
            EXPECT_EQ(core->getLatency(), 0);
        }
    }
}

} // namespace
