// The Emberline lead amplifier alone: its knob tables and circuit designs,
// silence at rest, the 4x resampling, ramps and the deferred tone filter
// designs, clicks, mono mode, tails and bad input.

#include "engine/effects/ampmodels/BEffectEmberline.h"
#include "engine/effects/ampmodels/EmberlineCoefficients.h"
#include "engine/effects/ampmodels/EmberlineFilterDesigns.h"
#include "engine/effects/ampmodels/EmberlineGridNetwork.h"
#include "engine/effects/ampmodels/tests/BadInputRows.h"
#include "engine/effects/ampmodels/tests/PedalRig.h"
#include "engine/parblocks/BParFX.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace emberline_model_tests {

using pedal_rig::PeakOf;
using pedal_rig::PedalRig;
using pedal_rig::Signal;
using Knobs = BEffectEmberline::Knobs;
namespace ember = OV::DSP::EMBERLINE;

constexpr float kEmberRate = 44100.0f;

std::unique_ptr<BEffectEmberline> PreparedEmberline(const Knobs& knobs = {}, float rate = kEmberRate)
{
    auto amp = std::make_unique<BEffectEmberline>();
    amp->SetParameters(knobs, false);
    amp->SetValue(rate);
    amp->SetInputActive(true);
    return amp;
}

Knobs AllKnobs(float v, bool overdrive = true)
{
    return {v, v, v, v, v, v, v, v, overdrive};
}

// Hz of a one-pole coefficient at four times the rate.
double EmberHertz(float coefficient, float rate = kEmberRate)
{
    return double(coefficient) * 4.0 * rate / (2.0 * std::numbers::pi);
}

bool EmberAllZero(const Signal& s, size_t first = 0)
{
    for (const auto& channel : s)
        for (size_t i = first; i < channel.size(); ++i)
            if (channel[i] != 0.0f)
                return false;
    return true;
}

bool EmberAllFinite(const Signal& s)
{
    for (const auto& channel : s)
        for (const float v : channel)
            if (!std::isfinite(v))
                return false;
    return true;
}

// |H| in dB of a designed fourth-order section at f Hz and processing rate r.
double DesignedDb(const ember::QuarticCoefficients& c, double hertz, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hertz / rate);
    std::complex<double> num = c.b[0];
    std::complex<double> den = 1.0;
    std::complex<double> zk = 1.0;
    for (size_t k = 0; k < 4; ++k) {
        zk *= z1;
        num += c.b[k + 1] * zk;
        den -= c.a[k] * zk;
    }
    return 20.0 * std::log10(std::abs(num / den));
}

double AnalogDb(const ember::AnalogQuartic& h, double hertz)
{
    const std::complex<double> s(0.0, 2.0 * std::numbers::pi * hertz);
    std::complex<double> num = 0.0;
    std::complex<double> den = 0.0;
    std::complex<double> sk = 1.0;
    for (size_t k = 0; k < 5; ++k) {
        num += h.numerator[k] * sk;
        den += h.denominator[k] * sk;
        sk *= s;
    }
    return 20.0 * std::log10(std::abs(num / den));
}

struct EmberCheckpoint {
    std::string name;
    std::function<double()> measure;
    double expected;
    double tolerance;
};

