// The algorithmic reverb: its construction tables, the timing of the network,
// the decay it is designed for, the tail count-down, the channel layouts and
// what bad control input does to it.

#include "CoreHostLoop.h"
#include "DecayTime.h"

#include "dsp/QuorinReverb.h"
#include "platform/FloatingPointMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace {

using OV::DSP::QuorinReverb;
using core_test::CoreHostLoop;

using ReverbChannels = std::vector<std::vector<float>>;

// A prepared, running core at the given rate, parameters set while it is
// still suspended so they apply without ramps.
std::unique_ptr<QuorinReverb> makeReverb(int32_t voicing, float rate, int32_t channels,
                                         std::initializer_list<std::pair<uint32_t, float>> parameters = {})
{
    auto core = std::make_unique<QuorinReverb>(voicing);
    EXPECT_TRUE(core->setNumInputs(channels));
    core->setNumOutputs(channels);
    EXPECT_TRUE(core->init());
    EXPECT_TRUE(core->setSampleRate(rate, core_test::kControlBlock));
    core->suspend();
    for (const auto& [index, value] : parameters)
        core->setParameter(index, value);
    core->resume();
    return core;
}

ReverbChannels reverbNoise(int32_t channels, int32_t frames, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    ReverbChannels result(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (auto& channel : result)
        for (float& x : channel)
            x = sample(random);
    return result;
}

double reverbEnergy(const std::vector<float>& channel)
{
    double sum = 0.0;
    for (const float x : channel)
        sum += double(x) * double(x);
    return sum;
}

bool allSamplesFinite(const ReverbChannels& channels)
{
    for (const auto& channel : channels)
        for (const float x : channel)
            if (!std::isfinite(x))
                return false;
    return true;
}

} // namespace

TEST(QuorinReverb, LineLengthsAndOrderFollowTheVoicingTables)
{
    struct Case {
        int32_t voicing;
        std::vector<int32_t> lengths;
        std::vector<int32_t> order;
        int32_t longestAtSizeFour;
    };
    const Case cases[] = {
        {0,
         {499,  569,  983,  1049, 1949, 2017, 883,  613,  673,  1091, 1187, 1277, 1301, 1429, 1459, 1553,
          1609, 1697, 1753, 1867, 743,  823,  2081, 2161, 2251, 2309, 2383, 2441, 2551, 2621, 2707},
         {0, 1, 7, 8, 20, 21, 6, 2, 3, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 4, 5, 22, 23, 24, 25, 26, 27, 28, 29, 30},
         10607},
        {1,
         {499,  503,  829,  937,  661,  751,  547,  593,  1013, 1117, 1283, 1433, 1543, 1721, 1871, 2069,
          2251, 2423, 2657, 2837, 3049, 3313, 3539, 3797, 4049, 4273, 4583, 4861, 5153, 5441, 5749},
         {0, 1, 6, 7, 4, 5, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30},
         24847},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voicing);
        auto core = makeReverb(c.voicing, 44100.0f, 2);
        EXPECT_EQ(std::vector<int32_t>(core->lineLength, core->lineLength + 31), c.lengths);
        EXPECT_EQ(std::vector<int32_t>(core->lineOrder, core->lineOrder + 31), c.order);
        for (int32_t j = 0; j < 31; ++j)
            EXPECT_EQ(core->lengthBank.current(std::size_t(j)), float(c.lengths[std::size_t(j)]));
        EXPECT_EQ(core->controlBank.current(6), float(c.lengths[1] - c.lengths[0]));

        core->suspend();
        core->setParameter(1, 1.0f);
        EXPECT_EQ(*std::max_element(core->lineLength, core->lineLength + 31), c.longestAtSizeFour);
        EXPECT_EQ(core->lineLength[0], 499);
    }
}

namespace {

// The lines a column holds with +1 and -1, as the voicing tables list them.
struct SignedLineSet {
    std::vector<int32_t> plus, minus;
    bool operator==(const SignedLineSet&) const = default;
};

SignedLineSet signedLines(const float* column, int32_t stride)
{
    SignedLineSet set;
    for (int32_t j = 0; j < 32; ++j) {
        const float x = column[j * stride];
        if (x > 0.0f)
            set.plus.push_back(j);
        else if (x < 0.0f)
            set.minus.push_back(j);
    }
    return set;
}

} // namespace

