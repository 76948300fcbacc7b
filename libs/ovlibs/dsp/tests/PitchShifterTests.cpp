// The grain pitch shifter through the host loop: the pitch it plays, its
// grain lengths, the unshifted path through the windows, the clamp of the
// pitch sums, the resynchronisation of the voices and the reach of its reads;
// and the tables it shares with the other shifters.

#include "ShifterRender.h"

#include "dsp/GrainWindows.h"
#include "dsp/NoiseTable.h"
#include "dsp/PitchShifter.h"
#include "dsp/Taus88.h"

#include <boost/random/taus88.hpp>
#include <boost/random/uniform_01.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using OV::DSP::PitchShifter;
using shifter_test::Channels;

// Pitch values in 0..1 for a number of semitones.
float PitchControl(double semitones) { return static_cast<float>((semitones + 12.0) / 24.0); }

// The first character set, both voices at `pitch`, fully wet; `adjust` sets
// more parameters before the rate arrives.
std::unique_ptr<PitchShifter> PreparedPitchShifter(float rate, float pitch,
                                                   const std::function<void(PitchShifter&)>& adjust = {})
{
    auto core = std::make_unique<PitchShifter>();
    core->init();
    core->setParameter(18, 0.0f);
    core->setParameter(0, pitch);
    for (uint32_t index = 1; index < 6; ++index)
        core->setParameter(index, 0.5f);
    core->setParameter(6, 1.0f);
    if (adjust)
        adjust(*core);
    EXPECT_TRUE(core->setSampleRate(rate, core_test::kControlBlock));
    core->reset();
    core->resume();
    return core;
}

TEST(PitchShifterTables, WindowsAndTheRandomTableAreTheSharedOnes)
{
    const auto& w = OV::DSP::GrainWindows::get();
    EXPECT_EQ(&w, &OV::DSP::GrainWindows::get());
    EXPECT_EQ(w.triangle[0], 0.0f);
    EXPECT_NEAR(w.triangle[16383], 0.99997f, 1e-5f);
    EXPECT_NEAR(w.triangle[32767], 0.0f, 1e-6f);
    EXPECT_NEAR(w.halfSine[32767], 0.0f, 1e-6f);
    EXPECT_NEAR(w.halfSine[16384], 1.0f, 1e-6f);
    EXPECT_NEAR(w.hann[0], 0.0f, 1e-7f);
    EXPECT_NEAR(w.hann[16384], 1.0f, 1e-6f);

    // The generator and the table against Boost's taus88 and unit mapping.
    const auto& noise = OV::DSP::NoiseTable::values();
    boost::random::taus88 reference(1984u);
    boost::random::uniform_01<float> unit;
    for (size_t i = 0; i < 20000; ++i)
        ASSERT_EQ(noise[i], unit(reference)) << i;
    const uint32_t seeds[3] = {12345u, 678u, 90123u};
    const uint32_t* first = seeds;
    boost::random::taus88 seeded(first, seeds + 3);
    OV::DSP::Taus88 ours(seeds[0], seeds[1], seeds[2]);
    for (int32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(ours.next(), seeded()) << i;
}

// +12, -12 and +7 semitones on a 440 Hz sine at three rates, one core taken
// from rate to rate: the strongest frequency is the shifted one and the
// original is far below it.
TEST(PitchShifter, PlaysTheSineAtItsPitchAtEveryRate)
{
    struct Case {
        double semitones;
        double hz;
    };
    for (const Case& c : {Case{12.0, 880.0}, Case{-12.0, 220.0}, Case{7.0, 659.26}}) {
        auto core = PreparedPitchShifter(44100.0f, PitchControl(c.semitones));
        for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << c.semitones << " semitones");
            ASSERT_TRUE(core->setSampleRate(rate, core_test::kControlBlock));
            core->reset();
            Channels audio = shifter_test::StereoSine(440.0, rate, static_cast<int32_t>(rate * 1.5f), 0.5f);
            shifter_test::RenderInCalls(*core, audio, 441);
            const auto from = static_cast<size_t>(rate * 0.5f);
            for (const auto& channel : audio) {
                const shifter_test::Spectrum spectrum(channel, rate, from, audio[0].size());
                EXPECT_NEAR(spectrum.strongest(150.0, 1500.0), c.hz, c.hz * 0.005);
                const double shifted = spectrum.bandAmplitude(c.hz, 30.0);
                EXPECT_GT(shifter_test::Decibels(shifted / 0.5), -3.0);
                EXPECT_LT(shifter_test::Decibels(spectrum.bandAmplitude(440.0, 30.0) / shifted), -20.0);
            }
        }
    }
}

