/*
 * Checks the way from channel buffers to a note: the channels are mixed to mono, brought to the
 * analysis rate and searched for a pitch. Mixing and resampling are tested alone, then the whole
 * chain at 44.1 and 48 kHz. Input without a usable signal, such as no channels or a rate of 0,
 * must end in an empty vector or note 0.
 */
#include "tagging/SampleAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using ov::dsp::aligned_vector;
using ov::dsp::channel_buffers;

namespace {

aligned_vector sine(double frequency, size_t frames, double rate)
{
    aligned_vector x(frames);
    for (size_t n = 0; n < frames; ++n)
        x[n] = float(0.8 * std::sin(2.0 * std::numbers::pi * frequency * double(n) / rate));
    return x;
}

} // namespace

TEST(SampleAnalysis, MonoMixKeepsTheFirstChannelsLength)
{
    // Past the shorter channel's end the sum is still divided by two: (0.5 + 0) / 2 = 0.25. These
    // values are exact in binary, so exact comparison holds.
    const aligned_vector left(1000, 0.5f);
    const aligned_vector right(800, 0.25f);
    const aligned_vector mono = ov::tagging::mixToMono({left, right});
    ASSERT_EQ(mono.size(), 1000u);
    for (size_t i = 0; i < 800; ++i)
        ASSERT_EQ(mono[i], 0.375f) << i;
    for (size_t i = 800; i < 1000; ++i)
        ASSERT_EQ(mono[i], 0.25f) << i;
    // A longer second channel is cut to the first's length.
    EXPECT_EQ(ov::tagging::mixToMono({right, left}), aligned_vector(800, 0.375f));
    const aligned_vector tone = sine(440.0, 777, 44100.0);
    EXPECT_EQ(ov::tagging::mixToMono({tone}), tone);
    EXPECT_TRUE(ov::tagging::mixToMono({}).empty());
}

TEST(SampleAnalysis, ResampledLengthIsTheCeilingOfTheRatio)
{
    struct Case {
        size_t frames;
        float rate;
        size_t resampled;
    };
    // 48001 frames at 48 kHz come to 22050.46, which rounding to nearest would make 22050; the
    // ceiling gives 22051. One frame at 96 kHz still leaves one.
    for (const Case& c : {Case{44101, 44100.0f, 22051}, Case{44100, 44100.0f, 22050}, Case{22050, 22050.0f, 22050},
                          Case{48001, 48000.0f, 22051}, Case{1, 96000.0f, 1}, Case{1000, 11025.0f, 2000},
                          Case{0, 44100.0f, 0}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(ov::tagging::resampleTo(aligned_vector(c.frames, 0.1f), c.rate, ov::tagging::kAnalysisRate).size(),
                  c.resampled);
    }
    const aligned_vector same = sine(440.0, 5000, 22050.0);
    EXPECT_EQ(ov::tagging::resampleTo(same, 22050.0f, 22050.0f), same);
    // A rate the converter refuses gives no signal instead of a division by zero.
    EXPECT_TRUE(ov::tagging::resampleTo(same, 0.0f, 22050.0f).empty());
    // NaN fails every ordered comparison, so a plain test for rate <= 0 would let it through.
    EXPECT_TRUE(ov::tagging::resampleTo(same, std::nanf(""), 22050.0f).empty());
}

TEST(SampleAnalysis, PitchOfStereoSamplesAtTheirOwnRates)
{
    struct Case {
        const char* name;
        channel_buffers channels;
        float rate;
        float note;
    };
    // 26460 frames at 44.1 kHz and 28800 at 48 kHz both last 0.6 s, which is 13230 samples at
    // 22050 Hz.
    aligned_vector inverted = sine(440.0, 26460, 44100.0);
    for (float& v : inverted)
        v = -v;
    const Case cases[] = {
        {"440 Hz, 0.6 s at 44.1 kHz", {sine(440.0, 26460, 44100.0), sine(440.0, 26460, 44100.0)}, 44100.0f, 69.0f},
        {"440 Hz, 0.6 s at 48 kHz", {sine(440.0, 28800, 48000.0), sine(440.0, 28800, 48000.0)}, 48000.0f, 69.0f},
        {"x and -x mix to silence", {sine(440.0, 26460, 44100.0), inverted}, 44100.0f, 0.0f},
        {"no channels", {}, 44100.0f, 0.0f},
        {"a rate of 0", {sine(440.0, 26460, 44100.0)}, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ov::tagging::analysePitch(c.channels, c.rate), c.note, 0.01f) << c.name;
}
