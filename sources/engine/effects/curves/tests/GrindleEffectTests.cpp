// The Grindle overdrive alone: its curve and coefficients, silence at rest,
// drive and clean gliding for 10 ms without a click, every block length
// alike, the tail, and bad input.

#include "dsp/Exp2Table.h"
#include "engine/effects/ampmodels/tests/PedalRig.h"
#include "engine/effects/curves/BEffectGrindle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace grindle_effect_tests {

using pedal_rig::PeakOf;
using pedal_rig::PedalRig;
using pedal_rig::Signal;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Passes the knobs on unclamped, so the bad-input test can send NaN and out-of-range values
// straight into ApplyTransfer.
effect_transfer::GrindleValues GrindleKnobs(float tone, float drive, float bass, float bright, float clean)
{
    return {tone, drive, bass, bright, clean, 255};
}

// Gives a model ready to render: knobs first, then the rate, then the input marked active. The
// coefficient test reads targets straight from the result without rendering, so both knobs and
// rate must be in place on return.
std::unique_ptr<BEffectGrindle> PreparedGrindle(const effect_transfer::GrindleValues& knobs, float rate = 44100.0f)
{
    auto grindle = std::make_unique<BEffectGrindle>();
    grindle->ApplyTransfer(knobs);
    grindle->SetValue(rate);
    grindle->SetInputActive(true);
    return grindle;
}

// The coefficient test repeats 0.37 and 0.79 as literals in its expected values; change them
// together.
const effect_transfer::GrindleValues kDefaults = GrindleKnobs(0.37f, 0.79f, 0.5f, 0.5f, 0.0f);

// Largest absolute second difference x[i-1] - 2x[i] + x[i+1] over [from, to), a measure of clicks.
// A straight ramp gives 0, while the step 0, 0, 1, 1 gives 1. The range must lie inside x; fewer
// than three samples give 0.
double LargestCurvature(const std::vector<float>& x, size_t from, size_t to)
{
    double largest = 0.0;
    for (size_t i = from + 1; i + 1 < to; ++i)
        largest = std::max(largest, std::fabs(double(x[i - 1]) - 2.0 * double(x[i]) + double(x[i + 1])));
    return largest;
}

TEST(GrindleCoefficients, TheCurveAndTheKnobsGiveTheirValues)
{
    OV::DSP::GRINDLE::WaveShapingTables::GrindleWaveTable table;
    const double* curve = table.getTableData();
    // Zero sits at entry 128, leaving 128 entries below and 127 above. Entry 255 therefore mirrors
    // entry 1, not entry 0, and the two ends differ in size.
    EXPECT_NEAR(curve[0], -0.6662, 5e-5);
    EXPECT_NEAR(curve[128], 0.0, 5e-5);
    EXPECT_NEAR(curve[255], 0.64935, 5e-5);
    for (int i = 0; i < 255; ++i)
        ASSERT_LT(curve[i], curve[i + 1]) << i;
    // Nearly odd about the middle entry, as a diode pair is.
    for (int i = 1; i < 128; ++i)
        EXPECT_NEAR(curve[128 + i], -curve[128 - i], 0.05) << i;

    struct Row {
        float rate;
        int32_t rampTicks;
    };
    // Ten milliseconds counted in control periods of 32 frames: 441 / 32 = 13.78 becomes 14, 480 /
    // 32 is exactly 15 and 960 / 32 exactly 30.
    for (const Row& row : {Row{44100.0f, 14}, Row{48000.0f, 15}, Row{96000.0f, 30}}) {
        SCOPED_TRACE(row.rate);
        auto grindle = PreparedGrindle(kDefaults, row.rate);
        // Turns Hz into radians per sample. The short 6.283 matters: a full two pi is about 3e-5
        // larger in proportion, far more than EXPECT_FLOAT_EQ lets through for the coupling
        // coefficients.
        const float w = 6.283f / row.rate;
        EXPECT_EQ(grindle->Ramp().rampTicks, row.rampTicks);
        EXPECT_FLOAT_EQ(grindle->Coupling()[0], 4.6f * w);
        EXPECT_FLOAT_EQ(grindle->Coupling()[1], 20.6f * w);
        EXPECT_FLOAT_EQ(grindle->Coupling()[2], 8.0f * w);
        const effect_transfer::GrindleState& s = grindle->Current();
        // Tone enters squared: 225 * 0.1369 + 1716.8816 gives a lookup argument near 1747.68.
        // Drive below enters linearly.
        EXPECT_NEAR(s.toneCoefficient, OV::DSP::Pow2Lookup(225.0f * 0.37f * 0.37f + 1716.8816f) * w, 1e-5);
        EXPECT_NEAR(grindle->Ramp().target[BEffectGrindle::kDrive],
                    4.0f * OV::DSP::Pow2Lookup(199.31567f * 0.79f + 1550.7957f), 1e-2);
        EXPECT_NEAR(grindle->Ramp().target[BEffectGrindle::kClean], 0.5f * OV::DSP::Pow2Lookup(1070.4448f), 1e-5);
    }
}