TEST(QuorinReverb, InjectionTapsAndDiffusionFollowTheVoicingTables)
{
    struct Case {
        int32_t voicing;
        SignedLineSet injectLeft, injectRight, tapLeft, tapRight;
        int32_t stageLengths[4][3];
    };
    const Case cases[] = {
        {0,
         {{0, 2, 4, 14, 18}, {6, 10, 22, 26, 28}},
         {{1, 3, 5, 27, 29}, {7, 11, 15, 19, 23}},
         {{0, 4, 16, 24}, {3, 8, 12, 20}},
         {{1, 5, 17, 25}, {2, 9, 13, 21}},
         {{31, 79, 41}, {43, 73, 53}, {59, 61, 67}, {71, 47, 37}}},
        {1,
         {{0, 2, 14, 18}, {10, 22, 26, 28}},
         {{1, 3, 27, 29}, {11, 15, 19, 23}},
         {{0, 9, 17, 25}, {3, 6, 12, 20}},
         {{1, 7, 13, 21}, {2, 8, 16, 24}},
         {{73, 181, 97}, {103, 179, 127}, {59, 61, 67}, {71, 47, 37}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voicing);
        const QuorinReverb core(c.voicing);
        EXPECT_EQ(signedLines(core.inputGainsLeft, 1), c.injectLeft);
        EXPECT_EQ(signedLines(core.inputGainsRight, 1), c.injectRight);
        const auto& taps = c.voicing == 0 ? core.outputMatrix : core.outputMatrixA;
        EXPECT_EQ(signedLines(&taps[0][0], 16), c.tapLeft);
        EXPECT_EQ(signedLines(&taps[0][1], 16), c.tapRight);
        for (int32_t k = 0; k < 4; ++k)
            for (int32_t r = 0; r < 3; ++r)
                EXPECT_EQ(core.outputChains[0].stages[k].lengths[r], c.stageLengths[k][r]);
        if (c.voicing == 0)
            continue;
        // The second "Hall" matrix: same places and signs, 1/sqrt(5) on lines
        // 0 to 3, and each column's energy unchanged.
        for (int32_t ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(signedLines(&core.outputMatrixB[0][ch], 16), signedLines(&core.outputMatrixA[0][ch], 16));
            double energyA = 0.0, energyB = 0.0;
            for (int32_t j = 0; j < 32; ++j) {
                energyA += double(core.outputMatrixA[j][ch]) * core.outputMatrixA[j][ch];
                energyB += double(core.outputMatrixB[j][ch]) * core.outputMatrixB[j][ch];
                if (j < 4 && core.outputMatrixB[j][ch] != 0.0f) {
                    EXPECT_EQ(std::fabs(core.outputMatrixB[j][ch]), 0.4472136f);
                }
            }
            EXPECT_NEAR(energyB, energyA, 1e-5);
        }
    }
}

TEST(QuorinReverb, FeedbackMatrixIsOrthogonalWithAnEmptyLastRowAndColumn)
{
    const QuorinReverb core(0);
    for (int32_t i = 0; i < 32; ++i) {
        for (int32_t k = 0; k < 32; ++k) {
            double dot = 0.0;
            for (int32_t j = 0; j < 32; ++j)
                dot += double(core.feedbackMatrix[i][j]) * double(core.feedbackMatrix[k][j]);
            const double expected = (i == k && i < 31) ? 1.0 : 0.0;
            EXPECT_NEAR(dot, expected, 1e-5) << i << "," << k;
        }
    }
}

TEST(QuorinReverb, DefaultsAndRampLengthsAfterSetSampleRate)
{
    auto core = makeReverb(0, 44100.0f, 2);
    EXPECT_NEAR(core->decayTime, 1.0479678f, 1e-6f);
    EXPECT_EQ(core->size, 1.0f);
    EXPECT_NEAR(core->damping, 0.31622776f, 1e-6f);
    EXPECT_NEAR(core->modDepth, 5.0f, 1e-6f);
    EXPECT_NEAR(core->diffusion, 0.15f, 1e-7f);
    EXPECT_EQ(core->preDelay, 0.0f);
    EXPECT_EQ(core->highCut, 2000.0f);
    EXPECT_EQ(core->lowShelfGain, -6.0f);
    EXPECT_EQ(core->mix, 0.5f);
    EXPECT_EQ(core->width, 1.0f);
    EXPECT_EQ(core->controlBank.rampBlocks(), 69);
    EXPECT_EQ(core->lengthBank.rampBlocks(), 276);
    // Line 0: g = 0.92814 at 0 Hz, the damping pole about 0.0115.
    EXPECT_NEAR(core->lineDamping[0], 0.0115f, 5e-4f);
    EXPECT_NEAR(core->lineGain[0], 0.92814f * (1.0f - core->lineDamping[0]), 1e-4f);
    EXPECT_NEAR(core->lineGain[0], 0.9175f, 5e-4f);
    EXPECT_EQ(core->lineGain[31], 0.0f);
    EXPECT_EQ(core->getParameter(9), 1.0f);
    EXPECT_EQ(core->getParameter(10), 0.0f);

    // Width survives a new rate.
    core->setParameter(9, 0.25f);
    ASSERT_TRUE(core->setSampleRate(48000.0f, 32));
    EXPECT_EQ(core->getParameter(9), 0.25f);
    EXPECT_EQ(core->controlBank.current(10), 0.25f);
}

TEST(QuorinReverb, InternalRateAtEachHostRate)
{
    struct Case {
        float hostRate, internalRate;
        bool resampled;
        // Phasor steps one 32-frame call makes.
        int32_t internalFrames;
    };
    const Case cases[] = {
        {44100.0f, 44100.0f, false, 32},
        {48000.0f, 48000.0f, false, 32},
        {88200.0f, 44100.0f, true, 16},
        {96000.0f, 48000.0f, true, 16},
        {192000.0f, 48000.0f, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostRate);
        auto core = makeReverb(0, c.hostRate, 2);
        EXPECT_EQ(core->internalRate, c.internalRate);
        EXPECT_EQ(core->useInternalRate != 0, c.resampled);
        // Warm the converters up so that the frame estimate has settled.
        ReverbChannels audio = reverbNoise(2, 32 * 8, 1);
        CoreHostLoop host;
        host.render(*core, audio, 0, 32 * 7);
        const double before = std::atan2(core->phasor.im, core->phasor.re);
        host.render(*core, audio, 32 * 7, 32);
        const double after = std::atan2(core->phasor.im, core->phasor.re);
        EXPECT_NEAR(std::remainder(after - before, 2.0 * std::numbers::pi), c.internalFrames * core->phasor.angle, 1e-9);
    }
}

// A left impulse with no pre-delay and no modulation: the left pre-delay
// line holds it for the difference of the first two line lengths, and every
// line it is injected into returns it 450 samples before its length.
TEST(QuorinReverb, ImpulseTimingThroughPreDelayAndTank)
{
    auto core = makeReverb(0, 44100.0f, 2, {{3, 0.0f}});
    ASSERT_EQ(core->controlBank.current(6), 70.0f);
    const int32_t frames = 3000;
    std::vector<float> preDelayLeft(frames);
    std::vector<std::vector<float>> lines(31, std::vector<float>(frames));
    for (int32_t n = 0; n < frames; ++n) {
        if (n % 32 == 0)
            core->updateParameters();
        float left = n == 0 ? 1.0f : 0.0f;
        float right = 0.0f;
        const float* in[2] = {&left, &right};
        float* out[2] = {&left, &right};
        core->process(in, out, 1, nullptr, 0);
        preDelayLeft[std::size_t(n)] = core->preDelayOut[0];
        for (int32_t j = 0; j < 31; ++j)
            lines[std::size_t(j)][std::size_t(n)] = core->lineOut[j];
    }
    const auto firstNonZero = [](const std::vector<float>& v) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i] != 0.0f)
                return int32_t(i);
        return -1;
    };
    EXPECT_EQ(firstNonZero(preDelayLeft), 70);
    EXPECT_EQ(preDelayLeft[70], 1.0f);
    EXPECT_EQ(firstNonZero(lines[0]), 70 + 49);
    EXPECT_EQ(lines[0][119], core->lineGain[0]);
    for (int32_t j = 1; j < 31; ++j) {
        if (core->inputGainsLeft[j] == 0.0f)
            continue;
        SCOPED_TRACE(j);
        const int32_t arrival = 70 + core->lineLength[j] - 450;
        ASSERT_EQ(firstNonZero(lines[std::size_t(j)]), arrival);
        EXPECT_EQ(lines[std::size_t(j)][std::size_t(arrival)], core->inputGainsLeft[j] * core->lineGain[j]);
    }
}

