/*
 * Checks the amp models' wave-shaping curves and the preparation that turns a curve, a bias, a
 * gain and a feedback amount into an offset lookup. One list of rows holds, for each curve, the
 * expected samples, the arguments of prepare and the resting point that follows; three tests loop
 * over it and a fourth picks single rows by name. Tables are made anew in each test, so no
 * prepared state passes from one to another. The resting position is checked against the listed
 * number and against its own equation, recomputed from the raw samples. Invented curves cover the
 * case where prepare has to refuse.
 */
#include "engine/effects/ampmodels/WaveShapingTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using OV::DSP::WaveShapingTableBase;
namespace crateon = OV::DSP::CRATEON::WaveShapingTables;
namespace lynxa = OV::DSP::LYNXA::WaveShapingTables;
namespace gnarlix = OV::DSP::GNARLIX::WaveShapingTables;
namespace emberline = OV::DSP::EMBERLINE::WaveShapingTables;
namespace bounder = OV::DSP::BOUNDER::WaveShapingTables;
namespace mako = OV::DSP::MAKO62::WaveShapingTables;

// Decides which step between neighbouring samples passes: kFalls needs a strict fall, kRises and
// kPedal a strict rise, and kPowerTube accepts level stretches but no fall.
enum class Shape { kFalls, kRises, kPowerTube, kPedal };

// The rows fill this struct by position, so the fields must keep the order used there: two
// neighbouring doubles or floats swapped would still compile.
struct Voicing {
    std::string name;
    // A factory rather than a table, since prepare changes the object and each caller needs one
    // that nobody has prepared yet.
    std::function<std::unique_ptr<WaveShapingTableBase>()> make;
    Shape shape;
    double atZero, atMiddle, atEnd;
    // With solve false the output offset stays 0 and the segments keep the curve's own values, as
    // the power tube rows expect.
    bool solve;
    // The bias counts in units of 256 table steps and may pass 1: 2.29 puts EmberlineStage4 at
    // 586.24, beyond the last sample, where the extended end segment is read.
    float bias, gain, feedback;
    // True makes the resting position depend on the curve's own output: x = bias * 256 - h + h *
    // curve(x), with h = gain * 256 * feedback. False leaves it at bias * 256 even where feedback
    // is not 0. For AC30IntoA1a h is about 186.42, so x = 207.36 - 186.42 + 186.42 * 0.6089, about
    // 134.45.
    bool feedbackInBias;
    double restingValue, restingPosition;
};

// The lambda yields a pointer to the concrete table and std::function converts it to the base
// pointer, which lets different table types stand in one vector.
template <class Table>
std::function<std::unique_ptr<WaveShapingTableBase>()> maker()
{
    return [] { return std::make_unique<Table>(); };
}

