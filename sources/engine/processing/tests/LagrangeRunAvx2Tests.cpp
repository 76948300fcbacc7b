// The 4-point reader's eight-frame runs (with the sixteen-frame runs before
// them where the machine has those) and its four-frame runs, each forced,
// against the one-frame form: bit for bit and to the same position, over
// ratios from a quarter to the largest, starts at any fraction, counts that
// leave every tail, 1 to 16 channels, pitch factors that move each frame
// (clamped, zero and NaN ratios among them), and a stop anywhere in a run,
// the last window reading the data's last frame (an over-read shows under
// ASan).

#include "engine/renderdata/BSampleReaders.h"
#include "engine/renderdata/LagrangeRunAvx2.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <vector>

namespace lagrange_run_avx2 {

// The eight-frame runs back to the machine's choice after each test.
class LagrangeRunForms : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        machineHasIt_ = LagrangeAvx2Runs();
        if (GetParam() && !machineHasIt_)
            GTEST_SKIP() << "no AVX2 on this machine";
        SetLagrangeAvx2Runs(GetParam());
        ASSERT_EQ(LagrangeAvx2Runs(), GetParam());
    }
    void TearDown() override { SetLagrangeAvx2Runs(machineHasIt_); }

    bool machineHasIt_ = false;
};

// Outputs of `channels` channels from `start` against the one-frame form,
// at `ratio` times the factors where there are any; `end` bounds the indices
// as ResampleChannels takes it. The data end right after the last frame a
// window before `end` reads.
void ExpectTheOneFrameForm(int32_t channels, float ratio, BResamplePosition start, int32_t count, int32_t end,
                           const float* factors = nullptr)
{
    std::vector<std::vector<float>> data(size_t(channels), std::vector<float>(size_t(end) + 2));
    for (size_t c = 0; c < data.size(); ++c)
        for (size_t i = 0; i < data[c].size(); ++i)
            data[c][i] = float(std::sin(0.41 * double(i) * double(c + 1)) + 0.07 * double((i * 3 + c) % 11));
    std::vector<const float*> in;
    std::vector<std::vector<float>> out(size_t(channels), std::vector<float>(size_t(count) + 1, -9.0f));
    std::vector<float*> to;
    for (int32_t c = 0; c < channels; ++c) {
        in.push_back(data[size_t(c)].data());
        to.push_back(out[size_t(c)].data());
    }
    BResamplePosition run = start;
    const int32_t n = ResampleChannels(in.data(), channels, run, ratio, factors, to.data(), count, end);
    BResamplePosition single = start;
    int32_t expected = 0;
    for (; expected < count && single.index < end; ++expected) {
        for (int32_t c = 0; c < channels; ++c) {
            BResamplePosition p = single;
            const float value = factors != nullptr
                                    ? ResampleMonoVarRateStep(in[size_t(c)], p, ratio, factors[expected])
                                    : ResampleMonoStep(in[size_t(c)], p, ratio);
            ASSERT_EQ(out[size_t(c)][size_t(expected)], value) << "channel " << c << " frame " << expected;
        }
        single.Advance(ResampleStep(factors != nullptr ? ratio * factors[expected] : ratio));
    }
    EXPECT_EQ(n, expected);
    EXPECT_EQ(run.Fixed(), single.Fixed());
    for (int32_t c = 0; c < channels; ++c)
        EXPECT_EQ(out[size_t(c)][size_t(count)], -9.0f) << "channel " << c;
}

TEST_P(LagrangeRunForms, EveryRatioStartCountAndChannelCountGivesTheOneFrameBits)
{
    for (const int32_t channels : {1, 2, 3, 16})
        // Each side of the largest step the sixteen-frame runs take (1.8),
        // whose windows then read 31 frames, and of 0.8, below which some of
        // their windows lie in the first row alone.
        for (const float ratio :
             {0.25f, 0.7999999f, 0.8f, 1.0f, 1.0000001f, 1.5f, 1.8f, 1.8000001f, 2.0f, kMaxReadRatio})
            for (const double fraction : {0.0, 0.3, 1.0 - 0x1p-32})
                for (const int32_t index : {1, 6})
                    for (const int32_t count : {1, 7, 8, 9, 15, 16, 17, 33, 100, 441}) {
                        SCOPED_TRACE(testing::Message() << channels << " channels, ratio " << ratio << ", start "
                                                        << index << " + " << fraction << ", " << count << " frames");
                        // Room for every output: the runs alone decide where they end.
                        const auto room = int32_t(std::ceil(double(ratio) * double(count))) + index + 2;
                        ExpectTheOneFrameForm(channels, ratio, BResamplePosition::At(index, fraction), count, room);
                    }
}

