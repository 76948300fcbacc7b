/*
 * Checks the numeric building blocks under the feature vectors: transforms, windows, magnitude
 * bins, semitone bands, correlation and a quick decibel conversion. Expected values come from a
 * second route, either a direct sum in double or a small case worked by hand, and longer inputs
 * are seeded noise. The tests build their own objects and need no order among themselves. Exact
 * comparison is used where two results must come from the same arithmetic, and a tolerance where
 * the routes round differently.
 */
#include "tagging/Correlation.h"
#include "tagging/FastDb.h"
#include "tagging/MagnitudeBins.h"
#include "tagging/RealFft.h"
#include "tagging/SemitoneFilterbank.h"
#include "tagging/VectorOps.h"
#include "tagging/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using ov::dsp::aligned_vector;

namespace {

// The seed makes a signal repeatable within one build. The standard does not fix the
// distribution's algorithm, so another library may give other values; expectations are therefore
// computed from the signal, not stored.
aligned_vector randomSignal(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    aligned_vector x(n);
    for (float& v : x)
        v = uniform(random);
    return x;
}

} // namespace

// Any length, odd ones included, against the DFT summed directly in double.
TEST(RealFft, ForwardMatchesDirectDftAndInverseRestoresTheSignal)
{
    for (uint32_t n : {1u, 2u, 7u, 8u, 100u, 441u, 1024u}) {
        SCOPED_TRACE(n);
        const aligned_vector x = randomSignal(n, n);
        ov::dsp::real_fft fft(n);
        // A real signal's spectrum mirrors itself, so n / 2 + 1 bins hold all of it: 4 for n = 7,
        // 5 for n = 8.
        const size_t bins = n / 2 + 1;
        aligned_vector re(bins), im(bins);
        fft.forward(x.data(), re.data(), im.data());
        for (size_t k = 0; k < bins; ++k) {
            double sumRe = 0.0, sumIm = 0.0;
            for (size_t t = 0; t < n; ++t) {
                // The minus sign and the missing 1 / n fix the convention of the forward
                // transform: unscaled, with a negative exponent.
                const double angle = -2.0 * std::numbers::pi * double(k) * double(t) / double(n);
                sumRe += x[t] * std::cos(angle);
                sumIm += x[t] * std::sin(angle);
            }
            // The tolerance grows with sqrt(n), as the size of a sum of n random terms does: about
            // 1.1e-4 for 1 point and 3.2e-3 for 1024.
            EXPECT_NEAR(re[k], sumRe, 1e-4 * std::sqrt(double(n)) + 1e-5) << k;
            EXPECT_NEAR(im[k], sumIm, 1e-4 * std::sqrt(double(n)) + 1e-5) << k;
        }
        EXPECT_EQ(im[0], 0.0f);
        // Only an even length has a bin at half the sampling rate, where the sine terms vanish.
        // For n = 7 the last bin is an ordinary one with an imaginary part.
        if (n % 2 == 0) {
            EXPECT_EQ(im[bins - 1], 0.0f);
        }
        aligned_vector back(n);
        // The result is compared with x directly, so the inverse must apply the factor 1 / n
        // itself.
        fft.inverse(re.data(), im.data(), back.data());
        for (size_t t = 0; t < n; ++t)
            EXPECT_NEAR(back[t], x[t], 1e-5f) << t;
    }
}

// Plans are made once per length, under a lock, for threads that ask at once;
// each object has its own work memory. 991 points: a length no other test plans.
TEST(RealFft, ObjectsOfOneLengthRunOnSeveralThreadsAtOnce)
{
    const aligned_vector x = randomSignal(991, 3);
    // Sized before the threads start, with one slot per thread, so the writes need no lock.
    std::vector<aligned_vector> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            for (int repeat = 0; repeat < 20; ++repeat) {
                // Built anew in each repeat, so that the threads keep meeting at the shared plans
                // and not just at the start.
                ov::dsp::real_fft fft(991);
                // 991 / 2 + 1 = 496 bins.
                aligned_vector re(496), im(496);
                fft.forward(x.data(), re.data(), im.data());
                re.insert(re.end(), im.begin(), im.end());
                // A repeat that differs from the first leaves nothing to match.
                if (repeat == 0)
                    results[t] = re;
                else if (re != results[t])
                    results[t].clear();
            }
        });
    }
    // The threads refer to x and results, so they must end before the results are read or those
    // locals go away.
    for (std::thread& thread : threads)
        thread.join();
    ov::dsp::real_fft reference(991);
    aligned_vector re(496), im(496);
    reference.forward(x.data(), re.data(), im.data());
    re.insert(re.end(), im.begin(), im.end());
    // Equality is exact, since the same plan and input must give the same bits. A result that was
    // cleared stays empty and cannot equal these 992 values.
    for (const aligned_vector& result : results)
        EXPECT_EQ(result, re);
}