TEST(QuorinReverb, MixZeroReturnsTheInputExactly)
{
    struct Case {
        int32_t voicing, channels;
        float rate;
    };
    const Case cases[] = {{0, 2, 44100.0f}, {1, 2, 48000.0f}, {0, 1, 44100.0f}, {1, 4, 44100.0f}, {0, 3, 48000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.voicing << " " << c.channels << " " << c.rate);
        auto core = makeReverb(c.voicing, c.rate, c.channels, {{8, 0.0f}});
        const ReverbChannels input = reverbNoise(c.channels, 4000, 7);
        ReverbChannels audio = input;
        CoreHostLoop host;
        host.render(*core, audio, 0, 4000);
        EXPECT_EQ(audio, input);
    }
}

TEST(QuorinReverb, WidthZeroGivesEveryChannelTheMean)
{
    for (const float width : {0.0f, 1.0f}) {
        auto core = makeReverb(0, 44100.0f, 2, {{8, 1.0f}, {9, width}});
        const ReverbChannels mono = reverbNoise(1, 3000, 3);
        ReverbChannels audio{mono[0], mono[0]};
        CoreHostLoop host;
        host.render(*core, audio, 0, 3000);
        if (width == 0.0f)
            EXPECT_EQ(audio[0], audio[1]);
        else
            EXPECT_NE(audio[0], audio[1]);
    }
}

