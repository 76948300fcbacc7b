/*
 * Exercises a storage held in memory, either in a buffer it owns and can enlarge or in one lent by
 * the caller. Writes start at the current position, and whether the buffer may grow decides if
 * they enlarge it or stop at its capacity. Reads, too, are bounded by the capacity, not by how
 * much was written. After an error, reads and writes need a successful absolute seek before they
 * work again, which is why many tests seek between steps.
 */
#include "gp/MemoryStorage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace OV::GP;

namespace {

// The multiplier 7 is odd, so the values repeat only after 256 bytes and a block copied to a
// slightly wrong place does not compare equal.
std::vector<uint8_t> pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

struct GrowthCase {
    uint64_t initial;
    // The share added at each step, not the multiplier: 10 bytes with 1.5 become 10 + 15 = 25, and
    // 128 with 75 become 128 + 9600 = 9728.
    float factor;
    uint64_t written;
    int64_t expectedCapacity;
};

} // namespace

TEST(MemoryStorage, GrowsByFactorUntilTheWriteFits)
{
    const GrowthCase cases[] = {
        {100, 1.5f, 300, 625}, // 100 -> 250 -> 625
        {10, 1.5f, 20, 25},
        {10, 0.5f, 20, 22},   // 10 -> 15 -> 22
        {0, 1.5f, 20, 20},    // nothing to multiply: grows to the size needed
        {5, 0.1f, 8, 8},      // a step below one byte: likewise
        {128, 75.0f, 129, 9728},
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << " x " << c.factor << " <- " << c.written);
        MemoryStorage storage;
        ASSERT_TRUE(storage.open(kModeUpdate, c.initial, c.factor));
        const auto data = pattern(c.written);
        EXPECT_EQ(storage.write(data.data(), data.size()), c.written);
        EXPECT_EQ(storage.capacity(), c.expectedCapacity);
        EXPECT_EQ(storage.tell(), static_cast<int64_t>(c.written));
        // A write that fills the buffer exactly leaves the position at the capacity, which counts
        // as the end even though growth is still allowed.
        EXPECT_EQ(storage.state(), c.expectedCapacity == static_cast<int64_t>(c.written) ? kStateEnd : kStateGood);
        EXPECT_EQ(std::memcmp(storage.data(), data.data(), data.size()), 0);
    }
}

TEST(MemoryStorage, GrowsToMultiplesOfTheStep)
{
    MemoryStorage storage;
    ASSERT_TRUE(storage.openWithStep(kModeWrite, 4096, 4096));
    const auto data = pattern(5000);
    EXPECT_EQ(storage.write(data.data(), data.size()), 5000u);
    // 5000 bytes do not fit in one step of 4096, so the capacity becomes two steps.
    EXPECT_EQ(storage.capacity(), 8192);
    EXPECT_EQ(storage.state(), kStateGood);

    MemoryStorage fromZero;
    // An initial size of zero is raised to one whole step on opening.
    ASSERT_TRUE(fromZero.openWithStep(kModeWrite, 0, 100));
    EXPECT_EQ(fromZero.capacity(), 100);
}

TEST(MemoryStorage, GrowingKeepsTheBytesBeforeThePosition)
{
    MemoryStorage storage;
    ASSERT_TRUE(storage.open(kModeUpdate, 4, 1.0f));
    storage.write("abcd", 4);
    storage.seek(2, kSeekBegin);
    // Needs 2 + 4 = 6 bytes, so the buffer grows from 4 to 8. "ab" has to survive the growth,
    // while "cd" is overwritten.
    storage.write("XYZW", 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage.data()), 6), "abXYZW");
}

TEST(MemoryStorage, CallersBufferNeverGrows)
{
    uint8_t buffer[10] = {};
    MemoryStorage storage;
    ASSERT_TRUE(storage.openBuffer(kModeUpdate, buffer, sizeof buffer));
    storage.seek(6, kSeekBegin);
    const auto data = pattern(8);
    // From position 6 only 4 of the 8 bytes fit. They are stored and counted, and the error state
    // tells of the rest.
    EXPECT_EQ(storage.write(data.data(), data.size()), 4u);
    EXPECT_EQ(storage.state(), kStateError);
    EXPECT_EQ(storage.capacity(), 10);
    EXPECT_EQ(storage.data(), buffer);
    EXPECT_EQ(std::memcmp(buffer + 6, data.data(), 4), 0);
}

TEST(MemoryStorage, ReadsStopAtTheCapacity)
{
    const auto data = pattern(10);
    MemoryStorage storage;
    ASSERT_TRUE(storage.openConstBuffer(data.data(), data.size()));
    uint8_t out[12] = {};
    EXPECT_EQ(storage.read(out, 4), 4u);
    EXPECT_EQ(storage.state(), kStateGood);
    EXPECT_EQ(storage.read(out, 6), 6u);
    EXPECT_EQ(storage.state(), kStateEnd);

    storage.seek(2, kSeekBegin);
    EXPECT_EQ(storage.read(out, 12), 8u);
    EXPECT_EQ(storage.state(), kStateError);
    EXPECT_EQ(std::memcmp(out, data.data() + 2, 8), 0);
    // State 3 refuses reads until an absolute seek.
    EXPECT_EQ(storage.read(out, 1), 0u);
}