TEST(GrindleModel, SilenceGivesExactZerosAlsoAfterReset)
{
    auto grindle = PreparedGrindle(kDefaults);
    PedalRig rig;
    EXPECT_EQ(PeakOf(rig.Run(*grindle, pedal_rig::Silence(4410), 100)[0]), 0.0);
    // Leaves signal in the model's state, so the exact zeros after Reset show that nothing of it
    // survived.
    rig.Run(*grindle, pedal_rig::Sine(200.0, 0.8, 4410, 44100.0), 100);
    grindle->Reset();
    grindle->SetInputActive(true);
    EXPECT_EQ(PeakOf(rig.Run(*grindle, pedal_rig::Silence(4410), 100)[0]), 0.0);
}

// Drive and clean glide over 14 control periods at 44.1 kHz; jumping each
// while a tone plays keeps the output's curvature near the steady tone's.
TEST(GrindleModel, DriveAndCleanGlideForTenMillisecondsWithoutAClick)
{
    PedalRig rig;
    auto grindle = PreparedGrindle(kDefaults);
    rig.Run(*grindle, pedal_rig::Silence(64), 32);
    grindle->ApplyTransfer(GrindleKnobs(0.0f, 0.1f, 0.0f, 0.0f, 0.0f));
    // The glide has to land on exactly this value; coming close is not enough for the last check.
    const float target = grindle->Ramp().target[BEffectGrindle::kDrive];
    // Drive must still differ from its target after each of 14 periods (448 frames, about 10.2
    // ms); the fifteenth run lands on it.
    for (int32_t period = 0; period < 14; ++period) {
        rig.Run(*grindle, pedal_rig::Silence(32), 32);
        EXPECT_NE(grindle->Ramp().current[BEffectGrindle::kDrive], target) << "period " << period;
    }
    rig.Run(*grindle, pedal_rig::Silence(32), 32);
    EXPECT_EQ(grindle->Ramp().current[BEffectGrindle::kDrive], target);

    struct Row {
        const char* name;
        effect_transfer::GrindleValues from, to;
    };
    const Row rows[] = {
        {"Drive", GrindleKnobs(0.6f, 0.0f, 0.5f, 0.5f, 0.0f), GrindleKnobs(0.6f, 1.0f, 0.5f, 0.5f, 0.0f)},
        {"Clean", GrindleKnobs(0.6f, 0.3f, 0.5f, 0.5f, 0.0f), GrindleKnobs(0.6f, 0.3f, 0.5f, 0.5f, 0.2f)},
    };
    const Signal tone = pedal_rig::Sine(110.0, 0.05, 22050, 44100.0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto before = PreparedGrindle(row.from);
        auto after = PreparedGrindle(row.to);
        // Only the second half of each render counts, which keeps the start-up transient out of
        // the reference. The larger of the two end settings is taken, since either may bend the
        // tone more.
        const double steady = std::max(LargestCurvature(rig.Run(*before, tone, 441)[0], 11025, 22050),
                                       LargestCurvature(rig.Run(*after, tone, 441)[0], 11025, 22050));
        auto moving = PreparedGrindle(row.from);
        // Settles the model on the old knobs. The 22050 frames hold exactly 55 cycles of 110 Hz,
        // so playing the same tone again continues its phase and adds no jump of its own.
        rig.Run(*moving, tone, 441);
        moving->ApplyTransfer(row.to);
        // The glide's corners bend the slow tone a little; a step of the
        // gains would give hundreds of times the reference.
        EXPECT_LE(LargestCurvature(rig.Run(*moving, tone, 441)[0], 0, 4410), 3.0 * steady);
    }
}

