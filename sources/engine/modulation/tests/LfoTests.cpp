// The LFOs as the rebuild creates them and the transfer sets them up: shape
// values against their Fourier series computed here, rates measured over
// many ticks, the random hold, the restart and the fade-in.

#include "ModulationTestSupport.h"

#include "engine/modulation/BLfoCreation.h"
#include "engine/modulation/BLfoWaveforms.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BModuleSlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace lfo_test {

using modulation_test::PoolTest;

// Checks LFO objects by what they render, mostly against values worked out in the tests
// themselves. The fixture's Make creates a modulator in a slot, gives it a rate and a start phase
// and restarts it; a test then changes settings or inputs and calls Ticks, whose chunked renders
// also cover the state carried from one render to the next. Shape tests stand still at one phase
// and read a single tick, while rate tests run many ticks and count zero crossings or compare
// phases. Settings from a parameter block go through ApplyLfoParameters and are checked on the
// object's fields or in its measured rate.
constexpr float kControlRate = 44100.0f * 0.03125f;
constexpr double kPi = std::numbers::pi;

// The series the tables are defined by, at phase x, in double precision.
double SawSeries(double x)
{
    // For x between 0 and 1 the sum approaches 1 - 2x, a falling ramp: 0.8 at x = 0.1 and -0.7 at
    // 0.85. At x = 0 every sine is 0, so the jump itself reads 0. The sum has period 1, so callers
    // may pass an x above 1.
    double sum = 0.0;
    for (int k = 1; k <= 2047; ++k)
        sum += 2.0 / (kPi * k) * std::sin(2.0 * kPi * k * x);
    return sum;
}

double SquareSeries(double x)
{
    // Odd harmonics at twice the ramp's weight give +1 in the first half cycle and -1 in the
    // second, with a ripple that is strongest next to the steps.
    double sum = 0.0;
    for (int k = 1; k <= 2047; k += 2)
        sum += 4.0 / (kPi * k) * std::sin(2.0 * kPi * k * x);
    return sum;
}

double TriangleSeries(double x)
{
    // The sign alternates over the odd harmonics, plus for k = 1, minus for 3, plus for 5. At x =
    // 0.25 that matches the sign of the sine, so all terms add up to the peak of 1; at 0.75 they
    // add up to -1.
    double sum = 0.0;
    for (int k = 1; k <= 2047; k += 2)
        sum += 8.0 / (kPi * kPi * k * k) * (((k - 1) / 2) % 2 == 0 ? 1.0 : -1.0) * std::sin(2.0 * kPi * k * x);
    return sum;
}

// Owns the slots of the LFOs that Make creates, so a reference from Make is good until TearDown or
// until the test itself releases the slot.
class Lfo : public PoolTest {
protected:
    void TearDown() override
    {
        // The LFOs go first: PoolTest::TearDown ends the sample memory that SetUp started, and no
        // slot should still hold an object by then.
        for (auto& slot : slots_)
            slot->Release();
        PoolTest::TearDown();
    }

    // An LFO of `waveform` as the rebuild makes it, at the control rate of
    // 44.1 kHz, standing still at `phase` unless given a rate.
    template <class T = BLfoBase>
    T& Make(int32_t waveform, double phase = 0.0, float hz = 0.0f)
    {
        // Each slot sits behind a unique_ptr so that its address stays the same when the vector
        // grows; some tests use two LFOs side by side.
        BModuleSlot& slot = *slots_.emplace_back(std::make_unique<BModuleSlot>());
        CreateLfoModulator(slot, waveform, 1);
        auto* lfo = dynamic_cast<T*>(slot.object);
        EXPECT_NE(lfo, nullptr);
        // The phase step per tick is the frequency divided by this rate: 2 Hz gives 2 / 1378.125,
        // about 0.00145 cycles.
        lfo->SetValue(kControlRate);
        lfo->SetFrequency(hz);
        lfo->SetStartPhase(float(phase));
        // The restart takes the phase to the start phase just set, so it comes last. A test that
        // changes the start phase or the fade-in afterwards restarts once more.
        lfo->ClearRetrigger(0);
        return *lfo;
    }