TEST(EmberlineCoefficients, EachKnobAndTheRateGiveTheValuesOfTheCircuit)
{
    const auto lane = [](const Knobs& k, BEffectEmberline::Lane l, float rate = kEmberRate) {
        return double(PreparedEmberline(k, rate)->Ramp().target[l]);
    };
    const auto with = [](std::function<void(Knobs&)> change) {
        Knobs k;
        change(k);
        return k;
    };
    using L = BEffectEmberline;
    const std::vector<EmberCheckpoint> rows = {
        {"Master 1: taper of 0.8", [] { return PreparedEmberline(AllKnobs(1.0f))->Current().masterTaper; }, 0.501187, 1e-6},
        {"Master 0.5", [] { return PreparedEmberline()->Current().masterTaper; }, 0.112202, 1e-6},
        {"Bass 0.5: taper", [] { return PreparedEmberline()->Current().bassTaper; }, 0.153109, 1e-6},
        {"Norm Pre 1: lane 1", [&] { return lane(with([](Knobs& k) { k.normPre = 1.0f; }), L::kNormalPre); }, 1.0, 0.0},
        {"Norm Pre 0.25: between taper points", [&] { return lane(with([](Knobs& k) { k.normPre = 0.25f; }), L::kNormalPre); },
            0.0585300, 1e-6},
        {"Ovrd Pre 0: voicing 7677 Hz",
            [&] { return EmberHertz(float(lane(with([](Knobs& k) { k.ovrdPre = 0.0f; }), L::kVoicing))); }, 7677.0, 2.0},
        {"Ovrd Pre 1: voicing 3322 Hz",
            [&] { return EmberHertz(float(lane(with([](Knobs& k) { k.ovrdPre = 1.0f; }), L::kVoicing))); }, 3322.4, 1.0},
        {"Ovrd Pre 0: shelf -8.5 dB", [&] { return lane(with([](Knobs& k) { k.ovrdPre = 0.0f; }), L::kVoicingShelf); },
            std::pow(10.0, -8.5 / 20.0) - 1.0, 1e-4},
        {"Ovrd Pre 1: shelf -1 dB", [&] { return lane(with([](Knobs& k) { k.ovrdPre = 1.0f; }), L::kVoicingShelf); },
            std::pow(10.0, -1.0 / 20.0) - 1.0, 1e-4},
        {"bright corner 277.2 Hz", [&] { return EmberHertz(float(lane({}, L::kBrightCorner))); }, 277.18, 0.05},
        {"overdrive top 11840 Hz", [&] { return EmberHertz(float(lane({}, L::kOverdriveTop))); }, 11839.8, 2.0},
        {"bright gain +11.8 dB", [&] { return lane({}, L::kBrightGain); }, std::pow(10.0, 11.8 / 20.0) - 1.0, 1e-4},
        {"normal cut -10 dB", [&] { return lane({}, L::kNormalCut); }, std::pow(10.0, -0.5) - 1.0, 1e-5},
        {"Presence 0: corner at note 31", [&] { return EmberHertz(float(lane(AllKnobs(0.0f), L::kPresenceCorner))); },
            48.999, 0.01},
        {"Presence 1: corner at note 71", [&] { return EmberHertz(float(lane(AllKnobs(1.0f), L::kPresenceCorner))); },
            493.88, 0.1},
        {"overdrive on: channel gains", [&] { return lane({}, L::kOverdriveLevel) + 10.0 * lane({}, L::kNormalLevel); },
            1.54, 1e-6},
        {"overdrive off: channel gains",
            [&] { return lane(AllKnobs(0.5f, false), L::kOverdriveLevel) + 10.0 * lane(AllKnobs(0.5f, false), L::kNormalLevel); },
            10.0, 1e-6},
        {"feedback amount at presence 0, depth 0", [&] { return lane(with([](Knobs& k) { k.presence = k.depth = 0.0f; }), L::kFeedbackAmount); },
            -std::pow(10.0, (-1.5 - 21.96) / 20.0), 1e-5},
        {"ramp ticks at 44.1 kHz", [] { return PreparedEmberline({}, 44100.0f)->Ramp().rampTicks; }, 28, 0},
        {"ramp ticks at 48 kHz", [] { return PreparedEmberline({}, 48000.0f)->Ramp().rampTicks; }, 30, 0},
        {"ramp ticks at 96 kHz", [] { return PreparedEmberline({}, 96000.0f)->Ramp().rampTicks; }, 60, 0},
        {"supply node 9.45 Hz", [] { return EmberHertz(PreparedEmberline()->Current().supply[0]); }, 9.45, 0.01},
        {"supply node 0.241 Hz", [] { return EmberHertz(PreparedEmberline()->Current().supply[1]); }, 0.2408, 0.001},
        {"supply node 0.482 Hz", [] { return EmberHertz(PreparedEmberline()->Current().supply[2]); }, 0.4816, 0.001},
        {"supply sag", [] { return PreparedEmberline()->Current().sag * 4.0 * 44100.0; }, -1000.0 * std::pow(10.0, -46.0 / 20.0), 1e-3},
        {"supply recovery", [] { return PreparedEmberline()->Current().recovery * 4.0 * 44100.0; }, 1000.0 * std::pow(10.0, -7.0 / 20.0), 0.05},
    };
    for (const EmberCheckpoint& row : rows)
        EXPECT_NEAR(row.measure(), row.expected, row.tolerance) << row.name;
}

// Each grid at its four corners and over its range; the presence knob's
// and the depth knob's twelfth row and column are their ends.
TEST(EmberlineCoefficients, ThePresenceAndDepthGridsMeetTheirCornersAndRanges)
{
    struct Row {
        ember::PresenceDepthGrid grid;
        float corners[4];
        float low, high;
    };
    const Row rows[] = {
        {ember::kFeedbackLowNote, {28.5f, 26.17f, 22.83f, 17.72f}, 15.0f, 37.0f},
        {ember::kFeedbackLowDb, {2.1f, 3.225f, 0.85f, 0.5806f}, -1.4f, 3.4f},
        {ember::kFeedbackTopNote, {300.0f, 300.0f, 109.6f, 121.5f}, 71.5f, 300.0f},
        {ember::kFeedbackBandNote, {87.6f, 82.18f, 60.42f, 67.23f}, 55.0f, 87.9f},
        {ember::kFeedbackBandDb, {0.0f, -25.05f, 0.8333f, -16.67f}, -28.3f, 1.0f},
        {ember::kFeedbackAmountDb, {-1.5f, -1.492f, -1.205f, -7.104f}, -9.9f, -1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "grid " << row.grid + 1);
        EXPECT_FLOAT_EQ(ember::PresenceDepth(row.grid, 0.0f, 0.0f), row.corners[0]);
        EXPECT_FLOAT_EQ(ember::PresenceDepth(row.grid, 0.0f, 1.0f), row.corners[1]);
        EXPECT_FLOAT_EQ(ember::PresenceDepth(row.grid, 1.0f, 0.0f), row.corners[2]);
        EXPECT_FLOAT_EQ(ember::PresenceDepth(row.grid, 1.0f, 1.0f), row.corners[3]);
        float low = 1e9f;
        float high = -1e9f;
        for (int p = 0; p <= 110; ++p)
            for (int d = 0; d <= 110; ++d) {
                const float v = ember::PresenceDepth(row.grid, float(p) / 110.0f, float(d) / 110.0f);
                low = std::min(low, v);
                high = std::max(high, v);
            }
        EXPECT_NEAR(low, row.low, 1e-4);
        EXPECT_NEAR(high, row.high, 1e-4);
        // Half-way between lattice points is half-way between their values.
        const float a = ember::PresenceDepth(row.grid, 3.0f / 11.0f, 5.0f / 11.0f);
        const float b = ember::PresenceDepth(row.grid, 3.0f / 11.0f, 6.0f / 11.0f);
        EXPECT_NEAR(ember::PresenceDepth(row.grid, 3.0f / 11.0f, 5.5f / 11.0f), 0.5f * (a + b), 1e-4);
    }
}