// With no damping every frequency decays 60 dB in the decay time asked, at
// every rate: each line loses exactly its loop gain per pass. The cases came
// out 9 to 18 % short (the top of the band read through a moving fraction,
// more so in long decays, and internal rates of 48 kHz); the full table of
// settings, voicings and rates is bench/quorin_decay_table. Each response is
// recorded to -50 dB, which leaves the fit down to -35 dB within 1 %.
TEST(QuorinReverb, DecayTimeHoldsForEveryVoicingAndRate)
{
    struct Case {
        int32_t voicing;
        float rate, decay;
    };
    const Case cases[] = {
        {1, 44100.0f, 0.6f},
        {0, 44100.0f, 0.3f},
        {1, 48000.0f, 0.2f},
        {0, 96000.0f, 0.2f},
    };
    for (const Case& c : cases) {
        const double asked = 0.5 * std::exp(3.7 * double(c.decay));
        SCOPED_TRACE(testing::Message() << c.voicing << " " << c.rate << " " << asked << " s");
        // No damping, the high cut fully open, wet only.
        auto core = makeReverb(c.voicing, c.rate, 2, {{0, c.decay}, {2, 0.0f}, {6, 0.0f}, {8, 1.0f}});
        const auto frames = int32_t(50.0 / 60.0 * asked * c.rate) / 32 * 32;
        ReverbChannels audio(2, std::vector<float>(std::size_t(frames), 0.0f));
        audio[0][0] = 1.0f;
        audio[1][0] = 1.0f;
        CoreHostLoop host;
        host.render(*core, audio, 0, frames);
        std::vector<double> power(static_cast<std::size_t>(frames));
        for (std::size_t i = 1; i < power.size(); ++i)
            power[i] = double(audio[0][i]) * audio[0][i] + double(audio[1][i]) * audio[1][i];
        EXPECT_NEAR(testing_support::SchroederDecaySeconds(power, c.rate) / asked, 1.0, 0.05);
    }
}

TEST(QuorinReverb, RequestStopCountsTheTailDownInHostFrames)
{
    auto core = makeReverb(0, 44100.0f, 2);
    EXPECT_TRUE(core->isRunning());
    ASSERT_EQ(core->requestStop(), 46215);
    ReverbChannels audio(2, std::vector<float>(46216, 0.0f));
    CoreHostLoop host;
    host.render(*core, audio, 0, 46214);
    EXPECT_TRUE(core->isRunning());
    host.render(*core, audio, 46214, 1);
    EXPECT_FALSE(core->isRunning());
    // The count stays at its end however long the core runs on.
    host.render(*core, audio, 0, 64);
    EXPECT_EQ(core->tailFrames, 0);
    core->tailFrames = std::numeric_limits<int32_t>::min() + 5;
    host.render(*core, audio, 0, 32);
    EXPECT_EQ(core->tailFrames, 0);

    // At 96 kHz the core runs at 48 kHz and decays in the same time: the
    // tail covers it in host frames.
    auto fast = makeReverb(0, 96000.0f, 2);
    const double decayHostFrames = 0.5 * std::exp(3.7 * 0.2) * 96000.0;
    EXPECT_GE(fast->requestStop(), int32_t(decayHostFrames));

    // Suspending holds the count.
    core->requestStop();
    core->suspend();
    host.render(*core, audio, 0, 1000);
    EXPECT_EQ(core->tailFrames, 46215);
}

TEST(QuorinReverb, SixtySecondsAtMaximumDecayStayFinite)
{
    auto core = makeReverb(1, 44100.0f, 2, {{0, 1.0f}, {1, 1.0f}, {2, 0.0f}, {3, 1.0f}, {4, 1.0f}, {8, 1.0f}});
    const int32_t second = 44100;
    ReverbChannels audio = reverbNoise(2, second, 11);
    CoreHostLoop host;
    float peak = 0.0f;
    for (int32_t s = 0; s < 60; ++s) {
        if (s > 0)
            for (auto& channel : audio)
                std::fill(channel.begin(), channel.end(), 0.0f);
        host.render(*core, audio, 0, second);
        ASSERT_TRUE(allSamplesFinite(audio)) << s;
        for (const auto& channel : audio)
            for (const float x : channel)
                peak = std::max(peak, std::fabs(x));
    }
    EXPECT_LT(peak, 10.0f);
    // Still ringing after a minute: the decay time is 20 s.
    EXPECT_GT(reverbEnergy(audio[0]), 0.0);
}

