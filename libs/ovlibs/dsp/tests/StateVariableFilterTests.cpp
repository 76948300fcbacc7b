/*
 * Runs StateVariableFilter one sample at a time and checks its gains, its memories and that its
 * output stays finite. The gain helpers take the filter by value, so a filter designed once can be
 * measured at several frequencies, each time from the state it was passed in with. The tests on
 * noise need no expected waveform: they compare the output with the input itself, or with a second
 * filter that started as a copy and is fed the same samples.
 */
#include "dsp/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using OV::DSP::StateVariableFilter;

// Steady-state gain of the filter for a sine of the given frequency: the
// filter settles first, then the output is projected on sine and cosine over
// whole periods. A frequency of 0 measures DC with a constant input.
double svfSineGain(StateVariableFilter filter, double frequency, double rate)
{
    const int settle = static_cast<int>(rate); // one second
    const int periods = 200;
    // The length is rounded to whole samples, so it misses 200 full periods by at most half a
    // sample. 1000 Hz at 48000 gives 200 * 48 = 9600 samples, while 5 Hz at 44100 takes 1,764,000.
    const int length = frequency > 0.0 ? static_cast<int>(std::lround(periods * rate / frequency)) : 4800;
    auto at = [&](int n) { return frequency > 0.0 ? std::sin(2.0 * std::numbers::pi * frequency * n / rate) : 1.0; };
    for (int n = 0; n < settle; ++n)
        filter.process(static_cast<float>(at(n)));
    double sine = 0.0;
    double cosine = 0.0;
    // n runs on from the settling loop, so the sine's phase has no jump here that would start a
    // new transient inside the measurement.
    for (int n = settle; n < settle + length; ++n) {
        const double y = filter.process(static_cast<float>(at(n)));
        // At 0 Hz there is no period to project on, so the plain sum is kept in sine and its mean
        // becomes the gain.
        if (frequency == 0.0) {
            sine += y;
            continue;
        }
        const double phase = 2.0 * std::numbers::pi * frequency * n / rate;
        sine += y * std::sin(phase);
        cosine += y * std::cos(phase);
    }
    if (frequency == 0.0)
        return sine / length;
    // An output A*sin(phase + shift) leaves A*length/2*cos(shift) in one sum and
    // A*length/2*sin(shift) in the other. Their hypotenuse removes the shift, and 2/length leaves
    // A, which is the gain because the input amplitude is 1.
    return 2.0 * std::hypot(sine, cosine) / length;
}

// Gain at half the rate, where the sine is +1, -1, +1, ...
double svfNyquistGain(StateVariableFilter filter)
{
    float y = 0.0f;
    for (int n = 0; n < 48000; ++n)
        y = filter.process(n % 2 == 0 ? 1.0f : -1.0f);
    // Only the last output counts, once the start has died away. Its sign alternates with the
    // input, hence the magnitude.
    return std::abs(y);
}

TEST(StateVariableFilter, ResponsesAtDcCutoffAndNyquistMatchTheDesign)
{
    struct Case {
        int type;
        float gainDb;
        float cutoff;
        float quality;
        float rate;
    };
    const Case cases[] = {
        {StateVariableFilter::lowShelf, 12.0f, 1000.0f, 0.707f, 48000.0f},
        {StateVariableFilter::lowShelf, -9.0f, 250.0f, 1.5f, 44100.0f},
        {StateVariableFilter::highShelf, 12.0f, 1000.0f, 0.707f, 48000.0f},
        {StateVariableFilter::highShelf, -6.0f, 4000.0f, 0.5f, 96000.0f},
        {StateVariableFilter::bell, 12.0f, 1000.0f, 2.0f, 48000.0f},
        {StateVariableFilter::bell, -15.0f, 3000.0f, 0.8f, 44100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " gain " << c.gainDb << " dB at " << c.cutoff);
        StateVariableFilter filter;
        filter.design(c.cutoff, c.quality, c.gainDb, c.type, c.rate);
        // Dividing by 40 makes a the square root of the linear gain: at 12 dB a is about 1.995 and
        // a * a about 3.98. A shelf reaches a * a at its own end and half the decibels, a, at the
        // cutoff; a bell reaches a * a at the cutoff and leaves both ends at 1.
        const double a = std::pow(10.0, c.gainDb / 40.0);
        double dc = 1.0;
        double cutoff = a;
        double nyquist = 1.0;
        if (c.type == StateVariableFilter::lowShelf)
            dc = a * a;
        else if (c.type == StateVariableFilter::highShelf)
            nyquist = a * a;
        else
            cutoff = a * a;
        EXPECT_NEAR(svfSineGain(filter, 0.0, c.rate), dc, 1e-3 * dc);
        EXPECT_NEAR(svfSineGain(filter, c.cutoff, c.rate), cutoff, 1e-3 * cutoff);
        EXPECT_NEAR(svfNyquistGain(filter), nyquist, 1e-3 * nyquist);
    }
}

