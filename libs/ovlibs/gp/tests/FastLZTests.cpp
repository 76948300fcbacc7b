/*
 * Tests the FastLZ compressor and decompressor in three ways: round trips over generated data,
 * streams assembled by hand that fix the byte format, and damaged or cut streams that must be
 * refused or at least stay inside their buffers. The helpers wrap the two calls in vectors of a
 * chosen size, and a separate walker reads the compressed stream on its own, so a mistake shared
 * by both coder directions can still show. The generators are seeded, so a failure repeats.
 */
#include "gp/FastLZ.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace FastLZ = OV::GP::FastLZ;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes compressed(int level, const Bytes& data)
{
    Bytes out(FastLZ::maxCompressedSize(data.size()));
    const auto size = FastLZ::compress(level, data.data(), data.size(), out.data(), out.size());
    EXPECT_TRUE(size.has_value());
    // A refused compression has already been recorded as a failure; it then continues as an empty
    // vector.
    out.resize(size.value_or(0));
    return out;
}

// Decodes into a buffer of exactly `capacity` bytes so that the sanitizer sees any
// write past it.
std::optional<Bytes> decompressed(const Bytes& packed, size_t capacity)
{
    Bytes out(capacity);
    const auto size = FastLZ::decompress(packed.data(), packed.size(), out.data(), out.size());
    if (!size)
        return std::nullopt;
    // The decoder may produce less than the capacity, as it does for a stream cut between two
    // instructions.
    out.resize(*size);
    return out;
}

// Walks the instruction stream and checks the format's limits for the level
// the first byte names: literal runs of 1..32, near distances in 13 bits, level 1
// length bytes single, level 2 far distances only through the escape.
void expectWellFormed(const Bytes& packed, int level)
{
    ASSERT_FALSE(packed.empty());
    // The top three bits of the first byte hold the level minus one: 0x20 >> 5 = 1 means level 2.
    ASSERT_EQ((packed[0] >> 5) + 1, level);
    size_t ip = 0;
    size_t produced = 0;
    bool first = true;
    while (ip < packed.size()) {
        // The level takes the bits that would mark a match, so the first instruction can only be a
        // literal run.
        const uint32_t ctrl = first ? (packed[ip] & 31) : packed[ip];
        ++ip;
        first = false;
        // Below 32 the byte is a literal run of ctrl + 1 bytes: 0x02 is followed by three.
        if (ctrl < 32) {
            ip += ctrl + 1;
            produced += ctrl + 1;
            continue;
        }
        // Codes 1 to 6 mean 3 to 8 bytes. Code 7 starts at 9 and is extended by the bytes that
        // follow, which come before the distance byte.
        size_t length = (ctrl >> 5) + 2;
        if ((ctrl >> 5) == 7) {
            if (level == 1) {
                length += packed.at(ip++);
            } else {
                uint8_t code = 0;
                // 255 means that another length byte follows: 0xFF, 0x01 gives 9 + 255 + 1 = 265.
                do {
                    code = packed.at(ip++);
                    length += code;
                } while (code == 255);
            }
        }
        const uint8_t low = packed.at(ip++);
        // The distance is stored less one, so 0x20, 0x02 reaches back 3 bytes and the 13 bits end
        // at 8192.
        size_t distance = ((ctrl & 31) << 8) + low + 1;
        // At level 2 the largest near value is an escape: two more bytes, high one first, are
        // added to 8192. At level 1 the same bits simply mean 8192.
        if (level == 2 && (ctrl & 31) == 31 && low == 255) {
            distance = (size_t(packed.at(ip)) << 8) + packed.at(ip + 1) + 8192;
            ip += 2;
        }
        if (level == 1) {
            EXPECT_LE(length, 264u);
        }
        EXPECT_GE(distance, 1u);
        // A match must start inside what has been written, but it may be longer than its distance
        // and so read its own output.
        EXPECT_LE(distance, produced);
        produced += length;
    }
    // Literal runs are skipped without a bounds check, so one that is too long shows up here.
    EXPECT_EQ(ip, packed.size());
}

Bytes randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out)
        b = uint8_t(rng());
    return out;
}

// Runs of 1 to 700 equal bytes from four values; those well above 264 need more than one match at
// level 1.
Bytes runs(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        const uint8_t value = uint8_t(rng() % 4);
        const size_t length = 1 + rng() % 700;
        out.insert(out.end(), std::min(length, n - out.size()), value);
    }
    return out;
}

Bytes text(size_t n)
{
    static const std::string words[] = {"group ", "zone ", "sample ", "envelope ", "velocity ", "\n", "key 60 ",
                                        "loop start ", "Tessaro ", "modulation "};
    Bytes out;
    for (size_t i = 0; out.size() < n; ++i) {
        // 7 shares no factor with 10, so the step visits all the words, and i / 13 shifts the
        // order after 13 words so that the text isn't one short cycle.
        const std::string& w = words[(i * 7 + i / 13) % 10];
        out.insert(out.end(), w.begin(), w.end());
    }
    out.resize(n);
    return out;
}

