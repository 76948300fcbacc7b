/*
 * Feeds synthesized mono signals chunk by chunk into PitchMarkAnalysis, which writes its marks
 * into a PitchMarkStore handed to its constructor, and then checks where those marks fall and what
 * value they carry. The signals have known crests, pulses or onsets, so expected positions follow
 * from arithmetic and not from recorded output. The marks are read only after the analysis has
 * been finished. The last test drives PitchPreAnalysis in the same chunked way, but asks it for a
 * single period instead of marks.
 */
#include "platform/PitchMarkAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using platform::PitchMarkAnalysis;
using platform::PitchMarkStore;
using platform::PitchPreAnalysis;

// The sine starts at phase zero, so its first crest lies a quarter period in, which the tone test
// relies on. A frequency of 0 gives pure silence, which the pre-analysis test uses.
std::vector<float> PitchTestSine(double rate, double frequency, int64_t frames, double level = 0.5)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        out[static_cast<size_t>(i)] =
            static_cast<float>(level * std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate));
    return out;
}

// A vowel-like source: a pulse train whose pitch glides from f0 to f1, each
// pulse ringing through a resonance near 700 Hz.
std::vector<float> PitchTestGlidingPulses(double rate, double f0, double f1, int64_t frames,
                                          std::vector<double>& pulseTimes)
{
    std::vector<float> out(static_cast<size_t>(frames), 0.0f);
    double phase = 0.0;
    // The pole radius for a bandwidth of 120 Hz, about 0.983 at 44100 Hz. It has to stay below 1,
    // or the ringing would grow instead of dying away.
    const double r = std::exp(-2.0 * std::numbers::pi * 120.0 / rate);
    const double w = 2.0 * std::numbers::pi * 700.0 / rate;
    double y1 = 0.0, y2 = 0.0;
    for (int64_t i = 0; i < frames; ++i) {
        const double f = f0 + (f1 - f0) * double(i) / double(frames);
        phase += f / rate;
        double x = 0.0;
        // The phase counts cycles. Subtracting 1 instead of resetting to 0 keeps the fraction left
        // over, so rounding to whole frames does not add up to a drift in pitch.
        if (phase >= 1.0) {
            phase -= 1.0;
            x = 1.0;
            pulseTimes.push_back(double(i));
        }
        // A two-pole resonator: each output depends on the two before it, so y2 must take the old
        // y1 before y1 is replaced.
        const double y = x + 2.0 * r * std::cos(w) * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        out[static_cast<size_t>(i)] = static_cast<float>(0.05 * y);
    }
    return out;
}

// In chunks of the analysis' size, the last zero-padded, then the end.
void PitchTestFeed(PitchMarkAnalysis& analysis, const std::vector<float>& signal)
{
    const int32_t chunk = analysis.GetChunkFrames();
    std::vector<float> buffer(static_cast<size_t>(chunk));
    for (size_t at = 0; at < signal.size(); at += static_cast<size_t>(chunk)) {
        const size_t n = std::min(signal.size() - at, static_cast<size_t>(chunk));
        // Cleared each time because the last chunk may be short: without this its tail would
        // repeat samples of the chunk before.
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        std::copy_n(signal.begin() + static_cast<ptrdiff_t>(at), n, buffer.begin());
        const float* channels[1] = {buffer.data()};
        analysis.Process(channels, chunk);
    }
    // Comes after the last chunk. For an empty signal the loop does not run and this is the only
    // call the analysis gets.
    analysis.Finish();
}

struct PitchToneCase {
    double rate;
    double frequency;
    // In frames, and above the tone's own period in each case below: 110 Hz at 44100 Hz is about
    // 401 frames against 1024.
    int32_t maxPeriod;
};

class PitchMarksOfTones : public testing::TestWithParam<PitchToneCase> {};

