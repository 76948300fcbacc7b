#pragma once
// The script panel's XY pad: a field with one or more cursors, each a pair of
// coordinates 0..1 (x from the left, y from the bottom, inside a margin of
// half a cursor). A press picks the nearest shown cursor and moves it to the
// pointer, a drag carries it; each move tells the listeners which cursor
// moved.

#include "vux/core/src/controls/Control.h"

#include <cstdint>
#include <vector>

// The payload of the pad's value notice.
struct XYPadNotice {
    enum Grab : int32_t { kGrabbed = 1, kHeld = 2, kReleased = 3 };
    int32_t cursor = 0;
    // The cursor's grab since the previous notice.
    int32_t grab = kGrabbed;
};

class ScriptXYPad : public OV::VUX::Control {
public:
    struct Cursor {
        double x = 0.0;
        double y = 0.0;
        bool hidden = false;
    };
    static constexpr uint32_t kFieldColour = 0xFF24282C;
    static constexpr uint32_t kLineColour = 0xFF4A5056;
    static constexpr uint32_t kCursorColour = 0xFFB8C4CC;
    static constexpr uint32_t kActiveColour = 0xFFFFB000;
    static constexpr int32_t kCursorSize = 9;
    static constexpr int32_t kMargin = kCursorSize / 2;

    ScriptXYPad() { setTypeName("ScriptXYPad"); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void draw(OV::UIA::Picture& picture) override;

    // The script's cursors; a drag in progress keeps its own.
    void SetCursors(std::vector<Cursor> cursors, int32_t active);
    const std::vector<Cursor>& GetCursors() const { return cursors_; }
    int32_t GetActiveCursor() const { return active_; }
    bool IsDragging() const { return dragging_; }

private:
    int32_t nearestCursor(int32_t x, int32_t y) const;
    void moveActiveTo(int32_t x, int32_t y);
    int32_t pixelX(double value) const;
    int32_t pixelY(double value) const;

    std::vector<Cursor> cursors_;
    int32_t active_ = 0;
    bool dragging_ = false;
};
