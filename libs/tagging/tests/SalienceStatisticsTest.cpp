/*
 * Checks the statistics taken over salience frames with small made-up inputs whose results can be
 * worked out by hand. Several are extremes, such as a single frame, two equal frames or a flat
 * spectrum, where the answer must be exactly zero. Others place known values so that the result
 * tells which elements were read.
 */
#include "tagging/SalienceStatistics.h"

#include <gtest/gtest.h>

#include <cmath>

using ov::dsp::aligned_vector;
using ov::dsp::frame_list;

namespace {

// Values cycle through 0.5 to 10.5 and are never zero, so a zero statistic cannot come from blank
// frames; band 2 of frame 0 holds 14 % 11 + 0.5 = 3.5.
frame_list rampFrames(size_t count)
{
    frame_list sal;
    for (size_t k = 0; k < count; ++k) {
        aligned_vector frame(ov::tagging::kSalienceBands, 0.0f);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = float((i * 7 + k * 3) % 11) + 0.5f;
        sal.push_back(frame);
    }
    return sal;
}

} // namespace

TEST(SalienceStatistics, FrameSumsLoseAtMostFourAtEachEnd)
{
    struct Case {
        size_t sums;
        size_t kept;
    };
    // Up to 24 sums nothing is cut; 25 and 26 lose one at each end, 27 and 28 two, 29 and 30
    // three, and the longer lists four.
    for (const Case& c : {Case{1, 1}, Case{24, 24}, Case{25, 23}, Case{26, 24}, Case{27, 23}, Case{28, 24}, Case{29, 23},
                          Case{30, 24}, Case{31, 23}, Case{33, 25}, Case{87, 79}}) {
        aligned_vector sums(c.sums);
        for (size_t i = 0; i < sums.size(); ++i)
            sums[i] = float(i);
        const aligned_vector kept = ov::tagging::trimmedSums(sums);
        ASSERT_EQ(kept.size(), c.kept) << c.sums;
        // Each sum equals its index, so the first one kept tells how many were cut in front: 33
        // sums keep 25 and start at 4.
        EXPECT_EQ(kept.front(), float((c.sums - c.kept) / 2)) << c.sums;
    }
}

TEST(SalienceStatistics, OneFrame)
{
    const frame_list one = rampFrames(1);
    EXPECT_EQ(ov::tagging::modulationSpectrum(one), aligned_vector(64, 0.0f));
    EXPECT_EQ(ov::tagging::regionCentroids(one, 10), (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(ov::tagging::salienceFlux(one), 0.0f);
    const frame_list same = {one[0], one[0]};
    EXPECT_EQ(ov::tagging::salienceFlux(same), 0.0f);
}

TEST(SalienceStatistics, PeakToFloorOfAFlatSpectrumIsZero)
{
    // Bins 38 to 1856 are flat; a search one bin too wide at either end would meet a 100 and no
    // longer give zero.
    aligned_vector spectrum(4096, 0.0f);
    std::fill(spectrum.begin() + 38, spectrum.begin() + 1857, 0.3f);
    spectrum[37] = 100.0f; // outside the range
    spectrum[1857] = 100.0f;
    const aligned_vector ratios = ov::tagging::peakToFloorRatios({spectrum, spectrum});
    EXPECT_EQ(ratios, (aligned_vector{0.0f, 0.0f}));
}

// Frame k holds all its weight at band 10 k, so its centroid is 10 k / 92 and
// the first ratio (shape value 1) is the median centroid of the onset frames.
TEST(SalienceStatistics, AttackRatiosReadAtMostSixFrames)
{
    const std::array<float, 7> shape = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 10.0f, 0.1f};
    frame_list sal;
    for (size_t k = 0; k < 8; ++k) {
        sal.emplace_back(ov::tagging::kSalienceBands, 0.0f);
        sal.back()[10 * k] = 1.0f;
    }
    struct Case {
        size_t frames;
        size_t medianFrame;
    };
    // An even count takes the upper middle: six frames give frame 3, or 30 / 92. Eight frames also
    // give 3, where reading all of them would give 4.
    for (const Case& c : {Case{1, 0}, Case{3, 1}, Case{6, 3}, Case{8, 3}}) {
        const frame_list onset(sal.begin(), sal.begin() + ptrdiff_t(c.frames));
        EXPECT_FLOAT_EQ(ov::tagging::attackRatios(onset, 0, shape)[0], float(10 * c.medianFrame) / 92.0f) << c.frames;
    }
}