    // Renders `count` values in pieces of `chunk` ticks, the last one cut to fit: 320 ticks in
    // chunks of 17 are 18 full renders and one of 14. There is no restart here, so a second call
    // continues where the first one ended. `chunk` must be above 0 or the loop does not advance.
    static std::vector<float> Ticks(BLfoBase& lfo, int32_t count, int32_t chunk = 1000)
    {
        std::vector<float> out(static_cast<size_t>(count));
        for (int32_t done = 0; done < count; done += chunk)
            lfo.Render(out.data() + done, std::min(chunk, count - done));
        return out;
    }

    // Cycles per second from the upward zero crossings, interpolated.
    static double MeasuredHz(const std::vector<float>& v)
    {
        // -1 stands for "no crossing yet"; a real position is above 0, so the two cannot be
        // confused.
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (size_t i = 1; i < v.size(); ++i) {
            // A value of exactly 0 counts together with the negative one before it and not again
            // with the next. A run that starts at 0 has no crossing there.
            if (v[i - 1] < 0.0f && v[i] >= 0.0f) {
                // The straight line between the two ticks gives the fraction: -0.25 at tick 9 and
                // 0.75 at tick 10 cross at 9 + 0.25 / 1 = 9.25.
                const double at = double(i - 1) + double(-v[i - 1]) / double(v[i] - v[i - 1]);
                if (first < 0.0)
                    first = at;
                last = at;
                ++crossings;
            }
        }
        // n crossings enclose n - 1 cycles. With fewer than two there is no span to divide by, and
        // the result is 0.
        return crossings > 1 ? (crossings - 1) / (last - first) * kControlRate : 0.0;
    }

    std::vector<std::unique_ptr<BModuleSlot>> slots_;
};

