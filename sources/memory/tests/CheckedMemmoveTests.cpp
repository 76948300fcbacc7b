// The test programs' memmove of the checked build: overlapping moves in
// either direction come out whole, and a move past a block's end is still
// reported as the sanitizer reports it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressChecked = true;
#else
constexpr bool kAddressChecked = false;
#endif
#else
constexpr bool kAddressChecked = false;
#endif

// Through a pointer, so that the compiler cannot expand the call itself.
void* (*const volatile kMove)(void*, const void*, size_t) = &std::memmove;

TEST(CheckedMemmove, OverlappingMovesKeepEveryByteInEitherDirection)
{
    struct Case {
        size_t to, from, size;
    };
    for (const Case c : {Case{1, 0, 4000}, Case{0, 1, 4000}, Case{0, 3000, 1000}, Case{7, 5, 1}, Case{9, 9, 100}}) {
        std::vector<unsigned char> bytes(5000);
        std::iota(bytes.begin(), bytes.end(), 0);
        std::vector<unsigned char> expected = bytes;
        std::copy(bytes.begin() + long(c.from), bytes.begin() + long(c.from + c.size), expected.begin() + long(c.to));
        kMove(bytes.data() + c.to, bytes.data() + c.from, c.size);
        EXPECT_EQ(bytes, expected) << c.to << " from " << c.from << ", " << c.size;
    }
}

TEST(CheckedMemmoveDeathTest, AMovePastABlocksEndIsReported)
{
    if (!kAddressChecked)
        GTEST_SKIP() << "only the checked build checks moves";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto overrun = [] {
        std::vector<unsigned char> source(64, 1);
        auto* block = static_cast<unsigned char*>(std::malloc(32));
        kMove(block, source.data(), 33);
        std::free(block);
    };
    EXPECT_DEATH(overrun(), "heap-buffer-overflow");
    const auto overread = [] {
        auto* block = static_cast<unsigned char*>(std::malloc(32));
        std::vector<unsigned char> target(64);
        kMove(target.data(), block, 40);
        std::free(block);
    };
    EXPECT_DEATH(overread(), "heap-buffer-overflow");
}

} // namespace
