#include "gp/CityHash.h"
#include "gp/StringPool.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using OV::GP::internString;

TEST(StringPool, EqualTextsShareOneHandle)
{
    const auto* a = internString("StringPool a");
    const auto* b = internString("StringPool b");
    EXPECT_NE(a, b);
    EXPECT_EQ(internString(std::string("StringPool a")), a);
    EXPECT_EQ(a->text(), "StringPool a");
    EXPECT_EQ(a->hash(), OV::GP::CityHash64("StringPool a"));
    EXPECT_EQ(&OV::GP::StringPool::instance(), &OV::GP::StringPool::instance());

    const auto* empty = internString("");
    EXPECT_EQ(empty->hash(), 0x9ae16a3b2f90404fULL);
    EXPECT_EQ(internString(std::string_view()), empty);

    const std::string longText(5000, 'q');
    EXPECT_EQ(internString(longText)->text(), longText);
    EXPECT_EQ(internString(longText), internString(longText));
}

// Texts are matched as C strings inside their bucket: bytes after a NUL do not count.
TEST(StringPool, TextsEqualUpToANulMatchOnlyInTheSameBucket)
{
    const std::string prefix("StringPool nul\0", 15);
    const auto bucket = [](const std::string& s) { return OV::GP::CityHash64(s) % OV::GP::StringPool::kBucketCount; };

    std::vector<std::string> seen(OV::GP::StringPool::kBucketCount);
    std::string first, second;
    for (int i = 0; second.empty(); ++i) {
        std::string candidate = prefix + std::to_string(i);
        std::string& slot = seen[bucket(candidate)];
        if (slot.empty())
            slot = candidate;
        else
            first = slot, second = candidate;
    }
    const auto* handle = internString(first);
    EXPECT_EQ(internString(second), handle);
    EXPECT_EQ(handle->text(), first);

    std::string otherBucket = prefix + "x";
    while (bucket(otherBucket) == bucket(first))
        otherBucket += "x";
    EXPECT_NE(internString(otherBucket), handle);
}

TEST(StringPool, ConcurrentInterningYieldsOneHandlePerText)
{
    constexpr int kThreads = 8;
    constexpr int kTexts = 2000;
    std::vector<std::vector<const OV::GP::InternedString*>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &results] {
            auto& mine = results[t];
            mine.resize(kTexts);
            // Each thread walks the texts from a different start, so insertions race.
            for (int n = 0; n < kTexts; ++n) {
                const int i = (n + t * kTexts / kThreads) % kTexts;
                mine[i] = internString("concurrent " + std::to_string(i));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < kTexts; ++i) {
        const auto* expected = results[0][i];
        ASSERT_EQ(expected->text(), "concurrent " + std::to_string(i));
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(results[t][i], expected) << i;
        ASSERT_EQ(internString("concurrent " + std::to_string(i)), expected);
    }
}

} // namespace