TEST_F(Lfo, ShapesReadTheirBandLimitedTables)
{
    struct Case {
        const char* what;
        int32_t waveform;
        double phase;
        double expected;
    };
    // Multiples of this step fall on table entries. The last case does not: 0.1 + 0.3 steps is
    // position 409.9 of 4096, so it checks the interpolation.
    const double step = 1.0 / 4096.0;
    const Case cases[] = {
        {"sine at 0", BParLFO::kSine, 0.0, 0.0},
        {"sine at 1/4", BParLFO::kSine, 0.25, 1.0},
        {"sine at 3/4", BParLFO::kSine, 0.75, -1.0},
        {"triangle at 0", BParLFO::kTriangle, 0.0, 0.0},
        {"triangle at 1/4", BParLFO::kTriangle, 0.25, TriangleSeries(0.25)},
        {"triangle at 3/4", BParLFO::kTriangle, 0.75, TriangleSeries(0.75)},
        {"saw at 0", BParLFO::kSawtooth, 0.0, 0.0},
        {"saw just after 0", BParLFO::kSawtooth, 16 * step, SawSeries(16 * step)},
        {"saw at the middle", BParLFO::kSawtooth, 0.5, 0.0},
        {"saw just before 1", BParLFO::kSawtooth, 1.0 - 16 * step, SawSeries(1.0 - 16 * step)},
        {"saw between entries", BParLFO::kSawtooth, 0.1 + 0.3 * step, SawSeries(0.1 + 0.3 * step)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Make's default rate of 0 keeps the phase still, so the first tick reads the shape at
        // exactly the phase asked for.
        BLfoBase& lfo = Make(c.waveform, c.phase);
        EXPECT_NEAR(Ticks(lfo, 1)[0], c.expected, 2e-5);
    }
    // About 1 and -1 next to the ends, 1 at a quarter of the triangle.
    EXPECT_NEAR(SawSeries(16 * step), 1.0, 0.03);
    // These lines test the series and not the LFO, so that a slip in a series does not pass as an
    // expected value. At x = 1/256 the ideal ramp is 0.992; the tolerance leaves room for the
    // ripple.
    EXPECT_NEAR(SawSeries(1.0 - 16 * step), -1.0, 0.03);
    EXPECT_NEAR(TriangleSeries(0.25), 1.0, 1e-3);
}

TEST_F(Lfo, RectangleIsTwoRampsOrTheSquareTableNearHalf)
{
    struct Case {
        float pulseWidth;
        double (*expected)(double x, double pw);
    };
    // Two ramps shifted against each other, less their mean, make a pulse. For a width of 0.25 at
    // x = 0.1: 0.8 - (-0.7) - 0.5 = 1; at x = 0.5: 0 - 0.5 - 0.5 = -1.
    const auto ramps = [](double x, double pw) { return SawSeries(x) - SawSeries(x + 1.0 - pw) - (1.0 - 2.0 * pw); };
    const auto square = [](double x, double) { return SquareSeries(x); };
    // For 0.505 and 0.495 the expected step is at 0.5 and not at the pulse width itself.
    const Case cases[] = {{0.25f, ramps}, {0.8f, ramps}, {0.505f, square}, {0.495f, square}, {0.5f, square}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pulseWidth);
        for (int i = 0; i < 64; ++i) {
            // The offset of 7 keeps the 64 phases off the edges at 0, 0.25 and 0.5. With a
            // denominator of 4096 each phase is exact in float as well, so the start phase loses
            // nothing in the conversion.
            const double x = (i * 64 + 7) / 4096.0;
            auto& lfo = Make<BLfoBasePW>(BParLFO::kRectangle, x);
            lfo.SetPulseWidth(c.pulseWidth);
            const float out = Ticks(lfo, 1)[0];
            const double pw = c.pulseWidth;
            // The second ramp falls between entries: interpolated, which
            // is rough only right at its step.
            const bool nearEdge = std::fabs(x - pw) < 0.01 || x < 0.01 || x > 0.99;
            ASSERT_NEAR(out, c.expected(x, c.pulseWidth), nearEdge ? 0.05 : 1e-3) << x;
            // +1 for the pulse, -1 after, away from the edges.
            if (std::fabs(x - pw) > 0.02 && x > 0.02 && x < 0.98) {
                ASSERT_NEAR(out, x < pw ? 1.0 : -1.0, 0.03) << x;
            }
            // Each phase needs an LFO of its own, 320 over the whole test, so this one is given
            // back at once. When an assertion above leaves the test early, TearDown releases it
            // instead.
            slots_.back()->Release();
            slots_.pop_back();
        }
    }
}

TEST_F(Lfo, MultiScalesByTheWeightSumOnlyWhenAboveOne)
{
    struct Case {
        int32_t waveform;
        float weight;
        double scale;
    };
    // Five equal weights: 0.5 sums to 2.5 and is scaled by 0.4, while 0.1 and 0.15 sum to 0.5 and
    // 0.75 and stay as they are.
    const Case cases[] = {{BParLFO::kMulti, 0.5f, 1.0 / 2.5}, {BParLFO::kMultiDigital, 0.5f, 1.0 / 2.5},
                          {BParLFO::kMulti, 0.1f, 1.0}, {BParLFO::kMultiDigital, 0.15f, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waveform);
        SCOPED_TRACE(c.weight);
        std::vector<float> out[2];
        for (const bool normalize : {false, true}) {
            auto& lfo = Make<BLfoMultiBase>(c.waveform, 0.1, 3.0f);
            const float w[BLfoMultiBase::kWeightCount] = {c.weight, c.weight, c.weight, c.weight, c.weight};
            lfo.SetWeights(w, normalize);
            // The seed follows the restart in Make, which draws one from the clock. With the same
            // seed both passes get the same random part and can be compared tick by tick.
            lfo.SetSeed(77);
            out[normalize] = Ticks(lfo, 600, 33);
        }
        // Two silent outputs would match as well, so the peak has to show that something was
        // played.
        double peak = 0.0;
        for (size_t i = 0; i < out[0].size(); ++i) {
            ASSERT_NEAR(out[1][i], out[0][i] * c.scale, 1e-6) << i;
            peak = std::max(peak, double(std::fabs(out[0][i])));
        }
        EXPECT_GT(peak, 0.1);
    }
}

