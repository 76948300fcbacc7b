/*
 * Builds two one-sided, Kaiser-windowed sinc tables during static initialisation and hands out
 * const references to them.
 */
#include "engine/machines/WavetableSinc.h"

#include <algorithm>
#include <cmath>

namespace {

// The zeroth modified Bessel function by its power series.
double BesselI0(double x)
{
    double term = 1.0;
    double sum = 1.0;
    // At x = 0 the first pass makes term 0, so the sum stays 1.
    for (int k = 1; term >= 1e-21; ++k) {
        const double q = x * 0.5 / k;
        term *= q * q;
        sum += term;
    }
    return sum;
}

WavetableSincTable MakeWavetableSinc(int32_t taps, int32_t oversampling, double cutoff, double beta)
{
    WavetableSincTable table;
    table.taps = taps;
    table.oversampling = oversampling;
    // One side of the symmetric filter: 9 taps give 4 * 256 = 1024 steps, 18 give 8 * 256 = 2048.
    table.count = oversampling * ((taps - 1) >> 1);
    table.values.assign(size_t(table.count) + 1, 0.0f);
    table.slopes.assign(size_t(table.count), 0.0f);
    const double window = 1.0 / BesselI0(beta);
    // The limit of sin(e * cutoff) / e at e = 0, where the loop's formula would divide by zero;
    // the window is 1 there.
    table.values[0] = float(cutoff);
    for (int32_t i = 1; i <= table.count; ++i) {
        const double e = M_PI * i / oversampling;
        const double t = double(i) / table.count;
        const double kaiser = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - t * t))) * window;
        table.values[size_t(i)] = float(std::sin(e * cutoff) / e) * float(kaiser);
    }
    // Each slope needs the value after it, hence the one extra entry in values.
    for (int32_t j = 0; j < table.count; ++j)
        table.slopes[size_t(j)] = table.values[size_t(j) + 1] - table.values[size_t(j)];
    return table;
}

constexpr double kSincCutoff = 0.4;
constexpr double kSincBeta = double(9.6f);

const WavetableSincTable kShortTable = MakeWavetableSinc(9, 256, kSincCutoff, kSincBeta);
const WavetableSincTable kLongTable = MakeWavetableSinc(18, 256, kSincCutoff, kSincBeta);

} // namespace

const WavetableSincTable& ShortWavetableSinc() { return kShortTable; }
const WavetableSincTable& LongWavetableSinc() { return kLongTable; }
