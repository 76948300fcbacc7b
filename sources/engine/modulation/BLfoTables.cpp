/*
 * Sums sine series into one cycle of each shape and reads between the stored points by cubic
 * interpolation. Get builds the tables on its first call and returns the same object afterwards.
 * Rectangle forms other pulse widths from two saw reads, so no table per width is needed.
 */
#include "engine/modulation/BLfoTables.h"

#include <cmath>
#include <numbers>

namespace lfo_tables {

namespace {

// 2047, the last harmonic the table can hold: number 2048 would be 0 at each of the 4096 points.
constexpr int32_t kHarmonics = kSize / 2 - 1;

Tables Build()
{
    // sin(2 pi k i / N) by index, so the sums cost no trigonometric calls.
    static double sines[kSize];
    for (int32_t i = 0; i < kSize; ++i)
        sines[i] = std::sin(2.0 * std::numbers::pi * double(i) / double(kSize));
    Tables t{};
    const double pi = std::numbers::pi;
    for (int32_t i = 0; i < kSize; ++i) {
        double saw = 0.0, triangle = 0.0, square = 0.0;
        for (int32_t k = 1; k <= kHarmonics; ++k) {
            // The mask drops whole cycles because kSize is a power of two: k = 3, i = 2000 reads
            // index 1904.
            const double s = sines[(int64_t(k) * i) & (kSize - 1)];
            saw += 2.0 / (pi * k) * s;
            if ((k & 1) != 0) {
                square += 4.0 / (pi * k) * s;
                const double sign = ((k - 1) / 2) % 2 == 0 ? 1.0 : -1.0;
                triangle += 8.0 / (pi * pi * double(k) * double(k)) * sign * s;
            }
        }
        t.sine[i] = float(sines[i]);
        t.saw[i] = float(saw);
        t.triangle[i] = float(triangle);
        t.square[i] = float(square);
    }
    return t;
}

} // namespace

const Tables& Get()
{
    static const Tables tables = Build();
    return tables;
}

float Lookup(const float* table, double x)
{
    if (!std::isfinite(x))
        x = 0.0;
    // -0.25 becomes 0.75. A tiny negative x can round to 1.0; the masks below then wrap index 4096
    // to 0.
    x -= std::floor(x);
    const double position = x * kSize;
    const auto a = static_cast<int32_t>(position);
    const auto t = static_cast<float>(position - a);
    const float ym1 = table[(a - 1) & (kSize - 1)];
    const float y0 = table[a & (kSize - 1)];
    const float y1 = table[(a + 1) & (kSize - 1)];
    const float y2 = table[(a + 2) & (kSize - 1)];
    return -ym1 * t * (t - 1.0f) * (t - 2.0f) / 6.0f + y0 * (t + 1.0f) * (t - 1.0f) * (t - 2.0f) / 2.0f -
           y1 * (t + 1.0f) * t * (t - 2.0f) / 2.0f + y2 * (t + 1.0f) * t * (t - 1.0f) / 6.0f;
}

float Rectangle(const Tables& t, double x, float pw)
{
    if (std::fabs(pw - 0.5f) < 0.01f)
        return Lookup(t.square, x);
    // With pw 0.25, x = 0.1 gives 0.8 + 0.7 - 0.5 = 1, and x = 0.5 gives 0 - 0.5 - 0.5 = -1.
    return Lookup(t.saw, x) - Lookup(t.saw, x + 1.0 - double(pw)) - (1.0f - 2.0f * pw);
}

} // namespace lfo_tables
