#include "platform/RuntimeRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

TEST(RuntimeRandom, StartsWithTheRuntimeSequenceFromSeedOne)
{
    platform::RuntimeRandom generator;
    const std::vector<int32_t> expected{41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(generator.next(), expected[i]) << "draw " << i;
}

TEST(RuntimeRandom, OtherSeedAndFullRange)
{
    // Seed 0: the state becomes 2531011 = 0x269EC3, whose top half is 0x26.
    platform::RuntimeRandom zero(0);
    EXPECT_EQ(zero.next(), 38);

    // Values stay 15 bits wide and reach both ends of the range.
    platform::RuntimeRandom generator;
    int32_t lowest = platform::RuntimeRandom::kMax;
    int32_t highest = 0;
    for (int i = 0; i < 1 << 20; ++i) {
        const int32_t value = generator.next();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, platform::RuntimeRandom::kMax);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, platform::RuntimeRandom::kMax);
}

// Draws from many threads take every step of the one sequence exactly once:
// together they give the same values as one thread drawing them all.
TEST(RuntimeRandom, ThreadsShareOneSequenceWithoutLosingOrRepeatingSteps)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 20000;
    platform::RuntimeRandom shared;
    std::vector<std::vector<int32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            drawn[size_t(t)].reserve(kPerThread);
            for (int i = 0; i < kPerThread; ++i)
                drawn[size_t(t)].push_back(shared.next());
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::vector<int32_t> together;
    for (const std::vector<int32_t>& values : drawn)
        together.insert(together.end(), values.begin(), values.end());
    platform::RuntimeRandom alone;
    std::vector<int32_t> sequential;
    for (int i = 0; i < kThreads * kPerThread; ++i)
        sequential.push_back(alone.next());
    std::sort(together.begin(), together.end());
    std::sort(sequential.begin(), sequential.end());
    EXPECT_EQ(together, sequential);
    // And the shared generator now stands where the lone one does.
    EXPECT_EQ(shared.next(), alone.next());
}

// Nothing else in this program draws from the process generator: it is
// unseeded, so its first value is the runtime's first.
TEST(RuntimeRandom, ProcessGeneratorStartsUnseeded)
{
    EXPECT_EQ(platform::processRandom().next(), 41);
    EXPECT_EQ(&platform::processRandom(), &platform::processRandom());
}

} // namespace
