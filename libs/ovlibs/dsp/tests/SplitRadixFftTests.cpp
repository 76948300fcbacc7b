#include "dsp/SplitRadixFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

using OV::DSP::FftProgress;
using OV::DSP::SplitRadixFft;
using OV::DSP::transformPartition;

namespace {

struct ComplexSignal {
    std::vector<float> re;
    std::vector<float> im;
};

ComplexSignal randomSignal(int n, unsigned seed, bool realOnly) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    ComplexSignal x{std::vector<float>(static_cast<size_t>(n)), std::vector<float>(static_cast<size_t>(n))};
    for (int i = 0; i < n; ++i) {
        x.re[static_cast<size_t>(i)] = dist(rng);
        x.im[static_cast<size_t>(i)] = realOnly ? 0.0f : dist(rng);
    }
    return x;
}

std::complex<double> directBin(const ComplexSignal& x, int bin) {
    const int n = static_cast<int>(x.re.size());
    // Parts apart: unoptimised std::complex products cost most of the test.
    double re = 0.0;
    double im = 0.0;
    for (int t = 0; t < n; ++t) {
        // Exact phase from the integer product modulo n.
        const auto phase = static_cast<double>((static_cast<int64_t>(bin) * t) % n);
        const double angle = -2.0 * std::numbers::pi * phase / n;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        const double a = x.re[static_cast<size_t>(t)];
        const double b = x.im[static_cast<size_t>(t)];
        re += a * c - b * s;
        im += a * s + b * c;
    }
    return {re, im};
}

ComplexSignal transformed(const SplitRadixFft& fft, ComplexSignal work) {
    ComplexSignal out{std::vector<float>(work.re.size()), std::vector<float>(work.re.size())};
    fft.transform(work.re.data(), work.im.data(), out.re.data(), out.im.data());
    return out;
}

// Building the tables and lists of the largest sizes takes seconds under the
// sanitizers: every test of a size shares one.
const SplitRadixFft& sharedFft(int n) {
    static std::map<int, std::unique_ptr<SplitRadixFft>> built;
    auto& fft = built[n];
    if (!fft) fft = std::make_unique<SplitRadixFft>(n);
    return *fft;
}

class SplitRadixFftSizes : public ::testing::TestWithParam<int> {};

// Every size a partition can take (64 … 2,097,152 frames, so n = 128 … 4,194,304).
INSTANTIATE_TEST_SUITE_P(AllPartitionSizes, SplitRadixFftSizes, ::testing::Range(7, 23),
                         [](const auto& info) { return "N" + std::to_string(1 << info.param); });

TEST_P(SplitRadixFftSizes, MatchesDirectDoublePrecisionTransform) {
    const int n = 1 << GetParam();
    const SplitRadixFft& fft = sharedFft(n);
    const ComplexSignal x = randomSignal(n, 17u + static_cast<unsigned>(n), false);
    const ComplexSignal spectrum = transformed(fft, x);
    // All bins for the small sizes; for the large ones a spread of bins,
    // including the ends and the bins next to the quarter points.
    std::vector<int> bins;
    if (n <= 2048) {
        for (int k = 0; k < n; ++k) bins.push_back(k);
    } else {
        for (const int k : {0, 1, 2, 3, n / 4 - 1, n / 4, n / 2 - 1, n / 2, n / 2 + 1, 3 * n / 4 + 1, n - 2, n - 1,
                            n / 3, 12345 % n})
            bins.push_back(k);
    }
    // Float rounding of the random-walk sum grows like sqrt(n log n).
    const double tolerance = 2e-6 * std::sqrt(static_cast<double>(n)) * GetParam();
    for (const int k : bins) {
        const std::complex<double> expected = directBin(x, k);
        const std::complex<double> got(spectrum.re[static_cast<size_t>(k)], spectrum.im[static_cast<size_t>(k)]);
        ASSERT_LT(std::abs(got - expected), tolerance) << "bin " << k;
    }
}

// Forward on a real partition, then the inverse as the forward transform with
// real and imaginary parts exchanged: the window comes back times n·(1/n).
TEST_P(SplitRadixFftSizes, PartitionRoundTripReproducesTheWindow) {
    const int n = 1 << GetParam();
    const int half = n / 2;
    const SplitRadixFft& fft = sharedFft(n);
    ComplexSignal x = randomSignal(n, 5u + static_cast<unsigned>(n), true);
    const std::vector<float> window = x.re;
    std::vector<float> scratchRe(static_cast<size_t>(n)), scratchIm(static_cast<size_t>(n));
    transformPartition(fft, x.re.data(), x.im.data(), scratchRe.data(), scratchIm.data());

    // Rebuild the full conjugate-symmetric spectrum, parts exchanged.
    ComplexSignal swapped{std::vector<float>(static_cast<size_t>(n)), std::vector<float>(static_cast<size_t>(n))};
    swapped.im[0] = x.re[0];
    swapped.im[static_cast<size_t>(half)] = x.im[0];
    for (int k = 1; k < half; ++k) {
        swapped.im[static_cast<size_t>(k)] = x.re[static_cast<size_t>(k)];
        swapped.re[static_cast<size_t>(k)] = x.im[static_cast<size_t>(k)];
        swapped.im[static_cast<size_t>(n - k)] = x.re[static_cast<size_t>(k)];
        swapped.re[static_cast<size_t>(n - k)] = -x.im[static_cast<size_t>(k)];
    }
    const ComplexSignal back = transformed(fft, swapped);
    double worst = 0.0;
    for (int t = 0; t < n; ++t) {
        worst = std::max(worst, static_cast<double>(std::abs(back.im[static_cast<size_t>(t)] -
                                                             window[static_cast<size_t>(t)])));
        ASSERT_LT(std::abs(back.re[static_cast<size_t>(t)]), 1e-4) << "imaginary residue at " << t;
    }
    EXPECT_LT(worst, 2e-6 * GetParam());
}

