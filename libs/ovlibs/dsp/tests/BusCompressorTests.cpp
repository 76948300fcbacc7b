// The console bus compressor measured in what it renders through the host
// loop: its static curve against the feedback design's steady state, the
// attack and release times, the six steps of its switches, channel link, the
// external key, its meter and what bad input does to it.

#include "CoreHostLoop.h"

#include "dsp/BusCompParameters.h"
#include "dsp/G_BusComp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

using OV::DSP::CSL::G_BusComp;
using BusChannels = std::vector<std::vector<float>>;

constexpr double kLn125 = 0.2231435513142097;
constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f};
// Below every threshold the knobs reach, so it measures the gain alone.
constexpr double kProbeDb = -80.0;

// The engine's six switch values.
float stepValue(int32_t step) { return static_cast<float>(step) / 6.0f; }

struct Settings {
    float threshold = 0.5f; // curve 0 dB: -20 dB before the ratio's offset
    float makeup = 0.2f;    // curve 0 dB
    int32_t attack = 2;
    int32_t release = 2;
    int32_t ratio = 3;
    bool link = false;
    bool key = false;
};

std::unique_ptr<G_BusComp> makeBusComp(float rate, int32_t inputs, int32_t outputs, const Settings& s)
{
    auto core = std::make_unique<G_BusComp>();
    EXPECT_TRUE(core->setNumInputs(inputs));
    EXPECT_TRUE(core->setNumOutputs(outputs));
    EXPECT_TRUE(core->init());
    EXPECT_TRUE(core->setSampleRate(rate, core_test::kControlBlock));
    core->reset();
    core->setParameter(G_BusComp::kThreshold, s.threshold);
    core->setParameter(G_BusComp::kMakeup, s.makeup);
    core->setParameter(G_BusComp::kAttack, stepValue(s.attack));
    core->setParameter(G_BusComp::kRelease, stepValue(s.release));
    core->setParameter(G_BusComp::kRatio, stepValue(s.ratio));
    core->setParameter(G_BusComp::kLink, s.link ? 1.0f : 0.0f);
    core->setParameter(G_BusComp::kExternalKey, s.key ? 1.0f : 0.0f);
    core->setParameter(G_BusComp::kMix, 1.0f);
    core->resume();
    return core;
}

double fromDb(double db) { return std::pow(10.0, db / 20.0); }
double toDb(double gain) { return 20.0 * std::log10(gain); }

// A square wave of constant magnitude: the detector sees one level all the
// time, so the feedback loop settles exactly where its formulas say.
void fillSquare(std::vector<float>& channel, std::size_t first, std::size_t frames, double db)
{
    const auto amplitude = static_cast<float>(fromDb(db));
    for (std::size_t i = first; i < first + frames; ++i)
        channel[i] = ((i / 50) % 2 == 0) ? amplitude : -amplitude;
}

// The gain the output shows at frame i, in dB.
double gainDbAt(const BusChannels& out, const BusChannels& in, std::size_t channel, std::size_t i)
{
    return toDb(std::fabs(double(out[channel][i]) / double(in[channel][i])));
}

// The effective threshold of the compressor's curve: the curve value - 20 dB
// plus the offset that goes with the ratio.
double thresholdDb(double curveDb, int32_t ratioStep)
{
    return curveDb - 20.0 + G_BusComp::kRatioOffsetDb[ratioStep];
}

// Steady reduction of a constant level: the feedback loop settles where the
// reduction is the input overshoot times (1 - 1/ratio).
double steadyReductionDb(double inDb, double threshold, double ratio)
{
    return std::max(0.0, (inDb - threshold) * (1.0 - 1.0 / ratio));
}

} // namespace