TEST(HannWindow, FiveAndOnePoint)
{
    const aligned_vector five = ov::dsp::window::fill(ov::dsp::window::hann_gen{}, 5);
    // The symmetric form, 0.5 - 0.5 cos(2 pi i / (n - 1)), with both ends at zero: i = 1 of 5
    // gives 0.5.
    const float expected[] = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f};
    ASSERT_EQ(five.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(five[i], expected[i], 1e-7f) << i;
    // With one point n - 1 is 0, so the plain formula would divide by zero; the expected value is
    // 0, not NaN.
    const aligned_vector one = ov::dsp::window::fill(ov::dsp::window::hann_gen{}, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0], 0.0f, 1e-7f);
}

TEST(MagnitudeSpectrum, FourSamplesPaddedToEight)
{
    ov::dsp::magnitude_spectrum spectrum(4, 8, ov::dsp::window::hann_gen{}, ov::dsp::bin_range::all);
    const float frame[] = {1.0f, 1.0f, 1.0f, 1.0f, 9.0f}; // the fifth sample is never read
    spectrum.process(frame);
    // A four-point Hann window is 0, 0.75, 0.75, 0, and the rest is padding. The window spans the
    // frame, not the transform. Bin 0 is then the plain sum, 1.5, with no scaling.
    const float input[] = {0.0f, 0.75f, 0.75f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(spectrum.fftInput()[i], input[i], 1e-6f) << i;
    const aligned_vector magnitudes = spectrum.spectrum();
    ASSERT_EQ(magnitudes.size(), 5u);
    EXPECT_NEAR(magnitudes[0], 1.5f, 1e-6f);
}

// Which bins each range keeps, read against the magnitudes of range `all`.
TEST(MagnitudeSpectrum, BinRangesKeepTheirBins)
{
    const aligned_vector x = randomSignal(8, 11);
    ov::dsp::magnitude_spectrum all(8, 8, ov::dsp::window::hann_gen{}, ov::dsp::bin_range::all);
    all.process(x.data());
    struct Case {
        ov::dsp::bin_range range;
        size_t first;
        size_t count;
    };
    // Eight points give bins 0 to 4, with DC at 0 and Nyquist at 4. The range value 7 is expected
    // to keep no bin at all.
    for (const Case& c : {Case{ov::dsp::bin_range::no_nyquist, 0, 4}, Case{ov::dsp::bin_range::no_dc, 1, 4},
                          Case{ov::dsp::bin_range::no_dc_no_nyquist, 1, 3}, Case{ov::dsp::bin_range(7), 0, 0}}) {
        SCOPED_TRACE(int(c.range));
        ov::dsp::magnitude_spectrum kept(8, 8, ov::dsp::window::hann_gen{}, c.range);
        kept.process(x.data());
        const aligned_vector magnitudes = kept.spectrum();
        ASSERT_EQ(magnitudes.size(), c.count);
        for (size_t k = 0; k < c.count; ++k)
            EXPECT_EQ(magnitudes[k], all.magnitudes()[c.first + k]) << k;
    }
}

TEST(SemitoneFilterbank, SparseBandsCoverTheirThreeWidths)
{
    ov::dsp::semitone_filterbank bank(0.67291259765625f, 16384, 15, 120, 440.0f, true, true, 0.25f);
    struct Case {
        size_t band;
        int32_t first;
        int32_t last;
    };
    // Band 54 is semitone 69, at 440 Hz. The semitone below is 24.695 Hz away, so sigma is 0.25 *
    // 24.695 = 6.17 Hz and three of them reach from 421.5 to 458.5 Hz. Divided by the spacing of
    // 0.6729 Hz that is 626.3 to 681.4, hence bins 627 to 681.
    for (const Case& c : {Case{0, 28, 30}, Case{69 - 15, 627, 681}, Case{120 - 15, 11918, 12965}}) {
        SCOPED_TRACE(c.band);
        EXPECT_EQ(bank.start(c.band), c.first);
        EXPECT_EQ(int32_t(bank.kernel(c.band).size()), c.last - c.first + 1);
    }
    // Unit-sum bands read a flat spectrum as 1.
    const aligned_vector flat(16384, 1.0f);
    const aligned_vector bands = bank.apply(flat.data());
    ASSERT_EQ(bands.size(), 106u);
    for (size_t i = 0; i < bands.size(); ++i)
        EXPECT_NEAR(bands[i], 1.0f, 1e-5f) << i;
}

// Dense bands weigh every bin, with no cut-off and no start positions.
TEST(SemitoneFilterbank, DenseBandsSpanTheWholeSpectrum)
{
    ov::dsp::semitone_filterbank dense(0.67291259765625f, 16384, 60, 72, 440.0f, false, true, 0.25f);
    ov::dsp::semitone_filterbank sparse(0.67291259765625f, 16384, 60, 72, 440.0f, true, true, 0.25f);
    aligned_vector spectrum(16384, 0.0f);
    // A ripple from 1 to 7, because unit-sum bands would read a flat spectrum as 1 whichever bins
    // they weigh, and the two forms could not be told apart.
    for (size_t j = 0; j < spectrum.size(); ++j)
        spectrum[j] = 1.0f + float(j % 7);
    const aligned_vector denseBands = dense.apply(spectrum.data());
    const aligned_vector sparseBands = sparse.apply(spectrum.data());
    ASSERT_EQ(denseBands.size(), 13u);
    for (size_t b = 0; b < 13; ++b) {
        EXPECT_EQ(dense.kernel(b).size(), 16384u);
        // Beyond three widths a Gaussian holds about 0.3 % of its weight.
        EXPECT_NEAR(denseBands[b], sparseBands[b], 0.01f * sparseBands[b]) << b;
    }
}

// A position at exactly three widths from the centre stays out: spacing 1 Hz,
// centre 440 Hz, and a width factor that makes 3 sigma a whole number of Hz.
TEST(SemitoneFilterbank, PositionAtExactlyThreeWidthsIsLeftOut)
{
    const float centre = 440.0f;
    const float semitoneBelow = centre - centre * std::pow(2.0f, -0.083333336f);
    // The width whose three sigma come out at exactly 8 Hz in float.
    float width = 8.0f / (3.0f * semitoneBelow);
    // Rounding can leave the product a step beside 8, so width moves one float at a time towards
    // the side that is short. The bound of 64 steps keeps the search finite.
    for (int step = 0; step < 64 && 3.0f * (semitoneBelow * width) != 8.0f; ++step)
        width = std::nextafter(width, 3.0f * (semitoneBelow * width) < 8.0f ? 1.0f : 0.0f);
    ASSERT_EQ(3.0f * (semitoneBelow * width), 8.0f) << "the case needs 3 sigma to be exact";
    ov::dsp::semitone_filterbank bank(1.0f, 1000, 69, 69, 440.0f, true, false, width);
    // Bins 432 and 448 lie exactly 8 Hz from the centre and stay out, which leaves 433 to 447, 15
    // bins. An inclusive limit would give 432 and 17.
    EXPECT_EQ(bank.start(0), 433);
    EXPECT_EQ(bank.kernel(0).size(), 15u);
}

TEST(VectorOps, SubtractsTheFirstOperandFromTheSecond)
{
    const float subtrahend[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    const float minuend[] = {10.0f, 20.0f, 30.0f, 40.0f, 50.0f};
    float out[5];
    // The subtrahend comes first: 10 - 1 = 9. Swapped arguments would flip the sign.
    ov::dsp::vec::sub(subtrahend, minuend, out, 5);
    const float expected[] = {9.0f, 18.0f, 27.0f, 36.0f, 45.0f};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], expected[i]);
    // The mean of no values is NaN, so callers with a possibly empty range must expect it.
    EXPECT_TRUE(std::isnan(ov::dsp::vec::mean(out, 0)));
    EXPECT_EQ(ov::dsp::vec::mean(expected, 5), 27.0f);
}