// The host's call lengths change nothing: the control blocks stay 32 frames.
TEST(PitchShifter, HostCallsOfAnyLengthGiveTheSameOutput)
{
    Channels reference;
    for (int32_t hostBlock : {441, 1, 17, 33}) {
        SCOPED_TRACE(hostBlock);
        auto core = PreparedPitchShifter(44100.0f, PitchControl(5.0));
        Channels audio = shifter_test::StereoSine(330.0, 44100.0, 30000, 0.5f);
        audio[1][1234] = 0.9f;
        shifter_test::RenderInCalls(*core, audio, hostBlock);
        if (reference.empty())
            reference = audio;
        else
            EXPECT_EQ(audio, reference);
    }
}

TEST(PitchShifter, GrainLengthsFollowThePitchAndTheRate)
{
    auto core = PreparedPitchShifter(44100.0f, 0.5f);
    struct Case {
        float pitch;
        int32_t length;
    };
    for (const Case& c : {Case{12.0f, 2745}, Case{0.0f, 5215}, Case{-12.0f, 6360}})
        EXPECT_EQ(core->grainLength(c.pitch), c.length) << c.pitch;
    EXPECT_EQ(core->ringCapacity(), 22050);

    for (float size : {0.0f, 1.0f}) {
        SCOPED_TRACE(size);
        auto at48 = PreparedPitchShifter(48000.0f, 0.5f, [size](PitchShifter& p) { p.setParameter(7, size); });
        EXPECT_FLOAT_EQ(at48->minGrain(), 480.0f);
        EXPECT_FLOAT_EQ(at48->maxGrain(), 24000.0f);
        EXPECT_EQ(at48->ringCapacity(), 24000);
        for (float pitch : {-13.0f, -12.0f, 0.0f, 12.0f, 13.0f}) {
            EXPECT_GE(at48->grainLength(pitch), 240);
            EXPECT_LE(at48->grainLength(pitch), 12000);
        }
    }
}

// Unshifted, the taps stay on the newest sample and the wet path is the
// input through the grain windows and the 5 Hz high-pass. Triangle and Hann
// crossfades add to one; the half sine's add to between 1 and sqrt 2, which
// its 0.7071 gain brings to between -3 dB and 0 dB. Levels over 10 ms
// stretches of a 1 kHz sine.
TEST(PitchShifter, UnshiftedTheWetPathIsTheInputThroughTheWindows)
{
    struct Case {
        float shape;
        float gain;
        double lowestDb;
    };
    for (const Case& c : {Case{0.0f, 1.0f, -0.02}, Case{1.0f, 1.0f, -0.02}, Case{0.5f, 0.70710677f, -3.02}}) {
        SCOPED_TRACE(c.shape);
        auto core = PreparedPitchShifter(44100.0f, 0.5f, [&c](PitchShifter& p) {
            p.setParameter(9, 0.0f);
            p.setParameter(10, c.shape);
        });
        EXPECT_NEAR(core->wetGain(0), c.gain, 1e-4f);
        EXPECT_NEAR(core->wetGain(1), c.gain, 1e-4f);
        Channels audio = shifter_test::StereoSine(1000.0, 44100.0, 44100, 0.5f);
        shifter_test::RenderInCalls(*core, audio, 17);
        double lowest = 0.0, highest = -100.0;
        for (size_t from = 4410; from + 441 <= audio[0].size(); from += 441) {
            double sum = 0.0;
            for (size_t i = from; i < from + 441; ++i)
                sum += double(audio[0][i]) * audio[0][i];
            const double db = shifter_test::Decibels(std::sqrt(2.0 * sum / 441.0) / 0.5);
            lowest = std::min(lowest, db);
            highest = std::max(highest, db);
        }
        EXPECT_LE(highest, 0.02);
        EXPECT_GE(lowest, c.lowestDb);
        if (c.shape == 0.5f) {
            EXPECT_LT(lowest, -2.5);
        }
    }
}