// The models' voicing: each curve's telling values and the arguments its
// model prepares it with, with the resting point that follows.
const std::vector<Voicing>& voicings()
{
    // Static, so the rows are built once and the returned reference stays valid between tests.
    static const std::vector<Voicing> rows = {
        {"AC30IntoA1a", maker<crateon::AC30IntoA1a>(), Shape::kFalls, 0.8491, 0.6360, 0.2602, true, 0.81f, 64.6f, 0.01127273f, true, 0.6089, 134.451},
        {"AC30A1atoK2a", maker<crateon::AC30A1atoK2a>(), Shape::kFalls, 0.7128, 0.5320, 0.3610, true, 0.54f, 34.28f, 0.0092f, true, 0.6049, 106.340},
        {"AC30MixtoA5B", maker<crateon::AC30MixtoA5B>(), Shape::kFalls, 0.7997, 0.7170, 0.6017, true, 0.49f, 54.3f, 0.0f, true, 0.7211, 125.440},
        {"AC30MixtoA5A", maker<crateon::AC30MixtoA5A>(), Shape::kRises, 0.6035, 0.7166, 0.8011, true, 0.5f, 53.1f, 0.0f, true, 0.7166, 128.000},
        {"AC30G89toI89", maker<crateon::AC30G89toI89>(), Shape::kPowerTube, 0.0, 0.2367, 0.8000, false, 0.461f, 26.6f, 0.0f, true, 0.0, 118.016},
        {"LynxaWaveTable", maker<lynxa::LynxaWaveTable>(), Shape::kPedal, -0.6007, 0.0109, 0.6205, true, 0.5f, 0.2476934f, 0.0f, true, 0.0109, 128.000},
        {"GnarlixWaveTable", maker<gnarlix::GnarlixWaveTable>(), Shape::kPedal, -0.7842, 0.0201, 0.7838, true, 0.4958f, 1.0f, 0.0f, true, 0.0000, 126.925},
        {"EmberlineStage1", maker<emberline::EmberlineStage1>(), Shape::kFalls, 0.7819, 0.5114, 0.2514, true, 0.442f, 84.13951f, 0.008181818f, false, 0.5577, 113.152},
        {"EmberlineStage2", maker<emberline::EmberlineStage2>(), Shape::kFalls, 0.9322, 0.8632, 0.3466, true, 0.555f, 5.308845f, 0.0f, false, 0.7141, 142.080},
        {"EmberlineStage3", maker<emberline::EmberlineStage3>(), Shape::kFalls, 0.9087, 0.3987, 0.3161, true, 0.386f, 66.06934f, 0.0f, false, 0.6251, 98.816},
        {"EmberlineStage4", maker<emberline::EmberlineStage4>(), Shape::kFalls, 0.9626, 0.9457, 0.7487, true, 2.29f, 1.0f, 0.0f, false, 0.2014, 586.240},
        {"EmberlineStage5", maker<emberline::EmberlineStage5>(), Shape::kFalls, 0.8270, 0.3412, 0.1858, true, 0.428f, 15.31087f, 0.01272727f, false, 0.5274, 109.568},
        {"EmberlineStage7", maker<emberline::EmberlineStage7>(), Shape::kFalls, 0.7793, 0.7010, 0.5894, true, 0.613f, 89.12509f, 0.0f, false, 0.6777, 156.928},
        {"EmberlineSplitter1", maker<emberline::EmberlineSplitter1>(), Shape::kFalls, 0.8974, 0.7034, 0.5025, true, 0.483f, 34.67368f, 0.0f, false, 0.7132, 123.648},
        {"EmberlineSplitter2", maker<emberline::EmberlineSplitter2>(), Shape::kRises, 0.4903, 0.7194, 0.8783, true, 0.349f, 21.62719f, 0.0f, false, 0.6278, 89.344},
        {"EmberlinePowerTube", maker<emberline::EmberlinePowerTube>(), Shape::kPowerTube, 0.0, 0.1069, 0.6819, false, 1.519f, 2.540973f, 0.0f, true, 0.0, 388.864},
        {"JCM800BoostStage", maker<bounder::JCM800BoostStage>(), Shape::kFalls, 0.9559, 0.8737, 0.3840, true, 0.649f, 48.97788f, 0.027f, false, 0.7651, 166.144},
        {"JCM800Stage1", maker<bounder::JCM800Stage1>(), Shape::kFalls, 0.9429, 0.7256, 0.3817, true, 0.277f, 11.09175f, 0.0f, true, 0.8726, 70.912},
        {"JCM800Stage2", maker<bounder::JCM800Stage2>(), Shape::kFalls, 0.7739, 0.7022, 0.3323, true, 0.864f, 63.09573f, 0.0f, true, 0.4525, 221.184},
        {"JCM800SplitterP", maker<bounder::JCM800SplitterP>(), Shape::kRises, 0.4868, 0.6223, 0.8493, true, 0.655f, 32.35937f, 0.0f, true, 0.7439, 167.680},
        {"JCM800SplitterN", maker<bounder::JCM800SplitterN>(), Shape::kFalls, 0.9120, 0.5941, 0.4768, true, 0.423f, 26.60725f, 0.0f, true, 0.6552, 108.288},
        {"JCM800PowerTube", maker<bounder::JCM800PowerTube>(), Shape::kPowerTube, 0.0, 0.1409, 0.8782, false, 1.003f, 10.35142f, 0.0f, true, 0.0, 256.768},
        {"Mako62Stage1", maker<mako::Mako62Stage1>(), Shape::kFalls, 0.8552, 0.6783, 0.2953, true, 0.517f, 45.18559f, 0.01460526f, false, 0.6593, 132.352},
        {"Mako62Stage2Rhythm", maker<mako::Mako62Stage2Rhythm>(), Shape::kFalls, 0.8978, 0.5563, 0.4255, true, 0.419f, 13.96368f, 0.02604066f, false, 0.6594, 107.264},
        {"Mako62Stage2Lead", maker<mako::Mako62Stage2Lead>(), Shape::kFalls, 0.8978, 0.5563, 0.4251, true, 0.428f, 12.37371f, 0.0f, false, 0.6478, 109.568},
        {"Mako62Stage3Rhythm", maker<mako::Mako62Stage3Rhythm>(), Shape::kFalls, 0.9212, 0.8662, 0.7185, true, 0.772f, 1.0f, 0.0f, false, 0.7849, 197.632},
        {"Mako62Stage3Lead", maker<mako::Mako62Stage3Lead>(), Shape::kFalls, 0.9212, 0.8662, 0.7185, true, 0.668f, 1.288249f, 0.0f, false, 0.8172, 171.008},
        {"Mako62Stage4", maker<mako::Mako62Stage4>(), Shape::kFalls, 0.8380, 0.7449, 0.3143, true, 0.6f, 26.60725f, 0.0f, false, 0.5852, 153.600},
        {"Mako62Stage5", maker<mako::Mako62Stage5>(), Shape::kFalls, 0.8333, 0.4633, 0.2476, true, 0.406f, 30.90295f, 0.0f, false, 0.5704, 103.936},
        {"Mako62Stage6", maker<mako::Mako62Stage6>(), Shape::kFalls, 0.8766, 0.5089, 0.4187, true, 0.301f, 2.089296f, 0.0f, false, 0.6735, 77.056},
        {"Mako62Stage8", maker<mako::Mako62Stage8>(), Shape::kFalls, 0.9318, 0.7698, 0.4422, true, 0.356f, 30.90295f, 0.0291129f, false, 0.8645, 91.136},
        {"Mako62Splitter1", maker<mako::Mako62Splitter1>(), Shape::kFalls, 0.8965, 0.5821, 0.4386, true, 0.419f, 23.98833f, 0.0f, false, 0.6974, 107.264},
        {"Mako62Splitter2", maker<mako::Mako62Splitter2>(), Shape::kRises, 0.4489, 0.6293, 0.8680, true, 0.493f, 23.98833f, 0.0f, false, 0.6225, 126.208},
        {"Mako62PowerTube", maker<mako::Mako62PowerTube>(), Shape::kPowerTube, 0.0, 0.1581, 0.9380, false, 1.468f, 2.06538f, 0.0f, true, 0.0, 375.808},
    };
    return rows;
}

