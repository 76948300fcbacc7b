#include "dsp/SincTable.h"

#include "dsp/KaiserSinc.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP {
namespace {

// Taps per side that stay inside the work area with room for the six
// trailing zeros and the widening to multiples of four.
constexpr int32_t kMaxSideTaps = 4080;
constexpr int32_t kEndZeros = 6;

SincTable makeProgramTable(int32_t taps)
{
    SincTable table;
    makeSincTable(table, taps, 256, 0.4, double(9.6f));
    return table;
}

// One side's taps, from distance `t` on in table steps, written at kernel
// positions from `at` on in direction `dir`; the number of taps.
int32_t writeSideTaps(float* kernel, int32_t at, int32_t dir, float t, float step, const SincTable& table)
{
    const float* h = table.values.data();
    const float* d = table.slopes.data();
    int32_t taps = 0;
    for (; int32_t(t) < table.halfLength; t += step) {
        const auto e = int32_t(t);
        kernel[at + dir * taps] = h[e] + (t - float(e)) * d[e];
        ++taps;
    }
    return taps;
}

} // namespace

void makeSincTable(SincTable& table, int32_t taps, int32_t oversampling, double cutoff, double beta)
{
    const int32_t count = oversampling * ((taps - 1) >> 1);
    table.taps = taps;
    table.oversampling = oversampling;
    table.halfLength = count;
    table.values.assign(size_t(4 * oversampling + count + 1), 0.0f);
    table.slopes.assign(size_t(count + 4 * oversampling), 0.0f);
    table.interleaved.assign(size_t(2 * (count + 4 * oversampling) + 1), 0.0f);
    std::vector<double> h(size_t(count) + 1);
    fillKaiserSinc(h.data(), count, oversampling, cutoff, beta);
    for (int32_t j = 0; j <= count; ++j)
        table.values[size_t(j)] = float(h[size_t(j)]);
    for (int32_t j = 0; j < count; ++j)
        table.slopes[size_t(j)] = table.values[size_t(j) + 1] - table.values[size_t(j)];
    if (count > 1)
        for (int32_t k = 0; k < count / 2; ++k) {
            table.interleaved[size_t(4 * k)] = table.values[size_t(k)];
            table.interleaved[size_t(4 * k + 1)] = table.slopes[size_t(k)];
            table.interleaved[size_t(4 * k + 2)] = table.values[size_t(k + count / 2)];
            table.interleaved[size_t(4 * k + 3)] = table.slopes[size_t(k + count / 2)];
        }
}

const SincTable kShortSincTable = makeProgramTable(9);
const SincTable kLongSincTable = makeProgramTable(18);

float sincMaxRatio(const SincTable& table)
{
    return float(kMaxSideTaps - 1) * float(table.oversampling) / float(table.halfLength);
}

float sincRead(SincKernelBuffer& buffer, const SincTable& table, float ratio, int64_t index, float fraction,
               const float* samples)
{
    constexpr int32_t centre = SincKernelBuffer::kCentre;
    const float r = ratio > 1.0f ? std::min(ratio, sincMaxRatio(table)) : 1.0f;
    const float step = float(table.oversampling) / r;
    const float gain = 1.0f / r;
    const float f = fraction >= 0.0f && fraction < 1.0f ? fraction : 0.0f;
    float* kernel = buffer.kernel;

    // Left taps weigh samples[index], samples[index - 1], ...; right taps
    // samples[index + 1], samples[index + 2], ...
    const int32_t left = writeSideTaps(kernel, centre, -1, f * step, step, table);
    const int32_t right = writeSideTaps(kernel, centre + 1, 1, (1.0f - f) * step, step, table);
    const int32_t first = centre - left + 1;
    const int32_t last = centre + right;
    std::fill(kernel + first - kEndZeros, kernel + first, 0.0f);
    std::fill(kernel + last + 1, kernel + last + 1 + kEndZeros, 0.0f);

    // Widened to multiples of four; the widening weighs zeros only, so no
    // sample beyond the taps is read.
    const int32_t begin = first & ~3;
    const int32_t end = (last + 4) & ~3;
    float* input = buffer.input;
    for (int32_t p = begin; p < end; ++p)
        input[p - begin] = p >= first && p <= last ? samples[index + (p - centre)] : 0.0f;
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t p = begin; p < end; p += 4)
        for (int32_t l = 0; l < 4; ++l)
            lanes[l] += kernel[p + l] * input[p - begin + l];
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) * gain;
}

} // namespace OV::DSP
