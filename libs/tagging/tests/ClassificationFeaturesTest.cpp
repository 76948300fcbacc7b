/*
 * Pins the numeric conventions of the shared feature functions: which element a percentile picks,
 * how frames are centred, where an attack starts and ends, and what empty or degenerate input
 * returns. Most expected values can be worked out by hand. Exact comparison is used where the
 * result must match bit for bit, a tolerance where rounding enters.
 */
#include "tagging/BandFilterbank.h"
#include "tagging/ClassificationFeatures.h"
#include "tagging/DctMatrix.h"
#include "tagging/BandContrast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ov::dsp::aligned_vector;

// No interpolation takes place: for four values the median is 3, the upper of the middle pair, and
// not 2.5. The ten-value case sorts to 0 .. 9, where 0.1 selects the element at index 1.
TEST(ClassificationFeatures, PercentileSelectsTheSortedElement)
{
    struct Case {
        aligned_vector x;
        float q;
        float expected;
    };
    const Case cases[] = {
        {{3.0f, 1.0f, 2.0f}, 0.5f, 2.0f},
        {{4.0f, 1.0f, 3.0f, 2.0f}, 0.5f, 3.0f},
        {{5.0f}, 0.9f, 5.0f},
        {{9.0f, 8.0f, 7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f}, 0.1f, 1.0f},
        {{9.0f, 8.0f, 7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f}, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ov::dsp::percentile(c.x, c.q), c.expected) << c.x.size() << " " << c.q;
}

TEST(ClassificationFeatures, MomentsOfDistributions)
{
    EXPECT_EQ(ov::dsp::moments({}), (ov::dsp::moments_result{0.0f, 0.0f, 0.0f, 0.0f}));
    // A constant input gives four zeros, not the centroid of 0.5 that equal weights would suggest.
    EXPECT_EQ(ov::dsp::moments(aligned_vector(7, 3.0f)), (ov::dsp::moments_result{0.0f, 0.0f, 0.0f, 0.0f}));
    // One value spans no time axis, and the result is NaN. In twoClassFeatures such a centroid
    // makes the vector unscorable, so the sample gets no class.
    for (float v : ov::dsp::moments({2.0f}))
        EXPECT_TRUE(std::isnan(v));
    // All weight at the end: centroid 1, no spread, skew and kurtosis over the floored spread.
    const ov::dsp::moments_result last = ov::dsp::moments({0.0f, 0.0f, 4.0f});
    EXPECT_FLOAT_EQ(last[0], 1.0f);
    EXPECT_FLOAT_EQ(last[1], 0.0f);
    // Two equal weights at the ends: centroid 0.5, spread 0.5, no skew, kurtosis 1.
    const ov::dsp::moments_result ends = ov::dsp::moments({1.0f, 0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(ends[0], 0.5f);
    EXPECT_FLOAT_EQ(ends[1], 0.5f);
    EXPECT_NEAR(ends[2], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(ends[3], 1.0f);
}

TEST(ClassificationFeatures, CentredFrames)
{
    struct Case {
        size_t samples;
        size_t frameLength;
        size_t hop;
        size_t frames;
    };
    // The count is 1 + samples / hop in whole numbers, whatever the frame length: 511 / 512 gives
    // 1 frame, 512 / 512 gives 2 and 1000 / 512 gives 2.
    for (const Case& c : {Case{0, 1024, 256, 1}, Case{511, 1024, 512, 1}, Case{512, 1024, 512, 2},
                          Case{1000, 4096, 512, 2}})
        EXPECT_EQ(ov::dsp::frame_signal(aligned_vector(c.samples, 1.0f), c.frameLength, c.hop).size(), c.frames)
            << c.samples;
    aligned_vector ramp(10);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i + 1);
    // Frame k is centred on sample 4k, so the first one starts two samples before the signal and
    // is filled with zeros there. The third covers indices 6 to 9 and ends exactly with the ramp.
    const ov::dsp::frame_list frames = ov::dsp::frame_signal(ramp, 4, 4);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], (aligned_vector{0.0f, 0.0f, 1.0f, 2.0f}));
    EXPECT_EQ(frames[1], (aligned_vector{3.0f, 4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(frames[2], (aligned_vector{7.0f, 8.0f, 9.0f, 10.0f}));
    // Empty input still yields one frame of zeros, which callers rely on when they index the mean
    // over frames.
    EXPECT_TRUE(ov::dsp::frame_signal({}, 4, 2)[0] == aligned_vector(4, 0.0f));
}

TEST(ClassificationFeatures, AttackRanges)
{
    // Two samples in milliseconds, about 0.09, is the shortest attack; equal or reversed indices
    // fall back to it instead of taking the logarithm of zero or less.
    const float shortest = std::log10(2000.0f / 22050.0f);
    EXPECT_EQ(ov::dsp::attack_range({}), (ov::dsp::index_range{0, 0}));
    EXPECT_EQ(ov::dsp::attack_range({5.0f, 1.0f, 0.0f}), (ov::dsp::index_range{0, 0}));
    // The range ends at the maximum, index 1; the later rise to 4 plays no part.
    EXPECT_EQ(ov::dsp::attack_range({1.0f, 5.0f, 0.0f, 4.0f}), (ov::dsp::index_range{0, 1}));
    // One step to the maximum at index 5: efforts 5, 0, ..., 0 against 1.5.
    const aligned_vector step = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f};
    EXPECT_EQ(ov::dsp::attack_range(step), (ov::dsp::index_range{5, 5}));
    EXPECT_FLOAT_EQ(ov::dsp::log_attack_time(5, 5), shortest);
    EXPECT_FLOAT_EQ(ov::dsp::log_attack_time(5, 3), shortest);
    // Both ends count: 0 to 219 is 220 samples, or about 10 ms.
    EXPECT_FLOAT_EQ(ov::dsp::log_attack_time(0, 219), std::log10(220.0f * 1000.0f / 22050.0f));
    // A linear rise over 100 samples: every effort is 10, none below 30 %... of
    // the mean times three, so all are: the attack runs from the first to the peak.
    aligned_vector rise(101);
    for (size_t i = 0; i < rise.size(); ++i)
        rise[i] = float(i) / 100.0f;
    EXPECT_EQ(ov::dsp::attack_range(rise), (ov::dsp::index_range{0, 100}));
}

TEST(ClassificationFeatures, EnvelopeAndPeakNormalisation)
{
    // The attack constant is in milliseconds, hence the factor 0.001. Here a is about 0.011, so a
    // single step already covers about 99 % of the way to the rectified input 0.5.
    const float a = std::exp(-1.0f / (22050.0f * 0.01f * 0.001f));
    EXPECT_TRUE(ov::dsp::follow_envelope({}, 22050.0f, 0.01f, 20.0f).empty());
    EXPECT_FLOAT_EQ(ov::dsp::follow_envelope({-0.5f}, 22050.0f, 0.01f, 20.0f)[0], (1.0f - a) * 0.5f);
    aligned_vector zeros(10, 0.0f);
    EXPECT_FALSE(ov::dsp::normalize_peak(zeros));
    aligned_vector tiny(10, 1e-8f);
    EXPECT_FALSE(ov::dsp::normalize_peak(tiny));
    // A refused signal must come back unchanged, not partly scaled.
    EXPECT_EQ(tiny, aligned_vector(10, 1e-8f));
    aligned_vector empty;
    EXPECT_FALSE(ov::dsp::normalize_peak(empty));
    aligned_vector signal = {0.25f, -0.5f, 0.125f};
    EXPECT_TRUE(ov::dsp::normalize_peak(signal));
    // The factor is 1 / 0.5 = 2, which floats represent exactly, so the comparison can be exact.
    // The sign of the peak is kept.
    EXPECT_EQ(signal, (aligned_vector{0.5f, -1.0f, 0.25f}));
    // -40 dB below the maximum of 1.0 is 0.01: 0.02 is still inside, 0.009 and 0.001 are not. Both
    // indices are inclusive.
    EXPECT_EQ(ov::dsp::active_range({0.001f, 0.5f, 1.0f, 0.02f, 0.009f}, -40.0f), (ov::dsp::index_range{1, 3}));
    EXPECT_EQ(ov::dsp::active_range({}, -40.0f), (ov::dsp::index_range{0, 0}));
}

TEST(ClassificationFeatures, DctRowsAndWrongLength)
{
    ov::dsp::dct_matrix dct(40, 5, true);
    // A wrong length answers with zeros of the input's length, 39, and not of the coefficient
    // count, 5.
    EXPECT_EQ(dct.apply(aligned_vector(39, 1.0f)), aligned_vector(39, 0.0f));
    // A constant input lands wholly in coefficient 0, scaled by sqrt(N).
    const aligned_vector c = dct.apply(aligned_vector(40, 1.0f));
    ASSERT_EQ(c.size(), 5u);
    EXPECT_NEAR(c[0], std::sqrt(40.0f), 1e-5f);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_NEAR(c[i], 0.0f, 1e-5f) << i;
}

TEST(ClassificationFeatures, ContrastBandEdgesAndCounts)
{
    const ov::dsp::spectral_contrast six(11000.0f, 6, 22050.0f / 1024.0f, 0.05f);
    // The edges halve downwards from 11000 Hz, 511 bins, and the lowest band is stretched to bin
    // 0. The counts are 5 % of each band's width rounded up: 256 bins give 12.8, hence 13, and 16
    // bins give 0.8, hence 1.
    EXPECT_EQ(six.edges(), (std::vector<float>{0, 16, 32, 64, 128, 255, 511}));
    EXPECT_EQ(six.counts(), (std::vector<int32_t>{1, 1, 2, 4, 7, 13}));
    const ov::dsp::spectral_contrast seven(11000.0f, 7, 22050.0f / 1024.0f, 0.05f);
    EXPECT_EQ(seven.edges(), (std::vector<float>{0, 8, 16, 32, 64, 128, 255, 511}));
    EXPECT_EQ(seven.counts(), (std::vector<int32_t>{1, 1, 1, 2, 4, 7, 13}));
    // 510 values do not reach the top edge at 511, so the result is zeros; 512 equal values reach
    // it and are zero because peak and valley agree.
    EXPECT_EQ(six.apply(aligned_vector(510, 1.0f)), aligned_vector(6, 0.0f));
    EXPECT_EQ(six.apply(aligned_vector(512, 1.0f)), aligned_vector(6, 0.0f));
    aligned_vector peaked(512, 1.0f);
    // Bin 20 lies in band 1, bins 16 to 32, where one value counts at each end: ln(e^2) - ln(1) =
    // 2.
    peaked[20] = std::exp(2.0f);
    EXPECT_FLOAT_EQ(six.apply(peaked)[1], 2.0f);
}

TEST(ClassificationFeatures, TriangularBands)
{
    ov::dsp::band_filterbank none(21.533203f, 512, 14, 61.0f, 11008.0f, true, 2);
    EXPECT_EQ(none.bandCount(), 0u);
    EXPECT_TRUE(none.apply(aligned_vector(512, 1.0f).data()).empty());
    // The same bank as in TwoClassFeatureContext. Its normalised triangles keep a flat spectrum at
    // 1, which the decibel offset in melDbFrames builds on.
    ov::dsp::band_filterbank mel(21.533203f, 512, 64, 50.0f, 11000.0f, true, ov::dsp::band_filterbank::mel);
    ASSERT_EQ(mel.bandCount(), 64u);
    const aligned_vector flat = mel.apply(aligned_vector(512, 1.0f).data());
    for (size_t b = 0; b < 64; ++b)
        EXPECT_NEAR(flat[b], 1.0f, 1e-5f) << b;
    // A triangle from 12 to 18 Hz lies between the bins at 10 and 20 Hz: no weight, always 0.
    ov::dsp::band_filterbank between(10.0f, 10, 1, 12.0f, 18.0f, true, ov::dsp::band_filterbank::logarithmic);
    ASSERT_EQ(between.bandCount(), 1u);
    EXPECT_TRUE(between.weights(0).empty());
    // An empty band is marked by a first bin one above its last, so code that walks the bins must
    // allow for that order.
    EXPECT_EQ(between.bins(0).first, between.bins(0).second + 1);
    EXPECT_EQ(between.apply(aligned_vector(10, 1.0f).data()), aligned_vector(1, 0.0f));
    // The log bands' last triangle reaches past the top bin and is cut there.
    ov::dsp::band_filterbank logBands(21.533203f, 512, 14, 61.0f, 11008.0f, false, 1);
    EXPECT_EQ(logBands.bins(13).second, 511u);
    EXPECT_EQ(ov::dsp::linspace(0.0f, 39.0f, 4), (aligned_vector{0.0f, 13.0f, 26.0f, 39.0f}));
    const aligned_vector ramp = ov::dsp::linspace(1.0f, 0.0f, 40);
    EXPECT_EQ(ramp.front(), 1.0f);
    // The end is only near 0 because the step of -1/39 is not exact in float.
    EXPECT_NEAR(ramp.back(), 0.0f, 1e-6f);
}

TEST(ClassificationFeatures, FrameMeanDeviationAndFlatness)
{
    const ov::dsp::frame_list frames = {{1.0f, 2.0f}, {3.0f, 2.0f}};
    EXPECT_EQ(ov::dsp::frame_mean(frames), (aligned_vector{2.0f, 2.0f}));
    // The deviation divides by the frame count: 1 and 3 give 1, where dividing by one less would
    // give about 1.41.
    EXPECT_EQ(ov::dsp::frame_stddev(frames), (aligned_vector{1.0f, 0.0f}));
    EXPECT_TRUE(ov::dsp::frame_mean({}).empty());
    EXPECT_TRUE(ov::dsp::frame_stddev({}).empty());
    EXPECT_FLOAT_EQ(ov::dsp::spectral_flatness(aligned_vector(16, 0.25f)), 1.0f);
    // Geometric over arithmetic mean: sqrt(1 * 4) = 2 over 2.5 is 0.8.
    EXPECT_NEAR(ov::dsp::spectral_flatness({1.0f, 4.0f}), 2.0f / 2.5f, 1e-6f);
}