TEST(QuorinReverb, BadParameterValuesAndIndicesKeepTheOutputFinite)
{
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), -1.0f, 2.0f, 1e30f, -1e30f};
    const uint32_t indices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1000, 0xFFFFFFFFu};
    for (const int32_t voicing : {0, 1}) {
        auto core = makeReverb(voicing, 44100.0f, 2);
        CoreHostLoop host;
        for (const uint32_t index : indices) {
            for (const float value : values) {
                SCOPED_TRACE(testing::Message() << voicing << " " << index << " " << value);
                core->setParameter(index, value);
                ReverbChannels audio = reverbNoise(2, 96, index);
                host.render(*core, audio, 0, 96);
                ASSERT_TRUE(allSamplesFinite(audio));
                const float stored = core->getParameter(index);
                if (index < 10)
                    EXPECT_TRUE(stored >= 0.0f && stored <= 1.0f) << stored;
                else
                    EXPECT_EQ(stored, 0.0f);
            }
        }
        // A NaN stores nothing; the last finite value holds.
        core->setParameter(4, 0.25f);
        core->setParameter(4, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(core->getParameter(4), 0.25f);
        // Through the ramps that all of this started.
        ReverbChannels audio = reverbNoise(2, 44100, 5);
        host.render(*core, audio, 0, 44100);
        EXPECT_TRUE(allSamplesFinite(audio));
    }
}

TEST(QuorinReverb, RefusedSampleRatesChangeNothing)
{
    auto core = makeReverb(0, 44100.0f, 2);
    for (const auto& [rate, block] : std::initializer_list<std::pair<float, int32_t>>{
             {std::numeric_limits<float>::quiet_NaN(), 32}, {0.0f, 32}, {-44100.0f, 32}, {1e9f, 32},
             {std::numeric_limits<float>::infinity(), 32}, {44100.0f, 0}, {96000.0f, -5}}) {
        EXPECT_FALSE(core->setSampleRate(rate, block)) << rate << " " << block;
        EXPECT_EQ(core->internalRate, 44100.0f);
        EXPECT_EQ(core->controlBank.rampBlocks(), 69);
    }
}

// The engine sets the count every block; only a new count may rebuild, and
// a count beyond the output chains is refused. Either way the state a twin
// core keeps is kept.
TEST(QuorinReverb, SetNumInputsKeepsTheStateUnlessTheCountChanges)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto core = makeReverb(0, rate, 2);
        auto twin = makeReverb(0, rate, 2);
        ReverbChannels a = reverbNoise(2, 2000, 9);
        ReverbChannels b = a;
        CoreHostLoop hostA, hostB;
        hostA.render(*core, a, 0, 2000);
        hostB.render(*twin, b, 0, 2000);

        EXPECT_FALSE(core->setNumInputs(17));
        EXPECT_FALSE(core->setNumInputs(-3));
        EXPECT_TRUE(core->setNumInputs(2));
        EXPECT_EQ(core->getNumInputs(), 2);

        ReverbChannels silenceA(2, std::vector<float>(4000, 0.0f));
        ReverbChannels silenceB = silenceA;
        hostA.render(*core, silenceA, 0, 4000);
        hostB.render(*twin, silenceB, 0, 4000);
        EXPECT_EQ(silenceA, silenceB);
        EXPECT_GT(reverbEnergy(silenceA[0]), 0.0);
    }
}

// A new count while running rebuilds the chains with the settings the
// controls stand at, not with flat filters and full bandwidth.
TEST(QuorinReverb, ANewChannelCountKeepsTheCurrentChainSettings)
{
    for (const int32_t voicing : {0, 1}) {
        SCOPED_TRACE(voicing);
        auto core = makeReverb(voicing, 44100.0f, 2, {{4, 0.8f}, {6, 0.5f}, {7, 1.0f}});
        const float lowPass = core->outputChains[0].lowPassCoefficient;
        const OV::DSP::StateVariableFilter shelf = core->outputChains[0].shelf;
        const float diffusion = core->outputChains[0].stages[0].p;
        float taps[32][16];
        std::copy_n(&core->outputMatrix[0][0], 32 * 16, &taps[0][0]);
        ASSERT_TRUE(core->setNumInputs(3));
        ASSERT_TRUE(core->setNumInputs(2));
        for (const QuorinReverb::OutputChain& chain : core->outputChains) {
            EXPECT_EQ(chain.lowPassCoefficient, lowPass);
            EXPECT_EQ(chain.shelf.m1, shelf.m1);
            EXPECT_EQ(chain.shelf.m2, shelf.m2);
            EXPECT_EQ(chain.stages[0].p, diffusion);
        }
        EXPECT_TRUE(std::equal(&taps[0][0], &taps[0][0] + 32 * 16, &core->outputMatrix[0][0]));
    }
}