// A stepped square, -40 to +6 dBFS in 2 dB steps, settles at every step on
// the level the feedback design's steady state gives, for every ratio and at
// every rate; the make-up gain adds its curve value on top.
TEST(BusCompressor, TheStaticCurveIsTheSteadyStateOfTheFeedbackDesign)
{
    struct Row {
        float threshold;
        double curveDb;
        float makeup;
        double makeupDb;
    };
    const Row rows[] = {{0.5f, 0.0, 0.2f, 0.0}, {0.3f, -7.44, 0.5f, 7.875}, {0.8f, 11.16, 0.0f, -5.25}};
    for (float rate : kRates)
        for (const Row& row : rows)
            for (int32_t ratio = 0; ratio < G_BusComp::kSteps; ++ratio) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, threshold " << row.threshold << ", ratio step " << ratio);
                Settings s;
                s.threshold = row.threshold;
                s.makeup = row.makeup;
                s.ratio = ratio;
                auto core = makeBusComp(rate, 1, 1, s);
                const auto stepFrames = static_cast<std::size_t>(rate * 0.25f);
                BusChannels in(1, std::vector<float>(stepFrames * 24));
                for (int32_t k = 0; k < 24; ++k)
                    fillSquare(in[0], stepFrames * std::size_t(k), stepFrames, -40.0 + 2.0 * k);
                BusChannels out = in;
                core_test::CoreHostLoop host;
                host.render(*core, out, 0, static_cast<int32_t>(out[0].size()));
                const double threshold = thresholdDb(row.curveDb, ratio);
                double largest = 0.0;
                for (int32_t k = 0; k < 24; ++k) {
                    const double inDb = -40.0 + 2.0 * k;
                    const double expected =
                        row.makeupDb - steadyReductionDb(inDb, threshold, G_BusComp::kRatios[ratio]);
                    const double heard = gainDbAt(out, in, 0, stepFrames * std::size_t(k + 1) - 1);
                    largest = std::max(largest, std::fabs(heard - expected));
                    EXPECT_NEAR(heard, expected, 1e-3) << "at " << inDb << " dBFS";
                }
                RecordProperty("largest static error dB", std::to_string(largest));
            }
}

// After a step to 20 dB over the threshold the reduction covers its way
// geometrically: the attack coefficient exp(-ln 1.25 / (t fs)) acts through
// the loop, whose gap shrinks by 1 - ratio (1 - coef) per frame. Into
// silence the target is 0 and the loop is open: after the release time 80 %
// of the reduction is left. Both within one frame, for every step at every rate.
TEST(BusCompressor, AttackAndReleaseTakeTheirStepTimes)
{
    for (float rate : kRates)
        for (int32_t step = 0; step < G_BusComp::kSteps; ++step) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, step " << step);
            Settings s;
            s.attack = step;
            s.release = step == 5 ? 2 : step; // step 5 is the automatic release
            s.ratio = step;
            auto core = makeBusComp(rate, 1, 1, s);
            const double threshold = thresholdDb(0.0, step);
            const auto settle = static_cast<std::size_t>(rate * 0.2f);
            const auto loud = static_cast<std::size_t>(rate * 1.5f);
            const std::size_t total = settle + loud + static_cast<std::size_t>(rate * 1.0f);
            BusChannels in(1, std::vector<float>(total));
            fillSquare(in[0], 0, settle, kProbeDb);
            fillSquare(in[0], settle, loud, threshold + 20.0);
            fillSquare(in[0], settle + loud, total - settle - loud, kProbeDb);
            BusChannels out = in;
            core_test::CoreHostLoop host;
            host.render(*core, out, 0, static_cast<int32_t>(total));

            const double ratio = G_BusComp::kRatios[step];
            const double finalDb = steadyReductionDb(threshold + 20.0, threshold, ratio);
            ASSERT_NEAR(-gainDbAt(out, in, 0, settle + loud - 1), finalDb, 1e-6);
            const double coef = std::exp(-kLn125 / (G_BusComp::kAttackMs[step] * 0.001 * rate));
            const double attackFrames = std::log(0.8) / std::log(1.0 - ratio * (1.0 - coef));
            std::size_t reached = settle;
            while (reached < settle + loud && -gainDbAt(out, in, 0, reached) < 0.2 * finalDb)
                ++reached;
            EXPECT_NEAR(double(reached - settle), attackFrames, 1.0);

            // The probe after the step hears the reduction as it releases.
            const double releaseFrames = G_BusComp::kReleaseMs[s.release] * 0.001 * rate;
            const std::size_t quiet = settle + loud;
            std::size_t released = quiet;
            while (released < total && -gainDbAt(out, in, 0, released) > 0.8 * finalDb)
                ++released;
            EXPECT_NEAR(double(released - quiet), releaseFrames, 1.0);
        }
}

