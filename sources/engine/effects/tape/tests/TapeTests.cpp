/*
 * Exercises the Tape core directly and checks the sound and the state it leaves. The cases start
 * from a core that has been initialised, sized, given a rate, reset and resumed, then play
 * generated sines through it in place. Rendering follows control blocks of 32 frames, since
 * parameters are taken over at fixed points and the result must not depend on how the calls are
 * cut. Levels are compared either with the gain computed from the core's own filter coefficients
 * or, bit for bit, with a second render.
 */
#include "engine/effects/tape/Tape.h"
#include "engine/effects/tape/TapeSaturationCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace {

using OV::TESSAROFX::Tape;
using Channels = std::vector<std::vector<float>>;

constexpr int kTapeBlock = 32;

// The channel counts are set before the rate, and reset and resume come last. A refused rate only
// records a failure here: the core is still returned and the test goes on.
std::unique_ptr<Tape> preparedTapeCore(float rate, int channels = 2)
{
    auto tape = std::make_unique<Tape>();
    tape->init();
    tape->setNumInputs(channels);
    tape->setNumOutputs(channels);
    EXPECT_TRUE(tape->setSampleRate(rate, kTapeBlock));
    tape->reset();
    tape->resume();
    return tape;
}

// The engine's way: control blocks of 32 frames, each opened by
// updateParameters; calls of at most `call` frames that never cross one.
void renderTape(Tape& tape, Channels& channels, int call = kTapeBlock)
{
    // The first channel sets the length for all, so there must be at least one channel and none
    // may be shorter. The pointer arrays hold at most 16 channels.
    const int frames = static_cast<int>(channels[0].size());
    const float* in[16];
    float* out[16];
    for (int done = 0; done < frames;) {
        if (done % kTapeBlock == 0)
            tape.updateParameters();
        // The smallest of three limits wins. With call = 17 the pieces run 17, 15, 17, 15, so
        // frame 32 always starts a new call and the update above is never skipped. A call above 32
        // is cut to 32.
        const int n = std::min({call, kTapeBlock - done % kTapeBlock, frames - done});
        for (size_t c = 0; c < channels.size(); ++c) {
            // Input and output point at the same samples, so every render also exercises in-place
            // processing.
            in[c] = channels[c].data() + done;
            out[c] = channels[c].data() + done;
        }
        tape.process(in, out, static_cast<uint32_t>(n), nullptr, 0);
        done += n;
    }
}

// Every channel gets the same samples and the phase starts at zero on each call, so two signals
// made one after the other do not join smoothly.
Channels tapeSine(double frequency, double rate, int frames, float amplitude, int channels = 2)
{
    Channels out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (int i = 0; i < frames; ++i)
        for (auto& c : out)
            c[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * i / rate));
    return out;
}

// Callers pass a start past the settling part. It must lie below the length, as an empty range
// would divide zero by zero.
double tapeRms(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(x.size() - from));
}

// One filter of a section (lanes `lane`) at frequency f for a section run at rate q.
std::complex<double> response(const Tape::Section& s, int lane, double f, double q)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / q);
    const std::complex<double> z2 = z1 * z1;
    // The feedback coefficients na1 and na2 are stored already negated, so they are subtracted in
    // the denominator where the usual a1 and a2 would be added.
    return (double(s.b0[lane]) + double(s.b1[lane]) * z1 + double(s.b2[lane]) * z2) /
           (1.0 - double(s.na1[lane]) * z1 - double(s.na2[lane]) * z2);
}