TEST(MemoryStorage, SeekBoundsAndOrigins)
{
    MemoryStorage storage;
    ASSERT_TRUE(storage.open(kModeUpdate, 20, 1.5f));
    struct Step {
        int64_t offset;
        int32_t origin;
        int64_t position;
        int32_t state;
    };
    // Each step starts from the position and state left by the one before. An offset from the end
    // is added here, so -3 gives 20 - 3 = 17; a mapped file subtracts it instead.
    const Step steps[] = {
        {20, kSeekBegin, 20, kStateEnd},   // exactly the capacity
        {21, kSeekBegin, 20, kStateError}, // one further: position kept
        {-1, kSeekCurrent, 20, kStateError}, // relative seeks ignored in state 3
        {0, kSeekBegin, 0, kStateGood},    // absolute seek clears the error
        {5, kSeekCurrent, 5, kStateGood},
        {-3, kSeekEnd, 17, kStateGood},    // end + offset
        {-6, kSeekCurrent, 11, kStateGood},
        {-12, kSeekCurrent, 11, kStateError},
        {INT64_MAX, kSeekEnd, 11, kStateError},
        {3, 7, 11, kStateGood},            // unknown origin re-validates the position
        {3, kSeekBegin, 3, kStateGood},
        {9, 7, 3, kStateGood},
    };
    for (const Step& s : steps) {
        storage.seekImpl(s.offset, s.origin);
        EXPECT_EQ(storage.tell(), s.position) << s.offset << "/" << s.origin;
        EXPECT_EQ(storage.state(), s.state) << s.offset << "/" << s.origin;
    }
}

TEST(MemoryStorage, ReadOnlyBufferRefusesWrites)
{
    const uint8_t bytes[4] = {1, 2, 3, 4};
    MemoryStorage storage;
    ASSERT_TRUE(storage.openConstBuffer(bytes, sizeof bytes));
    EXPECT_EQ(storage.write("zz", 2), 0u);
    EXPECT_EQ(storage.state(), kStateError);
    EXPECT_EQ(bytes[0], 1);
}

TEST(MemoryStorage, AbsurdSizesFailWithoutAllocating)
{
    MemoryStorage storage;
    ASSERT_TRUE(storage.open(kModeUpdate, 16, 1.5f));
    // A failed reservation leaves the old buffer in place with its capacity, but sets the error
    // state, so the seek below is needed before the next write.
    EXPECT_EQ(storage.reserve(uint64_t{1} << 50), nullptr);
    EXPECT_EQ(storage.state(), kStateError);
    EXPECT_EQ(storage.capacity(), 16);

    storage.seek(16, kSeekBegin);
    uint8_t byte = 0;
    // A length that overflows the position: nothing fits, nothing is copied.
    EXPECT_EQ(storage.write(&byte, UINT64_MAX), 0u);
    EXPECT_EQ(storage.state(), kStateError);

    MemoryStorage huge;
    EXPECT_FALSE(huge.open(kModeUpdate, uint64_t{1} << 60, 1.5f));
    EXPECT_EQ(huge.state(), kStateClosed);
}

TEST(MemoryStorage, ReserveFixesTheBufferUntilGrowthIsAllowed)
{
    MemoryStorage storage;
    ASSERT_TRUE(storage.open(kModeUpdate, 4, 1.0f));
    storage.write("ab", 2);
    // Room is counted from the position: 2 + 6 = 8 bytes, so the capacity doubles from 4. The
    // pointer stands for position 2, and filling it does not move the position, hence the seek to
    // 8 afterwards.
    auto* room = static_cast<uint8_t*>(storage.reserve(6));
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(storage.capacity(), 8);
    EXPECT_TRUE(storage.isFixed());
    EXPECT_EQ(storage.tell(), 2);
    std::memcpy(room, "cdefgh", 6);
    storage.seek(8, kSeekBegin);
    EXPECT_EQ(storage.write("i", 1), 0u); // fixed: may not grow
    EXPECT_EQ(storage.state(), kStateError);

    storage.allowGrowth();
    // Allowing growth does not clear the error left by the refused write; this absolute seek does.
    storage.seek(8, kSeekBegin);
    EXPECT_EQ(storage.write("i", 1), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage.data()), 9), "abcdefghi");
}

TEST(MemoryStorage, ClosedStorageDoesNothing)
{
    MemoryStorage storage;
    uint8_t byte = 0;
    EXPECT_EQ(storage.read(&byte, 1), 0u);
    EXPECT_EQ(storage.write(&byte, 1), 0u);
    EXPECT_EQ(storage.tell(), -1);
    // Seeking cannot bring a closed storage to life, although it clears an error on an open one.
    storage.seek(0, kSeekBegin);
    EXPECT_EQ(storage.state(), kStateClosed);
    EXPECT_FALSE(storage.isGood());

    ASSERT_TRUE(storage.open(kModeUpdate, 8, 1.5f));
    storage.close();
    EXPECT_EQ(storage.data(), nullptr);
    EXPECT_EQ(storage.capacity(), 0);
    EXPECT_EQ(storage.mode(), kModeNone);
    EXPECT_EQ(storage.state(), kStateClosed);
}
