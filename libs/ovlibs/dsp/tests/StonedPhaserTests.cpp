// The Stoned phaser through the host loop: where its notches sweep, what
// color, feedback and the section count do, and changes while it runs that
// fade out, switch and fade back without a click.

#include "ModulationCoreRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace modulation_test {
namespace {

using OV::DSP::VevavaDadidi;

constexpr float kPhaserRate = 44100.0f;

// One section, no feedback, half wet, the LFO held still at song position
// `beat` (one cycle per beat, tempo 0 stops it there).
std::unique_ptr<VevavaDadidi> HeldPhaser(float color, double beat, float sweepLow = 0.5f, float sweepHigh = 0.5f)
{
    auto core = std::make_unique<VevavaDadidi>();
    core->init();
    core->setSampleRate(kPhaserRate, core_test::kControlBlock);
    for (auto [index, value] : {std::pair{0u, color}, {1u, 1.0f}, {4u, 0.57f}, {8u, 0.5f}, {9u, 0.05f}})
        core->setParameter(index, value);
    if (sweepLow != 0.5f)
        core->setParameter(5, sweepLow);
    if (sweepHigh != 0.5f)
        core->setParameter(6, sweepHigh);
    core->reset();
    core->resume();
    core->setTempo(0.0);
    core->setSongPosition(beat, true);
    // The phase glides there by at most 0.0002 a frame.
    Channels settle(2, std::vector<float>(12000));
    Render(*core, settle, 441);
    return core;
}

// The deepest dip of the impulse response's magnitude between 12 Hz and
// 2.4 kHz, on a 1/32-octave grid refined by a parabola through its
// neighbours. The held LFO makes the core time-invariant.
double NotchFrequency(VevavaDadidi& core)
{
    constexpr double kSteps = 32.0;
    Channels audio(2, std::vector<float>(8192));
    audio[0][0] = audio[1][0] = 1.0f;
    Render(core, audio, 441);
    std::vector<double> grid, level;
    for (double f = 12.0; f < 2400.0; f *= std::exp2(1.0 / kSteps)) {
        const double w = 2.0 * std::numbers::pi * f / kPhaserRate;
        const double c = std::cos(w), s = std::sin(w);
        double re = 0.0, im = 0.0, turnRe = 1.0, turnIm = 0.0;
        for (float h : audio[0]) {
            re += h * turnRe;
            im -= h * turnIm;
            const double nextRe = turnRe * c - turnIm * s;
            turnIm = turnRe * s + turnIm * c;
            turnRe = nextRe;
        }
        grid.push_back(f);
        level.push_back(0.5 * std::log(re * re + im * im + 1e-24));
    }
    const std::size_t at = std::min_element(level.begin() + 1, level.end() - 1) - level.begin();
    const double a = level[at - 1], b = level[at], c = level[at + 1];
    const double curvature = a - 2.0 * b + c;
    const double shift = curvature > 0.0 ? std::clamp(0.5 * (a - c) / curvature, -1.0, 1.0) : 0.0;
    return grid[at] * std::exp2(shift / kSteps);
}

struct SweepExtent {
    double lowest = 1e9;
    double highest = 0.0;
};

SweepExtent MeasuredSweep(float color, float sweepLow = 0.5f, float sweepHigh = 0.5f)
{
    SweepExtent extent;
    for (int32_t k = 0; k < 16; ++k) {
        auto core = HeldPhaser(color, k / 16.0, sweepLow, sweepHigh);
        const double notch = NotchFrequency(*core);
        extent.lowest = std::min(extent.lowest, notch);
        extent.highest = std::max(extent.highest, notch);
    }
    return extent;
}

TEST(StonedPhaser, TheNotchSweepsInsideTheColorRange)
{
    // After init (color on, both scales 0.2): lo 18.6 Hz, hi 592 Hz, centre
    // 104.93 Hz. The fitted curve sweeps a single section's notch over about
    // three octaves of that range.
    const SweepExtent on = MeasuredSweep(1.0f);
    const SweepExtent off = MeasuredSweep(0.0f);
    const SweepExtent narrow = MeasuredSweep(1.0f, 1.0f, 0.0f);
    RecordProperty("color_on_notch_low_hz", std::to_string(on.lowest));
    RecordProperty("color_on_notch_high_hz", std::to_string(on.highest));
    RecordProperty("color_off_notch_low_hz", std::to_string(off.lowest));
    RecordProperty("color_off_notch_high_hz", std::to_string(off.highest));
    RecordProperty("sweep_low_top_notch_low_hz", std::to_string(narrow.lowest));
    RecordProperty("sweep_low_top_notch_high_hz", std::to_string(narrow.highest));
    EXPECT_GT(on.lowest, 18.6);
    EXPECT_LT(on.highest, 592.0);
    EXPECT_GT(std::log2(on.highest / on.lowest), 2.5);
    EXPECT_NEAR(std::sqrt(on.lowest * on.highest), 104.93 * 1.3, 104.93 * 0.2);

    // Color off: 307 and 8500 Hz scaled by 0.2, a centre 3.08 times higher
    // (the fixed input high-pass pulls the lower notches a little).
    EXPECT_NEAR(off.highest / on.highest, 3.08, 0.3);
    EXPECT_GT(off.lowest / on.lowest, 2.4);
    // Sweep low at its top (465 Hz) against the top 592 Hz: the notch stays
    // within a third of an octave around their centre, 524.7 Hz.
    EXPECT_NEAR(std::sqrt(narrow.lowest * narrow.highest), 524.7, 80.0);
    EXPECT_LT(std::log2(narrow.highest / narrow.lowest), 0.5);
}

TEST(StonedPhaser, ColorFeedbackAndSectionsFollowTheirControls)
{
    struct FeedbackCase {
        float color, polarity, amount, feedback;
    };
    // The product includes the color flag; the limit is 0.85.
    const FeedbackCase feedbackCases[] = {{1.0f, 0.0f, 0.5f, 0.5f},   {1.0f, 1.0f, 0.5f, -0.5f},
                                          {1.0f, 0.0f, 1.0f, 0.85f},  {1.0f, 1.0f, 1.0f, -0.85f},
                                          {0.0f, 0.0f, 1.0f, 0.0f},   {0.0f, 1.0f, 0.7f, 0.0f}};
    for (const FeedbackCase& c : feedbackCases) {
        VevavaDadidi core;
        core.init();
        core.setSampleRate(kPhaserRate, core_test::kControlBlock);
        core.setParameter(0, c.color);
        core.setParameter(2, c.polarity);
        core.setParameter(3, c.amount);
        EXPECT_FLOAT_EQ(core.feedback(), c.feedback) << c.color << " " << c.polarity << " " << c.amount;
    }
    const std::pair<float, int32_t> sectionCases[] = {{0.0f, 0}, {0.049f, 0}, {0.05f, 1}, {0.5f, 10}, {1.0f, 20}};
    for (auto [value, sections] : sectionCases) {
        VevavaDadidi core;
        core.init();
        core.setParameter(9, value);
        EXPECT_EQ(core.sections(), sections) << value;
    }
}

// A 1 kHz sine through the sweeping phaser: the level's swing over two LFO
// cycles in dB, and the peak.
std::pair<double, double> SwingAndPeak(float sections, float color, float polarity, float amount)
{
    VevavaDadidi core;
    core.init();
    core.setSampleRate(kPhaserRate, core_test::kControlBlock);
    for (auto [index, value] : {std::pair{0u, color}, {2u, polarity}, {3u, amount}, {4u, 1.0f}, {8u, 0.5f},
                                {9u, sections}})
        core.setParameter(index, value);
    core.reset();
    core.resume();
    Channels audio = Sine(kPhaserRate, 44100, 150.0, 0.5f);
    Render(core, audio, 33);
    double quiet = 1e9, loud = 0.0, peak = 0.0;
    for (std::size_t w = 8820; w + 441 <= audio[0].size(); w += 441) {
        const double level = Rms(audio[0], w, w + 441);
        quiet = std::min(quiet, level);
        loud = std::max(loud, level);
    }
    for (float x : audio[0])
        peak = std::max(peak, double(std::fabs(x)));
    return {Db(loud / quiet), peak};
}

TEST(StonedPhaser, WithoutSectionsNothingSweepsAndFullFeedbackStaysBounded)
{
    // Parameter 9 below 0.05: the wet path is the chain input, no notch moves.
    EXPECT_LT(SwingAndPeak(0.04f, 1.0f, 0.0f, 0.0f).first, 0.2);
    EXPECT_GT(SwingAndPeak(0.5f, 1.0f, 0.0f, 0.0f).first, 6.0);
    // 20 sections at the feedback limit of either sign, swept at 10 Hz.
    for (float polarity : {0.0f, 1.0f}) {
        const auto [swing, peak] = SwingAndPeak(1.0f, 1.0f, polarity, 1.0f);
        RecordProperty(polarity > 0.5f ? "peak_at_minus_085" : "peak_at_plus_085", std::to_string(peak));
        EXPECT_LT(peak, 4.0) << polarity;
        EXPECT_GT(swing, 3.0) << polarity;
    }
}

TEST(StonedPhaser, ASectionOrFeedbackChangeFadesOutSwitchesAndFadesBackWithoutAClick)
{
    struct ChangeCase {
        uint32_t index;
        float value;
    };
    const ChangeCase changes[] = {{9, 0.6f}, {3, 0.7f}, {2, 1.0f}};
    // 30 ms of 32-frame blocks at 44.1 kHz.
    constexpr int32_t kRampBlocks = 41;
    for (const ChangeCase& change : changes) {
        SCOPED_TRACE(change.index);
        // 0: the old setting throughout, 1: the new one, 2: the change at 8192.
        auto render = [&](int32_t kind, std::vector<int32_t>* sections) {
            const bool withChange = kind == 2;
            VevavaDadidi core;
            core.init();
            core.setSampleRate(kPhaserRate, core_test::kControlBlock);
            for (auto [index, value] : {std::pair{0u, 1.0f}, {3u, 0.3f}, {4u, 0.3f}, {8u, 0.5f}, {9u, 0.3f}})
                core.setParameter(index, value);
            if (kind == 1)
                core.setParameter(change.index, change.value);
            core.reset();
            core.resume();
            Channels audio = Sine(kPhaserRate, 22050, 220.0, 0.5f);
            core_test::CoreHostLoop host;
            for (int32_t at = 0; at < 22050; at += core_test::kControlBlock) {
                if (withChange && at == 8192)
                    core.setParameter(change.index, change.value);
                host.render(core, audio, at, std::min(core_test::kControlBlock, 22050 - at));
                if (sections && at >= 8192)
                    sections->push_back(core.sections() * 100 + static_cast<int32_t>(core.feedback() * 10.0f));
            }
            return audio;
        };
        std::vector<int32_t> states;
        const double reference = std::max(LargestSecondDifference(render(0, nullptr)[0], 4410, 22050),
                                          LargestSecondDifference(render(1, nullptr)[0], 4410, 22050));
        const Channels changed = render(2, &states);
        EXPECT_LT(LargestSecondDifference(changed[0], 4410, 22050), 1.3 * reference);
        // The switch waits for the wet level to reach 0, then happens once.
        const auto firstNew = std::find_if(states.begin(), states.end(), [&](int32_t s) { return s != states[0]; });
        ASSERT_NE(firstNew, states.end());
        EXPECT_NEAR(firstNew - states.begin(), kRampBlocks, 1);
        EXPECT_TRUE(std::all_of(firstNew, states.end(), [&](int32_t s) { return s == *firstNew; }));
        // Where it switches the output is the input alone.
        const std::size_t at = 8192 + static_cast<std::size_t>(firstNew - states.begin()) * 32;
        const Channels input = Sine(kPhaserRate, 22050, 220.0, 0.5f);
        EXPECT_NEAR(changed[0][at], input[0][at], 1e-5);
    }
}

} // namespace
} // namespace modulation_test