std::unique_ptr<WaveShapingTableBase> prepared(const Voicing& v)
{
    auto table = v.make();
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so fit
    // only void functions. After a failure the table still goes back to the caller.
    EXPECT_TRUE(table->prepare(v.solve, v.bias, v.gain, v.feedback, v.feedbackInBias)) << v.name;
    return table;
}

// Curves for which the resting-point search has no answer.
class UnsolvableCurve final : public WaveShapingTableBase {
public:
    enum Kind { kParallel, kNotANumber, kStep };
    explicit UnsolvableCurve(Kind kind)
    {
        for (int j = 0; j < kSize; ++j)
            samples[j] = kind == kParallel ? j : kind == kNotANumber ? NAN : (j < 150 ? 200.0 : 100.0);
    }
    const double* getTableData() const override { return samples; }
    double samples[kSize];
};

// The curve between and beyond its samples, as the lookup reads it.
double curveAt(const double* curve, double x)
{
    // The index is held to 0..254 so that j + 1 exists, while x itself is not clamped: the first
    // or last segment runs on as a straight line. For x = 586.24, j is 254 and the last slope is
    // followed for 332.24 steps.
    const int j = std::clamp(static_cast<int>(std::floor(x)), 0, 254);
    return curve[j] + (curve[j + 1] - curve[j]) * (x - j);
}

} // namespace