// Every channel layout hears the reverb: more than two channels take line i
// on channel i in both voicings, at host rates with and without resampling.
TEST(QuorinReverb, EveryChannelOfEveryLayoutCarriesTheWetSignal)
{
    for (const int32_t voicing : {0, 1}) {
        for (const float rate : {44100.0f, 96000.0f}) {
            for (const int32_t channels : {1, 2, 3, 4, 16}) {
                SCOPED_TRACE(testing::Message() << voicing << " " << rate << " " << channels);
                // Diffusion moves after the start, so the "Hall" taps are
                // also blended while running.
                auto core = makeReverb(voicing, rate, channels, {{8, 1.0f}});
                ReverbChannels audio = reverbNoise(channels, 4096, 4);
                CoreHostLoop host;
                host.render(*core, audio, 0, 1024);
                core->setParameter(4, 0.9f);
                host.render(*core, audio, 1024, 3072);
                ASSERT_TRUE(allSamplesFinite(audio));
                for (int32_t ch = 0; ch < channels; ++ch)
                    EXPECT_GT(reverbEnergy(audio[std::size_t(ch)]), 1e-7) << ch;
                if (channels <= 2)
                    continue;
                for (int32_t j = 0; j < 32; ++j)
                    for (int32_t ch = 0; ch < 16; ++ch)
                        EXPECT_EQ(core->outputMatrix[j][ch], j == ch && ch < channels ? 1.0f : 0.0f);
            }
        }
    }
}

// The longest line at the largest size, modulated as deep as the parameter
// goes, plus the interpolation's second tap, still lies inside the ring.
TEST(QuorinReverb, TankLinesHoldTheirLongestModulatedRead)
{
    for (const int32_t voicing : {0, 1}) {
        auto core = makeReverb(voicing, 44100.0f, 2, {{1, 1.0f}, {3, 1.0f}});
        for (int32_t j = 0; j < 31; ++j) {
            const float deepest = core->lineLength[j] + core->modDepth - 1.0f;
            EXPECT_GT(core->tankLines[j].capacity(), uint32_t(deepest) + 1u) << voicing << " line " << j;
        }
    }
}

// The engine's control blocks seen from the core: two host calls of 20
// frames become updateParameters at frames 0 and 32 and calls of 20, 12 and
// 8 frames, and the result equals one call of 40.
TEST(QuorinReverb, ControlBlocksOfTwentyFrameCalls)
{
    class RecordingReverb : public QuorinReverb {
    public:
        RecordingReverb()
            : QuorinReverb(0)
        {
        }
        void updateParameters() override
        {
            updates.push_back(framesSoFar);
            QuorinReverb::updateParameters();
        }
        void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                     int32_t flags) override
        {
            calls.push_back(int32_t(numFrames));
            framesSoFar += int32_t(numFrames);
            QuorinReverb::process(inputs, outputs, numFrames, reserved, flags);
        }
        std::vector<int32_t> updates, calls;
        int32_t framesSoFar = 0;
    };

    RecordingReverb split;
    RecordingReverb whole;
    for (QuorinReverb* core : {static_cast<QuorinReverb*>(&split), static_cast<QuorinReverb*>(&whole)}) {
        core->init();
        core->setSampleRate(44100.0f, 32);
        core->setParameter(8, 1.0f);
        core->resume();
    }
    const ReverbChannels input = reverbNoise(2, 40, 2);
    ReverbChannels a = input;
    ReverbChannels b = input;
    CoreHostLoop splitHost, wholeHost;
    splitHost.render(split, a, 0, 20);
    splitHost.render(split, a, 20, 20);
    wholeHost.render(whole, b, 0, 40);
    EXPECT_EQ(split.updates, (std::vector<int32_t>{0, 32}));
    EXPECT_EQ(split.calls, (std::vector<int32_t>{20, 12, 8}));
    EXPECT_EQ(whole.calls, (std::vector<int32_t>{32, 8}));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, input);
}

// A host may pass no channels at all, also before it knows its count.
TEST(QuorinReverb, NoChannelsProcessNothing)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        auto core = makeReverb(1, rate, 2);
        ASSERT_TRUE(core->setNumInputs(0));
        core->requestStop();
        const int32_t tail = core->tailFrames;
        core->updateParameters();
        core->process(nullptr, nullptr, 32, nullptr, 0);
        EXPECT_EQ(core->tailFrames, tail - 32);
        for (const float x : core->lineOut)
            EXPECT_EQ(x, 0.0f);
        ASSERT_TRUE(core->setNumInputs(2));
        ReverbChannels audio = reverbNoise(2, 512, 3);
        CoreHostLoop host;
        host.render(*core, audio, 0, 512);
        EXPECT_TRUE(allSamplesFinite(audio));
    }
}

