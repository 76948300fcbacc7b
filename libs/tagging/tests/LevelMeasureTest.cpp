/*
 * Checks level measurement on signals whose level follows from arithmetic: sines, constants,
 * bursts and silence. Most tests go through level(), which fixes a 0.4 s window and a 0.1 s hop;
 * the test of bad arguments calls measureLevel directly to vary them. Together they pin how a
 * signal is cut into frames, what happens when it is shorter than one, and how channels combine.
 */
#include "tagging/LevelMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

using ov::dsp::aligned_vector;
using ov::dsp::channel_buffers;
using ov::tagging::LevelMode;

namespace {

aligned_vector sine(double frequency, double amplitude, size_t frames, double rate)
{
    aligned_vector x(frames);
    for (size_t n = 0; n < frames; ++n)
        x[n] = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(n) / rate));
    return x;
}

float level(const channel_buffers& channels, float rate, LevelMode mode)
{
    return ov::tagging::measureLevel(channels, rate, int(mode), 0.4f, 0.1f);
}

// Compared with EXPECT_EQ, because the difference of two infinities is NaN and a tolerance check
// would fail.
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();

} // namespace

TEST(LevelMeasure, SinesByTheirFramesAndByTheWholeSignal)
{
    struct Case {
        const char* name;
        double amplitude;
        size_t frames;
        LevelMode mode;
        float db;
        float tolerance;
    };
    // A full-scale sine has an RMS of 1 / sqrt(2), or -3.0103 dB, and half the amplitude takes off
    // another 6.0206. At 48 samples per cycle, sample 12 falls on the crest, so the peak is
    // reached exactly. The 9600-sample signals are shorter than a 19200-sample frame and are
    // measured whole.
    const Case cases[] = {
        {"rms, 1 s", 1.0, 48000, LevelMode::Rms, -3.0103f, 1e-3f},
        {"peak on the crest", 1.0, 48000, LevelMode::Peak, 0.0f, 1e-6f},
        {"loudness, 1 s", 1.0, 48000, LevelMode::Loudness, -3.04f, 0.01f},
        {"rms, 0.2 s, whole signal", 0.5, 9600, LevelMode::Rms, -9.0309f, 1e-3f},
        {"loudness, 0.2 s, whole signal", 0.5, 9600, LevelMode::Loudness, -9.06f, 0.01f},
        {"peak, 0.2 s", 0.5, 9600, LevelMode::Peak, -6.0206f, 1e-4f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(level({sine(1000.0, c.amplitude, c.frames, 48000.0)}, 48000.0f, c.mode), c.db, c.tolerance)
            << c.name;
    // The shelf lifts high frequencies by about 4 dB before the 0.691 dB offset.
    EXPECT_NEAR(level({sine(10000.0, 1.0, 48000, 48000.0)}, 48000.0f, LevelMode::Loudness), -3.0103f + 3.97f - 0.691f,
                0.05f);
}

TEST(LevelMeasure, TheLouderChannelWins)
{
    const channel_buffers stereo = {sine(1000.0, 0.25, 48000, 48000.0), sine(1000.0, 0.5, 48000, 48000.0)};
    for (LevelMode mode : {LevelMode::Rms, LevelMode::Peak, LevelMode::Loudness}) {
        SCOPED_TRACE(int(mode));
        // Exact equality shows that the quieter channel adds nothing: the levels are neither
        // summed nor averaged. The louder one is second, so taking the first channel would fail as
        // well.
        EXPECT_EQ(level(stereo, 48000.0f, mode), level({stereo[1]}, 48000.0f, mode));
        EXPECT_GT(level(stereo, 48000.0f, mode), level({stereo[0]}, 48000.0f, mode) + 6.0f);
    }
}

TEST(LevelMeasure, BadWindowOrHopRaisesItsMessage)
{
    // At 0.1 s this is shorter than a window, so the arguments must be checked even when no frame
    // fits.
    const channel_buffers mono = {sine(1000.0, 1.0, 4800, 48000.0)};
    struct Case {
        float window;
        float hop;
        const char* message;
    };
    // The third row has both values wrong and expects the message about the window, so that is
    // checked first. NaN must be refused too, which a test for values at or below 0 would miss.
    const Case cases[] = {
        {0.0f, 0.1f, "invalid frameSize, got 0, expected positive number"},
        {std::numeric_limits<float>::quiet_NaN(), 0.1f, "invalid frameSize, got nan, expected positive number"},
        {-0.5f, -1.0f, "invalid frameSize, got -0.5, expected positive number"},
        {0.4f, -1.0f, "invalid hopSize, got -1, expected positive number"},
        {0.4f, std::numeric_limits<float>::quiet_NaN(), "invalid hopSize, got nan, expected positive number"},
    };
    for (const Case& c : cases) {
        try {
            ov::tagging::measureLevel(mono, 48000.0f, int(LevelMode::Rms), c.window, c.hop);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

// At 48 kHz the frames are 19200 samples every 4800: a burst filling the last
// 4800 of 24000 samples is a quarter of the second frame, and the tail past the
// last whole frame is never measured.
TEST(LevelMeasure, FramesOfFourTenthsEveryTenthOfASecond)
{
    aligned_vector burst(24000, 0.0f);
    std::fill(burst.begin() + 19200, burst.end(), 1.0f);
    // The first frame is silent and the second has a mean square of 0.25, or -6.02 dB. The louder
    // frame is the answer; averaging the two would give -9.03.
    EXPECT_NEAR(level({burst}, 48000.0f, LevelMode::Rms), -6.0206f, 1e-4f);
    // One sample short of a second whole frame.
    aligned_vector tail(19200 + 4799, 0.0f);
    std::fill(tail.begin() + 19200, tail.end(), 1.0f);
    EXPECT_EQ(level({tail}, 48000.0f, LevelMode::Rms), kMinusInfinity);
    // The peak is taken over all samples, the tail included.
    EXPECT_EQ(level({tail}, 48000.0f, LevelMode::Peak), 0.0f);
}

// F samples make one frame of their own; F - 1 are measured whole, over their own count.
TEST(LevelMeasure, OneFrameAndTheWholeSignal)
{
    // Padding a short signal to a full frame would show here: a single sample of 0.5 would read
    // about -48.9 dB.
    for (size_t frames : {size_t(19200), size_t(19199), size_t(1)}) {
        SCOPED_TRACE(frames);
        EXPECT_NEAR(level({aligned_vector(frames, 0.5f)}, 48000.0f, LevelMode::Rms), -6.0206f, 2e-5f);
    }
}

TEST(LevelMeasure, NoSamplesAndSilenceAreMinusInfinity)
{
    for (LevelMode mode : {LevelMode::Rms, LevelMode::Peak, LevelMode::Loudness}) {
        SCOPED_TRACE(int(mode));
        // One channel without samples, then a silent one, then no channels at all.
        EXPECT_EQ(level({aligned_vector{}}, 48000.0f, mode), kMinusInfinity);
        EXPECT_EQ(level({aligned_vector(30000, 0.0f)}, 48000.0f, mode), kMinusInfinity);
        EXPECT_EQ(level({}, 48000.0f, mode), kMinusInfinity);
        // A channel without samples beside a sounding one leaves the sounding one's level.
        const aligned_vector tone = sine(1000.0, 1.0, 48000, 48000.0);
        EXPECT_EQ(level({aligned_vector{}, tone}, 48000.0f, mode), level({tone}, 48000.0f, mode));
    }
    // Ones read 0 dB both as RMS and as peak, so this check does not tell which of the two mode 3
    // uses.
    EXPECT_EQ(ov::tagging::measureLevel({aligned_vector(100, 1.0f)}, 48000.0f, 3, 0.4f, 0.1f), 0.0f);
}
