// The morph response analysis step by step and whole: frames, gating,
// peaks, the band grid and the two filters it designs.

#include "engine/effects/BDyxAnalysis.h"
#include "engine/effects/BDyxFilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

// |DFT| of the taps at `frequency` Hz for a rate of 44.1 kHz, in dB.
double ResponseDb(const std::vector<float>& taps, double frequency)
{
    std::complex<double> sum;
    for (size_t n = 0; n < taps.size(); ++n)
        sum += double(taps[n]) * std::polar(1.0, -2.0 * M_PI * frequency * double(n) / 44100.0);
    return 20.0 * std::log10(std::abs(sum));
}

std::vector<float> Harmonics(double f0, size_t frames, double formant)
{
    std::vector<float> x(frames);
    uint32_t noise = 99;
    for (size_t f = 0; f < frames; ++f) {
        noise = noise * 1664525u + 1013904223u;
        double v = 0.004 * (double(noise >> 8) / double(1 << 24) - 0.5);
        for (int32_t h = 1; h * f0 < 20000.0; ++h)
            v += (std::fabs(h * f0 - formant) < f0 / 2 ? 0.1 : 0.03) * std::sin(2.0 * M_PI * f0 * h * double(f) / 44100.0 + h);
        x[f] = float(v);
    }
    return x;
}

TEST(DyxAnalysis, BadArgumentsWriteNothing)
{
    std::vector<float> signal(4000, 0.1f);
    std::vector<float> inverse(1536, 7.0f);
    std::vector<float> forward(1536, 7.0f);
    struct Case {
        const char* what;
        const float* signal;
        uint32_t count;
        int32_t rate;
        float* inverse;
        double smoothing;
    } cases[] = {
        {"count 0", signal.data(), 0, 44100, inverse.data(), 0.5},
        {"no signal", nullptr, 4000, 44100, inverse.data(), 0.5},
        {"no output", signal.data(), 4000, 44100, nullptr, 0.5},
        {"rate 0", signal.data(), 4000, 0, inverse.data(), 0.5},
        {"smoothing 0", signal.data(), 4000, 44100, inverse.data(), 0.0},
        {"smoothing below 0", signal.data(), 4000, 44100, inverse.data(), -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DyxAnalyzeSample(c.signal, c.count, 60, c.rate, c.inverse, forward.data(), c.smoothing), -2);
        EXPECT_EQ(forward, std::vector<float>(1536, 7.0f));
    }
}

// Frame lengths of 32 periods (at most 8192) and their count: a signal
// shorter than one frame is padded and tapered into exactly one.
TEST(DyxAnalysis, FramesOf32PeriodsHalfAFrameApart)
{
    struct Case {
        uint8_t rootKey;
        size_t length;
        uint32_t frameLength;
        size_t frames;
    } cases[] = {
        {69, 44100, 3207, 26},  // 32 x 44100 / 440 = 3207.3; hop 1603
        {69, 1000, 3207, 1},    // padded to one frame
        {1, 44100, 8192, 9},    // 8.66 Hz: 163,000 samples capped at 8192
        {127, 20000, 113, 356}, // 12.5 kHz: 112.5 rounds to 113, hop 56
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.rootKey));
        BDyxAnalysis analysis;
        analysis.rootKey = c.rootKey;
        std::vector<double> signal(c.length, 0.25);
        EXPECT_EQ(analysis.PrepareSignal(signal), c.frameLength);
        EXPECT_EQ(signal.size(), std::max<size_t>(c.length, c.frameLength));
        EXPECT_EQ(DyxPowerSpectra(signal, c.frameLength, 8192).size(), c.frames);
    }
    BDyxAnalysis lowest;
    lowest.rootKey = 1;
    EXPECT_NEAR(lowest.Fundamental(), 8.66, 0.005);
    const std::vector<BDyxAnalysis::Band> bands = lowest.HarmonicBands();
    EXPECT_EQ(bands.front().lower, 0.0);
    EXPECT_NEAR(bands[1].centre - bands[0].centre, lowest.Fundamental(), 1e-9);
    EXPECT_EQ(bands.back().upper, 22050.0);
}