TEST_P(PitchMarksOfTones, OneMarkPerPeriodAtTheSamePhase)
{
    const PitchToneCase c = GetParam();
    // One second of signal, so the number of periods, and of marks, is about the frequency in Hz.
    const auto signal = PitchTestSine(c.rate, c.frequency, int64_t(c.rate));
    PitchMarkStore store(8192);
    PitchMarkAnalysis analysis(float(c.rate), c.maxPeriod, 1, store);
    // Four maximum periods, capped at 4096: 512 gives 2048, 1024 gives exactly 4096, and 2048
    // would give 8192 but is capped.
    EXPECT_EQ(analysis.GetChunkFrames(), std::min(4 * c.maxPeriod, 4096));
    PitchTestFeed(analysis, signal);

    const double period = c.rate / c.frequency;
    ASSERT_GT(store.GetCount(), 1);
    EXPECT_NEAR(double(store.GetCount()), c.frequency, 2.0);
    for (int32_t i = 0; i < store.GetCount(); ++i) {
        const int64_t at = store.Get(i).position;
        ASSERT_GE(at, 0);
        ASSERT_LT(at, int64_t(signal.size()));
        // Each mark on a crest (a quarter period in), within a frame.
        const double phase = std::fmod(double(at), period);
        // For 220 Hz at 44100 Hz the period is 200.45 frames and the crest sits at about 50.1.
        // That is far from both ends of the period, so an error of one frame cannot wrap around in
        // fmod.
        EXPECT_NEAR(phase, period / 4.0, 1.0) << "mark " << i << " at " << at;
        if (i > 0) {
            EXPECT_NEAR(double(at - store.Get(i - 1).position), period, 1.0) << "mark " << i;
            EXPECT_LT(store.Get(i).value, 0.1f) << "a steady tone has no onset";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PitchMarksOfTones,
                         testing::Values(PitchToneCase{44100.0, 220.0, 512}, PitchToneCase{48000.0, 220.0, 512},
                                         PitchToneCase{44100.0, 110.0, 1024}, PitchToneCase{48000.0, 440.0, 2048}));

TEST(PitchMarkAnalysis, MarksFollowAGlidingPulseTrain)
{
    const double rate = 44100.0;
    std::vector<double> pulses;
    const auto signal = PitchTestGlidingPulses(rate, 150.0, 300.0, 2 * int64_t(rate), pulses);
    PitchMarkStore store(8192);
    PitchMarkAnalysis analysis(float(rate), 512, 1, store);
    PitchTestFeed(analysis, signal);

    // Marks in the zero-padded tail are the caller's to drop.
    int32_t inside = 0;
    // Stops at the first mark past the signal, so it counts on the marks being stored in rising
    // order.
    while (inside < store.GetCount() && store.Get(inside).position < int64_t(signal.size()))
        ++inside;
    ASSERT_GT(inside, 10);
    EXPECT_NEAR(double(inside), double(pulses.size()), 3.0);
    // Every mark sits a fixed short way after a pulse, where its ringing
    // peaks; in the last maximum period the analysis hears the padding too.
    for (int32_t i = 1; i < inside; ++i) {
        const double at = double(store.Get(i).position);
        if (at >= double(signal.size()) - 512.0)
            break;
        // Finds the first pulse later than the mark, so the one before it is the latest pulse at
        // or before the mark. The assertion below keeps that step back from leaving the vector.
        const auto next = std::upper_bound(pulses.begin(), pulses.end(), at);
        ASSERT_NE(next, pulses.begin());
        const double since = at - *(next - 1);
        EXPECT_LE(since, 20.0) << "mark " << i << " at " << at;
    }
}

TEST(PitchMarkAnalysis, SilenceAndShortInputEndWithMarksInside)
{
    for (const int64_t frames : {int64_t(0), int64_t(1), int64_t(3), int64_t(44100)}) {
        const std::vector<float> silence(static_cast<size_t>(frames), 0.0f);
        PitchMarkStore store(8192);
        PitchMarkAnalysis analysis(44100.0f, 512, 1, store);
        PitchTestFeed(analysis, silence);
        for (int32_t i = 0; i < store.GetCount(); ++i) {
            // Inside what was fed: the chunks, the last one padded.
            const int64_t chunk = analysis.GetChunkFrames();
            // Rounds up to whole chunks: with chunks of 2048, 44100 frames become 22 chunks or
            // 45056 frames, and 3 frames become 2048. For 0 frames the limit is 0.
            EXPECT_LT(store.Get(i).position, (frames + chunk - 1) / chunk * chunk) << frames;
            EXPECT_EQ(store.Get(i).value, 0.0f);
            if (i > 0) {
                EXPECT_GT(store.Get(i).position, store.Get(i - 1).position);
            }
        }
        if (frames == 44100) {
            EXPECT_GT(store.GetCount(), 10) << "silence is still marked at an even spacing";
        }
    }
}

TEST(PitchMarkAnalysis, AnOnsetMarkRisesAboveTheSteadyOnes)
{
    const double rate = 44100.0;
    std::vector<float> signal(22050, 0.0f);
    const auto tone = PitchTestSine(rate, 200.0, 22050);
    // The tone starts at frame 22050 with a period of 220.5 frames, so the 256 frames allowed
    // around the onset are a little over one period.
    signal.insert(signal.end(), tone.begin(), tone.end());
    PitchMarkStore store(8192);
    PitchMarkAnalysis analysis(float(rate), 512, 1, store);
    PitchTestFeed(analysis, signal);

    int32_t onsets = 0;
    for (int32_t i = 0; i < store.GetCount(); ++i) {
        const PitchMarkStore::Mark& m = store.Get(i);
        if (m.value >= 0.7f) {
            ++onsets;

            EXPECT_GE(m.position, 22050 - 256);
            EXPECT_LE(m.position, 22050 + 256);
        } else if (m.position > 22050 + 512) {
            // Marks up to 512 frames after the onset that stay below 0.7 are not checked, which
            // leaves the value time to settle.
            EXPECT_LT(m.value, 0.1f);
        }
    }
    EXPECT_EQ(onsets, 1);
}

TEST(PitchMarkAnalysis, AFullStoreDropsAndCounts)
{
    const auto signal = PitchTestSine(44100.0, 441.0, 44100);
    PitchMarkStore store(10);
    PitchMarkAnalysis analysis(44100.0f, 512, 1, store);
    PitchTestFeed(analysis, signal);
    EXPECT_EQ(store.GetCount(), 10);
    // 441 Hz over 44100 frames makes 441 periods of 100 frames. Ten marks fit, so about 431 are
    // dropped.
    EXPECT_GT(store.GetDropped(), 400);
}

TEST(PitchPreAnalysis, ProposesTwiceTheMedianPeriod)
{
    struct Case {
        double frequency;
        int32_t expected;  // 0: none voiced
    };
    // 44100 / 110 is 400.9 frames, doubled to 802, and 441 Hz gives 2 * 100. At 30 Hz twice the
    // period would be 2940, but the expected proposal stops at 2048.
    for (const Case c : {Case{110.0, 802}, Case{441.0, 200}, Case{30.0, 2048}, Case{0.0, 0}}) {
        const auto signal = PitchTestSine(44100.0, c.frequency, 3 * 4096 + 100);
        PitchPreAnalysis pre(44100.0f, 1);
        std::vector<float> chunk(PitchPreAnalysis::kChunkFrames);
        for (size_t at = 0; at < signal.size(); at += chunk.size()) {
            std::fill(chunk.begin(), chunk.end(), 0.0f);
            std::copy_n(signal.begin() + static_cast<ptrdiff_t>(at), std::min(chunk.size(), signal.size() - at),
                        chunk.begin());
            const float* channels[1] = {chunk.data()};
            pre.Process(channels, int32_t(chunk.size()));
        }
        EXPECT_NEAR(pre.GetProposedPeriod(), c.expected, 2) << c.frequency;
    }
}

}  // namespace