// The tone stack's terms at the two reference settings, and the designs'
// numerators with the master or the overdrive pre-gain at 0.
TEST(EmberlineFilterDesigns, TheAnalogSectionsMeetTheirReferenceValues)
{
    const ember::AnalogQuartic d = ember::ToneStack(0.153109, 0.5, 0.5, 0.112202);
    const double dRef[5] = {990784.7, 6190.763, 4.920273, 0.0003570874, 1.78529e-9};
    const double nRef[3] = {391.5737, 0.1324241, 2.075985e-5};
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(d.denominator[k] / dRef[k], 1.0, 1e-6) << "D" << k << " at the defaults";
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(d.numerator[k + 1] / nRef[k], 1.0, 1e-6) << "N" << k + 1 << " at the defaults";
    const ember::AnalogQuartic one = ember::ToneStack(1.0, 1.0, 1.0, 1.0);
    const double dOne[4] = {2085892.0, 32618.37, 41.18776, 0.002895177};
    const double nOne[3] = {19891.17, 11.69281, 0.002274171};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(one.denominator[k] / dOne[k], 1.0, 1e-6) << "D" << k << " at 1";
    EXPECT_NEAR(one.denominator[4], 0.0, 1e-15);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(one.numerator[k + 1] / nOne[k], 1.0, 1e-6) << "N" << k + 1 << " at 1";

    const double S = 2.0 * 4.0 * 44100.0;
    for (const double b : ember::Bilinear(ember::ToneStack(0.5, 0.5, 0.5, 0.0), S).b)
        EXPECT_EQ(b, 0.0) << "master at 0";
    for (const double b : ember::Bilinear(ember::PreGain(0.0), S).b)
        EXPECT_EQ(b, 0.0) << "pre-gain taper at 0";
    // The feedback network stops following the rate above 345.6 kHz.
    const auto top = ember::FeedbackNetwork(4.0 * 345600.0);
    const auto beyond = ember::FeedbackNetwork(4.0 * 768000.0);
    EXPECT_EQ(top.b0, beyond.b0);
    EXPECT_EQ(top.a1, beyond.a1);
    EXPECT_NE(ember::FeedbackNetwork(4.0 * 96000.0).a1, top.a1);
}

// The designed sections against their analog functions at 100 Hz, 1 kHz and
// 5 kHz, across knob settings and rates, and every section stable.
TEST(EmberlineFilterDesigns, TheDesignedSectionsFollowTheirAnalogFunctions)
{
    struct Row {
        const char* name;
        ember::AnalogQuartic analog;
    };
    const Row rows[] = {
        {"tone stack at the defaults", ember::ToneStack(0.153109, 0.5, 0.5, 0.112202)},
        {"tone stack all up", ember::ToneStack(1.0, 1.0, 1.0, 0.501187)},
        {"tone stack all down but master", ember::ToneStack(0.0, 0.0, 0.0, 0.2)},
        {"tone stack bass up, mid down", ember::ToneStack(1.0, 0.0, 0.3, 0.501187)},
        {"pre-gain at 0.5", ember::PreGain(0.153109)},
        {"pre-gain at 1", ember::PreGain(1.0)},
    };
    for (const double rate : {4.0 * 44100.0, 4.0 * 96000.0})
        for (const Row& row : rows) {
            const ember::QuarticCoefficients c = ember::Bilinear(row.analog, 2.0 * rate);
            for (const double f : {100.0, 1000.0, 5000.0}) {
                // The bilinear transform maps f to the analog tan(pi f / R) R / pi.
                const double warped = std::tan(std::numbers::pi * f / rate) * rate / std::numbers::pi;
                EXPECT_NEAR(DesignedDb(c, f, rate), AnalogDb(row.analog, warped), 0.01)
                    << row.name << " at " << f << " Hz, rate " << rate;
                EXPECT_NEAR(DesignedDb(c, f, rate), AnalogDb(row.analog, f), 0.05) << row.name << " at " << f << " Hz";
            }
            // An impulse dies away.
            std::array<double, 4> x{}, y{};
            double last = 0.0;
            for (int n = 0; n < 400000; ++n) {
                const double in = n == 0 ? 1.0 : 0.0;
                double out = c.b[0] * in;
                for (size_t k = 0; k < 4; ++k)
                    out += c.b[k + 1] * x[k] + c.a[k] * y[k];
                std::rotate(x.rbegin(), x.rbegin() + 1, x.rend());
                std::rotate(y.rbegin(), y.rbegin() + 1, y.rend());
                x[0] = in;
                y[0] = out;
                last = std::max(std::fabs(out), n > 300000 ? last : 0.0);
            }
            EXPECT_LT(last, 1e-9) << row.name;
        }
}

