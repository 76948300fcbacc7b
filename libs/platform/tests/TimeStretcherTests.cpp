/*
 * Runs synthetic tones through the stretcher and measures what comes out: how long the tone is
 * audible and which frequency dominates. One helper makes the sine, another feeds it through a kit
 * block by block and gathers the output, and two more measure length and pitch. The remaining
 * tests cover the stretch that is granted for out-of-range requests and the calls that must be
 * refused. The measuring helpers take the sample rate from one shared constant, so the kits must
 * be created with the same rate.
 */
#include "platform/TimeStretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using platform::TimeStretcher;
using Quality = TimeStretcher::Quality;

constexpr float kStretchTestRate = 44100.0f;

// The amplitude of 0.5 belongs together with the 0.25 threshold in AudibleSeconds; changing one
// without the other shifts the measured length.
std::vector<float> SineSeconds(double seconds, double hz)
{
    std::vector<float> wave(static_cast<size_t>(seconds * kStretchTestRate));
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / kStretchTestRate));
    return wave;
}

// The strongest frequency of a Hann-windowed stretch of `signal` (radix-2 FFT).
double DominantHz(const std::vector<float>& signal, size_t from, size_t length)
{
    // The length must be a power of two, and from + length must not pass the end of the signal,
    // since neither is checked here.
    std::vector<std::complex<double>> bins(length);
    for (size_t i = 0; i < length; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / length);
        bins[i] = signal[from + i] * hann;
    }
    // Puts the samples in bit-reversed order, with j counting upwards from its top bit. For length
    // 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j exchanges each pair once; without
    // that test a second swap would undo the first.
    for (size_t i = 1, j = 0; i < length; ++i) {
        size_t bit = length >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(bins[i], bins[j]);
    }
    // Merges transforms of half the size into larger ones, in place. The odd half is held in a
    // temporary because its slot is overwritten before the even half has been updated.
    for (size_t size = 2; size <= length; size <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / size);
        for (size_t start = 0; start < length; start += size) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < size / 2; ++k, w *= step) {
                const std::complex<double> odd = w * bins[start + k + size / 2];
                bins[start + k + size / 2] = bins[start + k] - odd;
                bins[start + k] += odd;
            }
        }
    }
    // The parabola below is fitted to logarithms, and the tiny addend keeps an exactly zero bin
    // from giving minus infinity.
    auto magnitude = [&](size_t k) { return std::log(std::abs(bins[k]) + 1e-12); };
    // Starting at 1 leaves out the constant component in bin 0, and with the upper bound at half
    // the length both neighbours of the peak exist.
    size_t peak = 1;
    for (size_t k = 1; k < length / 2; ++k)
        if (magnitude(k) > magnitude(peak))
            peak = k;
    // Between bins: the vertex of the parabola through the peak and its neighbours.
    const double left = magnitude(peak - 1), centre = magnitude(peak), right = magnitude(peak + 1);
    // The offset leans towards the stronger neighbour: left 1, centre 3, right 2 gives 0.5 * -1 /
    // -3, about 0.17 of a bin upwards.
    const double offset = 0.5 * (left - right) / (left - 2.0 * centre + right);
    return (peak + offset) * static_cast<double>(kStretchTestRate) / length;
}

// Seconds from the first to the last frame louder than half the tone.
double AudibleSeconds(const std::vector<float>& signal)
{
    // With these start values a signal that never gets loud leaves first above last, and the
    // result is 0.
    size_t first = signal.size(), last = 0;
    for (size_t i = 0; i < signal.size(); ++i)
        if (std::abs(signal[i]) > 0.25f) {
            first = std::min(first, i);
            last = i;
        }
    return first < last ? (last - first) / static_cast<double>(kStretchTestRate) : 0.0;
}

// Drives one mono instance the way the voice render does: a primed first
// block, then the frames the kit asks for, then the drain.
std::vector<float> Stretch(Quality quality, const std::vector<float>& input, float stretch, float pitch)
{
    auto kit = TimeStretcher::Create(quality, 1, kStretchTestRate);
    EXPECT_NE(kit, nullptr);
    if (!kit)
        return {};
    EXPECT_EQ(kit->SetStretchAndPitch(stretch, pitch), 0);
    std::vector<float> output;
    std::vector<float> block(TimeStretcher::kOutputBlockFrames);
    float* out[] = {block.data()};
    size_t read = 0;
    auto feed = [&](int32_t frames) {
        // Near the end less is left than the kit asks for, so the last block is cut short and the
        // loop below ends.
        frames = static_cast<int32_t>(std::min<size_t>(frames, input.size() - read));
        const float* in[] = {input.data() + read};
        read += frames;
        return std::pair{in[0], frames};
    };
    auto [first, firstFrames] = feed(kit->GetFirstInputFramesNeeded());
    const float* firstIn[] = {first};
    int32_t got = kit->ProcessBlockFlagged(firstIn, firstFrames, out, true);
    EXPECT_GE(got, 0);
    output.insert(output.end(), block.begin(), block.begin() + got);
    while (read < input.size()) {
        auto [data, frames] = feed(kit->GetInputFramesNeeded());
        const float* in[] = {data};
        EXPECT_EQ(kit->SubmitInput(in, frames), 0);
        // The step count is taken once for each submitted block, and all of its steps run before
        // the output is fetched.
        for (int32_t steps = kit->GetProcessStepCount(); steps > 0; --steps)
            kit->RunProcessStep();
        got = kit->FetchOutput(out);
        output.insert(output.end(), block.begin(), block.begin() + got);
    }
    while ((got = kit->FetchRemainingOutput(out)) > 0)
        output.insert(output.end(), block.begin(), block.begin() + got);
    // The kit's own position must agree, within one frame, with everything it was fed, the cut
    // last block included.
    EXPECT_NEAR(kit->GetInputPosition(), static_cast<double>(input.size()), 1.0);
    return output;
}

