// The Spirale phaser through the control-block host loop: the sweep rate
// measured from where the notches sit over time, the internal rate and the
// latency against the delay measured through it, bounded feedback, stage
// and mode changes without clicks, its texts and bad input.

#include "CoreHostLoop.h"
#include "dsp/ModulationTexts.h"
#include "dsp/Spirale.h"
#include "GermanLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <atomic>
#include <charconv>
#include <string>
#include <numbers>
#include <thread>
#include <vector>

namespace spirale_test {

using ov::fxweave::dsp::Spirale;
using Channels = std::vector<std::vector<float>>;

constexpr double kPi = std::numbers::pi;

// One parameter write: the row to set and its value on the 0 to 1 scale. The row is signed here
// and is cast to unsigned at each setParameter call.
struct Setting {
    int32_t row;
    float value;
};

// Depth 1, centre 0.5, mix 1, no feedback, four stages, spread 0.5.
void Prepare(Spirale& core, float rate, std::initializer_list<Setting> settings, double tempo = 120.0)
{
    // The order matters: the rows and the tempo are written between suspend and resume, so they
    // are in force from the first rendered frame. The same writes made after resume would glide in
    // and blur what a test measures at the start.
    core.init();
    core.setSampleRate(rate, core_test::kControlBlock);
    core.suspend();
    core.reset();
    // The base values go in first, so that a test names just the rows it cares about. Stages 0.2
    // gives 2 + int(11 x 0.2) = 4 stages.
    for (const Setting s : {Setting{Spirale::Depth, 1.0f}, Setting{Spirale::Frequency, 0.5f}, Setting{Spirale::Mix, 1.0f},
                            Setting{Spirale::Stages, 0.2f}, Setting{Spirale::Spread, 0.5f},
                            Setting{Spirale::StereoPhase, 0.5f}})
        core.setParameter(static_cast<uint32_t>(s.row), s.value);
    // Written second, so a row named here replaces its base value, for instance Mix 0 over Mix 1.
    for (const Setting s : settings)
        core.setParameter(static_cast<uint32_t>(s.row), s.value);
    core.setTempo(tempo);
    core.resume();
}

// Processes the channels in place, so the caller finds the output where its input was. The host
// block need not divide the length, and the last block is cut to the frames left: 1000 frames in
// blocks of 441 run as 441, 441 and 118. Odd sizes such as 17 and 33 make host blocks straddle the
// core's own control blocks.
void Render(Spirale& core, Channels& channels, int32_t hostBlock = 441)
{
    core_test::CoreHostLoop host;
    const auto frames = static_cast<int32_t>(channels[0].size());
    for (int32_t done = 0; done < frames; done += hostBlock)
        host.render(core, channels, done, std::min(hostBlock, frames - done));
}

// Mean log frequency of the notches in the response to one impulse: the
// response's dips below unity, weighted by their depth.
double NotchPosition(const float* response, int32_t length, float rate)
{
    double weighted = 0.0;
    double total = 0.0;
    // Steps by 5 per cent, so the points are evenly spaced in log frequency and a notch weighs the
    // same low or high. From 40 Hz to 16 kHz that is about 123 points; the 0.45 x rate limit takes
    // over for rates below about 35.6 kHz.
    for (double f = 40.0; f < 0.45 * rate && f < 16000.0; f *= 1.05) {
        // Plain doubles: unoptimised std::complex products cost most of the test.
        const double c = std::cos(-2.0 * kPi * f / rate);
        // c and s are the real and imaginary parts of a turn by one sample at this frequency. The
        // loop below multiplies wr, wi by them each step instead of calling cos and sin for every
        // sample.
        const double s = std::sin(-2.0 * kPi * f / rate);
        double re = 0.0;
        double im = 0.0;
        double wr = 1.0;
        double wi = 0.0;
        for (int32_t i = 0; i < length; ++i) {
            re += static_cast<double>(response[i]) * wr;
            im += static_cast<double>(response[i]) * wi;
            // The new real part waits in next because the imaginary update still needs the old wr.
            const double next = wr * c - wi * s;
            wi = wr * s + wi * c;
            wr = next;
        }
        // Gain above unity counts as no dip, so resonant peaks do not pull the mean. Squaring
        // below favours deep notches: a dip of 1 weighs 100 times a dip of 0.1.
        const double dip = std::max(0.0, 1.0 - std::hypot(re, im));
        weighted += dip * dip * std::log(f);
        total += dip * dip;
    }
    // A response without dips has no position and gives 0, well under the smallest real result,
    // log(40) = 3.69.
    return total > 0.0 ? weighted / total : 0.0;
}

// Sweep cycles per second: an impulse every `spacing` frames, the notch
// position of each response, and the rising crossings of its mean.
double MeasuredSweepHz(Spirale& core, float rate, double seconds)
{
    // Fifty impulses a second, 882 frames apart at 44.1 kHz. Each response must fade within that
    // gap, and a sweep must stay well below 25 Hz to be followed.
    const int32_t spacing = static_cast<int32_t>(rate / 50.0f);
    const auto frames = static_cast<int32_t>(rate * seconds);
    // One extra gap of silence follows the last impulse.
    Channels channels(2, std::vector<float>(static_cast<std::size_t>(frames) + spacing, 0.0f));
    for (int32_t i = 0; i < frames; i += spacing)
        channels[0][static_cast<std::size_t>(i)] = channels[1][static_cast<std::size_t>(i)] = 1.0f;
    Render(core, channels);
    // Each response begins the core's latency after its impulse, so the windows below are shifted
    // by it. A window that would run past the counted frames is dropped.
    const int32_t latency = core.getLatency();
    std::vector<double> track;
    for (int32_t i = 0; i + latency + spacing <= frames; i += spacing)
        track.push_back(NotchPosition(channels[0].data() + i + latency, spacing, rate));
    // Skip the first half second: the converters and the stages settle.
    const std::size_t skip = 25;
    // The mean is the level whose crossings are counted, so the sweep's centre need not be known
    // beforehand.
    double mean = 0.0;
    for (std::size_t i = skip; i < track.size(); ++i)
        mean += track[i];
    mean /= static_cast<double>(track.size() - skip);
    std::vector<double> crossings;
    // Crossings are placed between two track points by linear interpolation. With a mean of 5.1, a
    // step from 5.0 at point 30 to 5.4 at point 31 crosses at 30.25. The strict test on the
    // earlier point keeps the divisor above zero.
    for (std::size_t i = skip + 1; i < track.size(); ++i) {
        if (track[i - 1] < mean && track[i] >= mean)
            crossings.push_back(static_cast<double>(i - 1) + (mean - track[i - 1]) / (track[i] - track[i - 1]));
    }
    // One crossing marks no full cycle. The 0 returned then fails the caller's comparison with the
    // expected rate.
    if (crossings.size() < 2)
        return 0.0;
    // n crossings enclose n - 1 cycles. Eight crossings spread over 175 points of 882 frames at
    // 44.1 kHz span 3.5 s, so 7 / 3.5 = 2 Hz.
    const double span = (crossings.back() - crossings.front()) * spacing / rate;
    return static_cast<double>(crossings.size() - 1) / span;
}

// One sweep case. The settings are an initializer_list, which refers to its elements without
// owning them, so the rows are built in place and read by reference.
struct SweepRow {
    const char* name;
    float rate;
    std::initializer_list<Setting> settings;
    double tempo;
    double expectedHz;
};

// Checks the rate twice: as heard in the moving notches, within 2 per cent, and as the core
// reports it, within 0.1 per cent. At 120 bpm a quarter note lasts half a second, so 2 Hz; a
// triplet is 3/2 as fast and a dotted note 2/3 as fast. The free row gives 440 x 2^(-77/12), about
// 5.15 Hz.
TEST(Spirale, SweepRateFollowsSyncAndFreeRate)
{
    // Quarter note: numerator 1 (0), denominator 4 (index 2), sync on.
    const SweepRow rows[] = {
        {"quarter", 44100.0f, {{Spirale::Sync, 1.0f}, {Spirale::SyncDenominator, 0.35f}}, 120.0, 2.0},
        {"quarter 48k", 48000.0f, {{Spirale::Sync, 1.0f}, {Spirale::SyncDenominator, 0.35f}}, 120.0, 2.0},
        {"quarter 96k", 96000.0f, {{Spirale::Sync, 1.0f}, {Spirale::SyncDenominator, 0.35f}}, 120.0, 2.0},
        {"triplet", 44100.0f,
         {{Spirale::Sync, 1.0f}, {Spirale::SyncDenominator, 0.35f}, {Spirale::SyncType, 0.5f}}, 120.0, 3.0},
        {"dotted", 44100.0f,
         {{Spirale::Sync, 1.0f}, {Spirale::SyncDenominator, 0.35f}, {Spirale::SyncType, 0.3f}}, 120.0, 4.0 / 3.0},
        {"quarter at 90 bpm", 44100.0f, {{Spirale::Sync, 1.0f}, {Spirale::SyncDenominator, 0.35f}}, 90.0, 1.5},
        // Free: note -120 + 140 x 0.8 = -8.
        {"free", 44100.0f, {{Spirale::Rate, 0.8f}}, 120.0, 440.0 * std::exp2((-8.0 - 69.0) / 12.0)},
    };
    for (const SweepRow& row : rows) {
        Spirale core;
        Prepare(core, row.rate, row.settings, row.tempo);
        // 4.5 seconds leave about 4 after the skipped start, or some eight cycles at 2 Hz, enough
        // to average out the error of a single crossing.
        const double measured = MeasuredSweepHz(core, row.rate, 4.5);
        EXPECT_NEAR(measured, row.expectedHz, 0.02 * row.expectedHz) << row.name;
        EXPECT_NEAR(core.lfoRateHz(), row.expectedHz, 0.001 * row.expectedHz) << row.name;
    }
}

TEST(Spirale, TempoChangeMovesTheSyncedRateFromTheNextControlBlock)
{
    Spirale core;
    Prepare(core, 44100.0f, {{Spirale::Sync, 1.0f}, {Spirale::SyncDenominator, 0.35f}});
    Channels channels(2, std::vector<float>(64, 0.0f));
    core_test::CoreHostLoop host;
    // 17 frames stop inside the first block of 32, so the tempo set next arrives while that block
    // is still running.
    host.render(core, channels, 0, 17);
    EXPECT_DOUBLE_EQ(core.lfoRateHz(), 2.0);
    core.setTempo(60.0);
    EXPECT_DOUBLE_EQ(core.lfoRateHz(), 2.0);
    // These 15 frames complete the block at frame 32. The single frame after them opens the next
    // one, which takes up 60 bpm: one quarter note a second, 1 Hz.
    host.render(core, channels, 17, 15);
    host.render(core, channels, 32, 1);
    EXPECT_DOUBLE_EQ(core.lfoRateHz(), 1.0);
    // No tempo at all keeps the last good one.
    core.setTempo(0.0);
    core.setTempo(NAN);
    host.render(core, channels, 33, 31);
    EXPECT_DOUBLE_EQ(core.lfoRateHz(), 1.0);
}

// A host rate and the internal rate the core must choose for it.
struct RateRow {
    float hostRate;
    float internalRate;
};

TEST(Spirale, RunsNearNinetyKilohertzAndReportsTheMeasuredDelay)
{
    // The ratios are 4, 2, 1, 1 and 1/2, so both directions of conversion and the direct path are
    // covered. The rates are compared exactly, without a tolerance.
    const RateRow rows[] = {{22050.0f, 88200.0f}, {44100.0f, 88200.0f}, {48000.0f, 48000.0f},
                            {96000.0f, 96000.0f}, {192000.0f, 96000.0f}};
    for (const RateRow& row : rows) {
        for (const float mix : {0.0f, 0.5f}) {
            Spirale core;
            // Depth 0 holds the sweep still, so the delay does not change while it is measured.
            Prepare(core, row.hostRate, {{Spirale::Mix, mix}, {Spirale::Depth, 0.0f}});
            EXPECT_EQ(core.internalRate(), row.internalRate) << row.hostRate;
            EXPECT_EQ(core.isResampling(), row.hostRate != row.internalRate) << row.hostRate;
            // A 1 kHz Hann-windowed burst: where its peak comes out.
            const auto frames = static_cast<int32_t>(row.hostRate / 4.0f);
            const int32_t at = frames / 2;
            // One period of 1 kHz in frames, 44 at 44.1 kHz. It comes out even at all five rates,
            // so width / 2 is the exact centre, where window and cosine both reach 1, and that
            // sample lands on frame at.
            const auto width = static_cast<int32_t>(row.hostRate / 1000.0f);
            Channels channels(2, std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
            for (int32_t i = 0; i <= width; ++i) {
                const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * i / width);
                for (auto& channel : channels)
                    channel[static_cast<std::size_t>(at - width / 2 + i)] =
                        static_cast<float>(w * std::cos(2.0 * kPi * (i - width / 2) / width));
            }
            Render(core, channels, 33);
            // Compared by magnitude, so a peak that comes out inverted is found as well.
            const auto peak = std::max_element(channels[0].begin(), channels[0].end(),
                                               [](float a, float b) { return std::fabs(a) < std::fabs(b); });
            // The dry path arrives exactly at the latency; at mix 0.5 the
            // stages' own group delay at 1 kHz may move the peak by a frame or two.
            const auto measured = static_cast<int32_t>(peak - channels[0].begin()) - at;
            if (mix == 0.0f) {
                EXPECT_EQ(measured, core.getLatency()) << row.hostRate;
            } else {
                EXPECT_GE(measured, core.getLatency()) << row.hostRate;
                EXPECT_LE(measured, core.getLatency() + 2) << row.hostRate;
            }
        }
    }
}

// The largest bend in the waveform over [from, to), used to detect clicks. A straight line gives
// 0, a sudden step of size d gives about d, and a 220 Hz sine of amplitude 0.5 at 44.1 kHz gives
// 0.5 x (2 pi 220 / 44100)^2, about 0.0005. The start is raised to 2 because each term reads two
// samples back; to must not exceed the length.
double MaxSecondDifference(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double most = 0.0;
    for (std::size_t i = std::max<std::size_t>(from, 2); i < to; ++i)
        most = std::max(most, std::fabs(static_cast<double>(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
    return most;
}

// Runs a 220 Hz sine through the core and writes the changes between frames changeAt - 1 and
// changeAt. The same host loop renders both parts, so the stream goes on unbroken across the
// change. An empty change list gives an undisturbed run. The left channel is returned.
std::vector<float> SineThrough(Spirale& core, float rate, int32_t frames, int32_t changeAt, std::initializer_list<Setting> change)
{
    Channels channels(2, std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
    for (int32_t i = 0; i < frames; ++i)
        channels[0][i] = channels[1][i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 220.0 * i / rate));
    core_test::CoreHostLoop host;
    host.render(core, channels, 0, changeAt);
    for (const Setting s : change)
        core.setParameter(static_cast<uint32_t>(s.row), s.value);
    host.render(core, channels, changeAt, frames - changeAt);
    return channels[0];
}

// One change to listen for: the rows that hold beforehand and those written in mid-stream.
struct ClickRow {
    const char* name;
    std::initializer_list<Setting> before;
    std::initializer_list<Setting> after;
    // The same change applied at once: it must click, or the bound sees nothing.
    bool abrupt = false;
};

// Judges each change by the waveform's sharpest bend around it, against the sharpest bend that
// either setting produces when simply held. The bound thus follows the sound of each row instead
// of being a fixed number.
TEST(Spirale, StageModeAndPolarityChangesDoNotClick)
{
    constexpr float kRate = 44100.0f;
    constexpr int32_t kFrames = 22050;
    constexpr int32_t kChange = 11025;
    // Four stages (0.2) to six (0.4) and back; Classic to Ultra; invert.
    const ClickRow rows[] = {
        {"stages 4 to 6", {{Spirale::Stages, 0.2f}}, {{Spirale::Stages, 0.4f}}},
        {"stages 6 to 4", {{Spirale::Stages, 0.4f}}, {{Spirale::Stages, 0.2f}}},
        {"mode", {{Spirale::Mode, 0.0f}}, {{Spirale::Mode, 1.0f}}},
        {"invert", {{Spirale::Invert, 0.0f}, {Spirale::Feedback, 0.7f}}, {{Spirale::Invert, 1.0f}}},
        {"stages 4 to 6 at once", {{Spirale::Stages, 0.2f}}, {{Spirale::Stages, 0.4f}}, true},
    };
    for (const ClickRow& row : rows) {
        // The smooth references: each setting held throughout.
        double reference = 0.0;
        // The after run writes the before rows first, since after lists just what changes. The
        // invert reference needs this to keep its feedback of 0.7.
        for (const auto* settings : {&row.before, &row.after}) {
            Spirale held;
            Prepare(held, kRate, {{Spirale::Depth, 0.3f}, {Spirale::Rate, 0.6f}});
            for (const Setting s : row.before)
                held.setParameter(static_cast<uint32_t>(s.row), s.value);
            for (const Setting s : *settings)
                held.setParameter(static_cast<uint32_t>(s.row), s.value);
            // The rows above were written after Prepare's resume and would glide. A suspend and
            // resume puts them in force before the sine starts.
            held.suspend();
            held.resume();
            const std::vector<float> out = SineThrough(held, kRate, kFrames, kChange, {});
            // The first 4410 frames, 100 ms, are left out so that the onset does not raise the
            // reference.
            reference = std::max(reference, MaxSecondDifference(out, 4410, kFrames));
        }
        Spirale core;
        Prepare(core, kRate, {{Spirale::Depth, 0.3f}, {Spirale::Rate, 0.6f}});
        for (const Setting s : row.before)
            core.setParameter(static_cast<uint32_t>(s.row), s.value);
        core.suspend();
        core.resume();
        // Left suspended, the core takes the change in one step instead of gliding.
        if (row.abrupt)
            core.suspend();
        const std::vector<float> out = SineThrough(core, kRate, kFrames, kChange, row.after);
        // A glide bends the waveform where one stage count hands over to the
        // next; a step would be ten times the bound.
        const double bound = 4.0 * reference;
        // The window starts 64 frames before the change and runs 100 ms past it. The abrupt row
        // has to exceed ten times the bound, forty times the reference, which shows that the
        // measure would catch a real click.
        if (row.abrupt)
            EXPECT_GT(MaxSecondDifference(out, kChange - 64, kChange + 4410), 10.0 * bound) << row.name;
        else
            EXPECT_LE(MaxSecondDifference(out, kChange - 64, kChange + 4410), bound) << row.name;
    }
}

// Follows the number of running stages while the row moves from four to six.
TEST(Spirale, RampingStageCountPassesThroughFractionalCounts)
{
    Spirale core;
    Prepare(core, 44100.0f, {{Spirale::Stages, 0.2f}});
    Channels channels(2, std::vector<float>(4096, 0.0f));
    core_test::CoreHostLoop host;
    host.render(core, channels, 0, 64);
    EXPECT_EQ(core.runningStages(), 4);
    core.setParameter(Spirale::Stages, 0.4f);
    // The largest count seen is kept because the final one alone would miss an overshoot: a single
    // step that ran seven stages fails here even if the glide then ends at six.
    int32_t most = 0;
    for (int32_t i = 64; i < 4096; i += 32) {
        host.render(core, channels, i, 32);
        most = std::max(most, core.runningStages());
    }
    EXPECT_EQ(most, 6);
    EXPECT_EQ(core.runningStages(), 6);
}

// The hardest setting for the feedback loop: feedback 1 is 95 per cent, Stages 1 gives twelve
// stages, and Spread is 0. Two rates and both modes are tried for one second each.
TEST(Spirale, FullFeedbackStaysBounded)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        for (const float mode : {0.0f, 1.0f}) {
            Spirale core;
            Prepare(core, rate, {{Spirale::Feedback, 1.0f}, {Spirale::Mode, mode}, {Spirale::Stages, 1.0f},
                                 {Spirale::Spread, 0.0f}, {Spirale::Rate, 0.7f}});
            // Noise of peak 1, then a loud low sine.
            Channels channels(2, std::vector<float>(static_cast<std::size_t>(rate), 0.0f));
            uint32_t seed = 1;
            // A fixed seed and wrapping 32-bit arithmetic give the same noise on each run. The top
            // 24 bits fit a float exactly and map to [-1, 1): 0 becomes -1, 8388608 becomes 0.
            for (std::size_t i = 0; i < channels[0].size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                const float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
                const float sine = static_cast<float>(std::sin(2.0 * kPi * 150.0 * i / rate));
                channels[0][i] = channels[1][i] = i < channels[0].size() / 2 ? noise : sine;
            }
            Render(core, channels, 17);
            float peak = 0.0f;
            for (const auto& channel : channels)
                for (const float s : channel) {
                    // Checked before the peak is updated, since std::max(peak, NaN) returns peak
                    // and would hide a NaN. With the figures below the gain is 20 / sqrt(20),
                    // about 4.5, which leaves room under the limit of 8.
                    ASSERT_TRUE(std::isfinite(s));
                    peak = std::max(peak, std::fabs(s));
                }
            // The loop gain stays below 1/(1 - 0.95) and the output scale K
            // = 1/sqrt(20) takes most of it back.
            EXPECT_LT(peak, 8.0f) << rate << " " << mode;
        }
    }
}

TEST(Spirale, UltraTopAboveNyquistStaysStable)
{
    // Frequency 1 in Ultra: about 477 kHz, far above the internal Nyquist.
    Spirale core;
    Prepare(core, 44100.0f, {{Spirale::Mode, 1.0f}, {Spirale::Frequency, 1.0f}, {Spirale::Feedback, 1.0f},
                             {Spirale::Depth, 1.0f}, {Spirale::Stages, 1.0f}});
    // One second of a full-scale 1 kHz sine. At this host rate the core runs at 88.2 kHz, so the
    // 477 kHz target lies more than ten times above its Nyquist of 44.1 kHz.
    Channels channels(2, std::vector<float>(44100, 0.0f));
    for (std::size_t i = 0; i < channels[0].size(); ++i)
        channels[0][i] = channels[1][i] = static_cast<float>(std::sin(2.0 * kPi * 1000.0 * i / 44100.0));
    Render(core, channels, 33);
    float peak = 0.0f;
    for (const float s : channels[0]) {
        ASSERT_TRUE(std::isfinite(s));
        peak = std::max(peak, std::fabs(s));
    }
    EXPECT_LT(peak, 8.0f);
}

// Separates two behaviours: rows written before resume are there from the first frame, and rows
// written while running glide.
TEST(Spirale, ChangesWhileFreshApplyAtOnceAndGlideAfterResume)
{
    constexpr float kRate = 48000.0f;
    // Mix 0 while fresh: from the first frame the input passes as it is.
    Spirale fresh;
    Prepare(fresh, kRate, {{Spirale::Mix, 0.0f}});
    Channels ones(2, std::vector<float>(512, 0.25f));
    // At 48 kHz there is no conversion, so the input shows at once. A first-order high-pass at 5
    // Hz loses about 2 pi 5 / 48000 of a held level per frame, some 0.00016 of 0.25, which fits
    // the tolerance for the second frame.
    Render(fresh, ones, 17);
    // Only the 5 Hz DC blocker has begun to act.
    EXPECT_NEAR(ones[0][1], 0.25f, 5e-4f);

    // After resume the mix glides over 100 ms: a sine's wet share grows linearly.
    Spirale running;
    Prepare(running, kRate, {{Spirale::Mix, 0.0f}, {Spirale::Depth, 0.0f}});
    const std::vector<float> out = SineThrough(running, kRate, 24000, 4800, {{Spirale::Mix, 1.0f}});
    Spirale dry;
    Prepare(dry, kRate, {{Spirale::Mix, 0.0f}, {Spirale::Depth, 0.0f}});
    const std::vector<float> reference = SineThrough(dry, kRate, 24000, 4800, {});
    // The largest gap between the changed run and the one left at mix 0, over [from, to). A window
    // of 100 frames covers most of the sine's half period of 109, so wherever it falls it catches
    // the crest to within about 1 per cent. That is what makes the 2 per cent comparison below
    // possible.
    const auto differs = [&](int32_t from, int32_t to) {
        double most = 0.0;
        for (int32_t i = from; i < to; ++i)
            most = std::max(most, std::fabs(static_cast<double>(out[i]) - reference[i]));
        return most;
    };
    // Equal up to the change, and different within the first 10 ms after it.
    EXPECT_LT(differs(0, 4800), 1e-6);
    EXPECT_GT(differs(4800, 4800 + 480), 0.0);
    // The glide ends 100 ms (4800 frames, whole control blocks) on.
    const double late = differs(4800 + 4800, 4800 + 4900);
    // Larger at the end of the glide than half way, then steady, which shows that the glide has
    // ended.
    EXPECT_GT(late, differs(4800 + 2400, 4800 + 2500));
    EXPECT_NEAR(late, differs(4800 + 7000, 4800 + 7100), 0.02 * late);
}

TEST(Spirale, TextsShowWhatTheSoundDoes)
{
    Spirale core;
    struct TextRow {
        int32_t row;
        float value;
        // The Mode row in force while the text is made, since the Rate and Frequency texts depend
        // on it.
        float mode;
        const char* text;
    };
    // In Classic, Rate runs over notes -120 to 20 and Frequency over 30 to 120, with note 69 at
    // 440 Hz. Rate 1 is therefore 440 x 2^(-49/12) = 25.96, shown as 26.0 Hz. The last two rows
    // are edge cases: NaN reads as the lowest stage count, and an unknown row is shown as a
    // percentage.
    const TextRow rows[] = {
        {Spirale::Rate, 0.0f, 0.0f, "0.01 Hz"},
        {Spirale::Rate, 1.0f, 0.0f, "26.0 Hz"},
        {Spirale::Rate, 1.0f, 1.0f, "4.98 kHz"},
        {Spirale::Frequency, 1.0f, 1.0f, "477.3 kHz"},
        {Spirale::Frequency, 0.0f, 0.0f, "46.3 Hz"},
        {Spirale::Frequency, 1.0f, 0.0f, "8.37 kHz"},
        {Spirale::Mode, 0.0f, 0.0f, "Classic"},
        {Spirale::Mode, 0.7f, 0.0f, "Ultra"},
        {Spirale::Stages, 0.0f, 0.0f, "2"},
        {Spirale::Stages, 1.0f, 0.0f, "12"},
        {Spirale::Invert, 0.6f, 0.0f, "On"},
        {Spirale::Sync, 0.2f, 0.0f, "Off"},
        {Spirale::Feedback, 1.0f, 0.0f, "95.0 %"},
        {Spirale::StereoPhase, 0.0f, 0.0f, "-100.0 %"},
        {Spirale::StereoPhase, 1.0f, 0.0f, "100.0 %"},
        {Spirale::SyncNumerator, 1.0f, 0.0f, "64"},
        {Spirale::SyncNumerator, 0.0f, 0.0f, "1"},
        {Spirale::SyncDenominator, 0.35f, 0.0f, "4"},
        {Spirale::SyncDenominator, 1.0f, 0.0f, "64"},
        {Spirale::SyncType, 0.5f, 0.0f, "Triplet"},
        {Spirale::SyncType, 1.0f, 0.0f, "Septuplet"},
        {Spirale::SpreadModPolarity, 0.5f, 0.0f, "Positive"},
        {Spirale::SpreadModPolarity, 0.4f, 0.0f, "Negative"},
        {Spirale::Depth, 0.5f, 0.0f, "50.0 %"},
        {Spirale::Stages, NAN, 0.0f, "2"},
        {99, 0.25f, 0.0f, "25.0 %"},
    };
    for (const TextRow& row : rows) {
        core.setParameter(Spirale::Mode, row.mode);
        EXPECT_EQ(core.parameterText(row.row, row.value), row.text) << row.row << " " << row.value;
    }
    // A tiny negative value must not show as -0.00.
    EXPECT_EQ(ov::fxweave::dsp::formatFrequency(-0.001f), "0.00 Hz");
    EXPECT_EQ(ov::fxweave::dsp::formatFrequency(12345.0f), "12.3 kHz");
    EXPECT_EQ(ov::fxweave::dsp::formatFrequency(150.4f), "150 Hz");
}

TEST(Spirale, BadInputLeavesItFiniteAndInRange)
{
    Spirale core;
    Prepare(core, 44100.0f, {{Spirale::Feedback, 0.8f}});
    // A value that is not finite is refused, and the row keeps what it had.
    for (const float bad : {NAN, INFINITY, -INFINITY}) {
        for (uint32_t row = 0; row < Spirale::kRowCount; ++row) {
            const float before = core.getParameter(row);
            core.setParameter(row, bad);
            EXPECT_EQ(core.getParameter(row), before) << row;
        }
    }
    // Finite values outside the range are clamped to its nearer end instead of being refused.
    core.setParameter(Spirale::Stages, 40.0f);
    EXPECT_EQ(core.getParameter(Spirale::Stages), 1.0f);
    core.setParameter(Spirale::SyncDenominator, -3.0f);
    EXPECT_EQ(core.getParameter(Spirale::SyncDenominator), 0.0f);
    // Rows that do not exist are ignored when written and read as 0. 0xFFFFFFFF is what a row of
    // -1 becomes after the cast to unsigned.
    core.setParameter(16, 0.5f);
    core.setParameter(0xFFFFFFFFu, 0.5f);
    EXPECT_EQ(core.getParameter(16), 0.0f);
    EXPECT_EQ(core.getParameter(200), 0.0f);
    // None of these is a usable tempo or position; the audio rendered below must stay finite in
    // spite of them.
    core.setTempo(0.0);
    core.setTempo(-5.0);
    core.setTempo(INFINITY);
    core.setSongPosition(NAN, true);

    // A block of NaN and infinity, then ordinary audio: finite throughout.
    Channels channels(2, std::vector<float>(4410, 0.0f));
    for (std::size_t i = 0; i < channels[0].size(); ++i)
        channels[0][i] = channels[1][i] = static_cast<float>(std::sin(2.0 * kPi * 300.0 * i / 44100.0));
    // One bad sample in each channel, both inside the second host block of 33 frames. The check
    // then covers the block that holds them and all the audio after it, where a poisoned filter
    // state would show.
    channels[0][40] = NAN;
    channels[1][41] = INFINITY;
    Render(core, channels, 33);
    for (const auto& channel : channels)
        for (const float s : channel)
            ASSERT_TRUE(std::isfinite(s));
    // A refused rate leaves silence and no crash.
    EXPECT_FALSE(core.setSampleRate(0.0f, 32));
    EXPECT_FALSE(core.setSampleRate(NAN, 32));
}

} // namespace spirale_test

namespace spirale_test {

// The interface thread moves the rows while the audio thread renders: every
// value lands whole, and the last one is what the core ends with.
TEST(Spirale, RowsSetFromAnotherThreadArriveWhole)
{
    Spirale core;
    Prepare(core, 44100.0f, {});
    // The release store and the acquire load pair up: once the render loop sees true, all the
    // editor's writes are visible to it.
    std::atomic<bool> done{false};
    std::thread editor([&] {
        // The row and the value cycle with different lengths, so a row receives changing values
        // over the 2000 writes.
        for (int32_t i = 0; i < 2000; ++i) {
            const float x = static_cast<float>(i % 101) / 100.0f;
            core.setParameter(static_cast<uint32_t>(i % Spirale::kRowCount), x);
        }
        // Fixed final values, written after the sweep, so the end state does not depend on how the
        // threads interleaved.
        core.setParameter(Spirale::Mix, 0.0f);
        core.setParameter(Spirale::Feedback, 0.0f);
        core.setTempo(100.0);
        done.store(true, std::memory_order_release);
    });
    Channels channels(2, std::vector<float>(64, 0.1f));
    core_test::CoreHostLoop host;
    int64_t blocks = 0;
    // This thread plays the audio thread. It renders at least four blocks even when the editor
    // finishes first. The same 64 frames are used throughout, so each block's output is the next
    // one's input.
    while (!done.load(std::memory_order_acquire) || blocks < 4) {
        host.render(core, channels, 0, 64);
        ++blocks;
    }
    editor.join();
    // One more block after the join, so that the core renders with the final values before the
    // checks.
    host.render(core, channels, 0, 64);
    EXPECT_EQ(core.getParameter(Spirale::Mix), 0.0f);
    for (const auto& channel : channels)
        for (const float s : channel)
            ASSERT_TRUE(std::isfinite(s));
}

} // namespace spirale_test

namespace spirale_test {

// Under a locale with a decimal comma every number shown reads back as the
// value it shows, with a point.
TEST(Spirale, TextsReadBackUnderAGermanLocale)
{
    Spirale core;
    // The texts made before the locale changes, in the order of rows and then values. The second
    // pass walks them with i, so both loops must keep the same nesting.
    std::vector<std::string> plain;
    const float values[] = {0.0f, 0.123f, 0.5f, 0.77f, 1.0f};
    for (int32_t row = 0; row < Spirale::kRowCount; ++row)
        for (const float v : values)
            plain.push_back(core.parameterText(row, v));
    testing_support::GermanLocale german;
    // Without the locale the comparison would prove nothing, so the test is skipped instead of
    // passing.
    if (!german.active())
        GTEST_SKIP() << "the de_DE locale is not available and could not be built";
    std::size_t i = 0;
    for (int32_t row = 0; row < Spirale::kRowCount; ++row) {
        for (const float v : values) {
            const std::string text = core.parameterText(row, v);
            EXPECT_EQ(text, plain[i++]) << row << " " << v;
            double shown = 0.0;
            // from_chars ignores the locale and accepts a point, never a comma. A comma in the
            // text would end the number early and leave the decimals in unit.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), shown);
            if (error != std::errc())
                continue; // a name
            const std::string unit(end, text.data() + text.size());
            double expected = 0.0;
            // Recomputes each value from the row's mapping, apart from the text code. In the
            // stepped rows std::min catches the top end: Stages 0.5 gives 2 + 5 = 7, while at 1
            // the product 11 is held to 10 and gives 12.
            switch (row) {
            case Spirale::Rate: expected = ov::fxweave::dsp::noteToHz(-120.0f + 140.0f * v); break;
            case Spirale::Frequency: expected = ov::fxweave::dsp::noteToHz(30.0f + 90.0f * v); break;
            case Spirale::Feedback: expected = 95.0 * v; break;
            case Spirale::StereoPhase: expected = (0.5 * v - 0.25) * 400.0; break;
            case Spirale::Stages: expected = 2 + std::min(10, static_cast<int32_t>(11.0f * v)); break;
            case Spirale::SyncNumerator: expected = 1 + std::min(63, static_cast<int32_t>(64.0f * v)); break;
            case Spirale::SyncDenominator:
                expected = ov::fxweave::dsp::syncDenominator(std::min(6, static_cast<int32_t>(7.0f * v)));
                break;
            default: expected = 100.0 * v; break;
            }
            // The unit keeps its leading space because parsing stops right after the last digit.
            // The expected frequencies are in Hz.
            if (unit == " kHz")
                shown *= 1000.0;
            // Within the last digit shown.
            EXPECT_NEAR(shown, expected, std::max(0.006 * std::fabs(expected), 0.0051)) << text;
        }
    }
}

} // namespace spirale_test

namespace spirale_test {

// A modulation input moves its lane as far as the row would: Mix 0 with
// input 3 held at +1 sounds as Mix 0.5; the Stages row at 2 with input 9 at
// 0.4 runs six stages; disconnected, both return to the rows' own values.
TEST(Spirale, ModulationInputsMoveTheirLanesAndLetGo)
{
    // 48 kHz runs without conversion and 44.1 kHz with it, so the inputs are tried on both paths.
    for (const float rate : {48000.0f, 44100.0f}) {
        const auto frames = static_cast<int32_t>(rate / 2.0f);
        const auto tone = [&](Channels& channels) {
            for (int32_t i = 0; i < frames; ++i)
                channels[0][i] = channels[1][i] = static_cast<float>(0.3 * std::sin(2.0 * kPi * 500.0 * i / rate));
        };
        Spirale modulated;
        Prepare(modulated, rate, {{Spirale::Mix, 0.0f}, {Spirale::Stages, 0.0f}});
        // Bit n marks modulation input n as connected. Its signal travels in channel 2 + n, after
        // the two audio channels.
        modulated.connectedModulationInputs = (1u << 3) | (1u << 9);
        Channels channels(2 + Spirale::kModulationInputs, std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
        tone(channels);
        std::fill(channels[2 + 3].begin(), channels[2 + 3].end(), 1.0f);
        std::fill(channels[2 + 9].begin(), channels[2 + 9].end(), 0.4f);
        Render(modulated, channels, 32);
        EXPECT_EQ(modulated.runningStages(), 6) << rate;

        // Past the converter's settling the same as the rows at those values.
        Spirale sixStages;
        Prepare(sixStages, rate, {{Spirale::Mix, 0.5f}, {Spirale::Stages, 0.4f}});
        Channels six(2, std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
        tone(six);
        Render(sixStages, six, 32);
        // Only the second half is compared, a quarter of a second in, when the start has settled.
        double most = 0.0;
        for (int32_t i = frames / 2; i < frames; ++i)
            most = std::max(most, std::fabs(static_cast<double>(channels[0][i]) - six[0][i]));
        EXPECT_LT(most, 1e-3) << rate;

        // Let go: the rows' values again, Mix 0 passes the tone.
        modulated.connectedModulationInputs = 0;
        Channels after(2 + Spirale::kModulationInputs, std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
        tone(after);
        Render(modulated, after, 32);
        EXPECT_EQ(modulated.runningStages(), 2) << rate;
        double dry = 0.0;
        // At mix 0 the output is the input delayed by the latency, so the ideal tone is shifted by
        // as many frames.
        const int32_t latency = modulated.getLatency();
        for (int32_t i = frames / 2; i < frames; ++i) {
            const double expected = 0.3 * std::sin(2.0 * kPi * 500.0 * (i - latency) / rate);
            dry = std::max(dry, std::fabs(after[0][i] - expected));
        }
        EXPECT_LT(dry, 1e-2) << rate;
    }
}

} // namespace spirale_test

// The warped tangent meets its straight continuation at the clamp point with
// the same value and the same slope, so the notch frequency has no kink there.
TEST(Spirale, WarpedTangentGoesOnPastItsClampPointWithTheSeriesSlope)
{
    using ov::fxweave::dsp::Spirale;
    constexpr double m0 = 0.6421710;
    // The slope at the clamp point is the derivative of x + x^3/3 + 2x^5/15, the first terms of
    // the tangent's series: 1 + 0.412384 + 0.113374 = 1.525757.
    const double slope = Spirale::tangentKneeSlope();
    EXPECT_NEAR(slope, 1.5257571, 1e-6);
    EXPECT_NEAR(slope, 1.0 + m0 * m0 + 2.0 / 3.0 * m0 * m0 * m0 * m0, 1e-6);
    // The series itself at the clamp point, about 0.745006.
    const double atKnee = m0 + m0 * m0 * m0 / 3.0 + 2.0 * std::pow(m0, 5) / 15.0;
    EXPECT_DOUBLE_EQ(Spirale::warpedTangent(m0), atKnee);
    constexpr double h = 1e-6;
    // One-sided differences, one on each side of the clamp point. The series still curves below
    // it, so that side gets the looser tolerance; above it the line is straight and rounding alone
    // remains.
    const double below = (Spirale::warpedTangent(m0) - Spirale::warpedTangent(m0 - h)) / h;
    const double above = (Spirale::warpedTangent(m0 + h) - Spirale::warpedTangent(m0)) / h;
    EXPECT_NEAR(below, slope, 1e-5);
    EXPECT_NEAR(above, slope, 1e-9);
    // Far past the clamp point the value is still on the line: 0.745006 + 1.525757 x 1.357829,
    // about 2.81672. The true tangent of 2 is negative, so this also shows that the pole is never
    // reached.
    EXPECT_NEAR(Spirale::warpedTangent(2.0), atKnee + slope * (2.0 - m0), 1e-12);
    EXPECT_NEAR(Spirale::warpedTangent(0.1), std::tan(0.1), 1e-6);
}