// A rate change on a playing amp keeps its knobs: every corner lands in Hz
// where it was, the ramp's length follows the rate, and the tone filters
// fade over to the designs a fresh amp at the new rate has.
// The grid networks at 44.1 kHz (processing rate 176.4 kHz), driven as the
// render drives them, one step per sub-sample: each lane's linear section
// below its knee, and where the grid or diode current sets in, the clamp
// the circuit gives (a held input settles to (G x - A V) / (G - A); a
// coupled grid's current charges its capacitor, so a large swing settles
// with its top just past the knee). Peaks and gains of the last period.
struct EmberGridRun {
    double positivePeak = 0.0, negativePeak = 0.0, gainDb = 0.0, settled = 0.0;
};

template <class Lane>
EmberGridRun EmberDrive(const Lane& lane, double hertz, double amplitude, double seconds)
{
    constexpr double kRate = 4.0 * kEmberRate;
    typename Lane::State state;
    const int64_t steps = int64_t(seconds * kRate);
    const int64_t lastPeriod = hertz > 0.0 ? steps - int64_t(kRate / hertz) : steps - 1;
    EmberGridRun run;
    double inPeak = 0.0, outPeak = 0.0;
    for (int64_t n = 0; n < steps; ++n) {
        const double x = hertz > 0.0 ? amplitude * std::sin(2.0 * std::numbers::pi * hertz * double(n) / kRate)
                                     : amplitude;
        const float y = lane.process(state, float(x));
        if (n >= lastPeriod) {
            run.positivePeak = std::max(run.positivePeak, double(y));
            run.negativePeak = std::min(run.negativePeak, double(y));
            inPeak = std::max(inPeak, std::fabs(x));
            outPeak = std::max(outPeak, std::fabs(double(y)));
        }
        run.settled = y;
    }
    run.gainDb = 20.0 * std::log10(outPeak / inPeak);
    return run;
}