// Semitones and cents of both voices and each voice's offset add up and are
// held to +-13; a voice at the limit plays 13 semitones up.
TEST(PitchShifter, PitchSumsBeyondThirteenSemitonesAreClamped)
{
    struct Case {
        float both, left, right, fineBoth, fineLeft;
        float expectLeft, expectRight;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 13.0f, 12.0f},
        {0.0f, 0.0f, 0.5f, 0.0f, 0.0f, -13.0f, -13.0f},
        {0.5f + 12.5f / 24.0f, 0.5f, 0.5f, 1.0f, 1.0f, 13.0f, 13.0f},
        {PitchControl(3.0), PitchControl(2.0), PitchControl(-1.0), 0.75f, 0.5f, 5.5f, 2.5f},
    };
    for (const Case& c : cases) {
        auto core = PreparedPitchShifter(44100.0f, c.both, [&c](PitchShifter& p) {
            p.setParameter(1, c.left);
            p.setParameter(2, c.right);
            p.setParameter(3, c.fineBoth);
            p.setParameter(4, c.fineLeft);
        });
        EXPECT_NEAR(core->pitchLeft(), c.expectLeft, 1e-4f);
        EXPECT_NEAR(core->pitchRight(), c.expectRight, 1e-4f);
    }
    auto core = PreparedPitchShifter(44100.0f, 1.0f, [](PitchShifter& p) { p.setParameter(1, 1.0f); });
    Channels audio = shifter_test::StereoSine(440.0, 44100.0, 66150, 0.5f);
    shifter_test::RenderInCalls(*core, audio, 33);
    const double expected = 440.0 * std::pow(2.0, 13.0 / 12.0);
    EXPECT_NEAR(shifter_test::Spectrum(audio[0], 44100.0, 22050, 66150).strongest(150.0, 1500.0), expected,
                expected * 0.005);
}

// Two voices brought to one pitch: the right voice's grains are cut into
// step with the left's. Over every phase the two voices can have at that
// moment, no cut grain has an empty fade, and the output stays finite.
TEST(PitchShifter, BringingTheVoicesTogetherAtAnyPhaseStaysFinite)
{
    // Short grains at a low rate: the scan covers every phase in a few grains.
    for (int32_t before = -12; before < 12; ++before)
        for (int32_t split = 0; split < 180; split += 3) {
            auto core = PreparedPitchShifter(8000.0f, PitchControl(12.0), [before](PitchShifter& p) {
                p.setParameter(2, PitchControl(before));
                p.setParameter(7, 0.0f);
            });
            Channels audio = shifter_test::StereoSine(300.0, 8000.0, 2400, 0.5f);
            core_test::CoreHostLoop host;
            host.render(*core, audio, 0, 200 + split);
            core->setParameter(2, 0.5f);
            host.render(*core, audio, 200 + split, 2200 - split);
            bool finite = true;
            for (const auto& channel : audio)
                for (float x : channel)
                    finite = finite && std::isfinite(x);
            ASSERT_TRUE(finite) << before << " semitones, split at " << split;
        }
}

// Brought to one pitch, the right voice's grains fall into step with the
// left's: with the same input on both channels the two outputs become one
// (to within -120 dB: the high-passes still hold what each voice played
// before). Before, at two pitches, they differ.
TEST(PitchShifter, VoicesBroughtToOnePitchFallIntoStep)
{
    for (double before : {5.0, -3.0}) {
        SCOPED_TRACE(before);
        auto core = PreparedPitchShifter(44100.0f, PitchControl(7.0),
                                         [before](PitchShifter& p) { p.setParameter(2, PitchControl(before - 7.0)); });
        Channels audio = shifter_test::StereoSine(440.0, 44100.0, 44100 * 3, 0.5f);
        core_test::CoreHostLoop host;
        host.render(*core, audio, 0, 22050);
        core->setParameter(2, 0.5f);
        host.render(*core, audio, 22050, 44100 * 3 - 22050);
        float apartBefore = 0.0f, apartAfter = 0.0f;
        for (size_t i = 11025; i < 22050; ++i)
            apartBefore = std::max(apartBefore, std::fabs(audio[0][i] - audio[1][i]));
        for (size_t i = 44100 * 2; i < audio[0].size(); ++i)
            apartAfter = std::max(apartAfter, std::fabs(audio[0][i] - audio[1][i]));
        EXPECT_GT(apartBefore, 0.1f);
        EXPECT_LT(apartAfter, 1e-6f);
    }
}