TEST_P(SplitRadixFftSizes, UnitImpulsePartitionIsFlat) {
    const int n = 1 << GetParam();
    const SplitRadixFft& fft = sharedFft(n);
    std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
    std::vector<float> scratchRe(static_cast<size_t>(n)), scratchIm(static_cast<size_t>(n));
    re[0] = 1.0f;
    transformPartition(fft, re.data(), im.data(), scratchRe.data(), scratchIm.data());
    const float expected = 1.0f / static_cast<float>(n);
    EXPECT_EQ(im[0], expected);  // the Nyquist bin
    for (int k = 0; k < n / 2; ++k) {
        ASSERT_EQ(re[static_cast<size_t>(k)], expected) << "bin " << k;
        if (k > 0) {
            ASSERT_EQ(im[static_cast<size_t>(k)], 0.0f) << "bin " << k;
        }
    }
}

// Steps of any size, resumed mid-pass, give exactly the one-shot result.
TEST(SplitRadixFftSlices, StepsOfAnySizeEqualTheOneShotTransform) {
    for (const int n : {128, 1024, 32768}) {
        const SplitRadixFft fft(n);
        const ComplexSignal x = randomSignal(n, 99u, false);
        const ComplexSignal oneShot = transformed(fft, x);
        std::mt19937 rng(static_cast<unsigned>(n));
        for (const int maxStep : {1, 2, 3, 7, 64, 1000}) {
            ComplexSignal work = x;
            ComplexSignal out{std::vector<float>(x.re.size()), std::vector<float>(x.re.size())};
            FftProgress progress;
            fft.start(progress);
            std::uniform_int_distribution<int> step(0, maxStep);
            int executed = 0;
            while (!fft.finished(progress)) {
                const int want = step(rng);
                const int ran = fft.advance(progress, work.re.data(), work.im.data(), out.re.data(),
                                            out.im.data(), want);
                ASSERT_LE(ran, want);
                executed += ran;
            }
            EXPECT_EQ(executed, fft.totalEntries());
            EXPECT_EQ(0, std::memcmp(out.re.data(), oneShot.re.data(), out.re.size() * sizeof(float)))
                << "n " << n << " step " << maxStep;
            EXPECT_EQ(0, std::memcmp(out.im.data(), oneShot.im.data(), out.im.size() * sizeof(float)))
                << "n " << n << " step " << maxStep;
        }
    }
}

TEST(SplitRadixFftSizes, SizesOutsideThePartitionRangeAreRefused) {
    for (const int n : {-128, 0, 1, 64, 100, 192, 8388608}) {
        EXPECT_FALSE(SplitRadixFft::isValidSize(n)) << n;
        EXPECT_THROW(SplitRadixFft{n}, std::invalid_argument) << n;
    }
    EXPECT_TRUE(SplitRadixFft::isValidSize(128));
    EXPECT_TRUE(SplitRadixFft::isValidSize(4194304));
}

// The stage schedule relies on the list shape: passes start at index 0, the
// L-shaped entries carry one twiddle index each, and the small blocks follow.
TEST(SplitRadixFftSlices, ScheduleListShape) {
    for (const int n : {128, 4096}) {
        const SplitRadixFft fft(n);
        const auto& s = fft.schedule();
        ASSERT_EQ(s.operations.size(), s.flags.size());
        int lShaped = 0, passStarts = 0;
        for (int e = 0; e < s.listEntries; ++e) {
            lShaped += s.flags[static_cast<size_t>(e)] == OV::DSP::kFftLShaped;
            passStarts += s.operations[static_cast<size_t>(e)] == 0;
            ASSERT_EQ(s.operations[static_cast<size_t>(e)] % 4, 0);
        }
        EXPECT_EQ(static_cast<size_t>(lShaped), s.twiddleIndices.size());
        // One list pass per halving down to blocks of 16.
        EXPECT_EQ(passStarts, static_cast<int>(std::log2(n)) - 3);
        // The small blocks cover every index exactly once.
        int covered = 0;
        for (size_t e = static_cast<size_t>(s.listEntries); e < s.operations.size(); ++e) {
            EXPECT_EQ(s.operations[e], covered);
            covered += s.flags[e] == OV::DSP::kFftFinish8 ? 8 : 4;
        }
        EXPECT_EQ(covered, n);
    }
}

}  // namespace
