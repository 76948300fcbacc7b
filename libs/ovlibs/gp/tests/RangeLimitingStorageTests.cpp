/*
 * Checks a storage that exposes a window of another storage, with positions counted from the
 * window's start. The window has no position of its own: it follows the inner storage, so moving
 * the inner one directly also moves the window or puts it out of range. The inner position must
 * lie inside the window before open is called, which openWindow takes care of for the fixture's
 * buffer. Other tests open windows over their own storages, one of them handing over ownership.
 */
#include "gp/MemoryStorage.h"
#include "gp/RangeLimitingStorage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace OV::GP;

namespace {

// A window over 100 bytes holding 0, 1, 2, ...
class RangeTest : public testing::Test {
protected:
    RangeTest() : bytes(100)
    {
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
        // The storage works on the fixture's own buffer, so tests can see written bytes directly
        // in bytes.
        inner.openBuffer(kModeUpdate, bytes.data(), bytes.size());
    }
    bool openWindow(uint64_t start, uint64_t length)
    {
        // open refuses an inner position outside the window, so the inner storage is moved to the
        // start first.
        inner.seekImpl(static_cast<int64_t>(start), kSeekBegin);
        return range.open(start, length, &inner, false);
    }
    std::vector<uint8_t> bytes;
    MemoryStorage inner;
    RangeLimitingStorage range;
};

TEST_F(RangeTest, PositionsAreRelativeToTheWindow)
{
    ASSERT_TRUE(openWindow(10, 20));
    EXPECT_EQ(range.mode(), kModeUpdate);
    range.seek(0, kSeekBegin);
    EXPECT_EQ(range.tell(), 0);
    EXPECT_EQ(inner.tell(), 10);

    range.seek(5, kSeekEnd); // backwards from the window's end
    // The window covers 10 to 29 and ends at 30; five back is 25 inside the inner storage and 15
    // in the window.
    EXPECT_EQ(inner.tell(), 25);
    EXPECT_EQ(range.tell(), 15);

    uint8_t out[50] = {};
    // Five bytes are left of the 50 asked for, and the short read sets the error state.
    EXPECT_EQ(range.read(out, 50), 5u);
    EXPECT_EQ(out[0], 25);
    EXPECT_EQ(out[4], 29);
    EXPECT_EQ(range.state(), kStateError);

    range.seek(16, kSeekBegin);
    EXPECT_EQ(range.read(out, 4), 4u);
    // 16 plus 4 meets the window's end exactly, which is the end state and no error.
    EXPECT_EQ(range.state(), kStateEnd);
    EXPECT_EQ(range.remaining(), 0);

    // Inner position outside the window: nothing to tell or read.
    inner.seek(5, kSeekBegin);
    EXPECT_EQ(range.tell(), -1);
    range.seek(0, kSeekBegin);
    inner.seek(31, kSeekBegin);
    EXPECT_EQ(range.tell(), -1);
    EXPECT_EQ(range.read(out, 1), 0u);
    EXPECT_EQ(range.state(), kStateError);
}

TEST_F(RangeTest, SeekStates)
{
    std::vector<uint8_t> big(200);
    MemoryStorage bigInner;
    bigInner.openBuffer(kModeRead, big.data(), big.size());
    bigInner.seek(100, kSeekBegin);
    ASSERT_TRUE(range.open(100, 50, &bigInner, false));

    // The steps run in order, and a step relative to the current position starts where the one
    // before it ended.
    struct Step {
        int64_t offset;
        int32_t origin;
        int32_t state;
        int64_t tell;
    };
    // A refused seek can leave different positions: -1 from the beginning keeps the former 0,
    // while -7 from position 6 leaves nothing to tell and gives -1.
    const Step steps[] = {
        {50, kSeekBegin, kStateEnd, 50},  {51, kSeekBegin, kStateError, -1}, {0, kSeekBegin, kStateGood, 0},
        {-1, kSeekBegin, kStateError, 0}, {10, kSeekBegin, kStateGood, 10},  {-4, kSeekCurrent, kStateGood, 6},
        {-7, kSeekCurrent, kStateError, -1}, {51, kSeekEnd, kStateError, -1}, {50, kSeekEnd, kStateGood, 0},
        {0, kSeekEnd, kStateEnd, 50},
    };
    for (const Step& s : steps) {
        range.seekImpl(s.offset, s.origin);
        EXPECT_EQ(range.state(), s.state) << s.offset << "/" << s.origin;
        EXPECT_EQ(range.tell(), s.tell) << s.offset << "/" << s.origin;
    }
}

TEST_F(RangeTest, UnboundedWindowEndsWithTheInnerStorage)
{
    // Length 0 means no limit, so the window runs from 40 to the end of the inner storage at 100.
    ASSERT_TRUE(openWindow(40, 0));
    range.seek(5, kSeekEnd);
    EXPECT_EQ(inner.tell(), 95);
    EXPECT_EQ(range.tell(), 55);
    EXPECT_EQ(range.remaining(), 5);
    // 100 minus 61 is 39, one byte before the window's start.
    range.seek(61, kSeekEnd);
    EXPECT_EQ(range.state(), kStateError);
    range.seek(1000, kSeekBegin);
    EXPECT_EQ(range.state(), kStateError);
}

TEST_F(RangeTest, WritesStayInsideTheWindow)
{
    ASSERT_TRUE(openWindow(10, 20));
    range.seek(15, kSeekBegin);
    const uint8_t ones[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // From 15 in a window of 20, five bytes fit; they land at 25 to 29 of the buffer.
    EXPECT_EQ(range.write(ones, 10), 5u);
    EXPECT_EQ(range.state(), kStateError);
    EXPECT_EQ(bytes[29], 1);
    EXPECT_EQ(bytes[30], 30); // the first byte after the window is untouched

    range.seek(0, kSeekBegin);
    EXPECT_EQ(range.write(ones, 3), 3u);
    // The seek cleared the error that the short write had left.
    EXPECT_EQ(range.state(), kStateGood);
    EXPECT_EQ(bytes[10], 1);
}

TEST_F(RangeTest, OpenNeedsTheInnerPositionInsideTheWindow)
{
    // Created with new because the call below passes ownership along, even when open fails; the
    // test must not delete it.
    auto* owned = new MemoryStorage;
    owned->open(kModeUpdate, 64, 1.5f);
    owned->seek(3, kSeekBegin);
    // Refused: the owned inner storage is released (the leak checker would see it otherwise).
    EXPECT_FALSE(range.open(8, 4, owned, true));
    EXPECT_EQ(range.mode(), kModeNone);
    EXPECT_EQ(range.inner(), nullptr);

    auto* second = new MemoryStorage;
    second->open(kModeUpdate, 64, 1.5f);
    // Position 8 is the first one inside the window, so this open succeeds, unlike the one at 3.
    second->seek(8, kSeekBegin);
    ASSERT_TRUE(range.open(8, 4, second, true));
    range.close();
    EXPECT_EQ(range.state(), kStateClosed);
    EXPECT_EQ(range.tell(), -1);
}

} // namespace
