/*
 * Makes UUIDs on several threads at once, gathers them in one set, and checks the fixed bits,
 * uniqueness and the spread of the remaining bits.
 */
#include "platform/Uuid.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(Uuid, VersionFourAndRfcVariantAndNoRepeatsAcrossThreads)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    std::mutex seenMutex;
    std::set<platform::UuidBytes> seen;
    bool bitsRight = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            std::vector<platform::UuidBytes> made;
            // Made outside the lock, so that the generator calls of different threads can overlap.
            for (int i = 0; i < kPerThread; ++i)
                made.push_back(platform::randomUuid());
            std::lock_guard lock(seenMutex);
            for (const platform::UuidBytes& uuid : made) {
                // The high half of byte 6 holds version 4, and the top two bits of byte 8 are
                // binary 10.
                bitsRight = bitsRight && (uuid[6] >> 4) == 4 && (uuid[8] >> 6) == 2;
                seen.insert(uuid);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(bitsRight);
    // A repeated value would leave the set smaller than 16000.
    EXPECT_EQ(seen.size(), size_t(kThreads * kPerThread));

    // The other bits are random: across many UUIDs each of them is seen both ways.
    std::array<int, 128> ones{};
    for (const platform::UuidBytes& uuid : seen)
        for (int bit = 0; bit < 128; ++bit)
            ones[size_t(bit)] += (uuid[size_t(bit / 8)] >> (7 - bit % 8)) & 1;
    for (int bit = 0; bit < 128; ++bit) {
        // Bits count from the top of byte 0, so 48 to 51 are the version and 64 and 65 the
        // variant.
        const bool fixed = (bit >= 48 && bit < 52) || bit == 64 || bit == 65;
        if (!fixed) {
            EXPECT_GT(ones[size_t(bit)], 0) << bit;
            EXPECT_LT(ones[size_t(bit)], int(seen.size())) << bit;
        }
    }
}

} // namespace