TEST(Convolution, SameLengthWithZerosBeyondTheEdges)
{
    // The full convolution is -0.5, 0, 0, 2, -1.5, and the cut keeps three values from index 1.
    EXPECT_EQ(ov::dsp::convolve_same({1.0f, 2.0f, 3.0f}, {-0.5f, 1.0f, -0.5f}), (aligned_vector{0.0f, 0.0f, 2.0f}));
    EXPECT_TRUE(ov::dsp::convolve_same({}, {1.0f}).empty());
    // An even kernel starts the cut at K/2.
    EXPECT_EQ(ov::dsp::convolve_same({1.0f, 0.0f, 0.0f}, {1.0f, 2.0f}), (aligned_vector{2.0f, 0.0f, 0.0f}));
}

TEST(Correlation, SmallCasesAndEmptyInput)
{
    EXPECT_EQ(ov::dsp::correlate({1.0f, 2.0f}, {1.0f, 1.0f}, false), (aligned_vector{1.0f, 3.0f, 2.0f}));
    // The flag divides each lag by the number of overlapping pairs, here 1, 2 and 1, so the middle
    // 3 becomes 1.5.
    EXPECT_EQ(ov::dsp::correlate({1.0f, 2.0f}, {1.0f, 1.0f}, true), (aligned_vector{1.0f, 1.5f, 2.0f}));
    EXPECT_TRUE(ov::dsp::correlate({}, {1.0f}, false).empty());
    EXPECT_TRUE(ov::dsp::correlate({1.0f}, {}, true).empty());
    // Unequal lengths: lag zero in the middle whichever input is longer.
    EXPECT_EQ(ov::dsp::correlate({1.0f, 2.0f, 3.0f}, {1.0f}, false), (aligned_vector{0.0f, 0.0f, 1.0f, 2.0f, 3.0f}));
    // Index 0 is lag -2, which pairs the single x with y[2] = 3.
    EXPECT_EQ(ov::dsp::correlate({1.0f}, {1.0f, 2.0f, 3.0f}, false), (aligned_vector{3.0f, 2.0f, 1.0f, 0.0f, 0.0f}));
}