// The automatic release (release step 5) lets go towards the larger of the
// target and a slow envelope that rose during the compression: after a long
// passage the reduction takes longer to fall to a fifth than after a short
// peak of the same level, which releases at about its 75 ms.
TEST(BusCompressor, TheAutomaticReleaseHoldsLongerAfterLongCompression)
{
    constexpr float kRate = 48000.0f;
    auto releaseFrames = [&](double loudSeconds) {
        Settings s;
        s.release = 5;
        s.attack = 0;
        auto core = makeBusComp(kRate, 1, 1, s);
        const auto loud = static_cast<std::size_t>(kRate * loudSeconds);
        const std::size_t total = loud + static_cast<std::size_t>(kRate * 2.0f);
        BusChannels in(1, std::vector<float>(total));
        fillSquare(in[0], 0, loud, thresholdDb(0.0, s.ratio) + 20.0);
        fillSquare(in[0], loud, total - loud, kProbeDb);
        BusChannels out = in;
        core_test::CoreHostLoop host;
        host.render(*core, out, 0, static_cast<int32_t>(total));
        const double peak = -gainDbAt(out, in, 0, loud - 1);
        std::size_t f = loud;
        while (f < total && -gainDbAt(out, in, 0, f) > 0.2 * peak)
            ++f;
        return double(f - loud);
    };
    const double afterLong = releaseFrames(2.0);
    const double afterPeak = releaseFrames(0.005);
    // 75 ms to a fifth: ln 5 / ln 1.25 of the time constant, in frames.
    const double plain = std::log(5.0) / std::log(1.25) * 0.075 * kRate;
    EXPECT_GT(afterLong, 1.5 * afterPeak);
    EXPECT_GT(afterPeak, 0.5 * plain);
    EXPECT_LT(afterPeak, 1.5 * plain);
    RecordProperty("frames to a fifth after 2 s", std::to_string(afterLong));
    RecordProperty("frames to a fifth after 5 ms", std::to_string(afterPeak));
}

// Silence from a fresh core leaves every gain at exactly 1; after a loud
// passage silence releases the gain back to 1 and the envelope to exactly 0,
// where nothing is left to decay through denormal numbers.
TEST(BusCompressor, SilenceGivesGainOne)
{
    auto core = makeBusComp(48000.0f, 2, 2, Settings{});
    BusChannels audio(2, std::vector<float>(4800, 0.0f));
    core_test::CoreHostLoop host;
    host.render(*core, audio, 0, 4800);
    EXPECT_EQ(core->channelGain(0), 1.0);
    EXPECT_EQ(core->channelGain(1), 1.0);
    BusChannels loud(2, std::vector<float>(48000));
    fillSquare(loud[0], 0, 48000, 0.0);
    fillSquare(loud[1], 0, 48000, 0.0);
    host.render(*core, loud, 0, 48000);
    EXPECT_LT(core->channelGain(0), 0.5);
    BusChannels quiet(2, std::vector<float>(480000, 0.0f));
    host.render(*core, quiet, 0, 480000);
    EXPECT_EQ(core->channelGain(0), 1.0);
    EXPECT_EQ(core->channelGain(1), 1.0);
    EXPECT_EQ(core->reduction(0), 0.0);
    EXPECT_EQ(core->meter(0).getCurrentValue(), 0.0);
}

// Linked, both channels take the smaller gain of the frame; unlinked the
// quiet channel keeps gain 1. The meters show the common gain either way
// (the meter-linked switch is on from construction) unless it is cleared.
TEST(BusCompressor, LinkGivesEveryChannelTheSmallestGain)
{
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "linked" : "unlinked");
        Settings s;
        s.link = link;
        auto core = makeBusComp(44100.0f, 2, 2, s);
        if (!link)
            core->setMeterLinked(false);
        BusChannels in(2, std::vector<float>(44100));
        fillSquare(in[0], 0, 44100, -6.0);
        fillSquare(in[1], 0, 44100, -60.0);
        BusChannels out = in;
        core_test::CoreHostLoop host;
        host.render(*core, out, 0, 44100);
        const double threshold = thresholdDb(0.0, s.ratio);
        const double loudDb = -steadyReductionDb(-6.0, threshold, G_BusComp::kRatios[s.ratio]);
        EXPECT_NEAR(gainDbAt(out, in, 0, 44099), loudDb, 1e-6);
        EXPECT_NEAR(gainDbAt(out, in, 1, 44099), link ? loudDb : 0.0, 1e-6);
        // The reading settles on the gain in decades.
        EXPECT_NEAR(core->meter(1).getCurrentValue(), link ? -loudDb / 20.0 : 0.0, 1e-5);
        EXPECT_NEAR(core->getParameter(G_BusComp::kMeter), -loudDb / 20.0, 1e-5);
    }
}

