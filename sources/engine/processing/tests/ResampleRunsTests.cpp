// The 4-point reader's runs of four frames against its one-frame form: any
// channel count, fixed rates, held and moving pitch factors (zero, NaN and
// clamped ratios among them, one that moves only at the last frame), runs cut
// anywhere and stops inside a run, bit for bit and to the same position.

#include "engine/renderdata/BSampleReaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace resample_runs {

// Fills one output buffer with a single ResampleChannels call per combination of settings, then
// walks a second position through the same input one frame at a time and demands equal samples,
// frame count and end position. FactorsOf supplies the pitch factors both sides read. The input is
// shared by all combinations and only read, while outputs, factors and positions are built anew
// for each.
constexpr int32_t kData = 1200;

enum class Factors { kNone, kHeld, kMoving, kOdd, kHeldButTheLast };

std::vector<float> FactorsOf(Factors kind, int32_t count)
{
    std::vector<float> f(size_t(count), 1.0f);
    for (int32_t i = 0; i < count; ++i) {
        // In the odd kind the first matching test wins: frame 5 gets 1e30, but frame 13 gets NaN
        // since 13 % 9 is 4. Its ordinary factors lie within a few float steps of 1, so they are
        // nearly but not exactly held.
        if (kind == Factors::kHeld || kind == Factors::kHeldButTheLast)
            f[size_t(i)] = kind == Factors::kHeldButTheLast && i + 1 == count ? 1.0138f : 1.0137f;
        else if (kind == Factors::kMoving)
            f[size_t(i)] = float(1.0 + 0.05 * std::sin(0.13 * double(i)));
        else if (kind == Factors::kOdd)
            // Ratios ResampleStep clamps or takes as 0, among ordinary ones.
            f[size_t(i)] = i % 9 == 4   ? std::numeric_limits<float>::quiet_NaN()
                           : i % 9 == 6 ? 0.0f
                           : i % 9 == 7 ? -1.0f
                           : i % 23 == 5 ? 1e30f
                                         : 1.0f + float(i % 5) * 1e-7f;
    }
    return f;
}

TEST(ResampleRuns, EveryChannelCountFactorKindAndCutMatchesTheOneFrameForm)
{
    std::vector<std::vector<float>> data(3, std::vector<float>(size_t(kData)));
    // Each channel has its own frequency and offset, so reading the wrong channel shows up as a
    // mismatch.
    for (size_t c = 0; c < data.size(); ++c)
        for (size_t i = 0; i < data[c].size(); ++i)
            data[c][i] = float(std::sin(0.37 * double(i) * double(c + 1)) + 0.1 * double((i + c) % 7));
    const float* in[3] = {data[0].data(), data[1].data(), data[2].data()};
    // Reading starts at 3.4, so at rate 1.5 an end of 7 stops after three frames (3.4, 4.9, 6.4),
    // inside a run of four.
    for (const int32_t channels : {1, 2, 3})
        for (const float rate : {0.5f, 1.0f, 1.5f, 2.03f})
            for (const Factors kind :
                 {Factors::kNone, Factors::kHeld, Factors::kMoving, Factors::kOdd, Factors::kHeldButTheLast})
                for (const int32_t count : {1, 3, 17, 33, 100, 441})
                    for (const int32_t end : {kData - 3, 40, 7}) {
                        SCOPED_TRACE(testing::Message() << channels << " channels, rate " << rate << ", factors "
                                                        << int(kind) << ", " << count << " frames, end " << end);
                        // One float past the allocation's start: factors come at any offset.
                        std::vector<float> factors(1, 0.0f);
                        const std::vector<float> kindFactors = FactorsOf(kind, count);
                        factors.insert(factors.end(), kindFactors.begin(), kindFactors.end());
                        // Null selects the fixed-rate form; otherwise the pointer skips the
                        // padding float.
                        const float* f = kind == Factors::kNone ? nullptr : factors.data() + 1;
                        // The extra last element keeps -9, far outside the signal's range, to
                        // reveal a write past `count`.
                        std::vector<std::vector<float>> out(3, std::vector<float>(size_t(count) + 1, -9.0f));
                        float* to[3] = {out[0].data(), out[1].data(), out[2].data()};
                        BResamplePosition run = BResamplePosition::At(3, 0.4);
                        const int32_t n = ResampleChannels(in, channels, run, rate, f, to, count, end);
                        BResamplePosition single = BResamplePosition::At(3, 0.4);
                        int32_t expected = 0;
                        for (; expected < count && single.index < end; ++expected) {
                            for (int32_t c = 0; c < channels; ++c) {
                                // Every channel starts the frame from the same position; the
                                // shared one advances once, after all channels are read.
                                BResamplePosition p = single;
                                const float value = f != nullptr
                                                        ? ResampleMonoVarRateStep(in[c], p, rate, f[expected])
                                                        : ResampleMonoStep(in[c], p, rate);
                                // If the run stopped too early, this meets the -9 fill and fails
                                // before the counts are compared.
                                ASSERT_EQ(out[size_t(c)][size_t(expected)], value) << "channel " << c << " frame "
                                                                                    << expected;
                            }
                            single.Advance(ResampleStep(f != nullptr ? rate * f[expected] : rate));
                        }
                        EXPECT_EQ(n, expected);
                        EXPECT_EQ(run.Fixed(), single.Fixed());
                        // All three buffers are checked, including those beyond `channels`.
                        for (int32_t c = 0; c < 3; ++c)
                            EXPECT_EQ(out[size_t(c)][size_t(count)], -9.0f) << "channel " << c;
                    }
}

} // namespace resample_runs