TEST(GrindleModel, EveryBlockLengthRendersAlike)
{
    const Signal input = pedal_rig::Sine(196.0, 0.2, 12000, 44100.0);
    Signal reference;
    // 441 must stay first, because its render is the reference for the others. 1 and 17 are
    // shorter than the 32-frame control period and 33 just longer, so period borders fall inside
    // blocks.
    for (const int32_t block : {441, 1, 17, 33}) {
        auto grindle = PreparedGrindle(kDefaults);
        PedalRig rig;
        const Signal out = rig.Run(*grindle, input, block);
        if (block == 441) {
            reference = out;
            // Without this check, a model that renders only silence would pass the comparison.
            EXPECT_GT(PeakOf(out[0], 4000), 0.05);
            continue;
        }
        EXPECT_EQ(out, reference) << block;
    }
}

// After a loud chord the tail runs its 2048 frames, then the model is
// silent: exact zeros, nothing left to turn denormal.
TEST(GrindleModel, TheTailEndsAfterLoudInput)
{
    auto grindle = PreparedGrindle(GrindleKnobs(1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    PedalRig rig;
    rig.Run(*grindle, pedal_rig::Sine(82.4, 0.9, 22050, 44100.0), 441);
    grindle->SetInputActive(false);
    rig.Run(*grindle, pedal_rig::Silence(2048), 64);
    EXPECT_FALSE(grindle->IsSounding());
    // Two seconds of silence, of which only the last half second, from frame 66150, has to be
    // exactly zero.
    const Signal later = rig.Run(*grindle, pedal_rig::Silence(88200), 441);
    EXPECT_EQ(PeakOf(later[0], 66150), 0.0);
}

TEST(GrindleModel, BadInputLosesNothing)
{
    auto finite = [](const Signal& s) {
        for (const auto& channel : s)
            for (const float v : channel)
                if (!std::isfinite(v))
                    return false;
        return true;
    };
    for (const float knob : {kNaN, -1.0f, 2.0f, std::numeric_limits<float>::infinity()}) {
        auto grindle = PreparedGrindle(GrindleKnobs(knob, knob, knob, knob, knob));
        PedalRig rig;
        EXPECT_TRUE(finite(rig.Run(*grindle, pedal_rig::Sine(300.0, 0.5, 4410, 44100.0), 33))) << knob;
    }
    {
        auto grindle = PreparedGrindle(kDefaults);
        PedalRig rig;
        // One bad sample per channel, at different frames. A recursive filter that let one in
        // would hold it from then on, so the following clean block must be finite and also audible
        // in its second half.
        Signal poisoned = pedal_rig::Sine(300.0, 0.5, 441, 44100.0);
        poisoned[0][10] = kNaN;
        poisoned[1][20] = std::numeric_limits<float>::infinity();
        EXPECT_TRUE(finite(rig.Run(*grindle, poisoned, 441)));
        const Signal next = rig.Run(*grindle, pedal_rig::Sine(300.0, 0.5, 4410, 44100.0), 441);
        EXPECT_TRUE(finite(next));
        EXPECT_GT(PeakOf(next[0], 2205), 0.01);
    }
    // Both setters must ignore these rates: the ramp keeps the 14 periods it got at 44.1 kHz.
    for (const float rate : {0.0f, 100.0f, kNaN, 1.0e9f}) {
        auto grindle = PreparedGrindle(kDefaults);
        grindle->SetValueDirect(rate);
        grindle->SetValue(rate);
        EXPECT_EQ(grindle->Ramp().rampTicks, 14) << rate;
    }
    // Far ends for the ramp: at 320 Hz ten milliseconds are 3.2 frames, a tenth of one control
    // period; at 384 kHz they are 120 periods.
    for (const float rate : {320.0f, 384000.0f}) {
        auto grindle = PreparedGrindle(kDefaults, rate);
        PedalRig rig;
        EXPECT_TRUE(finite(rig.Run(*grindle, pedal_rig::Sine(50.0, 0.5, 2048, rate), 441))) << rate;
    }
    // 0 and 17 go to the model as they are, while the signal has at most 16 channels, so the last
    // row announces one channel more than it feeds.
    for (const int32_t channels : {0, 1, 16, 17}) {
        auto grindle = PreparedGrindle(kDefaults);
        PedalRig rig;
        grindle->SetChannelCount(channels);
        EXPECT_TRUE(finite(rig.Run(*grindle, pedal_rig::Sine(300.0, 0.5, 2205, 44100.0, std::min(channels, 16)), 441)))
            << channels;
    }
}

} // namespace grindle_effect_tests
