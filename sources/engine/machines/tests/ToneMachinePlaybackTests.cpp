// The tone machine's playback, measured: the pitch follows the period the
// voice sets, the spectral envelope the read ratio; speed moves along the
// sample without touching either; bad pitch and period values stay safe; the
// DC filter; and the same output whatever the call lengths.

#include "engine/machines/tests/ToneMachineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace tone_machine_test;

// A 100 Hz vowel at 48 kHz with formants at 800 and 2000 Hz, on harmonics of
// both 100 and 200 Hz.
constexpr int32_t kToneVowelPeriod = 480;
constexpr double kToneF1 = 800.0;
constexpr double kToneF2 = 2000.0;
// Frames left out of the measured window, so that the note's onset does not count.
constexpr size_t kToneSkip = 4096;
// At 48 kHz a bin is 48000 / 16384 = 2.93 Hz wide, so harmonics 100 Hz apart stand about 34 bins
// apart, well clear of the 3 bins on either side that ToneHarmonicShare accepts.
constexpr size_t kToneWindow = 16384;

TEST_F(ToneMachineTest, PitchComesFromThePeriodAndTheFormantsFromTheReadRatio)
{
    struct Case {
        const char* name;
        int32_t period;   // output frames per period
        float formant;    // the read ratio
        double f0;        // expected fundamental
        double shift;     // expected factor on the formant peaks
    };
    // One second of sample outlasts the 20480 frames rendered at speed 1, so no case reaches the
    // end.
    BSample& vowel = Load(ToneVowelSignal(kToneRate, kToneVowelPeriod, kToneF1, kToneF2), kToneVowelPeriod);
    for (const Case c : {Case{"unchanged", 480, 1.0f, 100.0, 1.0}, Case{"pitch +12", 240, 1.0f, 200.0, 1.0},
                         Case{"pitch -7 (period 719)", 719, 1.0f, 48000.0 / 719, 1.0},
                         Case{"formant +0.5", 480, float(std::exp2(0.5)), 100.0, std::exp2(0.5)},
                         Case{"formant -0.5 at +12", 240, float(std::exp2(-0.5)), 200.0, std::exp2(-0.5)}}) {
        SCOPED_TRACE(c.name);
        Start(vowel, c.period);
        // RenderDirect takes no read ratio, so the cases at 1 go through it and the others through
        // the resampling entry.
        const std::vector<float> out =
            Render(int32_t(kToneSkip + kToneWindow), 441, c.formant == 1.0f ? ToneVariant::kDirect : ToneVariant::kResampled,
                   c.formant);
        // Render leaves zeros after the finish; an early end would put a silent stretch into the
        // spectrum window.
        ASSERT_LT(finishedAt, 0);
        const std::vector<double> spectrum = sample_signals::MagnitudeSpectrum(out, kToneSkip, kToneWindow);
        EXPECT_GT(ToneHarmonicShare(spectrum, kToneWindow, c.f0), 0.9) << "fundamental " << c.f0;
        // Multiples of 200 Hz are multiples of 100 Hz too, so the difference of the two shares is
        // the energy at 100, 300, 500 Hz and so on.
        if (c.f0 == 200.0) {
            // Not the sample's own 100 Hz: its odd harmonics are gone.
            EXPECT_LT(ToneHarmonicShare(spectrum, kToneWindow, 100.0) - ToneHarmonicShare(spectrum, kToneWindow, 200.0), 0.02);
        }
        // Entry i holds harmonic i + 1. The 6000 Hz limit stays above the highest search bound,
        // 3500 x 1.414 = 4950 Hz, and leaves a neighbour for the parabola.
        const std::vector<double> levels = ToneHarmonicLevels(spectrum, kToneWindow, c.f0, 6000.0);
        const double f0 = c.f0;
        // The lower bound stays at 450 Hz in every case: above the fundamental, whose index 0
        // means "nothing found" in ToneEnvelopePeak, and below the lowest shifted formant, 800 x
        // 0.707 = 566 Hz. The tolerance is one harmonic spacing, as the envelope is only known at
        // the harmonics.
        EXPECT_NEAR(ToneEnvelopePeak(levels, f0, 450.0, 1400.0 * c.shift), kToneF1 * c.shift, f0);
        EXPECT_NEAR(ToneEnvelopePeak(levels, f0, 1500.0 * c.shift, 3500.0 * c.shift), kToneF2 * c.shift, f0);
    }
}