// With the key on and four inputs to two outputs the last two inputs drive
// the detector and the first two are compressed: a loud key ducks a quiet
// signal by what the key's level asks for.
TEST(BusCompressor, TheExternalKeyIsTheMeanOfTheLastTwoInputs)
{
    Settings s;
    s.key = true;
    s.link = true;
    auto core = makeBusComp(44100.0f, 4, 2, s);
    BusChannels audio(4, std::vector<float>(44100));
    fillSquare(audio[0], 0, 44100, -50.0);
    fillSquare(audio[1], 0, 44100, -50.0);
    fillSquare(audio[2], 0, 44100, -4.0);
    fillSquare(audio[3], 0, 44100, -4.0);
    const BusChannels in = audio;
    core_test::CoreHostLoop host;
    host.render(*core, audio, 0, 44100);
    const double expected = -steadyReductionDb(-4.0, thresholdDb(0.0, s.ratio), G_BusComp::kRatios[s.ratio]);
    EXPECT_NEAR(gainDbAt(audio, in, 0, 44099), expected, 1e-6);
    EXPECT_NEAR(gainDbAt(audio, in, 1, 44099), expected, 1e-6);
    // The key rows are not outputs: they stay as they were.
    EXPECT_EQ(audio[2], in[2]);
}

// The six values the engine sends for each switch select the six steps in
// order, the last one included (30 ms attack, automatic release, ratio 10);
// the displayed range of a switch is 0..5.
TEST(BusCompressor, TheSixSwitchValuesSelectTheSixSteps)
{
    // The engine's quantised values are k/6 in float; the last also as 0.8333333.
    const float engineValues[] = {0.0f, 0.16666666f, 0.33333334f, 0.5f, 0.6666667f, 0.8333333f};
    for (int32_t k = 0; k < G_BusComp::kSteps; ++k) {
        EXPECT_EQ(G_BusComp::stepOf(engineValues[k]), k);
        EXPECT_EQ(G_BusComp::stepOf(stepValue(k)), k);
    }
    EXPECT_EQ(G_BusComp::stepOf(1.0), 5);
    // Heard: ratio step 5 compresses at ratio 10.
    Settings s;
    s.ratio = 5;
    auto core = makeBusComp(44100.0f, 1, 1, s);
    BusChannels in(1, std::vector<float>(44100));
    fillSquare(in[0], 0, 44100, 0.0);
    BusChannels out = in;
    core_test::CoreHostLoop host;
    host.render(*core, out, 0, 44100);
    EXPECT_NEAR(gainDbAt(out, in, 0, 44099), -steadyReductionDb(0.0, thresholdDb(0.0, 5), 10.0), 1e-6);
    EXPECT_FLOAT_EQ(core->getParameter(G_BusComp::kRatio), 5.0f * stepValue(5));
}

