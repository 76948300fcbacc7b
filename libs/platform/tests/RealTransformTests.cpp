// The double-precision transforms against a direct DFT, at the odd and even
// lengths the morph analysis uses, and on several threads at once.

#include "platform/RealTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace {

std::vector<std::complex<double>> DirectDft(const std::vector<double>& x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> bins(n / 2 + 1);
    for (size_t k = 0; k < bins.size(); ++k)
        for (size_t i = 0; i < n; ++i)
            bins[k] += x[i] * std::polar(1.0, -2.0 * M_PI * double(k * i % n) / double(n));
    return bins;
}

std::vector<double> Signal(size_t n)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = std::sin(0.37 * double(i)) + 0.25 * std::cos(1.9 * double(i) + 0.3);
    return x;
}

TEST(RealTransform, MatchesADirectTransformBothWays)
{
    for (const int32_t n : {1536, 1537, 3200}) {
        SCOPED_TRACE(n);
        const std::vector<double> x = Signal(size_t(n));
        const std::vector<std::complex<double>> expected = DirectDft(x);
        platform::RealTransform forward(n, platform::RealTransform::kForward);
        std::copy(x.begin(), x.end(), forward.Real());
        forward.Execute();
        for (size_t k = 0; k < expected.size(); ++k) {
            EXPECT_NEAR(forward.Spectrum()[2 * k], expected[k].real(), 1e-8) << k;
            EXPECT_NEAR(forward.Spectrum()[2 * k + 1], expected[k].imag(), 1e-8) << k;
        }
        // Back, unscaled: n times the signal.
        platform::RealTransform inverse(n, platform::RealTransform::kInverse);
        std::copy(forward.Spectrum(), forward.Spectrum() + 2 * expected.size(), inverse.Spectrum());
        inverse.Execute();
        for (int32_t i = 0; i < n; ++i)
            EXPECT_NEAR(inverse.Real()[i] / n, x[size_t(i)], 1e-12) << i;
        // The halfcomplex layout: real parts up, imaginary parts down from the end.
        platform::RealTransform halfcomplex(n, platform::RealTransform::kHalfcomplexToReal);
        double* hc = halfcomplex.Real();
        for (int32_t k = 0; k <= n / 2; ++k)
            hc[k] = expected[size_t(k)].real();
        for (int32_t k = 1; k < (n + 1) / 2; ++k)
            hc[n - k] = expected[size_t(k)].imag();
        halfcomplex.Execute();
        for (int32_t i = 0; i < n; ++i)
            EXPECT_NEAR(halfcomplex.Real()[i] / n, x[size_t(i)], 1e-9) << i;
    }
}

// Plans are made and destroyed under the planner lock, so threads may make
// their own transforms of one length at the same time.
TEST(RealTransform, ThreadsMakeAndRunTheirOwn)
{
    const std::vector<double> x = Signal(8192);
    std::vector<double> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            for (int32_t round = 0; round < 20; ++round) {
                platform::RealTransform forward(8192, platform::RealTransform::kForward);
                std::copy(x.begin(), x.end(), forward.Real());
                forward.Execute();
                results[t] = forward.Spectrum()[2 * 100];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const double r : results)
        EXPECT_EQ(r, results[0]);
}

} // namespace