TEST_F(ToneMachineTest, SpeedSetsTheDurationAndLeavesThePitch)
{
    BSample& vowel = Load(ToneVowelSignal(24000, kToneVowelPeriod, kToneF1, kToneF2), kToneVowelPeriod);
    for (const double speed : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(speed);
        Start(vowel, 240, speed);
        // The slowest case needs 24000 / 0.5 = 48000 frames, so 60000 are enough for each speed to
        // finish.
        const std::vector<float> out = Render(60000, 100);
        ASSERT_GE(finishedAt, 0);
        // The end comes with the period that reaches it.
        EXPECT_NEAR(finishedAt, 24000.0 / speed, 240.0 + 1.0);
        // The window ends at frame 9216, before the fastest case finishes at about 12000, so it
        // holds sound only.
        const std::vector<double> spectrum = sample_signals::MagnitudeSpectrum(out, 1024, 8192);
        EXPECT_GT(ToneHarmonicShare(spectrum, 8192, 200.0), 0.9);
    }
}

TEST_F(ToneMachineTest, SpeedZeroRepeatsOnePeriodForASteadyTone)
{
    BSample& vowel = Load(ToneVowelSignal(kToneRate, kToneVowelPeriod, kToneF1, kToneF2), kToneVowelPeriod);
    Start(vowel, 300, 0.0);
    const std::vector<float> out = Render(30000, 17);
    ASSERT_LT(finishedAt, 0);
    EXPECT_EQ(machine->GetPosition(), 0.0);
    // Past the first fade every period is the same grain.
    double peak = 0.0;
    double difference = 0.0;
    // Starts ten periods of 300 frames in and compares each frame with the one a period later.
    for (size_t i = 3000; i + 300 < out.size(); ++i) {
        peak = std::max(peak, double(std::fabs(out[i])));
        difference = std::max(difference, double(std::fabs(out[i + 300] - out[i])));
    }
    // Without a minimum level, a silent render would pass the comparison of periods.
    EXPECT_GT(peak, 0.05);
    EXPECT_LE(difference, peak * 1e-6);
    const std::vector<double> spectrum = sample_signals::MagnitudeSpectrum(out, 4096, 16384);
    // 48000 / 300 = 160 Hz: the pitch is the output period's, although the sample's own is 100 Hz.
    EXPECT_GT(ToneHarmonicShare(spectrum, 16384, 160.0), 0.95);
}

TEST_F(ToneMachineTest, OnlyTheFirstGrainFadesInFromSilence)
{
    BSample& vowel = Load(ToneVowelSignal(kToneRate, kToneVowelPeriod, kToneF1, kToneF2), kToneVowelPeriod);
    machine->fadeFactor = 1.0f;
    // At speed 0 the grains read the same place, so stretches one or more periods apart differ
    // only by their fades and their energies can be compared.
    Start(vowel, kToneVowelPeriod, 0.0);
    const std::vector<float> out = Render(3 * kToneVowelPeriod, 33);
    // Sum of squares over frames from (included) to to (excluded).
    const auto energy = [&](int32_t from, int32_t to) {
        double sum = 0.0;
        for (int32_t i = from; i < to; ++i)
            sum += double(out[size_t(i)]) * double(out[size_t(i)]);
        return sum;
    };
    EXPECT_EQ(out[0], 0.0f);
    // The S-curve is below 1/16 over the first quarter of the fade.
    EXPECT_LT(energy(0, 120), 0.1 * energy(480, 600));
    // The second grain fades from the first one's continuation: the period
    // sounds in full from its start.
    EXPECT_NEAR(energy(480, 600), energy(960, 1080), 0.05 * energy(960, 1080));
}