// Repeats of a random block at distances beyond the near window, reachable only by level 2.
Bytes farRepeats(size_t n)
{
    // The repeats lie 20000 bytes back, beyond the near limit of 8192 but within the far limit of
    // 8192 + 65535.
    const Bytes block = randomBytes(20000, 7);
    Bytes out;
    while (out.size() < n)
        out.insert(out.end(), block.begin(), block.end());
    out.resize(n);
    return out;
}

struct Shape {
    const char* name;
    Bytes data;
};

std::vector<Shape> shapes()
{
    std::vector<Shape> all;
    all.push_back({"empty", {}});
    all.push_back({"one byte", {0x5A}});
    all.push_back({"two bytes", {1, 2}});
    all.push_back({"three same", {9, 9, 9}});
    all.push_back({"four same", {9, 9, 9, 9}});
    // Sizes around 32 test the longest literal run, those around 65536 the size at which the level
    // changes.
    for (size_t n : {size_t(31), size_t(32), size_t(33), size_t(1000), size_t(65535), size_t(65536), size_t(65537),
                     size_t(200000)}) {
        all.push_back({"random", randomBytes(n, uint32_t(n))});
        all.push_back({"runs", runs(n, uint32_t(n))});
        all.push_back({"text", text(n)});
        all.push_back({"zeros", Bytes(n, 0)});
    }
    all.push_back({"far repeats", farRepeats(150000)});
    return all;
}

} // namespace

TEST(FastLZ, RoundTripsEveryShapeAtBothLevels)
{
    for (const Shape& shape : shapes()) {
        for (int level : {1, 2}) {
            SCOPED_TRACE(std::string(shape.name) + " size " + std::to_string(shape.data.size()) + " level " +
                         std::to_string(level));
            const Bytes packed = compressed(level, shape.data);
            // Empty input gives no bytes at all, not even the one with the level, so there is
            // nothing to walk or decode.
            if (shape.data.empty()) {
                EXPECT_TRUE(packed.empty());
                continue;
            }
            EXPECT_LE(packed.size(), FastLZ::maxCompressedSize(shape.data.size()));
            expectWellFormed(packed, level);
            const auto back = decompressed(packed, shape.data.size());
            ASSERT_TRUE(back.has_value());
            EXPECT_TRUE(*back == shape.data);
        }
    }
}

TEST(FastLZ, CompressesWhatRepeatsAndBarelyGrowsWhatDoesNot)
{
    // 100000 / 264 is about 379 matches, or 1137 bytes at level 1. Level 2 adds one byte per 255
    // zeros to a long match, about 392 in all.
    const Bytes zeros(100000, 0);
    // Level 1 spends three bytes per 264-byte match.
    EXPECT_LT(compressed(1, zeros).size(), 1200u);
    EXPECT_LT(compressed(2, zeros).size(), 500u);
    const Bytes noise = randomBytes(100000, 3);
    // Literals cost one control byte per 32: 3125 for this noise.
    EXPECT_LE(compressed(1, noise).size(), noise.size() + noise.size() / 32 + 1);
    // Only level 2 reaches back past 8 KiB.
    const Bytes far = farRepeats(150000);
    // The first 20000 bytes stay literal, 20625 with their control bytes, and the repeats add
    // little. Level 1 can't reach them and stores nearly everything.
    EXPECT_LT(compressed(2, far).size(), 30000u);
    EXPECT_GT(compressed(1, far).size(), 140000u);
}

TEST(FastLZ, LevelFollowsInputSize)
{
    EXPECT_EQ(FastLZ::levelForSize(0), 1);
    EXPECT_EQ(FastLZ::levelForSize(65535), 1);
    EXPECT_EQ(FastLZ::levelForSize(65536), 2);
    EXPECT_EQ(compressed(FastLZ::levelForSize(65535), text(65535))[0] >> 5, 0);
    EXPECT_EQ(compressed(FastLZ::levelForSize(65536), text(65536))[0] >> 5, 1);
}