TEST(StateVariableFilter, PlusTwelveDecibelLowShelfIsAboutFourAtDcAndOneNearNyquist)
{
    StateVariableFilter filter;
    filter.design(500.0f, 0.707f, 12.0f, StateVariableFilter::lowShelf, 44100.0f);
    EXPECT_NEAR(svfSineGain(filter, 5.0, 44100.0), 3.98, 0.01);
    EXPECT_NEAR(svfSineGain(filter, 21000.0, 44100.0), 1.0, 0.01);
}

std::vector<float> svfNoise(int length)
{
    // The fixed seed gives the same samples on every call, so a failure can be repeated.
    std::mt19937 generator(19);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(length);
    for (float& s : samples)
        s = uniform(generator);
    return samples;
}

TEST(StateVariableFilter, ZeroGainPassesTheSignalUnchangedInEveryType)
{
    const std::vector<float> noise = svfNoise(2000);
    for (int type : {StateVariableFilter::lowShelf, StateVariableFilter::highShelf, StateVariableFilter::bell}) {
        StateVariableFilter filter;
        filter.design(800.0f, 0.9f, 0.0f, type, 48000.0f);
        // The comparison is exact: a single rounding difference at 0 dB fails the test.
        for (float x : noise)
            ASSERT_EQ(filter.process(x), x) << "type " << type;
    }
}

TEST(StateVariableFilter, RedesignKeepsTheMemoriesAndAnUnknownTypeChangesNothing)
{
    const std::vector<float> noise = svfNoise(4000);
    StateVariableFilter reference;
    reference.design(1200.0f, 0.7f, 6.0f, StateVariableFilter::highShelf, 48000.0f);
    // The copy takes over the design and the memories, so both filters start in the same state.
    StateVariableFilter redesigned = reference;
    for (std::size_t n = 0; n < noise.size(); ++n) {
        if (n == 1000) // the same design while running: no reset, no step
            redesigned.design(1200.0f, 0.7f, 6.0f, StateVariableFilter::highShelf, 48000.0f);
        // These arguments differ widely from the running design, so a call that took any of them
        // would separate the two outputs.
        if (n == 2000)
            redesigned.design(90.0f, 3.0f, -20.0f, 3, 44100.0f);
        if (n == 3000)
            redesigned.design(90.0f, 3.0f, -20.0f, -1, 44100.0f);
        ASSERT_EQ(redesigned.process(noise[n]), reference.process(noise[n])) << "at " << n;
    }
}

TEST(StateVariableFilter, BadParametersGiveFiniteOutput)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float frequency;
        float quality;
        float gainDb;
        float rate;
        // Rows with false ask only for finite results; their output may differ from the earlier
        // design.
        bool keepsDesign; // refused: the filter runs on as it was
    };
    const Case cases[] = {
        {nan, 0.7f, 6.0f, 48000.0f, true},
        {1000.0f, nan, 6.0f, 48000.0f, true},
        {1000.0f, 0.7f, nan, 48000.0f, true},
        {1000.0f, 0.7f, 6.0f, nan, true},
        {1000.0f, 0.7f, 6.0f, 0.0f, true},
        {1000.0f, 0.7f, 6.0f, -48000.0f, true},
        {1000.0f, 0.7f, 6.0f, inf, true},
        {inf, 0.7f, 6.0f, 48000.0f, false},
        {-inf, 0.7f, 6.0f, 48000.0f, false},
        {-500.0f, 0.7f, 6.0f, 48000.0f, false},
        {30000.0f, 0.7f, 6.0f, 48000.0f, false},
        {1000.0f, 0.0f, 6.0f, 48000.0f, false},
        {1000.0f, -2.0f, 6.0f, 48000.0f, false},
        {1000.0f, inf, 6.0f, 48000.0f, false},
        {1000.0f, 0.7f, inf, 48000.0f, false},
        {1000.0f, 0.7f, -inf, 48000.0f, false},
        {1000.0f, 0.0f, -inf, 48000.0f, false},
        {24000.0f, 1e-9f, 1e9f, 48000.0f, false},
    };
    const std::vector<float> noise = svfNoise(20000);
    for (const Case& c : cases) {
        for (int type : {StateVariableFilter::lowShelf, StateVariableFilter::highShelf, StateVariableFilter::bell}) {
            SCOPED_TRACE(::testing::Message() << "type " << type << " f " << c.frequency << " q " << c.quality
                                              << " gain " << c.gainDb << " rate " << c.rate);
            StateVariableFilter reference;
            // Designed at 3 dB while the refused rows with a numeric gain ask for 6 dB, so taking
            // over that gain would show as a difference.
            reference.design(1000.0f, 0.7f, 3.0f, type, 48000.0f);
            StateVariableFilter filter = reference;
            filter.design(c.frequency, c.quality, c.gainDb, type, c.rate);
            bool finite = true;
            bool asBefore = true;
            for (float x : noise) {
                const float y = filter.process(x);
                // The memories are checked beside the output because they feed later samples.
                finite = finite && std::isfinite(y) && std::isfinite(filter.ic1) && std::isfinite(filter.ic2);
                // After the first mismatch the && skips the reference, which then stops advancing.
                // That is harmless, as asBefore can't become true again.
                asBefore = asBefore && y == reference.process(x);
            }
            EXPECT_TRUE(finite);
            if (c.keepsDesign) {
                EXPECT_TRUE(asBefore);
            }
        }
    }
}

} // namespace