// A clear leaves nothing to ring: not the tank, not the output chains'
// filters, not the converters' histories.
TEST(QuorinReverb, ClearedStateRingsNoMore)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto core = makeReverb(1, rate, 2, {{8, 1.0f}});
        ReverbChannels audio = reverbNoise(2, 2000, 8);
        CoreHostLoop host;
        host.render(*core, audio, 0, 2000);
        core->reset();
        ReverbChannels silence(2, std::vector<float>(2000, 0.0f));
        host.render(*core, silence, 0, 2000);
        EXPECT_EQ(silence, ReverbChannels(2, std::vector<float>(2000, 0.0f)));
    }
}

// A NaN or infinite input sample, or one so large that the tank would
// overflow, is heard as a 0 sample: the output is the one a 0 there gives,
// finite, and the reverb goes on with what follows.
TEST(QuorinReverb, BadInputSamplesAreHeardAsZero)
{
    struct Case {
        int32_t voicing;
        float rate;
        int32_t channels;
        float value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0, 44100.0f, 2, nan},       {1, 44100.0f, 2, infinity}, {0, 96000.0f, 2, -infinity},
        {1, 96000.0f, 1, nan},       {0, 48000.0f, 1, infinity}, {1, 44100.0f, 3, nan},
        {0, 44100.0f, 2, std::numeric_limits<float>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.voicing << " " << c.rate << " " << c.channels << " " << c.value);
        auto core = makeReverb(c.voicing, c.rate, c.channels);
        auto twin = makeReverb(c.voicing, c.rate, c.channels);
        ReverbChannels audio = reverbNoise(c.channels, 3000, 12);
        ReverbChannels expected = audio;
        for (int32_t ch = 0; ch < c.channels; ++ch) {
            audio[std::size_t(ch)][std::size_t(1000 + ch)] = c.value;
            expected[std::size_t(ch)][std::size_t(1000 + ch)] = 0.0f;
        }
        CoreHostLoop host, twinHost;
        host.render(*core, audio, 0, 3000);
        twinHost.render(*twin, expected, 0, 3000);
        ASSERT_TRUE(allSamplesFinite(audio));
        EXPECT_EQ(audio, expected);
        EXPECT_GT(reverbEnergy(std::vector<float>(audio[0].begin() + 2000, audio[0].end())), 1.0);
    }
}

// A state that holds a NaN (as one bad sample left it before inputs were
// checked) is gone after a clear, after suspend and resume, and after the
// engine's preparation for a rate: the core then sounds as a new one.
TEST(QuorinReverb, ClearSuspendAndPreparationRecoverAPoisonedCore)
{
    struct Recovery {
        const char* name;
        void (*recover)(QuorinReverb&);
        // The rate the core runs at afterwards.
        float rate;
    };
    const Recovery recoveries[] = {
        {"clear", [](QuorinReverb& core) { core.reset(); }, 44100.0f},
        {"suspend and resume",
         [](QuorinReverb& core) {
             core.suspend();
             core.resume();
         },
         44100.0f},
        {"tail counted down, then resume",
         [](QuorinReverb& core) {
             core.requestStop();
             core.tailFrames = 1;
             float silence[2][1] = {};
             const float* in[2] = {silence[0], silence[1]};
             float* out[2] = {silence[0], silence[1]};
             core.process(in, out, 1, nullptr, 0);
             ASSERT_FALSE(core.isRunning());
             core.resume();
         },
         44100.0f},
        // As the engine prepares its effects for a new rate.
        {"new rate",
         [](QuorinReverb& core) {
             core.suspend();
             core.setSampleRate(48000.0f, core_test::kControlBlock);
             core.reset();
             core.resume();
         },
         48000.0f},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int32_t voicing : {0, 1}) {
        for (const Recovery& recovery : recoveries) {
            SCOPED_TRACE(testing::Message() << voicing << " " << recovery.name);
            auto core = makeReverb(voicing, 44100.0f, 2, {{8, 0.7f}});
            ReverbChannels before = reverbNoise(2, 1000, 13);
            CoreHostLoop host;
            host.render(*core, before, 0, 1000);
            for (QuorinReverb::OutputChain& chain : core->outputChains) {
                chain.shelf.ic1 = nan;
                chain.shelf.ic2 = nan;
                chain.lowPassState = nan;
                chain.stages[2].z[1] = nan;
                chain.stages[3].lines[0].buffer[5] = nan;
            }
            core->lineState[4] = nan;
            core->lineRead[7] = nan;
            core->tankLines[9].buffer[100] = nan;
            core->preDelayLines[1].buffer[3] = nan;

            recovery.recover(*core);
            auto fresh = makeReverb(voicing, recovery.rate, 2, {{8, 0.7f}});
            ReverbChannels after = reverbNoise(2, 3000, 14);
            ReverbChannels expected = after;
            CoreHostLoop afterHost, freshHost;
            afterHost.render(*core, after, 0, 3000);
            freshHost.render(*fresh, expected, 0, 3000);
            ASSERT_TRUE(allSamplesFinite(after));
            EXPECT_EQ(after, expected);
        }
    }
}