// The mix and the two levels: mix 0 gives the input exactly, mix 1 the
// compressed signal, and wet and dry levels add the two in their proportions.
TEST(BusCompressor, MixAndLevelsBlendTheInputAndTheCompressedSignal)
{
    struct Row {
        const char* what;
        std::vector<std::pair<uint32_t, float>> values;
        double wet, dry;
    };
    const Row rows[] = {
        {"mix 0", {{G_BusComp::kMix, 0.0f}}, 0.0, 1.0},
        {"mix 1", {{G_BusComp::kMix, 1.0f}}, 1.0, 0.0},
        {"mix 0.25", {{G_BusComp::kMix, 0.25f}}, 0.25, 0.75},
        {"wet 0.5, dry 0.5", {{G_BusComp::kWet, 0.5f}, {G_BusComp::kDry, 0.5f}}, 0.5, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto core = makeBusComp(44100.0f, 1, 1, Settings{});
        for (const auto& [index, value] : row.values)
            core->setParameter(index, value);
        BusChannels in(1, std::vector<float>(44100));
        fillSquare(in[0], 0, 44100, -6.0);
        BusChannels out = in;
        core_test::CoreHostLoop host;
        host.render(*core, out, 0, 44100);
        const double gain = fromDb(-steadyReductionDb(-6.0, thresholdDb(0.0, 3), G_BusComp::kRatios[3]));
        const double x = in[0][44099];
        if (row.wet == 0.0) {
            EXPECT_EQ(out[0], in[0]);
        } else {
            EXPECT_NEAR(out[0][44099], x * row.dry + x * gain * row.wet, 1e-6);
        }
    }
}

// The shared records: curves on the knots, ranges as displayed, and a core's
// own values never reach another core or the table.
TEST(BusCompressor, EachCoreKeepsItsOwnParameterValues)
{
    const auto& table = OV::DSP::CSL::busCompParameters();
    EXPECT_DOUBLE_EQ(table[0].mappedValue(), 0.0);
    EXPECT_DOUBLE_EQ(table[1].mappedValue(), 7.875);
    G_BusComp fresh;
    EXPECT_EQ(fresh.getParameter(G_BusComp::kThreshold), 0.0f);
    EXPECT_EQ(fresh.getParameter(G_BusComp::kAttack), 10.0f);
    G_BusComp a;
    G_BusComp b;
    a.setParameter(G_BusComp::kThreshold, 1.0f);
    EXPECT_EQ(a.getParameter(G_BusComp::kThreshold), 20.0f);
    EXPECT_EQ(b.getParameter(G_BusComp::kThreshold), 0.0f);
    EXPECT_EQ(table[0].value, 0.5);
    G_BusComp c;
    EXPECT_EQ(c.getParameter(G_BusComp::kThreshold), 0.0f);
}

// Bad control input and bad samples: nothing is stored from NaN, infinities
// or indices beyond the table, counts beyond 16 are refused, a single input
// with the key on reads no key, the odd rates work, and a block of NaN
// samples leaves the next block finite.
TEST(BusCompressor, BadInputLeavesTheCoreSound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* what;
        float rate;
        int32_t inputs;
        int32_t outputs;
        uint32_t index;
        float value;
    };
    const Row rows[] = {
        {"NaN threshold", 44100.0f, 2, 2, 0, nan},     {"inf make-up", 44100.0f, 2, 2, 1, inf},
        {"-inf attack", 44100.0f, 2, 2, 2, -inf},      {"ratio above 1", 44100.0f, 2, 2, 4, 7.0f},
        {"ratio below 0", 44100.0f, 2, 2, 4, -3.0f},   {"index 11", 44100.0f, 2, 2, 11, 0.9f},
        {"index max", 44100.0f, 2, 2, 0xffffffffu, 0.9f}, {"key with one input", 44100.0f, 1, 1, 6, 1.0f},
        {"22.05 kHz", 22050.0f, 2, 2, 2, 0.0f},        {"384 kHz", 384000.0f, 2, 2, 3, 1.0f},
        {"no channels", 44100.0f, 0, 0, 0, 0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto core = makeBusComp(row.rate, row.inputs, row.outputs, Settings{});
        const float before = core->getParameter(row.index < 11 ? row.index : 0);
        core->setParameter(row.index, row.value);
        if (!std::isfinite(row.value)) {
            EXPECT_EQ(core->getParameter(row.index), before);
        }
        if (row.index >= 11) {
            EXPECT_EQ(core->getParameter(row.index), 0.0f);
        }
        EXPECT_TRUE(std::isfinite(core->getParameter(row.index)));
        EXPECT_FALSE(core->setNumInputs(17));
        EXPECT_FALSE(core->setNumOutputs(-1));
        EXPECT_EQ(core->getNumInputs(), row.inputs);

        const auto n = static_cast<std::size_t>(std::max(row.inputs, 1));
        BusChannels audio(n, std::vector<float>(256));
        for (auto& channel : audio)
            fillSquare(channel, 0, 256, 6.0);
        audio[0][40] = nan;
        audio[0][41] = inf;
        core_test::CoreHostLoop host;
        host.render(*core, audio, 0, 64);
        host.render(*core, audio, 64, 192);
        for (const auto& channel : audio)
            for (std::size_t i = 64; i < 256; ++i)
                ASSERT_TRUE(std::isfinite(channel[i])) << "frame " << i;
    }
    EXPECT_FALSE(G_BusComp().setSampleRate(0.0f, 32));
    EXPECT_FALSE(G_BusComp().setSampleRate(nan, 32));
}