TEST(EmberlineGridNetworks, EachLaneFollowsItsCircuitBelowAndBeyondItsKnees)
{
    const ember::ClipperNetworks clippers = ember::DesignClipperNetworks(4.0 * kEmberRate);
    const ember::PowerStageNetwork power = ember::DesignPowerStageNetwork(4.0 * kEmberRate);
    using Clip = ember::ClipperNetworks;
    const auto& stage5 = clippers.lanes[Clip::kStage5Grid];
    const auto& stage2 = clippers.lanes[Clip::kStage2Grid];
    const auto& recovery = clippers.lanes[Clip::kRecoveryGrid];
    const auto& mix = clippers.lanes[Clip::kOverdriveMix];
    // |P/D| of the splitter coupling in dB at f Hz.
    const auto couplingDb = [](double hertz) {
        const std::complex<double> s(0.0, 2.0 * std::numbers::pi * hertz);
        return 20.0 * std::log10(std::abs((0.0244 * s + 8.967e-6 * s * s) / (1.0 + 0.0447675 * s + 8.967e-6 * s * s)));
    };
    const auto held = [](double x, double G, double A, double V) { return (G * x - A * V) / (G - A); };
    const double rc = 1.0 / (2.0 * std::numbers::pi);
    struct Row {
        std::string name;
        std::function<double()> measure;
        double expected;
        double tolerance;
    };
    const Row rows[] = {
        {"stage 5 grid holds 1 V below its knee", [&] { return EmberDrive(stage5, 0.0, 1.0, 0.01).settled; }, 1.0, 1e-4},
        {"stage 5 grid at 2.6 V conducts from 2.42576 V",
            [&] { return EmberDrive(stage5, 0.0, 2.6, 0.01).settled; }, held(2.6, 106.1768036, -153000.0, 2.42575788),
            1e-4},
        {"stage 5 grid at 10 V stays at 2.431 V", [&] { return EmberDrive(stage5, 0.0, 10.0, 0.01).settled; },
            held(10.0, 106.1768036, -153000.0, 2.42575788), 1e-4},
        {"stage 5 grid passes -10 V", [&] { return EmberDrive(stage5, 0.0, -10.0, 0.01).settled; }, -10.0, 1e-3},
        {"overdrive mix lane passes 0.54 x 500", [&] { return EmberDrive(mix, 0.0, 500.0, 0.001).settled; }, 270.0,
            1e-3},
        {"overdrive mix lane passes 0.54 x -999", [&] { return EmberDrive(mix, 0.0, -999.0, 0.001).settled; },
            -0.54 * 999.0, 1e-3},
        {"stage 2 grid corner 1.809 Hz is 3.01 dB down",
            [&] { return EmberDrive(stage2, rc / 0.088, 1.0, 6.0 * 0.088 / rc).gainDb; }, -3.0103, 0.02},
        {"stage 2 grid passes 1 kHz", [&] { return EmberDrive(stage2, 1000.0, 1.0, 0.05).gainDb; }, 0.0, 0.01},
        {"recovery grid corner 24.11 Hz", [&] { return EmberDrive(recovery, rc / 0.0066, 1.0, 0.5).gainDb; },
            20.0 * std::log10(0.0115478197) - 3.0103, 0.02},
        {"splitter coupling at 200 Hz", [&] { return EmberDrive(power.coupling, 200.0, 1.0, 0.5).gainDb; },
            couplingDb(200.0), 0.05},
        {"splitter coupling at 3 kHz", [&] { return EmberDrive(power.coupling, 3000.0, 1.0, 0.5).gainDb; },
            couplingDb(3000.0), 0.05},
        {"splitter coupling's grid holds the top of a 34 V swing to 13 V",
            [&] { return EmberDrive(power.coupling, 1000.0, 40.0, 0.3).positivePeak; }, 13.0, 0.5},
        {"splitter coupling passes a 10 V swing whole",
            [&] { return EmberDrive(power.coupling, 1000.0, 10.0, 0.3).positivePeak; },
            10.0 * std::pow(10.0, couplingDb(1000.0) / 20.0), 0.05},
        {"splitter grid passes 1 kHz at 0.895", [&] { return EmberDrive(power.splitterGrid, 1000.0, 1.0, 0.05).gainDb; },
            20.0 * std::log10(0.0416 / 0.046488), 0.01},
        {"power grid corner 5.300 Hz", [&] { return EmberDrive(power.powerGrids[0], rc / 0.03003, 1.0, 1.2).gainDb; },
            -3.0103, 0.02},
        {"power grid: a 60 V swing settles with its top at 32 V",
            [&] { return EmberDrive(power.powerGrids[1], 1000.0, 60.0, 0.1).positivePeak; }, 32.0, 1.0},
        {"power grid: a 25 V swing passes whole",
            [&] { return EmberDrive(power.powerGrids[1], 1000.0, 25.0, 0.1).positivePeak; }, 25.0, 0.05},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(row.measure(), row.expected, row.tolerance) << row.name;
}

TEST(EmberlineCoefficients, ARateChangeKeepsTheKnobsAndMovesTheDesigns)
{
    PedalRig rig;
    const Knobs knobs{0.3f, 0.9f, 0.7f, 0.6f, 0.2f, 0.8f, 0.4f, 0.6f, true};
    auto amp = PreparedEmberline(knobs);
    rig.Run(*amp, pedal_rig::Sine(110.0, 0.5, 4410, kEmberRate), 441);
    const double voicing = EmberHertz(amp->Ramp().target[BEffectEmberline::kVoicing]);
    const double presence = EmberHertz(amp->Ramp().target[BEffectEmberline::kPresenceCorner]);
    amp->SetValueDirect(96000.0f);
    EXPECT_EQ(amp->Current().knobs, knobs);
    EXPECT_EQ(amp->Ramp().rampTicks, 60);
    EXPECT_NEAR(EmberHertz(amp->Ramp().target[BEffectEmberline::kVoicing], 96000.0f), voicing, 0.5);
    EXPECT_NEAR(EmberHertz(amp->Ramp().target[BEffectEmberline::kPresenceCorner], 96000.0f), presence, 0.05);
    auto fresh = PreparedEmberline(knobs, 96000.0f);
    EXPECT_EQ(amp->ToneStack().newest(), fresh->ToneStack().newest());
    EXPECT_EQ(amp->PreGainNetwork().newest(), fresh->PreGainNetwork().newest());
    const Signal after = rig.Run(*amp, pedal_rig::Sine(110.0, 0.5, 9600, 96000.0f), 441);
    EXPECT_TRUE(EmberAllFinite(after));
    EXPECT_FALSE(amp->Ramp().isLaneRamping(BEffectEmberline::kToneStackFade)) << "the fade has ended";
    EXPECT_GT(PeakOf(after[0], 4800), 0.01);
}

// Every stage works relative to its resting point and the push-pull pair
// cancels the supply's hum: silence gives exact zeros, from preparation and
// right after a Reset that follows loud input.
TEST(EmberlineSilence, SilenceInGivesExactZerosAlsoRightAfterReset)
{
    PedalRig rig;
    const Signal loud = pedal_rig::Sine(110.0, 0.9, 4410, kEmberRate);
    const Signal silence = pedal_rig::Silence(8820);
    for (const bool overdrive : {true, false})
        for (const float knob : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "knobs " << knob << (overdrive ? ", overdrive" : ", normal"));
            auto amp = PreparedEmberline(AllKnobs(knob, overdrive));
            EXPECT_TRUE(EmberAllZero(rig.Run(*amp, silence, 441)));
            const Signal played = rig.Run(*amp, loud, 441);
            if (knob > 0.0f) {
                EXPECT_GT(PeakOf(played[0]), 0.001);
            }
            amp->Reset();
            amp->SetInputActive(true);
            EXPECT_TRUE(EmberAllZero(rig.Run(*amp, silence, 17)));
        }
}