// The chain's small-signal gain as its designed sections give it.
double designedGain(const Tape& t, double f)
{
    // The input and output stages run at the host rate, the sections between them at rate times
    // factor. The same coefficients evaluated at the wrong rate would put their corners at the
    // wrong frequency. The saturator has no term, because its gain is 1 for small signals.
    const double r = t.sampleRate;
    const double over = r * t.factor;
    const auto input = response(t.inputStage, 0, f, r) * response(t.inputStage, 2, f, r);
    const auto middle = response(t.sectionA, 0, f, over) * response(t.sectionB, 0, f, over) *
                        response(t.sectionA, 2, f, over) * response(t.rolloffSection, 0, f, over) *
                        response(t.playbackSection, 0, f, over) * response(t.rolloffSection, 2, f, over) *
                        response(t.playbackSection, 2, f, over);
    const auto g = response(t.outputStage, 0, f, r) * response(t.outputStage, 2, f, r);
    // The warmth path lies parallel to the output: its filtered share is added to the direct
    // signal, hence 1 plus the gain times the response instead of a plain product.
    const auto output = g * (1.0 + double(t.warmthGain) * response(t.warmthPath, 2, f, r));
    return std::abs(input * middle * output);
}

} // namespace

TEST(Tape, TheOversamplingFactorFollowsTheRateAndTheQualitySwitch)
{
    struct Row {
        float rate;
        uint32_t normal, high;
        bool bellLift;
    };
    // The 26 kHz bell lifts the highs only where N x R is above 100 kHz.
    for (const Row r : {Row{44100.0f, 2, 4, false}, Row{48000.0f, 2, 4, false}, Row{50000.0f, 2, 4, false},
                        Row{88200.0f, 1, 2, true}, Row{96000.0f, 1, 2, true}}) {
        SCOPED_TRACE(r.rate);
        auto tape = preparedTapeCore(r.rate);
        EXPECT_EQ(tape->factor, r.normal);
        // A nonzero b2 shows that the bell is active. 50000 x 2 is exactly 100000 and not above
        // it, so that row pins the boundary. In high quality even the lowest product is 4 x 44100
        // = 176400.
        EXPECT_EQ(tape->sectionB.b2[0] != 0.0f, r.normal * r.rate > 100000.0f);
        // The switch is taken over by the next process call, not before.
        tape->setParameter(3, 1.0f);
        EXPECT_EQ(tape->getParameter(3), 0.0f);
        Channels block = tapeSine(1000.0, r.rate, kTapeBlock, 0.1f);
        renderTape(*tape, block);
        EXPECT_EQ(tape->getParameter(3), 1.0f);
        EXPECT_EQ(tape->factor, r.high);
        EXPECT_EQ(tape->sectionB.b2[0] != 0.0f, r.high * r.rate > 100000.0f || r.bellLift);
    }
}

TEST(Tape, ASmallSineHasTheGainOfItsDesignedSections)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        for (const bool high : {false, true}) {
            for (const double f : {100.0, 1000.0, 5000.0}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, quality " << high << ", " << f << " Hz");
                auto tape = preparedTapeCore(rate);
                tape->setParameter(3, high ? 1.0f : 0.0f);
                // -60 dBFS keeps the saturator on its straight start.
                Channels x = tapeSine(f, rate, static_cast<int>(rate), 0.001f);
                renderTape(*tape, x);
                // One second is rendered and only the second half measured, after the filters have
                // settled. That half holds whole cycles, 50 of them at 100 Hz, so a sine's RMS is
                // its amplitude over the square root of 2 and the quotient is the gain.
                const double measured = tapeRms(x[0], x[0].size() / 2) / (0.001 / std::sqrt(2.0));
                // The designed gain is read after rendering, because the quality switch changes
                // the factor only once a process call has run.
                EXPECT_NEAR(20.0 * std::log10(measured), 20.0 * std::log10(designedGain(*tape, f)), 0.25);
                EXPECT_EQ(x[0], x[1]);
            }
        }
    }
}