// Grains as long as the ring allows at +13 semitones would start further
// back than the ring reaches; read there they wrapped round to new samples,
// a jump in the output. A 37 Hz sine whose half-second ring holds 18.5
// periods makes such a jump a sign change (a second difference 3000 times
// the reference). Reference: the largest second difference of the same sine
// a semitone lower, whose reads stay inside; the bound leaves room for the
// bend where a held-back tap starts moving at its own speed.
TEST(PitchShifter, LongGrainsFarUpNeverReadPastTheRing)
{
    const auto largestBend = [](double semitones) {
        auto core = PreparedPitchShifter(44100.0f, 1.0f, [semitones](PitchShifter& p) {
            p.setParameter(1, PitchControl(semitones - 12.0));
            p.setParameter(7, 1.0f);
            p.setParameter(8, 0.0f);
            p.setParameter(13, 0.0f);
            p.setParameter(14, 0.0f);
            p.setParameter(17, 0.0f);
            p.setParameter(9, 0.0f);
        });
        Channels audio = shifter_test::StereoSine(37.0, 44100.0, 44100 * 4, 0.5f);
        shifter_test::RenderInCalls(*core, audio, 441);
        float bend = 0.0f;
        for (size_t i = 44100; i + 1 < audio[0].size(); ++i)
            bend = std::max(bend, std::fabs(audio[0][i + 1] - 2.0f * audio[0][i] + audio[0][i - 1]));
        return bend;
    };
    const float smooth = largestBend(12.0);
    EXPECT_LT(largestBend(13.0), 20.0f * smooth) << smooth;
}

// A mix change while fresh is heard at once; after resume it glides over
// 40 ms, whole control blocks, from the next control block on. Constant
// input: the high-passed wet path has settled to silence, so the output is
// 1 - mix.
TEST(PitchShifter, ChangesActAtOnceWhileFreshAndGlideAfterResume)
{
    const int32_t rampFrames = 55 * core_test::kControlBlock;
    for (bool fresh : {true, false}) {
        SCOPED_TRACE(fresh);
        // The second character set: no random lengths; triangle windows
        // without overlap: crossfades that add to one.
        auto core = PreparedPitchShifter(44100.0f, 0.5f, [](PitchShifter& p) {
            p.setParameter(18, 0.5f);
            p.setParameter(9, 0.0f);
            p.setParameter(10, 0.0f);
            p.setParameter(6, 0.0f);
        });
        // The change lands on a control block's start.
        constexpr int32_t settled = 1378 * core_test::kControlBlock;
        Channels audio(2, std::vector<float>(settled + 4000, 1.0f));
        core_test::CoreHostLoop host;
        host.render(*core, audio, 0, settled);
        if (fresh)
            core->suspend();
        core->setParameter(6, 1.0f);
        host.render(*core, audio, settled, 4000);
        const auto outAt = [&audio](int32_t frame) { return audio[0][settled + frame]; };
        if (fresh) {
            EXPECT_NEAR(outAt(0), 0.0f, 1e-3f);
        } else {
            EXPECT_NEAR(outAt(0), 1.0f, 1e-3f);
            EXPECT_NEAR(outAt(rampFrames / 2), 0.5f, 2e-3f);
            EXPECT_GT(outAt(rampFrames - 40), 1e-3f);
            EXPECT_NEAR(outAt(rampFrames + 1), 0.0f, 1e-3f);
        }
    }
}

} // namespace