TEST_F(Lfo, MultiDigitalMixesNaiveShapes)
{
    // Each weight alone, at phases inside the pieces of the naive shapes.
    struct Case {
        int32_t weight;
        double phase;
        double expected;
    };
    // The expected values spell out the shapes: the sine is inverted, the saw rises twice per
    // cycle (phase 0.7 is 0.4 of the second rise, so -0.2), the triangle climbs from -1 at 0 to 1
    // at the middle, and the rectangle is low first.
    const Case cases[] = {
        {BLfoMultiBase::kSine, 0.25, -1.0},      {BLfoMultiBase::kSaw, 0.1, 2.0 * 0.2 - 1.0},
        {BLfoMultiBase::kSaw, 0.7, 2.0 * 0.4 - 1.0}, {BLfoMultiBase::kTriangle, 0.1, 4.0 * (0.1 - 0.25)},
        {BLfoMultiBase::kTriangle, 0.6, 4.0 * (0.75 - 0.6)}, {BLfoMultiBase::kRectangle, 0.2, -1.0},
        {BLfoMultiBase::kRectangle, 0.6, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        SCOPED_TRACE(c.phase);
        auto& lfo = Make<BLfoMultiBase>(BParLFO::kMultiDigital, c.phase);
        float w[BLfoMultiBase::kWeightCount] = {};
        w[c.weight] = 1.0f;
        lfo.SetWeights(w, false);
        EXPECT_NEAR(Ticks(lfo, 1)[0], c.expected, 1e-5);
    }
}

TEST_F(Lfo, RandomHoldsEachValueForHalfACycleAndFollowsItsSeed)
{
    // The generator as defined: x 196314165 + 907633515, the low 23 bits
    // as the mantissa of a value in 2..4, minus 3.
    uint32_t state = 4242;
    const auto next = [&state] {
        state = state * 196314165u + 907633515u;
        return 2.0 * (1.0 + double(state & 0x7FFFFF) / 8388608.0) - 3.0;
    };
    auto& a = Make<BLfoChaotic>(BParLFO::kRandom);
    auto& b = Make<BLfoChaotic>(BParLFO::kRandom);
    for (BLfoChaotic* lfo : {&a, &b}) {
        lfo->SetSeed(4242);
        // Written directly, since 1/64 is exact: a half cycle is 32 ticks with no rounding, and
        // 320 ticks hold ten values. Neither chunk length, 17 or 100, divides 32, so values are
        // also held across renders.
        lfo->increment = 1.0 / 64.0;
    }
    const std::vector<float> outA = Ticks(a, 320, 17);
    const std::vector<float> outB = Ticks(b, 320, 100);
    EXPECT_EQ(outA, outB);
    for (int run = 0; run < 10; ++run) {
        const double value = next();
        for (int t = 0; t < 32; ++t)
            ASSERT_FLOAT_EQ(outA[size_t(run * 32 + t)], float(value)) << "run " << run << " tick " << t;
    }

    // Restarts draw from the clock: two voices started together differ.
    auto& c = Make<BLfoChaotic>(BParLFO::kRandom, 0.0, 100.0f);
    auto& d = Make<BLfoChaotic>(BParLFO::kRandom, 0.0, 100.0f);
    c.ClearRetrigger(0);
    d.ClearRetrigger(0);
    // 200 ticks at 100 Hz are about 14.5 cycles, or 29 held values, and one that differs is
    // enough.
    EXPECT_NE(Ticks(c, 200), Ticks(d, 200));
}

TEST_F(Lfo, StartPhaseInputIsReadOnlyOnTheFirstRenderAfterARestart)
{
    BLfoBase& lfo = Make(BParLFO::kSine, 0.0);
    float input[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    lfo.startPhaseInput = input;
    EXPECT_NEAR(Ticks(lfo, 1)[0], 1.0, 1e-5);
    // The LFO keeps the pointer and not the values: this change goes unnoticed until the restart
    // below reads the same buffer again and lands on 0.75. The buffer must therefore outlive the
    // renders.
    std::fill(std::begin(input), std::end(input), 0.75f);
    EXPECT_NEAR(Ticks(lfo, 1)[0], 1.0, 1e-5);
    lfo.ClearRetrigger(0);
    EXPECT_NEAR(Ticks(lfo, 1)[0], -1.0, 1e-5);
    // Without an input the restart goes back to the start phase.
    lfo.startPhaseInput = nullptr;
    lfo.ClearRetrigger(0);
    EXPECT_NEAR(Ticks(lfo, 1)[0], 0.0, 1e-5);
}

TEST_F(Lfo, FadeInRisesContinuouslyToFullOverTheDelay)
{
    // 100 ms at 1378.125 ticks per second: 137 ticks; the gain follows
    // 0.3 x 4.3333332^(k / 137) - 0.3 and meets 1 at the end.
    struct Case {
        float ms;
        int32_t ticks;
    };
    // Ticks are cut down and not rounded: 10 ms are 13.78 ticks and give 13, 0.5 ms are 0.69 and
    // give no fade. NaN and negative times also mean full gain from the first tick.
    const Case cases[] = {{100.0f, 137}, {10.0f, 13}, {0.0f, 0}, {0.5f, 0}, {NAN, 0}, {-5.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        for (const int32_t chunk : {1, 7, 100}) {
            // A still sine at 0.25 puts out 1, so what is rendered is the gain itself.
            BLfoBase& lfo = Make(BParLFO::kSine, 0.25);
            lfo.SetFadeIn(c.ms);
            lfo.ClearRetrigger(0);
            const std::vector<float> out = Ticks(lfo, 300, chunk);
            const double m = c.ticks > 0 ? std::pow(4.333333200878572, 1.0 / c.ticks) : 1.0;
            // No step larger than the fade's last one: the gain never jumps.
            for (int32_t k = 0; k < 300; ++k) {
                const double gain = k < c.ticks ? 0.3 * std::pow(m, k) - 0.3 : 1.0;
                ASSERT_NEAR(out[size_t(k)], gain, 2e-5) << "tick " << k;
                if (k > 0) {
                    // The last step, from gain m^(N-1) to m^N, is 0.3 x 4.3333 x (1 - 1/m) = 1.3 x
                    // (1 - 1/m), about 0.0138 for 137 ticks. Without a fade m is 1 and the output
                    // may not move.
                    ASSERT_LE(std::fabs(out[size_t(k)] - out[size_t(k - 1)]), 1.3 * (1.0 - 1.0 / m) + 1e-5) << k;
                }
            }
        }
    }
}

TEST_F(Lfo, FrequencyInputSpansTheRateRange)
{
    struct Case {
        float input;
        double hz;
        double tolerance;
    };
    // The exponent is linear in the input, so the middle lies at the geometric mean: the square
    // root of 0.0104 x 212.6 is about 1.49 Hz.
    const Case cases[] = {{0.0f, 0.0104, 0.0002}, {1.0f, 212.6, 0.6}, {0.5f, std::exp2(7.158076 - 6.584316), 0.02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_NEAR(BContModWithFreq::FrequencyFromInput(c.input), c.hz, c.tolerance);
        // The base the input starts from gives the set rate back.
        EXPECT_NEAR(BContModWithFreq::FrequencyFromInput(BContModWithFreq::NormalizedFromFrequency(float(c.hz))), c.hz,
                    c.hz * 0.01);
    }
    // Measured: 10 s of ticks at the top, the phase over 50 s at the bottom.
    BLfoBase& fast = Make(BParLFO::kSine);
    std::vector<float> top(20000, 1.0f);
    fast.frequencyInput = top.data();
    std::vector<float> out(top.size());
    fast.Render(out.data(), int32_t(out.size()));
    EXPECT_NEAR(MeasuredHz(out), 212.6, 0.6);

    BLfoBase& slow = Make(BParLFO::kSine);
    std::vector<float> bottom(68906, 0.0f);
    slow.frequencyInput = bottom.data();
    out.resize(bottom.size());
    slow.Render(out.data(), int32_t(out.size()));
    // 50 s at 0.0104 Hz are about 0.52 cycles, too few for two crossings. The phase has not
    // wrapped yet, so its value is the whole distance travelled.
    BModPhase phase;
    slow.GetPhase(phase);
    EXPECT_NEAR(phase.value / 50.0, 0.0104, 0.0002);
    // Out of range and NaN inputs are clamped.
    EXPECT_EQ(BContModWithFreq::FrequencyFromInput(NAN), BContModWithFreq::FrequencyFromInput(0.0f));
    EXPECT_EQ(BContModWithFreq::FrequencyFromInput(3.0f), BContModWithFreq::FrequencyFromInput(1.0f));
}

TEST_F(Lfo, TransferSetsRatesFromHzAndFromNotesAtTheTempo)
{
    struct Case {
        const char* what;
        int32_t unitCode;  // 0 free
        float value;
        float tempo;
        double hz;
    };
    // With a note value the number counts notes per cycle: two quarters at 120 last 1 s and give 1
    // Hz, one quarter at 90 gives 90 / 60 = 1.5 Hz.
    const Case cases[] = {
        {"5 Hz", BNoteValue::kFreeCode, 5.0f, 120.0f, 5.0},
        {"0.5 Hz", BNoteValue::kFreeCode, 0.5f, 120.0f, 0.5},
        {"a quarter at 120", BNoteValue::kQuarterCode, 1.0f, 120.0f, 2.0},
        {"a quarter at 60", BNoteValue::kQuarterCode, 1.0f, 60.0f, 1.0},
        {"a quarter at 90", BNoteValue::kQuarterCode, 1.0f, 90.0f, 1.5},
        {"two quarters at 120", BNoteValue::kQuarterCode, 2.0f, 120.0f, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BParInternalMod block;
        block.modulatorKind = BParInternalMod::kLFO;
        block.lfo.waveform = BParLFO::kSine;
        block.lfo.values[BParLFO::Freq] = c.value;
        block.lfo.freqSync.SetUnitCode(c.unitCode);
        BLfoBase& lfo = Make(BParLFO::kSine);
        ApplyLfoParameters(block, lfo, c.tempo);
        lfo.ClearRetrigger(0);
        EXPECT_NEAR(MeasuredHz(Ticks(lfo, 30000, 441)), c.hz, c.hz * 1e-4);
    }
    // A tempo change reaches the rate from the next render on.
    BParInternalMod block;
    block.modulatorKind = BParInternalMod::kLFO;
    block.lfo.values[BParLFO::Freq] = 1.0f;
    block.lfo.freqSync.SetUnitCode(BNoteValue::kQuarterCode);
    BLfoBase& lfo = Make(BParLFO::kSine);
    ApplyLfoParameters(block, lfo, 120.0f);
    EXPECT_NEAR(lfo.increment, 2.0 / kControlRate, 1e-9);
    Ticks(lfo, 100);
    // No restart follows, so the phase runs on at the new step. By the end it is near 0.156, short
    // of a wrap, and a plain difference gives the distance.
    ApplyLfoParameters(block, lfo, 90.0f);
    BModPhase before;
    lfo.GetPhase(before);
    Ticks(lfo, 10);
    BModPhase after;
    lfo.GetPhase(after);
    EXPECT_NEAR(after.value - before.value, 10 * 1.5 / kControlRate, 1e-7);
}

TEST_F(Lfo, TransferTakesPulseWidthStartPhaseFadeAndMix)
{
    struct Case {
        float pulseWidth, stored, signedForm;
    };
    // The width is held within 0.05 to 0.95, and the signed form is (width - 0.5) / 0.45: 0.275
    // gives -0.225 / 0.45 = -0.5.
    const Case cases[] = {{0.01f, 0.05f, -1.0f}, {0.5f, 0.5f, 0.0f}, {0.99f, 0.95f, 1.0f}, {0.275f, 0.275f, -0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pulseWidth);
        BParInternalMod block;
        block.modulatorKind = BParInternalMod::kLFO;
        block.lfo.waveform = BParLFO::kMulti;
        block.lfo.values[BParLFO::PW] = c.pulseWidth;
        block.lfo.values[BParLFO::Phase] = 0.25f;
        block.lfo.values[BParLFO::FadeIn] = 100.0f;
        block.lfo.values[BParLFO::Sine] = 0.1f;
        block.lfo.values[BParLFO::Rand] = -0.4f;
        block.lfo.option673 = true;
        auto& lfo = Make<BLfoMultiBase>(BParLFO::kMulti);
        ApplyLfoParameters(block, lfo, 120.0f);
        EXPECT_FLOAT_EQ(lfo.pulseWidth, c.stored);
        EXPECT_NEAR(lfo.normalizedPulseWidth, c.signedForm, 1e-6);
        EXPECT_FLOAT_EQ(lfo.startPhase, 0.25f);
        EXPECT_EQ(lfo.restartPhase, double(0.25f));
        EXPECT_EQ(lfo.fadeTicks, 137);
        EXPECT_FLOAT_EQ(lfo.weights[BLfoMultiBase::kSine], 0.1f);
        EXPECT_FLOAT_EQ(lfo.weights[BLfoMultiBase::kRandom], -0.4f);
        EXPECT_EQ(lfo.normalize, 1);
    }
    // Shapes without a pulse width keep none; a sine block's mix is not read.
    BParInternalMod block;
    block.modulatorKind = BParInternalMod::kLFO;
    block.bypassed = 1;
    block.lfo.values[BParLFO::FadeIn] = 0.0f;
    BLfoBase& sine = Make(BParLFO::kSine);
    ApplyLfoParameters(block, sine, 120.0f);
    EXPECT_FALSE(sine.HasPulseWidth());
    EXPECT_EQ(sine.disabled, 1);
    EXPECT_EQ(sine.fadeTicks, 0);
    EXPECT_EQ(sine.fadeMultiplier, 1.0f);
}

TEST_F(Lfo, CreationMakesEachWaveformWithItsTargetCount)
{
    for (int32_t waveform = 0; waveform <= 6; ++waveform) {
        for (const int32_t count : {1, 7, 16}) {
            BModuleSlot slot;
            CreateLfoModulator(slot, waveform, count);
            auto* lfo = dynamic_cast<BLfoBase*>(slot.object);
            ASSERT_NE(lfo, nullptr) << waveform << " " << count;
            EXPECT_EQ(lfo->GetTargetCount(), count);
            EXPECT_EQ(lfo->HasPulseWidth(), waveform == 1 || waveform == 5 || waveform == 6);
            EXPECT_EQ(lfo->capabilityFlags & 0xC1u, 0xC1u);
            EXPECT_TRUE(lfo->IsActive());
            EXPECT_TRUE(lfo->IsFinished());
            slot.Release();
        }
    }
    // Waveforms outside 0 to 6 and target counts outside 1 to 16 leave the slot empty, so there is
    // nothing to release here.
    for (const auto& [waveform, count] : {std::pair{7, 1}, std::pair{-1, 1}, std::pair{0, 0}, std::pair{0, 17}}) {
        BModuleSlot slot;
        CreateLfoModulator(slot, waveform, count);
        EXPECT_EQ(slot.object, nullptr);
    }
}

TEST_F(Lfo, NonFiniteSettingsGiveFiniteOutput)
{
    for (int32_t waveform = 0; waveform <= 6; ++waveform) {
        SCOPED_TRACE(waveform);
        BLfoBase& lfo = Make(waveform);
        lfo.SetFrequency(NAN);
        lfo.SetStartPhase(INFINITY);
        lfo.SetFadeIn(NAN);
        if (lfo.HasPulseWidth())
            static_cast<BLfoBasePW&>(lfo).SetPulseWidth(NAN);
        float input[64];
        // Settings and inputs are both made non-finite, because a restart and a render may take
        // the rate and the phase from either.
        std::fill(std::begin(input), std::end(input), NAN);
        lfo.frequencyInput = input;
        lfo.startPhaseInput = input;
        lfo.ClearRetrigger(0);
        for (const float v : Ticks(lfo, 64, 10))
            ASSERT_TRUE(std::isfinite(v));
    }
}

} // namespace lfo_test