TEST(Tape, TheSaturatorIsBoundedAndStraightAtTheStart)
{
    for (const float d : {300.0f, 75000.0f}) {
        for (const float x : {1e3f, 50.0f, -50.0f, 4096.0f / d}) {
            // Input times drive comes to about 4096 or more in each case, for example 50 x 300 =
            // 15000, which is on the flat end of the curve. The ceiling is therefore the curve
            // scale over the drive, and falls as the drive rises.
            const float expected = (x < 0 ? -1.0f : 1.0f) * Tape::kCurveScale / d;
            EXPECT_FLOAT_EQ(Tape::Saturate(x, d), expected) << x << " at drive " << d;
        }
        EXPECT_NEAR(Tape::Saturate(1e-6f, d), 1e-6f, 1e-9f);
        EXPECT_TRUE(std::isfinite(Tape::Saturate(NAN, d)));
    }
    EXPECT_EQ(OV::TESSAROFX::tapeSaturationCurve[4095], 1.0);
    EXPECT_EQ(OV::TESSAROFX::tapeSaturationCurve[4097], 1.0);
    // The drive follows the gain: 0 dB drives 300, 48 dB 300 x 10^2.4.
    auto tape = preparedTapeCore(44100.0f);
    // Parameters go in as 0 to 1 but gain reads back in decibels. The drive follows at once,
    // without a process call: 48 dB is a factor of about 251, so 300 becomes about 75357.
    tape->setParameter(0, 1.0f);
    EXPECT_NEAR(tape->drive / 300.0f, std::pow(10.0f, 2.4f), 0.01f * std::pow(10.0f, 2.4f));
    EXPECT_FLOAT_EQ(tape->getParameter(0), 48.0f);
}

TEST(Tape, ChunksCallLengthsAndAnOddChannelGiveTheSameSound)
{
    auto reference = preparedTapeCore(48000.0f);
    Channels whole = tapeSine(440.0, 48000.0, 4800, 0.5f);
    renderTape(*reference, whole);
    for (const int call : {1, 17, 300}) {
        SCOPED_TRACE(call);
        auto tape = preparedTapeCore(48000.0f);
        Channels x = tapeSine(440.0, 48000.0, 4800, 0.5f);
        // renderTape would cut this call to 32 frames, so process is called directly. Both cores
        // get a single parameter update, which is why they are compared with each other and not
        // with the reference.
        if (call == 300) {
            // One call of 300 frames runs as chunks of 128, 128 and 44.
            const float* in[2] = {x[0].data(), x[1].data()};
            float* out[2] = {x[0].data(), x[1].data()};
            tape->updateParameters();
            tape->process(in, out, 300, nullptr, 0);
            Channels rest{std::vector<float>(x[0].begin() + 300, x[0].end()), std::vector<float>(x[1].begin() + 300, x[1].end())};
            auto split = preparedTapeCore(48000.0f);
            Channels same = tapeSine(440.0, 48000.0, 300, 0.5f);
            const float* in2[2] = {same[0].data(), same[1].data()};
            float* out2[2] = {same[0].data(), same[1].data()};
            split->updateParameters();
            for (const uint32_t n : {128u, 128u, 44u}) {
                split->process(in2, out2, n, nullptr, 0);
                // The loop variables are references to the array entries, so the pointers
                // themselves move on to the next chunk.
                for (auto*& p : in2)
                    p += n;
                for (auto*& p : out2)
                    p += n;
            }
            EXPECT_TRUE(std::equal(same[0].begin(), same[0].end(), x[0].begin()));
            continue;
        }
        renderTape(*tape, x, call);
        EXPECT_EQ(x, whole);
    }
    // Three channels: the third runs as a pair with itself and is written twice alike.
    auto three = preparedTapeCore(48000.0f, 3);
    Channels x3 = tapeSine(440.0, 48000.0, 4800, 0.5f, 3);
    renderTape(*three, x3);
    EXPECT_EQ(x3[0], whole[0]);
    EXPECT_EQ(x3[2], whole[0]);
}

