// The drag gesture on a stepped clock, drag format tags, and the table of
// live drag payloads.

#include "uia/ClipBoardFormat.h"
#include "uia/DragDropData.h"
#include "uia/DragDropSupport.h"
#include "uia/DropSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace drag_gesture_test {

using namespace OV::UIA;

class SteppedClock : public MonotonicClock {
public:
    int64_t now() const override { return ticks; }
    void advanceMilliseconds(int64_t ms) { ticks += ms * kTicksPerMillisecond; }
    int64_t ticks = 5 * kTicksPerMillisecond;
};

class Source : public DropSource {
public:
    using DropSource::DropSource;
    bool canStartDrag(const MouseButtonRecord& press) override { return press.x >= 0; }
};

class DragGesture : public ::testing::Test {
protected:
    int32_t press(int32_t x, int32_t y, int32_t click = kButtonDown, int32_t button = kLeftButton)
    {
        MouseButtonRecord record{x, y, 0, button, click};
        return source.handleEvent(WindowEvent::kMouseButton, &record);
    }
    int32_t move(int32_t x, int32_t y, int32_t code = WindowEvent::kMouseDrag)
    {
        MouseMoveRecord record{x, y, 0};
        return source.handleEvent(code, &record);
    }

    SteppedClock clock;
    Source source{clock};
};

TEST_F(DragGesture, TheFirstMoveFarEnoughStartsOnceAndNearMovesNever)
{
    // Every move within √7 of the press waits, however long it is held.
    ASSERT_EQ(press(10, 10), DropSource::kConsumed);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{11, 11}, {12, 11}, {8, 9}, {10, 12}, {11, 12}, {11, 8}})
        EXPECT_EQ(move(x, y), DropSource::kConsumed) << x << "," << y;
    clock.advanceMilliseconds(10000);
    EXPECT_EQ(move(11, 12), DropSource::kConsumed); // 1 + 4 = 5, time never helps
    EXPECT_EQ(move(12, 12), DropSource::kStartDrag); // 4 + 4 = 8
    EXPECT_EQ(move(30, 30), DropSource::kIgnored);   // disarmed
    EXPECT_EQ(move(40, 40, WindowEvent::kMouseMove), DropSource::kIgnored);
}

// A press whose release went to another control (an editor it opened) is
// no drag when the pointer later hovers away; one whose release is still to
// come, as when the program runs late behind its queue, starts as before.
TEST_F(DragGesture, AReleaseSeenElsewhereEndsThePress)
{
    ASSERT_EQ(press(10, 10), DropSource::kConsumed);
    DropSource::noteButtonReleased();
    EXPECT_EQ(move(30, 30, WindowEvent::kMouseMove), DropSource::kIgnored);
    EXPECT_EQ(move(40, 40), DropSource::kIgnored);
    ASSERT_EQ(press(10, 10), DropSource::kConsumed);
    EXPECT_EQ(move(30, 30), DropSource::kStartDrag);
}

TEST_F(DragGesture, ADelayOutlastsAFlick)
{
    source.setDragDelay(300);
    ASSERT_EQ(press(0, 0), DropSource::kConsumed);
    clock.advanceMilliseconds(100);
    EXPECT_EQ(move(40, 0), DropSource::kConsumed);
    clock.advanceMilliseconds(199);
    EXPECT_EQ(move(41, 0, WindowEvent::kMouseMove), DropSource::kConsumed); // 299 ms
    clock.advanceMilliseconds(1);
    EXPECT_EQ(move(41, 0), DropSource::kStartDrag); // 300 ms
    EXPECT_EQ(move(42, 0), DropSource::kIgnored);
}

TEST_F(DragGesture, OnlyALeftPressTheControlAcceptsArms)
{
    struct Case {
        const char* what;
        int32_t x, click, button;
    } cases[] = {
        {"release", 0, kButtonUp, kLeftButton},
        {"double click", 0, kDoubleClick, kLeftButton},
        {"right press", 0, kButtonDown, kRightButton},
        {"refused by the control", -1, kButtonDown, kLeftButton},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(press(c.x, 0, c.click, c.button), DropSource::kIgnored) << c.what;
        EXPECT_EQ(move(50, 50), DropSource::kIgnored) << c.what;
    }
    // A release after an armed press disarms as well; so does leaving the window.
    ASSERT_EQ(press(0, 0), DropSource::kConsumed);
    EXPECT_EQ(press(0, 0, kButtonUp), DropSource::kIgnored);
    EXPECT_EQ(move(50, 50), DropSource::kIgnored);
    ASSERT_EQ(press(0, 0), DropSource::kConsumed);
    EXPECT_EQ(source.handleEvent(WindowEvent::kMouseLeave, nullptr), DropSource::kIgnored);
    EXPECT_EQ(move(50, 50), DropSource::kIgnored);
    source.setDragEnabled(false);
    EXPECT_EQ(press(0, 0), DropSource::kIgnored);
}

TEST(DragFormats, TagsCountUpFromTheQuestionMarksAndRepeatForAName)
{
    // Nothing is there before the windowing layer's delegate is installed.
    installDragDropDelegate(nullptr);
    EXPECT_EQ(registerDragFormat("dropFormatSlice"), 0);
    installDragDropDelegate(std::make_unique<WindowingDragDropDelegate>());
    // The first names of this program's run (no other test registers one).
    const int32_t first = registerDragFormat("dropFormatSlice");
    const int32_t second = registerDragFormat("dropFormatPreset");
    EXPECT_EQ(first, 0x3F3F3F40);
    EXPECT_EQ(second, 0x3F3F3F41);
    EXPECT_EQ(registerDragFormat("dropFormatSlice"), first);
    EXPECT_EQ(registerDragFormat("dropFormatGroup"), 0x3F3F3F42);
}

TEST(LiveDragObjects, ABlockFindsItsPayloadOnlyWhileTheDragLives)
{
    auto payload = std::make_shared<DragDropData>(7);
    InternalClipBoardFormat internal;
    internal.dragObject = addLiveDragObject(payload);
    ASSERT_NE(internal.dragObject, 0u);
    MemoryBlock block;
    ASSERT_TRUE(internal.writeToHandle(block));

    InternalClipBoardFormat read;
    ASSERT_TRUE(read.readFromHandle(block));
    EXPECT_EQ(read.payload(), payload);

    removeLiveDragObject(internal.dragObject);
    EXPECT_EQ(read.payload(), nullptr);
    // Handles are not reused: a later drag's payload is not the stale block's.
    const uint64_t next = addLiveDragObject(std::make_shared<DragDropData>(0));
    EXPECT_NE(next, internal.dragObject);
    EXPECT_EQ(read.payload(), nullptr);
    removeLiveDragObject(next);
    EXPECT_EQ(addLiveDragObject(nullptr), 0u);
}

} // namespace drag_gesture_test