// After the input stops the tail ends in exact zeros, with denormals flushed
// as on the render threads and without: within the frames it takes to fall
// 300 dB (the silence floor) at 60 dB per decay time, every state the core
// reads again is 0, so it stays silent for ever.
TEST(QuorinReverb, TailEndsInExactZeros)
{
    struct Case {
        int32_t voicing;
        float rate;
        bool flushDenormals;
    };
    const Case cases[] = {{0, 44100.0f, true}, {1, 44100.0f, false}, {1, 96000.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.voicing << " " << c.rate << " " << c.flushDenormals);
        std::optional<platform::FloatingPointMode> audioMode;
        if (c.flushDenormals)
            audioMode.emplace();
        // Decay 0.5 s, the rest at the core's defaults, wet only.
        auto core = makeReverb(c.voicing, c.rate, 2, {{0, 0.0f}, {8, 1.0f}});
        const auto bound = int32_t(5.0 * 0.5 * c.rate);
        ReverbChannels audio(2, std::vector<float>(std::size_t(bound), 0.0f));
        audio[0][0] = 1.0f;
        audio[1][0] = -1.0f;
        CoreHostLoop host;
        host.render(*core, audio, 0, bound);
        EXPECT_GT(reverbEnergy(audio[0]), 1e-3);
        for (const auto& channel : audio)
            EXPECT_EQ(std::vector<float>(channel.end() - 100, channel.end()), std::vector<float>(100, 0.0f));
        const auto isZero = [](float x) { return x == 0.0f; };
        // A tank line's ring is longer than its reads reach: what lies beyond
        // is never heard again and is overwritten in time.
        for (int32_t j = 0; j < QuorinReverb::kTankLines; ++j) {
            const QuorinReverb::DelayLine& line = core->tankLines[j];
            const auto reach = uint32_t(core->lineLength[j] + int32_t(QuorinReverb::kMaxModDepth) + 2);
            for (uint32_t back = 1; back <= reach; ++back)
                ASSERT_EQ(line.buffer[(line.writeIndex - back) & line.mask], 0.0f) << "line " << j << " " << back;
        }
        EXPECT_TRUE(std::all_of(core->lineOut, core->lineOut + 32, isZero));
        EXPECT_TRUE(std::all_of(core->lineRead, core->lineRead + 32, isZero));
        for (const QuorinReverb::OutputChain& chain : core->outputChains) {
            EXPECT_EQ(chain.shelf.ic1, 0.0f);
            EXPECT_EQ(chain.shelf.ic2, 0.0f);
            EXPECT_EQ(chain.lowPassState, 0.0f);
            for (const QuorinReverb::DiffusionStage& stage : chain.stages) {
                EXPECT_TRUE(std::all_of(stage.z, stage.z + 3, isZero));
                for (const QuorinReverb::DelayLine& line : stage.lines)
                    EXPECT_TRUE(std::all_of(line.buffer.get(), line.buffer.get() + line.capacity(), isZero));
            }
        }
    }
}

TEST(QuorinReverb, CopyStateRampsToTheSourceParameters)
{
    auto source = makeReverb(0, 44100.0f, 2, {{0, 0.7f}, {1, 0.5f}, {9, 0.3f}});
    auto target = makeReverb(0, 44100.0f, 2);
    target->copyStateFrom(*source);
    EXPECT_EQ(target->getParameter(0), 0.7f);
    EXPECT_EQ(target->getParameter(9), 0.3f);
    // Nothing moves before the next control block, then it ramps.
    EXPECT_NE(target->lengthBank.current(5), source->lengthBank.current(5));
    target->updateParameters();
    EXPECT_TRUE(target->lengthBank.isRamping());
    EXPECT_EQ(target->lengthBank.target(5), source->lengthBank.current(5));
    EXPECT_EQ(target->controlBank.target(1), source->controlBank.current(1));

    // From the other voicing only the parameters come over, mapped to this
    // core's own line lengths.
    auto hall = makeReverb(1, 44100.0f, 2);
    hall->copyStateFrom(*source);
    EXPECT_EQ(hall->getParameter(1), 0.5f);
    EXPECT_EQ(hall->hallMode, 1);
    hall->updateParameters();
    auto reference = makeReverb(1, 44100.0f, 2, {{1, 0.5f}});
    for (std::size_t j = 0; j < 31; ++j)
        EXPECT_EQ(hall->lengthBank.target(j), reference->lengthBank.current(j));
}