// 200 elements go through the FFT; every lag, the negative ones at 0..198
// included, matches the direct sum in double.
TEST(Correlation, FftFormMatchesTheDirectSum)
{
    for (size_t ly : {200u, 150u}) {
        SCOPED_TRACE(ly);
        const aligned_vector x = randomSignal(200, 5);
        const aligned_vector y = randomSignal(ly, 6);
        const aligned_vector r = ov::dsp::correlate(x, y, false);
        // 2 * 200 - 1 lags, set by the longer input. With 150 values in y, the 50 lags below -149
        // have no overlap and must come out near 0; a transform without enough padding would wrap
        // other products into them.
        ASSERT_EQ(r.size(), 399u);
        for (ptrdiff_t lag = -199; lag <= 199; ++lag) {
            double direct = 0.0;
            for (ptrdiff_t j = 0; j < ptrdiff_t(ly); ++j)
                if (j + lag >= 0 && j + lag < 200)
                    direct += double(x[size_t(j + lag)]) * double(y[size_t(j)]);
            EXPECT_NEAR(r[size_t(199 + lag)], direct, 1e-4) << lag;
        }
    }
}

TEST(FastDb, ExactAtPowersOfTwoAndCloseElsewhere)
{
    struct Case {
        float v;
        float db;
    };
    // These pin the approximation itself: 10 gives 19.958, not 20, so an exact logarithm would
    // fail the tolerance of 5e-4.
    for (const Case& c : {Case{1.0f, 0.0f}, Case{2.0f, 6.0206f}, Case{10.0f, 19.958f}, Case{0.001f, -60.013f}})
        EXPECT_NEAR(ov::dsp::fast_db(c.v), c.db, 5e-4f) << c.v;
    // Steps by a ratio, so the points spread evenly in decibels over five decades.
    for (float v = 0.01f; v < 1000.0f; v *= 1.37f)
        EXPECT_NEAR(ov::dsp::fast_db(v), 20.0f * std::log10(v), 0.05f) << v;
}