TEST(WaveShapingTables, EveryCurveHasItsVoicedValuesAndShape)
{
    for (const Voicing& v : voicings()) {
        SCOPED_TRACE(v.name);
        const auto table = v.make();
        const double* c = table->getTableData();
        // The listed values have four decimals, so rounding alone can put them off by 5e-5.
        EXPECT_NEAR(c[0], v.atZero, 5e-5);
        EXPECT_NEAR(c[128], v.atMiddle, 5e-5);
        EXPECT_NEAR(c[255], v.atEnd, 5e-5);
        for (int j = 0; j < 255; ++j) {
            const double step = c[j + 1] - c[j];
            const bool ordered = v.shape == Shape::kFalls       ? step < 0.0
                                 : v.shape == Shape::kPowerTube ? step >= 0.0
                                                                : step > 0.0;
            // Fatal, so a broken order ends the test at its first bad step instead of reporting up
            // to 255 of them; the rows after it are then not looked at.
            ASSERT_TRUE(ordered) << "at " << j;
        }
        if (v.shape == Shape::kPowerTube) {
            // Exact, where the check above allows 5e-5: a power tube curve has to start at zero
            // itself.
            EXPECT_EQ(c[0], 0.0);
        }
        // The 0.025 leaves room for a slight lean: LynxaWaveTable's ends sum to 0.6205 - 0.6007 =
        // 0.0198, GnarlixWaveTable's to -0.0004.
        if (v.shape == Shape::kPedal) {
            // S-shaped and nearly odd: steepest near the middle, the halves mirror.
            EXPECT_NEAR(c[0] + c[255], 0.0, 0.025);
            // Both sides span two table steps, so the differences compare as slopes: the middle
            // must be more than twice as steep as either end.
            EXPECT_GT(c[129] - c[127], 2.0 * (c[2] - c[0]));
            EXPECT_GT(c[129] - c[127], 2.0 * (c[255] - c[253]));
        }
    }
}

TEST(WaveShapingTables, TheCurvesPassTheModelsFurtherVoicedValues)
{
    struct Point {
        std::unique_ptr<WaveShapingTableBase> table;
        int position;
        double value;
    };
    std::vector<Point> points;
    // Calls the factory once per listed pair, so each point owns a table and one flat loop can
    // check them all. The raw samples are read, so none of these tables is prepared.
    auto add = [&](auto make, std::initializer_list<std::pair<int, double>> values) {
        for (const auto& [position, value] : values)
            points.push_back({make(), position, value});
    };
    add(maker<crateon::AC30IntoA1a>(), {{64, 0.8263}, {192, 0.3547}});
    add(maker<crateon::AC30A1atoK2a>(), {{64, 0.6985}, {192, 0.3830}});
    add(maker<crateon::AC30MixtoA5B>(), {{64, 0.7968}, {192, 0.6236}});
    add(maker<crateon::AC30MixtoA5A>(), {{64, 0.6225}, {192, 0.7965}});
    add(maker<crateon::AC30G89toI89>(), {{32, 0.0074}, {64, 0.0461}, {192, 0.5740}});
    add(maker<lynxa::LynxaWaveTable>(), {{96, -0.4926}, {112, -0.3096}, {120, -0.1574}, {136, 0.1789}, {144, 0.3308}, {160, 0.5133}});
    add(maker<gnarlix::GnarlixWaveTable>(), {{64, -0.7074}, {96, -0.5404}, {112, -0.2812}, {120, -0.1301}, {136, 0.1706},
                                             {144, 0.3213}, {160, 0.5670}, {192, 0.7133}});
    for (const Point& p : points)
        EXPECT_NEAR(p.table->getTableData()[p.position], p.value, 5e-5) << p.position;

    // The clipper's resting output and input scale as its model states them.
    lynxa::LynxaWaveTable lynxa;
    // ASSERT, since the two fields below say nothing after a failed preparation. The expected
    // scale is gain * 256: 0.247693405 * 256 = 63.4095.
    ASSERT_TRUE(lynxa.prepare(true, 0.5f, 0.247693405f, 0.0f, true));
    EXPECT_NEAR(lynxa.outputOffset, 0.010857, 5e-6);
    EXPECT_NEAR(lynxa.inputScale, 63.41, 5e-3);
}

