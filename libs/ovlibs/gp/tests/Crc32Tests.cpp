/*
 * Compares OV::GP::Crc32 with fixed check values and with zlib's crc32, the reference for lengths,
 * alignments and split points too many to tabulate. The third argument carries the checksum of the
 * bytes before, so feeding each result into the next call must give the same value as one call
 * over the whole range.
 */
#include "gp/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

uint32_t zlibCrc(const unsigned char* data, size_t n, uint32_t previous = 0)
{
    return uint32_t(crc32(previous, data, uInt(n)));
}

TEST(Crc32, PublishedCheckValues)
{
    const struct {
        std::string text;
        uint32_t crc;
    } cases[] = {
        {"123456789", 0xCBF43926u},
        {"", 0u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string(64, '\0'), 0x758D6336u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(OV::GP::Crc32(c.text.data(), c.text.size(), 0), c.crc);
    }
}

TEST(Crc32, LengthZeroReturnsPrevious)
{
    // The null pointer goes in with length 0, so the data must not be read, and the previous value
    // has to come back bit for bit.
    for (uint32_t previous : {0u, 1u, 0xCBF43926u, 0xFFFFFFFFu})
        EXPECT_EQ(OV::GP::Crc32(nullptr, 0, previous), previous);
}

// Every length around the 16- and 64-byte steps, from every alignment, split
// at random places and chained: the same as one call and as zlib's.
TEST(Crc32, RandomSplitsChainedEqualOneCallAndZlib)
{
    // The fixed seed repeats the same bytes and splits on every run, so a failure can be
    // reproduced.
    std::mt19937 random(20261230);
    // The highest start, 15, plus the longest length, 4096, ends at 4111, inside the 4112 bytes.
    std::vector<unsigned char> bytes(4096 + 16);
    for (auto& byte : bytes)
        byte = static_cast<unsigned char>(random());
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 200; ++n)
        lengths.push_back(n);
    for (size_t n : {255u, 256u, 1000u, 1023u, 4095u, 4096u})
        lengths.push_back(n);

    for (size_t start = 0; start < 16; ++start)
        for (size_t n : lengths) {
            SCOPED_TRACE(testing::Message() << "start " << start << " length " << n);
            const unsigned char* data = bytes.data() + start;
            const uint32_t whole = OV::GP::Crc32(data, n, 0);
            ASSERT_EQ(whole, zlibCrc(data, n));

            uint32_t chained = 0;
            size_t done = 0;
            while (done < n) {
                // The range includes 0, so empty parts occur in the middle of a chain too and must
                // leave the checksum as it was.
                const size_t part = std::uniform_int_distribution<size_t>(0, n - done)(random);
                chained = OV::GP::Crc32(data + done, part, chained);
                done += part;
            }
            ASSERT_EQ(chained, whole);
            // Continuing from a value that did not come from a zero start.
            ASSERT_EQ(OV::GP::Crc32(data, n, 0x12345678u), zlibCrc(data, n, 0x12345678u));
        }
}

} // namespace