std::vector<double> EmberSpectrum(const std::vector<float>& x)
{
    const int n = int(x.size());
    std::vector<double> in(x.begin(), x.end());
    std::vector<std::complex<double>> out(size_t(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> magnitudes(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        magnitudes[i] = std::abs(out[i]);
    return magnitudes;
}

// A 1 kHz sine at 44.1 kHz driven through each channel: harmonics, and the
// strongest line that is not a harmonic (chiefly the 23rd harmonic folded
// to 21.1 kHz, where the decimator is weakest) well below the fundamental.
// A feedback loop that rang by itself would show here as a line of its own.
TEST(EmberlineOversampling, ADrivenSineFoldsLittleBack)
{
    PedalRig rig;
    const Signal input = pedal_rig::Sine(1000.0, 0.5, 2 * 44100, kEmberRate, 1);
    struct Row {
        const char* name;
        Knobs knobs;
        double aliasBelowDb;
    };
    const Row rows[] = {
        {"overdrive at its defaults", AllKnobs(0.5f), -33.0},
        {"overdrive, presence and depth 0", {0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, true}, -33.0},
        {"overdrive, presence 1, depth 0", {0.5f, 0.5f, 0.5f, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, true}, -33.0},
        {"overdrive all up", AllKnobs(1.0f), -37.0},
        {"normal channel at its defaults", AllKnobs(0.5f, false), -55.0},
        {"normal channel all up", AllKnobs(1.0f, false), -40.0},
    };
    for (const Row& row : rows) {
        auto amp = PreparedEmberline(row.knobs);
        const Signal out = rig.Run(*amp, input, 441);
        const std::vector<double> bins = EmberSpectrum(std::vector<float>(out[0].end() - 44100, out[0].end()));
        double other = 0.0;
        for (size_t k = 20; k < bins.size(); ++k)
            if (k % 1000 != 0)
                other = std::max(other, bins[k]);
        const double aliasDb = 20.0 * std::log10(other / bins[1000]);
        const double thirdDb = 20.0 * std::log10(bins[3000] / bins[1000]);
        RecordProperty(row.name, std::to_string(aliasDb));
        EXPECT_GT(thirdDb, -40.0) << row.name << ": driven into the curves";
        EXPECT_LT(aliasDb, row.aliasBelowDb) << row.name;
    }
}

// Control periods until `lane` is within a thousandth of its span of the
// target, and one more, whose tick sets it exactly.
int32_t EmberPeriodsToReach(PedalRig& rig, BEffectEmberline& amp, const Signal& period, size_t lane)
{
    const float target = amp.Ramp().target[lane];
    const double span = std::fabs(double(target) - amp.Ramp().current[lane]);
    int32_t periods = 0;
    for (; periods < 100 && std::fabs(double(target) - amp.Ramp().current[lane]) > 1e-3 * span; ++periods)
        rig.Run(amp, period, 32);
    rig.Run(amp, period, 32);
    return periods;
}

// A knob's glide reaches its target at the 28th control period at 44.1 kHz;
// a change too small to matter is taken at once.
TEST(EmberlineRamps, AKnobReachesItsTargetAfterTwentyMilliseconds)
{
    PedalRig rig;
    const Signal period = pedal_rig::Sine(220.0, 0.3, 32, kEmberRate);
    auto amp = PreparedEmberline();
    rig.Run(*amp, pedal_rig::Silence(64), 32);
    Knobs knobs;
    knobs.normPre = 0.9f;
    amp->SetParameters(knobs, false);
    const float target = amp->Ramp().target[BEffectEmberline::kNormalPre];
    ASSERT_NE(amp->Ramp().current[BEffectEmberline::kNormalPre], target);
    EXPECT_EQ(EmberPeriodsToReach(rig, *amp, period, BEffectEmberline::kNormalPre), 28);
    EXPECT_EQ(amp->Ramp().current[BEffectEmberline::kNormalPre], target);

    knobs.normPre = 0.9000001f;
    amp->SetParameters(knobs, false);
    rig.Run(*amp, period, 32);
    EXPECT_EQ(amp->Ramp().current[BEffectEmberline::kNormalPre], amp->Ramp().target[BEffectEmberline::kNormalPre]);
    EXPECT_FALSE(amp->Ramp().isLaneRamping(BEffectEmberline::kNormalPre));
}

// A tone knob turned while the tone stack still fades to its last design
// waits: the new design comes at the first control period after that fade
// has ended, and its own fade then starts. A push that changes no tone knob
// starts nothing; the overdrive pre-gain network works alike on its lane.
TEST(EmberlineRamps, AToneChangeDuringItsFadeTakesEffectWhenTheFadeEnds)
{
    PedalRig rig;
    const Signal period = pedal_rig::Sine(196.0, 0.2, 32, kEmberRate);
    struct Row {
        const char* name;
        std::function<void(Knobs&, float)> turn;
        std::function<const ember::EmberlineToneFilter&(const BEffectEmberline&)> filter;
        std::function<ember::QuarticCoefficients(const BEffectEmberline&)> design;
        size_t lane;
    };
    const Row rows[] = {
        {"tone stack", [](Knobs& k, float v) { k.bass = v; }, [](const BEffectEmberline& a) -> const auto& { return a.ToneStack(); },
            [](const BEffectEmberline& a) { return a.ToneStackDesign(); }, BEffectEmberline::kToneStackFade},
        {"pre-gain", [](Knobs& k, float v) { k.ovrdPre = v; }, [](const BEffectEmberline& a) -> const auto& { return a.PreGainNetwork(); },
            [](const BEffectEmberline& a) { return a.PreGainDesign(); }, BEffectEmberline::kPreGainFade},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto amp = PreparedEmberline();
        rig.Run(*amp, period, 32);
        rig.Run(*amp, period, 32);
        const ember::QuarticCoefficients settled = row.filter(*amp).newest();
        Knobs knobs;
        amp->SetParameters(knobs, false);
        rig.Run(*amp, period, 32);
        EXPECT_EQ(row.filter(*amp).newest(), settled) << "an unchanged push designs nothing";
        EXPECT_FALSE(amp->Ramp().isLaneRamping(row.lane));

        row.turn(knobs, 0.9f);
        amp->SetParameters(knobs, false);
        const ember::QuarticCoefficients first = row.design(*amp);
        rig.Run(*amp, period, 32);
        EXPECT_EQ(row.filter(*amp).newest(), first);
        EXPECT_EQ(row.filter(*amp).previous(), settled);
        EXPECT_TRUE(amp->Ramp().isLaneRamping(row.lane));
        for (int i = 0; i < 5; ++i)
            rig.Run(*amp, period, 32);
        row.turn(knobs, 0.1f);
        amp->SetParameters(knobs, false);
        const ember::QuarticCoefficients second = row.design(*amp);
        int32_t periods = 6;
        while (periods < 100 && row.filter(*amp).newest() == first) {
            rig.Run(*amp, period, 32);
            ++periods;
        }
        // The second push restarts every lane's glide over 28 periods from
        // where it is, the fade's too; after the tick that ends it, the next
        // period designs.
        EXPECT_EQ(periods, 6 + 1 + 28 + 1);
        EXPECT_EQ(row.filter(*amp).newest(), second);
        EXPECT_EQ(row.filter(*amp).previous(), first);
        EXPECT_TRUE(amp->Ramp().isLaneRamping(row.lane));
    }
}

double EmberSharpestCorner(const std::vector<float>& x, size_t first, size_t last)
{
    double sharpest = 0.0;
    for (size_t i = std::max<size_t>(first, 2); i < last; ++i)
        sharpest = std::max(sharpest, std::fabs(double(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
    return sharpest;
}

// Each knob turned from 0.3 to 0.7 and the channel switch thrown under a
// quiet tone: the output's corners while it changes stay within half as
// much again as those of the steady sound before or after (they measure
// about 1.0: the glides and fades bend the wave no more than it bends).
TEST(EmberlineClicks, TurningAnyKnobOrTheSwitchGivesNoClick)
{
    PedalRig rig;
    const int32_t settle = 8820;
    const int32_t change = 4410;
    for (int knob = 0; knob <= 8; ++knob) {
        float before[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        float after[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        bool switchBefore = true;
        bool switchAfter = true;
        if (knob < 8) {
            before[knob] = 0.3f;
            after[knob] = 0.7f;
        } else {
            switchAfter = false;
        }
        const auto knobsOf = [](const float* k, bool od) { return Knobs{k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], od}; };
        auto amp = PreparedEmberline(knobsOf(before, switchBefore));
        const Signal steady = rig.Run(*amp, pedal_rig::Sine(220.0, 0.05, settle, kEmberRate), 441);
        amp->SetParameters(knobsOf(after, switchAfter), false);
        const Signal turning = rig.Run(*amp, pedal_rig::Sine(220.0, 0.05, change + settle, kEmberRate), 441);
        const double reference = std::max(EmberSharpestCorner(steady[0], settle / 2, size_t(settle)),
            EmberSharpestCorner(turning[0], size_t(change + settle / 2), size_t(change + settle)));
        const double sharpest = EmberSharpestCorner(turning[0], 0, size_t(change));
        RecordProperty("knob_" + std::to_string(knob + 1), std::to_string(sharpest / reference));
        EXPECT_LT(sharpest, 1.5 * reference) << (knob < 8 ? "knob " : "switch ") << knob + 1;
    }
}

// Mono mode feeds (L + R) / 2 through one channel and writes it to both.
TEST(EmberlineMono, TwoChannelsAreSummedAndWrittenAlike)
{
    PedalRig rig;
    auto mono = PreparedEmberline();
    mono->SetParameters({}, true);
    auto single = PreparedEmberline();
    pedal_rig::ExpectMonoSoundsAsTheMid(rig, *mono, *single, kEmberRate, 0.4, 0.25f, 0.001);
}

// The tail: 2048 rendered frames after the input goes quiet, then silent;
// what stays is the output's DC blocker settling (its corner is 0.16 Hz),
// far below hearing, and nothing in the range of denormals.
TEST(EmberlineTail, ItRingsOutForItsTailThenStops)
{
    PedalRig rig;
    auto amp = PreparedEmberline(AllKnobs(1.0f));
    rig.Run(*amp, pedal_rig::Sine(82.4, 1.0, 8820, kEmberRate), 441);
    EXPECT_EQ(pedal_rig::TailFrames(rig, *amp), 2048 + 17 - 2048 % 17);
    const Signal quiet = rig.Run(*amp, pedal_rig::Silence(4 * 44100), 441);
    EXPECT_GT(PeakOf(quiet[0], 0, 64), 0.0) << "the decay is heard";
    EXPECT_LT(PeakOf(quiet[0], 2 * 44100), 1e-3);
    for (const float v : quiet[0])
        ASSERT_TRUE(v == 0.0f || std::fabs(v) >= 1e-20f);
}

// One table of bad input: knobs out of range (also from a parameter block),
// odd channel counts, rates out of range, a non-finite block.
TEST(EmberlineBadInput, BadKnobsCountsRatesAndBlocksLeaveItPlaying)
{
    PedalRig rig;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Signal tone = pedal_rig::Sine(147.0, 0.5, 4410, kEmberRate);
    const std::vector<amp_measures::BadInputRow> rows = {
        {"no channels", [](BEffectBase&) {}, 0},
        {"17 channels", [](BEffectBase&) {}, 17},
        {"rate 0", [](BEffectBase& e) { e.SetValue(0.0f); }, 2},
        {"rate 0 directly", [](BEffectBase& e) { e.SetValueDirect(0.0f); }, 2},
        {"rate NaN", [nan](BEffectBase& e) { e.SetValueDirect(nan); }, 2},
        {"rate 384 kHz", [](BEffectBase& e) { e.SetValue(384000.0f); e.SetInputActive(true); }, 2},
    };
    amp_measures::RunBadInputRows(rig, rows, tone, [] { return PreparedEmberline(); }, 1e-4);
    // Knobs out of range, set directly or read from a parameter block, sound
    // exactly as the nearest end of their range.
    const float knobRows[][2] = {{-0.5f, 0.0f}, {-7.0f, 0.0f}, {nan, 0.0f}, {4.0f, 1.0f},
        {std::numeric_limits<float>::infinity(), 1.0f}};
    for (const auto& knobRow : knobRows)
        for (const bool fromBlock : {false, true}) {
            Signal heard[2];
            for (int pass = 0; pass < 2; ++pass) {
                const float v = knobRow[pass];
                auto amp = PreparedEmberline();
                if (fromBlock) {
                    BParFXEmberline block;
                    block.SetDefaults();
                    std::fill(std::begin(block.values), std::end(block.values), v);
                    block.values[BParFXEmberline::Master] = 0.8f;
                    block.option589 = false;
                    effect_transfer::PlainValues<BParFXEmberline> values{&block};
                    std::copy(std::begin(block.values), std::end(block.values), values.values);
                    amp->ApplyTransfer(values);
                } else {
                    amp->SetParameters({v, v, 0.8f, v, v, v, v, v}, false);
                }
                heard[pass] = rig.Run(*amp, tone, 441);
            }
            EXPECT_TRUE(EmberAllFinite(heard[0])) << knobRow[0];
            EXPECT_EQ(heard[0], heard[1]) << "knobs at " << knobRow[0] << (fromBlock ? " from a block" : "");
        }
    // A rate refused leaves the coefficients as they were.
    auto amp = PreparedEmberline();
    const float corner = amp->Ramp().target[BEffectEmberline::kVoicing];
    amp->SetValue(0.0f);
    amp->SetValueDirect(100.0f);
    EXPECT_EQ(amp->Ramp().target[BEffectEmberline::kVoicing], corner);
    EXPECT_EQ(amp->Current().processingRate, 4.0 * kEmberRate);

    // A block of NaN and infinities is heard as silence: the next blocks
    // sound exactly as after a silent block.
    auto hit = PreparedEmberline();
    auto clean = PreparedEmberline();
    Signal bad = pedal_rig::Silence(441);
    for (size_t i = 0; i < 441; ++i)
        bad[0][i] = bad[1][i] = i % 2 ? nan : -std::numeric_limits<float>::infinity();
    rig.Run(*hit, bad, 441);
    rig.Run(*clean, pedal_rig::Silence(441), 441);
    const Signal after = rig.Run(*hit, tone, 441);
    EXPECT_TRUE(EmberAllFinite(after));
    EXPECT_EQ(after, rig.Run(*clean, tone, 441));
}

// Knobs set right after preparation and turned again later (fades of both
// tone filters and glides), rendered in blocks of 1, 17, 33, 100 and 441
// frames: the ticks fall on the same 32-sample grid and the output is
// identical.
TEST(EmberlineInvariance, BlocksOfAnyLengthGiveTheSameOutput)
{
    PedalRig rig;
    const Signal first = pedal_rig::Sine(110.0, 0.5, 2244, kEmberRate);
    const Signal second = pedal_rig::Sine(164.8, 0.4, 4000, kEmberRate);
    Signal reference[2];
    for (const int32_t block : {441, 1, 17, 33, 100}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << block);
        auto amp = PreparedEmberline();
        amp->SetParameters({0.6f, 0.7f, 0.8f, 0.6f, 0.4f, 0.6f, 0.5f, 0.5f, true}, false);
        const Signal a = rig.Run(*amp, first, block);
        amp->SetParameters({0.6f, 0.2f, 0.8f, 0.9f, 0.4f, 0.1f, 0.7f, 0.5f, true}, false);
        const Signal b = rig.Run(*amp, second, block);
        if (block == 441) {
            reference[0] = a;
            reference[1] = b;
            continue;
        }
        EXPECT_EQ(a, reference[0]);
        EXPECT_EQ(b, reference[1]);
    }
}

} // namespace emberline_model_tests