TEST(WaveShapingTables, TheMako62LeadAndRhythmStagesShareTheirCurves)
{
    const mako::Mako62Stage3Lead lead3;
    const mako::Mako62Stage3Rhythm rhythm3;
    const mako::Mako62Stage2Lead lead2;
    const mako::Mako62Stage2Rhythm rhythm2;
    // Compared exactly: the two stages must hold the same numbers, not merely close ones.
    for (int j = 0; j < 256; ++j)
        EXPECT_EQ(lead3.getTableData()[j], rhythm3.getTableData()[j]) << j;
    // The stage 2 curves may differ only from entry 252 on, and must differ four times, which
    // together pins the differences to 252, 253, 254 and 255. The rows show the last of them as
    // 0.4251 against 0.4255.
    int differing = 0;
    for (int j = 0; j < 256; ++j)
        if (lead2.getTableData()[j] != rhythm2.getTableData()[j]) {
            ++differing;
            EXPECT_GE(j, 252);
        }
    EXPECT_EQ(differing, 4);
}

TEST(WaveShapingTables, PreparationFindsEachStagesRestingPoint)
{
    for (const Voicing& v : voicings()) {
        SCOPED_TRACE(v.name);
        const auto table = prepared(v);
        const double* c = table->getTableData();
        // Preparation splits the position into a whole index and a fraction, so only the sum
        // compares with the listed value. Adding in double keeps the fraction's digits next to a
        // large index.
        const double x0 = table->integerOffset + double(table->fractionalOffset);
        EXPECT_NEAR(table->outputOffset, v.restingValue, 5e-5);
        EXPECT_NEAR(x0, v.restingPosition, 2e-3);
        EXPECT_FLOAT_EQ(table->inputScale, v.gain * 256.0f);
        EXPECT_FLOAT_EQ(table->feedbackScale, v.feedback * v.gain * 256.0f);
        // Rounded half up, the fraction within [-0.5, 0.5).
        EXPECT_GE(table->fractionalOffset, -0.5f);
        EXPECT_LT(table->fractionalOffset, 0.5f);
        // Unsolved rows stop here: nothing is subtracted from their curve, so segment 100 holds
        // the raw sample, and neither the equation nor the zero output at rest applies.
        if (!v.solve) {
            EXPECT_EQ(table->outputOffset, 0.0f);
            EXPECT_FLOAT_EQ(table->segments[100].value, static_cast<float>(c[100]));
            continue;
        }
        // The resting position satisfies its equation on the curve as read.
        const double h = v.feedbackInBias ? double(v.gain) * 256.0 * v.feedback : 0.0;
        const double low = v.bias * 256.0 - h;
        // The tolerance grows with h because an error in the curve's value reaches the position
        // multiplied by h; for AC30IntoA1a it comes to about 0.37 table steps.
        EXPECT_NEAR(x0, low + h * curveAt(c, x0), 2e-3 * (1.0 + h));
        // At rest the stage gives (up to interpolation) nothing.
        EXPECT_NEAR(table->evaluate(0.0f, 0.0f), 0.0f, 2e-6f);
    }
}

TEST(WaveShapingTables, TheEdgeCasesOfPreparationHold)
{
    const auto& rows = voicings();
    // The name must be that of a row, as the found element is dereferenced straight away; the
    // caller gets a copy.
    auto row = [&](const std::string& name) { return *std::find_if(rows.begin(), rows.end(), [&](const Voicing& v) { return v.name == name; }); };

    // Feedback 0: the resting position is bias x 256 and its value the curve's there.
    const auto mix = prepared(row("AC30MixtoA5A"));
    // 0.5 * 256 is a whole number, so the split leaves no fraction and exact comparison is
    // possible.
    EXPECT_EQ(mix->integerOffset, 128);
    EXPECT_EQ(mix->fractionalOffset, 0.0f);
    EXPECT_FLOAT_EQ(mix->outputOffset, static_cast<float>(mix->getTableData()[128]));

    // Feedback outside the bias still scales the feedback path.
    const auto stage1 = prepared(row("EmberlineStage1"));
    // 0.008181818 * 84.13951 * 256 gives 176.234.
    EXPECT_NEAR(stage1->feedbackScale, 176.234, 1e-3);

    // Half up for positive positions: 98.816 gives 99 and -0.184.
    const auto stage3 = prepared(row("EmberlineStage3"));
    EXPECT_EQ(stage3->integerOffset, 99);
    EXPECT_NEAR(stage3->fractionalOffset, -0.184f, 1e-4f);
}

