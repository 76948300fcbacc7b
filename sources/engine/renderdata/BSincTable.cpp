#include "engine/renderdata/BSincTable.h"

#include <cmath>

namespace {

// Modified Bessel function of order 0, summed until a term drops below 1e-21.
double BesselI0(double x)
{
    const double q = x * x / 4.0;
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 1000; ++k) {
        term *= q / (double(k) * double(k));
        sum += term;
        if (term < 1e-21)
            break;
    }
    return sum;
}

struct SincTableStore {
    float values[2 * (BSincTable::kMaxEntriesPerSide + 2)];
    BSincTable table;

    void Build(int32_t perSide, double a, double beta)
    {
        double kernel[BSincTable::kMaxEntriesPerSide + 2];
        const double pi = 3.14159265358979323846;
        const double norm = BesselI0(beta);
        for (int32_t k = 0; k <= perSide + 1; ++k) {
            if (k == 0) {
                kernel[k] = a;
                continue;
            }
            const double x = pi * double(k) / BSincTable::kStepsPerFrame;
            const double r = double(k) / perSide;
            kernel[k] = r >= 1.0 ? 0.0 : std::sin(a * x) / x * BesselI0(beta * std::sqrt(1.0 - r * r)) / norm;
        }
        for (int32_t k = 0; k <= perSide; ++k) {
            values[2 * k] = float(kernel[k]);
            values[2 * k + 1] = float(kernel[k + 1] - kernel[k]);
        }
        table.entries = values;
        table.entriesPerSide = perSide;
        table.taps = 2 * (perSide / BSincTable::kStepsPerFrame) + 1;
    }
};

struct SincTableSet {
    SincTableStore stores[4];
    SincTableSet()
    {
        stores[0].Build(512, 1.03, 9.0);
        stores[1].Build(512, 0.82, 6.6);
        stores[2].Build(1536, 1.03, 9.0);
        stores[3].Build(1536, 0.9, 5.6);
    }
};

// Built before main, so no render thread ever builds it.
const SincTableSet sincTableSet;

} // namespace

const BSincTable* BSincTable::Get(int32_t quality, bool antiAlias)
{
    if (!Exists(quality))
        return nullptr;
    return &sincTableSet.stores[(quality - 1) * 2 + (antiAlias ? 1 : 0)].table;
}