TEST(Tape, ResetLeavesNothingOfTheOldSoundAndABadBlockPassesWithIt)
{
    auto tape = preparedTapeCore(44100.0f);
    Channels loud = tapeSine(220.0, 44100.0, 4410, 0.9f);
    renderTape(*tape, loud);
    // No new resume is needed after the reset. The silence must come out as exact zeros, so even a
    // faint filter tail would fail.
    tape->reset();
    Channels silence(2, std::vector<float>(441, 0.0f));
    renderTape(*tape, silence);
    for (const float v : silence[0])
        ASSERT_EQ(v, 0.0f);

    // A block of NaN: the next block is finite again.
    Channels bad(2, std::vector<float>(kTapeBlock, NAN));
    renderTape(*tape, bad);
    Channels after = tapeSine(220.0, 44100.0, 4410, 0.5f);
    renderTape(*tape, after);
    // Finite output is required from sample 128 on, four control blocks after the bad one.
    for (size_t i = kTapeBlock * 4; i < after[0].size(); ++i)
        ASSERT_TRUE(std::isfinite(after[0][i])) << i;
    // Silence would also be finite, so the level shows that the sine really comes through again.
    EXPECT_GT(tapeRms(after[0], 2205), 0.01);

    // Rates and blocks the filters cannot take are refused; the set-up stays.
    EXPECT_FALSE(tape->setSampleRate(0.0f, kTapeBlock));
    EXPECT_FALSE(tape->setSampleRate(NAN, kTapeBlock));
    EXPECT_FALSE(tape->setSampleRate(44100.0f, 0));
    EXPECT_EQ(tape->sampleRate, 44100.0f);
    EXPECT_TRUE(tape->setSampleRate(384000.0f, kTapeBlock));
    Channels high = tapeSine(1000.0, 384000.0, 3840, 0.5f);
    renderTape(*tape, high);
    EXPECT_TRUE(std::all_of(high[0].begin(), high[0].end(), [](float v) { return std::isfinite(v); }));
    // An index with no parameter behind it reads as -1.
    EXPECT_EQ(tape->getParameter(200), -1.0f);
}

// Without oversampling an odd block leaves the saturator between a sample and
// its partner; a NaN then starts the pair afresh right there.
TEST(Tape, ABadBlockBetweenTheSaturatorsTwoSamplesLeavesNoNaN)
{
    for (const int channels : {1, 2}) {
        auto tape = preparedTapeCore(96000.0f, channels);
        tape->setParameter(0, 0.5f);
        // At 96 kHz in normal quality the factor is 1, so 17 frames give the saturator an odd
        // number of samples.
        Channels odd = tapeSine(440.0, 96000.0, 17, 0.5f, channels);
        renderTape(*tape, odd);
        Channels bad = tapeSine(440.0, 96000.0, kTapeBlock, 0.5f, channels);
        bad[0][9] = NAN;
        renderTape(*tape, bad);
        Channels after = tapeSine(440.0, 96000.0, 9600, 0.5f, channels);
        // Calls of 17 alternate with calls of 15, both odd, so call borders keep falling inside a
        // pair. Here every frame from the first on must be finite.
        renderTape(*tape, after, 17);
        for (size_t i = 0; i < after[0].size(); ++i)
            ASSERT_TRUE(std::isfinite(after[0][i])) << channels << " channels, frame " << i;
        EXPECT_GT(tapeRms(after[0], 4800), 0.01) << channels;
    }
}

TEST(Tape, RolloffAndWarmthGlideOverThirtyMilliseconds)
{
    auto tape = preparedTapeCore(44100.0f);
    Channels x = tapeSine(1000.0, 44100.0, 4410, 0.01f);
    renderTape(*tape, x);
    tape->setParameter(2, 0.0f);
    tape->setParameter(1, 1.0f);
    // 30 ms at 44.1 kHz is 41 control blocks; the ramps stand still after it.
    int blocks = 0;
    // The block count is tested too, so that at least one block runs before the ramps are asked
    // whether they are still moving.
    while (tape->driveRamp.ramping || tape->warmthRamp.ramping || blocks == 0) {
        Channels block = tapeSine(1000.0, 44100.0, kTapeBlock, 0.01f);
        renderTape(*tape, block);
        ++blocks;
        // Stops the loop if a ramp never reaches its end.
        ASSERT_LT(blocks, 100);
    }
    // 30 ms is 1323 frames, or 41.3 blocks, so 41 to 43 are accepted.
    EXPECT_NEAR(blocks, 42, 1);
    EXPECT_EQ(tape->appliedRolloff, 0.0f);
    // Full warmth ends at 10^0.15, about 1.41 or 3 dB.
    EXPECT_FLOAT_EQ(tape->warmthRamp.current[0], std::pow(10.0f, 0.15f));
}
