#pragma once
// Natural cubic spline through measured knots: the console cores map their
// normalised knob values to physical values through such curves.

#include <array>
#include <cstddef>

namespace OV::DSP::CSL {

// Knot abscissae shared by every parameter curve of the family: i/10, taken
// in single precision and widened, so the table values sit on the knots the
// curves were measured at. Read-only, so no core can disturb another's.
inline constexpr std::array<double, 11> kCurveKnots = [] {
    std::array<double, 11> knots{};
    for (std::size_t i = 0; i < knots.size(); ++i)
        knots[i] = static_cast<double>(static_cast<float>(i) * 0.1f);
    return knots;
}();

template <std::size_t N>
struct SplineCurve {
    static_assert(N >= 2);

    int count = static_cast<int>(N);
    std::array<double, N> x{};
    std::array<double, N - 1> invStep{};
    std::array<double, N - 1> stepSquaredSixth{};
    std::array<double, N> y{};
    std::array<double, N> y2{};

    // x must rise strictly. The second derivative is 0 at both ends.
    void build(const std::array<double, N>& knotsX, const std::array<double, N>& knotsY)
    {
        x = knotsX;
        y = knotsY;
        for (std::size_t i = 0; i + 1 < N; ++i) {
            const double h = x[i + 1] - x[i];
            invStep[i] = 1.0 / h;
            stepSquaredSixth[i] = h * h / 6.0;
        }
        // Tridiagonal sweep for the interior second derivatives.
        std::array<double, N> u{};
        y2[0] = 0.0;
        u[0] = 0.0;
        for (std::size_t i = 1; i + 1 < N; ++i) {
            const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
            const double p = sig * y2[i - 1] + 2.0;
            y2[i] = (sig - 1.0) / p;
            const double slopeDiff = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
            u[i] = (6.0 * slopeDiff / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
        }
        y2[N - 1] = 0.0;
        for (std::size_t k = N - 1; k-- > 0;)
            y2[k] = y2[k] * y2[k + 1] + u[k];
        y2[0] = 0.0;
    }

    // Outside the knots the end cubics extrapolate.
    double evaluate(double t) const
    {
        std::size_t lo = 0;
        std::size_t hi = N - 1;
        while (hi - lo > 1) {
            const std::size_t mid = (lo + hi) / 2;
            if (t >= x[mid])
                lo = mid;
            else
                hi = mid;
        }
        const double a = (x[hi] - t) * invStep[lo];
        const double b = (t - x[lo]) * invStep[lo];
        return a * y[lo] + b * y[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * stepSquaredSixth[lo];
    }

    double evaluateClamped(double t) const
    {
        if (!(t >= x[0]))
            t = x[0];
        else if (t > x[N - 1])
            t = x[N - 1];
        return evaluate(t);
    }
};

} // namespace OV::DSP::CSL