TEST_F(ToneMachineTest, PitchFactorsAtOrBelowZeroActAsTheSmallestFactor)
{
    BSample& vowel = Load(ToneVowelSignal(kToneRate, kToneVowelPeriod, kToneF1, kToneF2), kToneVowelPeriod);
    const auto play = [&](float factor) {
        const std::vector<float> values(BRenderThreadArea::kControlValues, factor);
        // The machine holds a bare pointer to this local buffer, so it must be cleared again
        // before the lambda returns and the buffer is freed.
        machine->pitchModulation = values.data();
        Start(vowel, 240);
        std::vector<float> out = Render(20000, 441);
        machine->pitchModulation = nullptr;
        return out;
    };
    const std::vector<float> smallest = play(0.001f);
    ASSERT_LT(finishedAt, 0);
    // NaN fails every ordered comparison, so a plain "factor <= 0" test would let it through. It
    // also comes last, so the grain spacing read after the loop is the one its play left.
    for (const float factor : {0.0f, -1.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(factor);
        EXPECT_EQ(play(factor), smallest);
    }
    // One grain 1000 periods long: the sample plays on without a restart.
    EXPECT_EQ(machine->grainSpacing, 240.0f / 0.001f);
}

TEST_F(ToneMachineTest, PeriodsUnderSixteenFramesPlayAsSixteen)
{
    BSample& vowel = Load(ToneVowelSignal(12000, kToneVowelPeriod, kToneF1, kToneF2), kToneVowelPeriod);
    Start(vowel, 16);
    const std::vector<float> sixteen = Render(8000, 441);
    // Makes sure the reference sounds; otherwise silence would equal silence in the comparisons
    // below.
    EXPECT_GT(*std::max_element(sixteen.begin(), sixteen.end()), 0.05f);
    // The values go from just under the limit to the smallest 32-bit integer, which has no
    // positive counterpart to negate to.
    for (const int32_t period : {15, 1, 0, -1, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(period);
        Start(vowel, period);
        EXPECT_EQ(Render(8000, 441), sixteen);
    }
}

TEST_F(ToneMachineTest, DcFilterRemovesAnOffsetAndOffLeavesTheRender)
{
    BSample& vowel = Load(ToneVowelSignal(kToneRate, kToneVowelPeriod, kToneF1, kToneF2, 0.25), kToneVowelPeriod);
    const auto mean = [](const std::vector<float>& v, size_t from) {
        double sum = 0.0;
        for (size_t i = from; i < v.size(); ++i)
            sum += v[i];
        return sum / double(v.size() - from);
    };
    // Level around a given offset, so that the constant part does not count as sound when the
    // filtered and unfiltered renders are compared.
    const auto rms = [](const std::vector<float>& v, size_t from, double offset) {
        double sum = 0.0;
        for (size_t i = from; i < v.size(); ++i)
            sum += (v[i] - offset) * (v[i] - offset);
        return std::sqrt(sum / double(v.size() - from));
    };

    machine->dcFilterOn = 0;
    Start(vowel, 360);
    const std::vector<float> off = Render(30000, 441);
    // Off: exactly the machine's render without the filter call.
    Start(vowel, 360);
    std::vector<float> plain(30000);
    // Calls of 1000 frames against the 441 in Render: the exact match below therefore also needs a
    // render that does not depend on call lengths.
    for (int32_t done = 0; done < 30000; done += 1000) {
        float* outputs[1] = {plain.data() + done};
        // Goes in as the frames wanted and comes back as the frames not produced; 0 means the
        // block was filled.
        int32_t left = 1000;
        machine->RenderDirect(*area, voice, outputs, left);
        ASSERT_EQ(left, 0);
    }
    EXPECT_EQ(off, plain);
    // Measured instead of taken as 0.25, because the pulses through the resonators have a small
    // mean of their own. The first 10000 frames are left out here and below, which gives the
    // filter time to settle.
    const double offset = mean(off, 10000);
    EXPECT_NEAR(offset, 0.25, 0.05);

    machine->dcFilterOn = 1;
    Start(vowel, 360);
    const std::vector<float> on = Render(30000, 441);
    EXPECT_LT(std::fabs(mean(on, 10000)), 0.002);
    // What is heard stays: the level of the vowel itself within 0.2 dB.
    EXPECT_NEAR(20.0 * std::log10(rms(on, 10000, mean(on, 10000)) / rms(off, 10000, offset)), 0.0, 0.2);
}

TEST_F(ToneMachineTest, CallLengthsDoNotChangeTheOutput)
{
    BSample& vowel = Load(ToneVowelSignal(kToneRate, kToneVowelPeriod, kToneF1, kToneF2), kToneVowelPeriod);
    machine->dcFilterOn = 1;
    machine->fadeFactor = 0.8f;
    struct Case {
        ToneVariant variant;
        float ratio;
        double speed;
    };
    // Render passes the start of this buffer to each call, not the place reached, so only a
    // constant curve gives every block length the same pitch per frame. Only the modulated variant
    // reads it.
    const std::vector<float> pitch(BRenderThreadArea::kFrames, 1.25f);
    for (const Case c : {Case{ToneVariant::kDirect, 1.0f, 0.75}, Case{ToneVariant::kResampled, 1.3f, 1.5},
                         Case{ToneVariant::kModulated, 0.8f, 0.0}}) {
        SCOPED_TRACE(int(c.variant));
        Start(vowel, 250, c.speed);
        // The reference is one single call, which needs a render buffer of at least 1000 frames.
        // At a period of 250 it spans several grains.
        const std::vector<float> whole = Render(1000, 1000, c.variant, c.ratio, pitch.data());
        ASSERT_GT(*std::max_element(whole.begin(), whole.end()), 0.05f);
        // Blocks of 1 put a call boundary at every frame, the ends of grains included; 17 and 441
        // do not divide the period and cut grains at changing places.
        for (const int32_t block : {1, 17, 100, 441}) {
            SCOPED_TRACE(block);
            // Each pass needs its own start, or it would play on from the position, fade and
            // filter state of the previous one.
            Start(vowel, 250, c.speed);
            const std::vector<float> pieces = Render(1000, block, c.variant, c.ratio, pitch.data());
            // A call ending with a grain used to leave every later grain
            // fading in from silence.
            EXPECT_EQ(pieces, whole);
        }
    }
}

TEST_F(ToneMachineTest, BadTablesAndSamplesEndOrStaySilentWithoutHanging)
{
    BSample& vowel = Load(ToneVowelSignal(3000, kToneVowelPeriod, kToneF1, kToneF2), kToneVowelPeriod);
    struct Case {
        const char* name;
        std::vector<int32_t> markers;
        uint32_t length;
    };
    for (const Case& c : {Case{"duplicates", {0, 480, 480, 480, 960, 3000}, 3000},
                          Case{"one entry", {0}, 3000},
                          Case{"empty segments only", {0, 0, 0}, 3000},
                          Case{"table beyond the sample", {0, 480, 100000, 200000}, 200000},
                          Case{"length zero", {0, 480, 960}, 0}}) {
        SCOPED_TRACE(c.name);
        // Load's regular markers are replaced in place; Start hands this same table to the
        // machine.
        SliceTable& table = *tables.back();
        table.clear();
        for (const int32_t at : c.markers)
            table.push_back({at, float(at), 0});
        // The header's length is set apart from the markers, so it can disagree with them and with
        // the 3000 frames really loaded.
        table.SetHeaderValue(c.length);
        // From standing still, through 1e-7, which moves only 0.002 frames in 20000, to 1e9, which
        // passes the whole sample within one output frame.
        for (const double speed : {0.0, 1e-7, 1.0, 1e9}) {
            Start(vowel, 200, speed);
            // Whether the note finishes is left open, as it depends on table and speed; the call
            // has to return, and with finite values.
            const std::vector<float> out = Render(20000, 441);
            for (const float v : out)
                ASSERT_TRUE(std::isfinite(v));
        }
    }
}

} // namespace