TEST(WaveShapingTables, BeyondTheTableTheEndSegmentsRunOnAndTheIndexStaysInside)
{
    for (const Voicing& v : voicings()) {
        SCOPED_TRACE(v.name);
        const auto table = prepared(v);
        const double* c = table->getTableData();
        const double o = table->outputOffset;
        // From here positions count from the resting index, so entry 0 lies at -integerOffset and
        // entry 255 at 255 - integerOffset. For EmberlineStage4, with index 586, both are
        // negative: -586 and -331.
        const double lo = -table->integerOffset;
        const double hi = 255.0 - table->integerOffset;
        // Positions far outside, reached by a large input swing.
        for (const double position : {-5000.0, -300.0, 600.0, 9000.0}) {
            const double x = position - table->integerOffset;
            // Works back from the wanted position to the input that reaches it. Rounding that
            // input to float shifts the position a little, so xr recomputes where it lands and the
            // expected value is taken there.
            const float s = static_cast<float>((x - table->fractionalOffset) / table->inputScale);
            const double xr = double(s) * table->inputScale + table->fractionalOffset;
            // The four positions lie outside 0..255, so one that is not below the first entry is
            // past the last.
            const double endSlope = x < lo ? c[1] - c[0] : c[255] - c[254];
            const double endValue = x < lo ? c[0] - o + endSlope * (xr - lo) : c[255] - o + endSlope * (xr - hi);
            // The extended line can give outputs far above 1, where a float's error grows with the
            // value, so the tolerance is relative; the added 1.0 keeps a floor for small values.
            EXPECT_NEAR(table->evaluate(s), endValue, 1e-3 * (1.0 + std::abs(endValue))) << position;
        }
        // Infinities take the end segments; a NaN gives NaN, never a wild read.
        EXPECT_TRUE(std::isinf(table->evaluate(INFINITY)));
        EXPECT_TRUE(std::isinf(table->evaluate(-INFINITY)));
        EXPECT_TRUE(std::isnan(table->evaluate(NAN)));
    }
}

TEST(WaveShapingTables, AStageWithoutARestingPointFailsItsPreparationAndKeepsItsState)
{
    // Gain 1/256 and feedback 1 make h = 1, bias 1/256 the line x = curve(x):
    // a curve of slope 1 runs parallel to it; a step from 200 to 100 at 150
    // sends the search between 100 and 200 for ever.
    for (const auto kind : {UnsolvableCurve::kParallel, UnsolvableCurve::kNotANumber, UnsolvableCurve::kStep}) {
        SCOPED_TRACE(kind);
        // A fresh curve for each kind, so the zeros checked below are those it was constructed
        // with.
        UnsolvableCurve curve(kind);
        // With bias * 256 = 1 and h = 1 the equation is x = curve(x). The samples of kParallel
        // meet it everywhere and single out no position, and NaN samples offer none.
        EXPECT_FALSE(curve.prepare(true, 1.0f / 256.0f, 1.0f / 256.0f, 1.0f, true));
        EXPECT_EQ(curve.inputScale, 0.0f);
        // Sample 10 is not 0 on any of the three curves, so a table filled before the refusal
        // would show here.
        EXPECT_EQ(curve.segments[10].value, 0.0f);
    }
    // Without the feedback in the bias the same step is solved at once.
    UnsolvableCurve curve(UnsolvableCurve::kStep);
    // The position is simply bias * 256 = 100, and sample 100 lies before the step, hence the 200
    // below.
    EXPECT_TRUE(curve.prepare(true, 100.0f / 256.0f, 1.0f / 256.0f, 1.0f, false));
    EXPECT_NEAR(curve.outputOffset, 200.0f, 1e-4f);
}
