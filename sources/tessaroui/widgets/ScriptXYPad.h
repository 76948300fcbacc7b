#pragma once
// The script panel's XY pad: a field with up to sixteen cursors, each a pair
// of values 0..1 (x from the left, y from the bottom; value 2c is cursor c's
// x, 2c + 1 its y), placed so that a cursor at an edge shows whole. The
// script may give the field and each cursor a picture; without one the pad
// draws its own. How a press
// picks and moves a cursor is the script's mouse mode; a drag moves the
// cursor by the pointer's travel times the pad's sensitivity. Each press,
// drag and release tells the listeners; TakeSelectionChange says what the
// gesture did since the previous notice.

#include "vux/core/src/controls/Control.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceRef.h"

#include <array>
#include <cstdint>
#include <vector>

class ScriptXYPad : public OV::VUX::Control {
public:
    struct Cursor {
        double x = 0.0;
        double y = 0.0;
        bool hidden = false;
    };
    // 0: a press grabs the cursor under the pointer; 1: it drags the selected
    // cursor from anywhere; 2: it first puts the selected cursor's centre on
    // the pointer.
    enum MouseMode : int32_t { kGrabUnderPointer = 0, kDragSelected = 1, kJumpSelected = 2 };
    enum MouseState : int32_t { kNoGesture = 0, kPressed = 1, kReleased = 2, kDragging = 3 };
    // What TakeSelectionChange reports.
    enum SelectionChange : int32_t { kUnchanged = 0, kGrabbed = 1, kHeld = 2, kLetGo = 3 };
    // The script's limit.
    static constexpr int32_t kMaxCursors = 16;
    static constexpr int32_t kMaxValues = 2 * kMaxCursors;
    static constexpr uint32_t kFieldColour = 0xFF24282C;
    static constexpr uint32_t kLineColour = 0xFF4A5056;
    static constexpr uint32_t kCursorColour = 0xFFB8C4CC;
    static constexpr uint32_t kActiveColour = 0xFFFFB000;
    static constexpr uint32_t kHoverColour = 0xFFFFFFFF;
    static constexpr int32_t kCursorSize = 9;

    ScriptXYPad() { setTypeName("ScriptXYPad"); }
    ~ScriptXYPad() override;

    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void draw(OV::UIA::Picture& picture) override;

    // Pictures by id, negative for the pad's own drawing: the field's, shown
    // at `frame`, and the cursor of value `index`'s (its size is the cursor's).
    void SetBackground(int32_t pictureId, int32_t frame);
    void SetBackgroundVisible(bool visible);
    void SetCursorPicture(int32_t pictureId, int32_t index);

    // Replaces the cursors by (count + 1) / 2 new ones at 0, 0 (at most
    // kMaxCursors); the count is bounded by kMaxValues.
    void SetValueCount(int32_t count);
    int32_t GetValueCount() const { return valueCount_; }
    // Ignored at or past the value count, and for the cursor a drag holds.
    void SetValue(double value, int32_t index);
    // 0 for an index no cursor has.
    double GetValue(int32_t index) const;
    void SetCursorVisible(int32_t index, bool visible);
    // The cursor of value `index`; none for a negative index or one past the cursors.
    void SelectCursor(int32_t index);
    // The selected cursor's x value index, -1 without one.
    int32_t GetSelectedValueIndex() const;
    SelectionChange TakeSelectionChange(int32_t& index);
    MouseState GetMouseState() const { return mouseState_; }
    void SetMouseMode(int32_t mode);
    int32_t GetMouseMode() const { return mouseMode_; }
    // Cursor pixels per pointer pixel.
    void SetSensitivityX(double sensitivity) { sensitivityX_ = sensitivity; }
    void SetSensitivityY(double sensitivity) { sensitivityY_ = sensitivity; }

    const std::vector<Cursor>& GetCursors() const { return cursors_; }
    bool IsDragging() const { return hasCapture(); }
    // The cursor drawn with its hover frame, -1 for none: in mode 0 the one
    // under the pointer, in the other modes the selected one while the
    // pointer is over the pad.
    int32_t GetHoveredCursor() const { return hovered_; }

private:
    using PictureRef = OV::VUX::DETAIL::ResourceRef<OV::UIA::Picture, OV::VUX::PictureManager>;
    struct Point {
        int32_t x = 0;
        int32_t y = 0;
    };
    void setPicture(PictureRef& ref, int32_t pictureId);
    int32_t cursorUnder(int32_t x, int32_t y) const;
    // Moves the selected cursor's centre to the point, clamped to the field.
    void moveSelectedTo(double x, double y);
    // Cursor i's rectangle: its picture's frame, or the pad's square.
    OV::GP::Rect cursorRect(size_t i) const;
    Point centreOf(size_t i) const;
    bool onPress(int32_t x, int32_t y);
    void setHovered(int32_t cursor);
    void notifyGesture();

    std::vector<Cursor> cursors_;
    int32_t valueCount_ = 0;
    int32_t selected_ = -1;
    int32_t hovered_ = -1;
    int32_t selectedValueIndex_ = -1;
    int32_t reportedValueIndex_ = -1;
    int32_t mouseMode_ = kGrabUnderPointer;
    MouseState mouseState_ = kNoGesture;
    double sensitivityX_ = 1.0;
    double sensitivityY_ = 1.0;
    Point pressPoint_;
    Point centreAtPress_;
    PictureRef background_;
    int32_t backgroundFrame_ = 0;
    bool backgroundVisible_ = true;
    std::array<PictureRef, kMaxCursors> cursorPictures_;
};