TEST(TimeStretcher, StretchesTimeAndShiftsPitchByTheFactorsGiven)
{
    struct Case {
        Quality quality;
        float stretch;
        float pitch;
        double seconds;
        double hz;
    };
    // A second of tone, then silence that carries its tail through the kit.
    std::vector<float> tone = SineSeconds(1.0, 440.0);
    // 44100 frames of tone grow to 66150, half a second of silence.
    tone.resize(tone.size() * 3 / 2, 0.0f);
    for (const Case c : {Case{Quality::Efficient, 2.0f, 1.0f, 2.0, 440.0}, Case{Quality::Pro, 2.0f, 1.0f, 2.0, 440.0},
                         Case{Quality::Efficient, 1.0f, 2.0f, 1.0, 880.0}, Case{Quality::Pro, 1.0f, 2.0f, 1.0, 880.0}}) {
        SCOPED_TRACE(testing::Message() << "quality " << static_cast<int>(c.quality) << " stretch " << c.stretch
                                        << " pitch " << c.pitch);
        const std::vector<float> out = Stretch(c.quality, tone, c.stretch, c.pitch);
        EXPECT_NEAR(AudibleSeconds(out), c.seconds, 0.03 * c.seconds);
        ASSERT_GT(out.size(), 32768u);
        // 16384 bins of about 2.7 Hz from the middle of the tone.
        const size_t middle = static_cast<size_t>(c.seconds * kStretchTestRate / 2);
        // Half the window lies on each side of the middle: for two seconds of output it covers
        // frames 35908 to 52291, well clear of the tone's start and end. The tolerance is 6.6 Hz
        // at 440 Hz.
        EXPECT_NEAR(DominantHz(out, middle - 8192, 16384), c.hz, 0.015 * c.hz);
    }
}

TEST(TimeStretcher, GrantsStretchWithinItsRangesAndReportsIt)
{
    struct Case {
        Quality quality;
        float stretch;
        float pitch;
        float granted;
    };
    auto efficient = TimeStretcher::Create(Quality::Efficient, 2, kStretchTestRate);
    auto pro = TimeStretcher::Create(Quality::Pro, 2, kStretchTestRate);
    ASSERT_TRUE(efficient && pro);
    // The Efficient results fit a product of stretch and pitch held between 0.1 and 10: 60 * 0.5 =
    // 30 comes down to 10, and 10 / 0.5 grants 20. The extreme pitches count as 50 and 0.01, hence
    // 10 / 50 = 0.2 and 0.1 / 0.01 = 10. For Pro, 25 * 0.1 gives a product of 2.5.
    for (const Case c : {Case{Quality::Efficient, 2.0f, 1.0f, 2.0f}, Case{Quality::Efficient, 0.01f, 1.0f, 0.1f},
                         Case{Quality::Efficient, 60.0f, 0.5f, 20.0f}, Case{Quality::Efficient, 50.0f, 0.1f, 50.0f},
                         Case{Quality::Pro, 50.0f, 0.1f, 25.0f}, Case{Quality::Efficient, 100.0f, 1.0f, 10.0f},
                         Case{Quality::Efficient, 1.0f, 100.0f, 0.2f},
                         Case{Quality::Efficient, 0.1f, 0.001f, 10.0f}}) {
        SCOPED_TRACE(testing::Message() << "stretch " << c.stretch << " pitch " << c.pitch);
        // A copy, because the call writes the granted stretch back into its argument; a limited
        // request still returns 0.
        float stretch = c.stretch;
        EXPECT_EQ((c.quality == Quality::Pro ? *pro : *efficient).SetStretchAndPitch(stretch, c.pitch), 0);
        EXPECT_FLOAT_EQ(stretch, c.granted);
    }
    float notANumber = std::numeric_limits<float>::quiet_NaN();
    // Not a number cannot be brought into a range, so it is refused instead of limited.
    EXPECT_EQ(efficient->SetStretchAndPitch(notANumber, 1.0f), -1);
}

TEST(TimeStretcher, RefusesUnusableShapesAndCountsWhatItAllocates)
{
    EXPECT_EQ(TimeStretcher::Create(Quality::Efficient, 0, kStretchTestRate), nullptr);
    EXPECT_EQ(TimeStretcher::Create(Quality::Pro, 17, kStretchTestRate), nullptr);
    EXPECT_EQ(TimeStretcher::Create(Quality::Efficient, 2, 0.0f), nullptr);
    int64_t bytes = 0;
    auto kit = TimeStretcher::Create(Quality::Pro, 2, kStretchTestRate, &bytes);
    ASSERT_NE(kit, nullptr);
    EXPECT_GT(bytes, 0);
    const float* noInput[] = {nullptr, nullptr};
    // One frame above the kit's stated maximum must be refused before the null channel pointers
    // are read.
    EXPECT_EQ(kit->SubmitInput(noInput, kit->GetMaxInputFrames(0.05f, 2.0f) + 1), -1);
    EXPECT_EQ(kit->SubmitInput(nullptr, 16), -1);
    EXPECT_EQ(kit->FetchOutput(nullptr), -1);
}

}  // namespace