TEST(FastLZ, DecodesHandAssembledInstructions)
{
    struct Case {
        const char* name;
        Bytes packed;
        std::string expected;
    };
    // In the last case 0x40, 0x01 is a match of 4 bytes at distance 2: it copies "pq" and then the
    // "pq" it has just written, so the copy must act as if it went byte by byte.
    const Case cases[] = {
        // Literals "abc", then a 3-byte match at distance 3.
        {"level 1 short match", {0x02, 'a', 'b', 'c', 0x20, 0x02}, "abcabc"},
        // Literal "x", then a run: length code 7 with 2 extra bytes = 11 bytes at distance 1.
        {"level 1 long run", {0x00, 'x', 0xE0, 0x02, 0x00}, std::string(12, 'x')},
        // Level 2 length extension: 7-code, 255 then 1 extra -> 6 + 256 + 3 = 265 bytes.
        {"level 2 extended length", {0x20, 'y', 0xE0, 0xFF, 0x01, 0x00}, std::string(266, 'y')},
        // Literal, then a match whose trailing literal follows.
        {"literal after match", {0x01, 'p', 'q', 0x40, 0x01, 0x00, 'r'}, "pqpqpqr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto back = decompressed(c.packed, c.expected.size());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(std::string(back->begin(), back->end()), c.expected);
        // One byte less room must fail rather than write past it.
        EXPECT_FALSE(decompressed(c.packed, c.expected.size() - 1).has_value());
    }
}

TEST(FastLZ, DecodesLevel2FarDistance)
{
    // 9000 literal bytes, then a 5-byte match at distance 9000 through the far escape.
    const Bytes head = randomBytes(9000, 11);
    Bytes packed;
    // 9000 = 281 * 32 + 8, so the last run has 8 bytes.
    for (size_t i = 0; i < head.size(); i += 32) {
        const size_t run = std::min<size_t>(32, head.size() - i);
        packed.push_back(uint8_t(run - 1));
        packed.insert(packed.end(), head.begin() + long(i), head.begin() + long(i + run));
    }
    // Marks level 2 in the first control byte; in a later one the same bit would turn the run into
    // a match.
    packed[0] |= 0x20;
    const size_t far = 9000 - 8192;
    // Code 3 means 5 bytes, and 31 with 255 selects the escape. 808 is stored as 3 and 40, since 3
    // * 256 + 40 = 808.
    packed.insert(packed.end(), {uint8_t((3 << 5) | 31), 255, uint8_t(far >> 8), uint8_t(far & 255)});
    const auto back = decompressed(packed, 9005);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 9005u);
    EXPECT_TRUE(std::equal(back->begin() + 9000, back->end(), head.begin()));
}

TEST(FastLZ, RefusesMalformedInput)
{
    const std::pair<const char*, Bytes> cases[] = {
        {"unknown level", {0x40, 'a'}},
        {"literal run past the end", {0x05, 'a', 'b'}},
        {"match before any output reaches back", {0x00, 'a', 0x20, 0x05}},
        {"match missing its distance byte", {0x00, 'a', 0x20}},
        {"level 1 long match missing length", {0x00, 'a', 0xE0}},
        {"level 2 length run cut off", {0x20, 'a', 0xE0, 0xFF, 0xFF}},
        {"level 2 far escape cut off", {0x20, 'a', 0x3F, 0xFF, 0x00}},
        {"level 2 far distance beyond output", {0x20, 'a', 0x3F, 0xFF, 0x00, 0x00}},
    };
    for (const auto& [name, packed] : cases) {
        SCOPED_TRACE(name);
        // 65536 bytes are ample for these streams, so a refusal comes from the input and not from
        // lack of room.
        EXPECT_FALSE(decompressed(packed, 1 << 16).has_value());
    }
}

TEST(FastLZ, DamagedStreamsNeverLeaveTheirBuffers)
{
    const Bytes original = text(70000);
    for (int level : {1, 2}) {
        const Bytes packed = compressed(level, original);
        // Every cut decodes to a prefix or fails.
        for (size_t cut = 0; cut < packed.size(); cut += 1 + cut / 16) {
            const Bytes part(packed.begin(), packed.begin() + long(cut));
            const auto back = decompressed(part, original.size());
            // A cut between two instructions leaves a valid shorter stream; other cuts may be
            // refused.
            if (back) {
                EXPECT_TRUE(std::equal(back->begin(), back->end(), original.begin()));
            }
        }
        // Flipped bytes and too small a target.
        std::mt19937 rng{uint32_t(level)};
        // The results are ignored, because a changed byte may still decode to something. What
        // counts is that no access leaves the buffers.
        for (int round = 0; round < 300; ++round) {
            Bytes damaged = packed;
            for (int k = 0; k < 4; ++k)
                damaged[rng() % damaged.size()] ^= uint8_t(1 + rng() % 255);
            (void)decompressed(damaged, original.size());
            (void)decompressed(damaged, rng() % 512);
        }
    }
    for (uint32_t seed = 0; seed < 300; ++seed) {
        Bytes noise = randomBytes(1 + seed % 400, seed);
        // Keeps the level field at 0 or 1, so the noise gets past the level check and reaches the
        // instruction decoder.
        noise[0] &= 0x3F;
        (void)decompressed(noise, 4096);
    }
}

TEST(FastLZ, CompressRefusesTooSmallTargetsAndBadLevels)
{
    // Random bytes don't shrink, so 5000 of them can't fit into 4000.
    const Bytes noise = randomBytes(5000, 5);
    Bytes out(4000);
    EXPECT_FALSE(FastLZ::compress(1, noise.data(), noise.size(), out.data(), out.size()).has_value());
    EXPECT_FALSE(FastLZ::compress(3, noise.data(), noise.size(), out.data(), out.size()).has_value());
}