TEST_P(LagrangeRunForms, AStopAnywhereInARunEndsItThere)
{
    // Ends from the start's own frame to past a whole run, at ratios that
    // put one, several or no outputs in each frame before it.
    for (const int32_t channels : {1, 2, 5})
        for (const float ratio : {0.25f, 1.0f, 1.5f, 2.0f})
            for (int32_t end = 2; end <= 26; ++end) {
                SCOPED_TRACE(testing::Message() << channels << " channels, ratio " << ratio << ", end " << end);
                ExpectTheOneFrameForm(channels, ratio, BResamplePosition::At(1, 0.6), 64, end);
            }
}

TEST_P(LagrangeRunForms, PitchFactorsThatMoveEachFrameGiveTheOneFrameBits)
{
    constexpr int32_t kCount = 441;
    // A vibrato's swing; and ordinary factors among ones that clamp, give a
    // zero step or are not numbers, one of them in every eight.
    std::vector<float> swing(kCount + 1);
    std::vector<float> odd(kCount + 1);
    for (int32_t i = 0; i <= kCount; ++i) {
        swing[size_t(i)] = float(1.0 + 0.06 * std::sin(0.11 * double(i)));
        odd[size_t(i)] = i % 11 == 3    ? std::numeric_limits<float>::quiet_NaN()
                         : i % 11 == 5  ? 0.0f
                         : i % 11 == 8  ? -2.0f
                         : i % 13 == 10 ? 1e30f
                                        : 1.0f + float(i % 3) * 1e-7f;
    }
    for (const std::vector<float>* factors : {&swing, &odd})
        for (const int32_t channels : {1, 2, 3})
            for (const float ratio : {0.25f, 1.0f, 1.5f, 2.0f})
                for (const int32_t first : {0, 1})
                    for (const int32_t count : {1, 7, 8, 9, 17, 33, 100, 440})
                        for (const int32_t end : {2000, 50, 9}) {
                            SCOPED_TRACE(testing::Message()
                                         << (factors == &swing ? "swing" : "odd") << ", " << channels
                                         << " channels, ratio " << ratio << ", factors from " << first << ", "
                                         << count << " frames, end " << end);
                            ExpectTheOneFrameForm(channels, ratio, BResamplePosition::At(1, 0.7), count, end,
                                                  factors->data() + first);
                        }
}

TEST_P(LagrangeRunForms, TheEightFrameRunWritesWholeEightsOrNoneWhenOff)
{
    std::vector<float> data(64, 0.5f);
    const float* in[1] = {data.data()};
    for (const int32_t frames : {0, 7, 8, 15, 16, 23}) {
        std::vector<float> out(size_t(frames) + 1, -9.0f);
        float* to[1] = {out.data()};
        int64_t at = BResamplePosition::At(1, 0.25).Fixed();
        const int64_t step = ResampleStep(1.5f);
        const int32_t k = LagrangeFixedRunAvx2(in, 1, to, 0, frames, at, step);
        EXPECT_EQ(k, GetParam() ? frames / 8 * 8 : 0) << frames;
        EXPECT_EQ(at, BResamplePosition::At(1, 0.25).Fixed() + int64_t(k) * step) << frames;
        for (int32_t i = 0; i <= frames; ++i)
            EXPECT_EQ(out[size_t(i)] == -9.0f, i >= k) << frames << " frames, output " << i;
    }
}

// The wide runs load whole rows under a mask: the data end at a page no
// access may touch, so a row that reached past the last frame a window
// reads would fault here (the sanitizers do not see masked loads).
TEST_P(LagrangeRunForms, NoRunTouchesAFramePastTheLastItsWindowsRead)
{
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    void* const mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* const guard = static_cast<char*>(mapped) + page;
    ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
    for (const float ratio : {0.25f, 0.8f, 1.0f, 1.5f, 1.8f})
        for (const int32_t count : {16, 17, 33, 64}) {
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", " << count << " frames");
            const BResamplePosition start = BResamplePosition::At(1, 0.9);
            const int64_t last = start.Fixed() + int64_t(count - 1) * ResampleStep(ratio);
            // Frames 0 to the last window's frame after next, ending at the guard.
            const auto frames = int32_t(last >> 32) + 3;
            auto* const data = reinterpret_cast<float*>(guard) - frames;
            for (int32_t i = 0; i < frames; ++i)
                data[i] = float(i % 7) * 0.25f;
            std::vector<float> out(static_cast<size_t>(count));
            const float* in[1] = {data};
            float* to[1] = {out.data()};
            BResamplePosition run = start;
            EXPECT_EQ(ResampleChannels(in, 1, run, ratio, nullptr, to, count, frames), count);
            BResamplePosition single = start;
            for (int32_t k = 0; k < count; ++k)
                ASSERT_EQ(out[size_t(k)], ResampleMonoStep(data, single, ratio)) << "frame " << k;
        }
    munmap(mapped, 2 * page);
}

INSTANTIATE_TEST_SUITE_P(EightAndFour, LagrangeRunForms, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("EightFrames") : std::string("FourFrames");
                         });

} // namespace lagrange_run_avx2
