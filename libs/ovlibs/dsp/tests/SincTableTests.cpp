#include "dsp/SincTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using OV::DSP::kLongSincTable;
using OV::DSP::kShortSincTable;
using OV::DSP::SincKernelBuffer;
using OV::DSP::SincTable;
using OV::DSP::sincRead;

namespace {

constexpr int64_t kMiddle = 6000;

// Which offsets from `index` a read weighs: one read per impulse position.
std::vector<int32_t> weighedOffsets(const SincTable& table, float ratio, float fraction, std::vector<float>& weights)
{
    auto buffer = std::make_unique<SincKernelBuffer>();
    std::vector<float> samples(2 * kMiddle, 0.0f);
    std::vector<int32_t> offsets;
    weights.clear();
    for (int32_t m = -40; m <= 40; ++m) {
        samples[size_t(kMiddle + m)] = 1.0f;
        const float w = sincRead(*buffer, table, ratio, kMiddle, fraction, samples.data());
        samples[size_t(kMiddle + m)] = 0.0f;
        if (w != 0.0f) {
            offsets.push_back(m);
            weights.push_back(w);
        }
    }
    return offsets;
}

} // namespace

TEST(SincTable, ProgramTablesStartAtTheCutoffAndEndNearZero)
{
    struct Case {
        const SincTable* table;
        int32_t taps;
        int32_t half;
    };
    for (const Case c : {Case{&kShortSincTable, 9, 1024}, Case{&kLongSincTable, 18, 2048}}) {
        EXPECT_EQ(c.table->taps, c.taps);
        EXPECT_EQ(c.table->oversampling, 256);
        EXPECT_EQ(c.table->halfLength, c.half);
        EXPECT_EQ(c.table->values[0], 0.4f);
        EXPECT_LT(std::abs(c.table->values[size_t(c.half)]), 1e-4f);
        for (int32_t j = 0; j < c.half; ++j)
            ASSERT_EQ(c.table->slopes[size_t(j)], c.table->values[size_t(j + 1)] - c.table->values[size_t(j)]);
        EXPECT_EQ(c.table->interleaved[2], c.table->values[size_t(c.half / 2)]);
        EXPECT_EQ(c.table->interleaved[7], c.table->slopes[size_t(1 + c.half / 2)]);
    }
}

TEST(SincTable, KernelWidensWithTheReadSpeed)
{
    std::vector<float> weights;
    // Fraction 0: left taps at 0, 256, 512, 768 steps, right ones at 256,
    // 512, 768; 1024 is the end.
    for (const float slow : {1.0f, 0.5f, 0.0f}) {
        const std::vector<int32_t> offsets = weighedOffsets(kShortSincTable, slow, 0.0f, weights);
        ASSERT_EQ(offsets, (std::vector<int32_t>{-3, -2, -1, 0, 1, 2, 3})) << slow;
        EXPECT_EQ(weights[3], 0.4f);
    }
    const std::vector<int32_t> doubled = weighedOffsets(kShortSincTable, 2.0f, 0.0f, weights);
    ASSERT_EQ(doubled.size(), 15u);
    EXPECT_EQ(doubled.front(), -7);
    EXPECT_EQ(doubled.back(), 7);
    EXPECT_EQ(weights[7], 0.2f);
    // A read that is not a number counts as one at the signal's own speed.
    EXPECT_EQ(weighedOffsets(kShortSincTable, NAN, 0.0f, weights).size(), 7u);
}

// A sine in the pass band read between its samples, against its value there.
// The windowed kernels do not sum to 1 (the short one to about 0.9), so each
// read is set against a read of a constant at the same fraction.
TEST(SincTable, ReadsASineAtFractionalPositions)
{
    auto buffer = std::make_unique<SincKernelBuffer>();
    const std::vector<float> ones(2 * kMiddle, 1.0f);
    struct Case {
        const SincTable* table;
        double cycles; // per sample
        double bound;
    };
    for (const Case c : {Case{&kShortSincTable, 0.01, 2e-3}, Case{&kShortSincTable, 0.05, 4e-2},
                         Case{&kLongSincTable, 0.01, 1e-4}, Case{&kLongSincTable, 0.05, 5e-3}}) {
        std::vector<float> samples(2 * kMiddle);
        for (size_t j = 0; j < samples.size(); ++j)
            samples[j] = float(std::cos(6.283185307179586 * c.cycles * double(j) + 0.3));
        double worst = 0.0;
        for (int32_t step = 0; step < 64; ++step) {
            const float fraction = float(step) / 64.0f;
            const double expected = std::cos(6.283185307179586 * c.cycles * (double(kMiddle) + fraction) + 0.3);
            const double gain = sincRead(*buffer, *c.table, 1.0f, kMiddle, fraction, ones.data());
            EXPECT_NEAR(gain, 1.0, 0.11);
            const double read = sincRead(*buffer, *c.table, 1.0f, kMiddle, fraction, samples.data());
            worst = std::max(worst, std::abs(read / gain - expected));
        }
        EXPECT_LT(worst, c.bound) << c.table->taps << " taps at " << c.cycles;
    }
}

// Reads far faster than the kernel area allows are read at the fastest that
// fits: no write outside the work area, the same value as at that speed.
TEST(SincTable, TooFastAReadIsClampedToTheWorkArea)
{
    auto buffer = std::make_unique<SincKernelBuffer>();
    for (const SincTable* table : {&kShortSincTable, &kLongSincTable}) {
        const float fastest = OV::DSP::sincMaxRatio(*table);
        EXPECT_GT(fastest, 500.0f * 1024.0f / float(table->halfLength));
        std::vector<float> samples(20000, 0.25f);
        const int64_t index = 10000;
        const float atLimit = sincRead(*buffer, *table, fastest, index, 0.5f, samples.data());
        EXPECT_EQ(sincRead(*buffer, *table, 1e9f, index, 0.5f, samples.data()), atLimit);
        EXPECT_EQ(sincRead(*buffer, *table, INFINITY, index, 0.5f, samples.data()), atLimit);
        EXPECT_NEAR(atLimit, 0.25f, 0.03f);
    }
}