TEST(DyxAnalysis, GateDropsQuietFramesAndKeepsTheLoudest)
{
    std::vector<std::vector<double>> spectra = {{1.0, 1.0}, {0.1, 0.1}, {0.2, 0.0}, {0.05, 0.05}, {20.0, 0.0}};
    DyxGateFrames(spectra, 0.1);
    // Sums 2, 0.2, 0.2, 0.1 and 20 against a threshold of 2: the frame equal
    // to it stays, in order.
    ASSERT_EQ(spectra.size(), 2u);
    EXPECT_EQ(spectra[0], (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(spectra[1], (std::vector<double>{20.0, 0.0}));
    std::vector<std::vector<double>> alone = {{0.0}, {3.0}};
    DyxGateFrames(alone, 1.0);
    EXPECT_EQ(alone, (std::vector<std::vector<double>>{{3.0}}));
}

// A peak at bin 0 gets no extra point at 0, one at bin N/2 none at 0.5;
// otherwise both ends get a third of their neighbour's amplitude.
TEST(DyxAnalysis, PeakListEndsAtZeroAndHalfTheRate)
{
    BDyxAnalysis analysis;
    analysis.rootKey = 69;
    const std::vector<BDyxAnalysis::Band> one = {{0.0, 11025.0, 22050.0}};
    std::vector<double> smoothed(8192, 1.0);
    smoothed[4096] = 0.0;
    smoothed[2048] = 5.0;
    std::vector<BDyxAnalysis::Point> points = analysis.PickHarmonicPeaks(one, smoothed);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].position, 0.0);
    EXPECT_NEAR(points[0].amplitude, 0.33 * 5.0, 1e-12);
    EXPECT_EQ(points[1].position, 0.25);
    EXPECT_EQ(points[2].position, 0.5);

    // Bins 0..4095, then 4096 alone. Hann weights are 0 at a band's ends, so
    // the silent first band picks its first bin, bin 0.
    const std::vector<BDyxAnalysis::Band> ends = {{0.0, 10000.0, 22045.0}, {22045.0, 22050.0, 22050.0}};
    std::vector<double> edges(8192, 0.0);
    edges[4096] = 4.0;
    points = analysis.PickHarmonicPeaks(ends, edges);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].position, 0.0);
    EXPECT_EQ(points[0].amplitude, 0.0);
    EXPECT_EQ(points[1].position, 0.5);
    EXPECT_EQ(points[1].amplitude, 4.0);
}

// PCHIP keeps the shape: monotone data stay monotone, no overshoot past
// the points, and every point is met.
TEST(DyxAnalysis, InterpolationMeetsThePointsWithoutOvershoot)
{
    BDyxAnalysis analysis;
    const std::vector<BDyxAnalysis::Point> points = {{0.0, 1.0}, {0.1, 4.0}, {0.2, 4.0}, {0.3, 0.5}, {0.5, 0.2}};
    const std::vector<double> e = analysis.InterpolatePeaks(points);
    ASSERT_EQ(e.size(), 4097u);
    for (const BDyxAnalysis::Point& p : points)
        EXPECT_NEAR(e[size_t(std::lround(p.position * 8192))], p.amplitude, 1e-3) << p.position;
    for (size_t k = 0; k < e.size(); ++k) {
        EXPECT_LE(e[k], 4.0 + 1e-9) << k;
        EXPECT_GE(e[k], 0.2 - 1e-9) << k;
    }
    for (size_t k = 820; k < 1639; ++k)
        EXPECT_NEAR(e[k], 4.0, 1e-9) << "flat between equal points, bin " << k;
}

// The forward filter follows the envelope, the inverse its reciprocal, and
// both are minimum phase: their energy sits at the start.
TEST(DyxAnalysis, FiltersFollowTheEnvelopeAndItsReciprocal)
{
    const double f0 = 440.0;
    const std::vector<float> signal = Harmonics(f0, 44100, 2200.0);
    std::vector<float> inverse(1536);
    std::vector<float> forward(1536);
    ASSERT_EQ(DyxAnalyzeSample(signal.data(), uint32_t(signal.size()), 69, 44100, inverse.data(), forward.data(), 0.5), 0);
    EXPECT_GT(ResponseDb(forward, 2200.0) - ResponseDb(forward, 1320.0), 5.0);
    EXPECT_GT(ResponseDb(forward, 2200.0) - ResponseDb(forward, 3080.0), 5.0);
    for (const double h : {1.0, 3.0, 5.0, 10.0, 30.0})
        EXPECT_NEAR(ResponseDb(forward, h * f0) + ResponseDb(inverse, h * f0), 0.0, 0.5) << h;
    for (const std::vector<float>* taps : {&forward, &inverse}) {
        double early = 0.0;
        double total = 0.0;
        for (size_t n = 0; n < taps->size(); ++n) {
            total += double((*taps)[n]) * (*taps)[n];
            early += n < 150 ? double((*taps)[n]) * (*taps)[n] : 0.0;
        }
        EXPECT_GT(early / total, 0.9);
    }
}

TEST(DyxAnalysis, TukeyWindowFadesAndScalesToUnitMeanSquare)
{
    const std::vector<double> plain = DyxTukeyWindow(11, false);
    // q = 3: fades over 3 samples at each end, the fade-out winning.
    EXPECT_NEAR(plain[0], 0.5 - 0.5 * std::cos(M_PI / 3), 1e-15);
    EXPECT_NEAR(plain[2], 1.0, 1e-15);
    EXPECT_EQ(plain[5], 1.0);
    EXPECT_NEAR(plain[8], 0.5 - 0.5 * std::cos(3 * M_PI / 3), 1e-15);
    EXPECT_NEAR(plain[10], 0.5 - 0.5 * std::cos(M_PI / 3), 1e-15);
    const std::vector<double> scaled = DyxTukeyWindow(1000, true);
    double square = 0.0;
    for (const double w : scaled)
        square += w * w;
    EXPECT_NEAR(square / 1000.0, 1.0, 1e-12);
}

} // namespace
