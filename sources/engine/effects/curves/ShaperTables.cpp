/*
 * Fills the shaper's lookup tables: formulas give the transfer curves and the drive, and straight
 * lines between listed points give the makeup and the gain. The first call of Tables builds them
 * all, and later calls return the same constant object.
 */
#include "engine/effects/curves/ShaperTables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace shaper_tables {

namespace {

struct Point {
    int32_t row;
    double value;
};

constexpr Point kMakeupPoints[] = {{0, 0.99569}, {1, 0.99137}, {2, 0.98225}, {10, 0.91513},
                                   {20, 0.86899}, {40, 0.7295},  {100, 0.56543}, {127, 0.56363}};
constexpr Point kGainPoints[] = {{0, 1.0},     {1, 0.96954},  {2, 0.9386},    {10, 0.72868}, {20, 0.5395},
                                 {40, 0.3205}, {64, 0.22419}, {100, 0.15357}, {127, 0.14496}};

constexpr float kFirstMixes[] = {0.0f, 0.31496099f, 0.62992102f, 0.94488198f};

// The points' rows must rise strictly from 0 to 127: equal neighbours would divide by zero, and a
// gap at either end would leave zeros. Makeup row 5 lies 3/8 of the way from row 2 to row 10, at
// about 0.957.
template <size_t N>
void JoinPoints(const Point (&points)[N], std::array<float, kRows>& table)
{
    for (size_t p = 0; p + 1 < N; ++p) {
        const Point a = points[p], b = points[p + 1];
        for (int32_t r = a.row; r <= b.row; ++r) {
            const double t = double(r - a.row) / double(b.row - a.row);
            table[size_t(r)] = static_cast<float>(a.value + (b.value - a.value) * t);
        }
    }
}

double TransferCurve(int32_t row, int32_t column)
{
    const double a = 0.06437 * row;
    const double knee = row <= 10 ? 1.0 : 1.0 - 0.52 * (row - 10) / 40.0;
    const double u = column / 127.0 / knee;
    return std::min(1.0, (1.0 + a) * u / (1.0 + a * u));
}

ShaperTables Build()
{
    ShaperTables t;
    for (int32_t r = 0; r < kCurveRows; ++r)
        for (int32_t c = 0; c < kColumns; ++c)
            t.transfer[size_t(r)][size_t(c)] = static_cast<float>(TransferCurve(r, c));
    JoinPoints(kMakeupPoints, t.makeup);
    JoinPoints(kGainPoints, t.gain);
    for (int32_t r = 0; r < kRows; ++r) {
        t.drive[size_t(r)] = static_cast<float>(std::pow(1.03692125, r));
        t.mix[size_t(r)] = 1.0f;
    }
    // Has to follow the loop, which sets these rows to 1 as well.
    std::copy(std::begin(kFirstMixes), std::end(kFirstMixes), t.mix.begin());
    return t;
}

} // namespace

const ShaperTables& Tables()
{
    static const ShaperTables tables = Build();
    return tables;
}

} // namespace shaper_tables
