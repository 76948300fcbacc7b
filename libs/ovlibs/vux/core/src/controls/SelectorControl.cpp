/*
 * Keeps a value as a position, nominally from 0 to 1 along the range, and lets the mouse, the
 * wheel and the keys change it. onEvent routes input to the handlers, where drags turn the pointer
 * into a position by the drag mode. Changes by input reach the listeners through notifyValue
 * inside a gesture, while setValue and setStepIndex move the position silently. The position shows
 * either as a handle sliding over the track or as one frame of a picture that stays put. Several
 * older record layouts can be loaded, and the newest is written.
 */
#include "vux/core/src/controls/SelectorControl.h"

#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/core/src/detail/RecordIO.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::VUX {

namespace selector_detail {

// Moves smaller than this are not worth a repaint.
constexpr float kPositionEpsilon = 0.0001f;
// The centre for rotary dragging lies this far right of and below the rectangle's top left corner,
// less the rotary offsets.
constexpr int32_t kRotaryRadius = 16;

float clampUnit(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// Either order of the bounds.
float clampRange(float value, float a, float b)
{
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

// save writes this version; load takes records from the oldest version below up to this one and
// branches on the number.
constexpr uint32_t kSelectorRecordVersion = 12;
constexpr uint32_t kOldestSelectorRecord = 7;

} // namespace selector_detail

SelectorControl::SelectorControl()
{
    setTypeName(kTypeName);
    canFocus_ = true;
    // Zero when the range holds it, otherwise the bound nearest to zero.
    defaultValue_ = selector_detail::clampRange(0.0f, minimum_, maximum_);
}

SelectorControl::~SelectorControl()
{
    track_.releasePicture();
    handle_.release();
}

// The value is read from the nearest step, not from the raw position. With a range of 0 to 10 and
// 10 steps, position 0.37 is step 4 and value 4. The clamp covers positions outside 0 to 1, which
// setValue can store.
float SelectorControl::getValue() const
{
    const float value = minimum_ + static_cast<float>(getStepIndex()) * (maximum_ - minimum_) /
                                       static_cast<float>(stepCount());
    return selector_detail::clampRange(value, minimum_, maximum_);
}

int32_t SelectorControl::getStepIndex() const
{
    return static_cast<int32_t>(static_cast<float>(stepCount()) * position_ + 0.5f);
}

// Moves within the epsilon are dropped and position_ stays as it was. Dragging assigns position_
// directly and so also takes smaller moves. Listeners are not told here; that is left to the
// caller.
void SelectorControl::storePosition(float position)
{
    if (std::fabs(position - position_) <= selector_detail::kPositionEpsilon) return;
    position_ = position;
    updateHandlePosition();
}

void SelectorControl::setStepIndex(int32_t index)
{
    storePosition(selector_detail::clampUnit(static_cast<float>(index) / static_cast<float>(stepCount())));
}

// The position is not clamped: in a range of 0 to 10 the value 12 is stored as 1.2, and getValue
// and the handle's placing clamp it when they read it. A reversed range works too: from 10 to 0,
// the value 7.5 is position 0.25.
void SelectorControl::setValue(float value)
{
    const float span = maximum_ - minimum_;
    // An empty range has one value: the position at its start.
    storePosition(span != 0.0f ? (value - minimum_) / span : 0.0f);
}

void SelectorControl::notifyValue(int32_t code, void* event)
{
    // The record is a local, so its address is good only until this method returns.
    SelectorNoticeRecord record{{code, event}, getStepIndex(), getValue()};
    notifyListeners(ControlNotice::kValueChanged, &record, false);
}

// Wraps a one-step change, such as a key or a reset, in the same begin and end that a drag has.
// The notice comes after the change because the record reads the new position.
void SelectorControl::setValueAndNotify(float value, int32_t code, void* event)
{
    beginGesture(code, event);
    setValue(value);
    notifyValue(code, event);
    endGesture(code, event);
}

void SelectorControl::setVertical(bool vertical)
{
    if (vertical == vertical_) return;
    vertical_ = vertical;
    fitToPicture();
    invalidate(0);
}

// The position stays, so the value moves with the range: at position 0.5 with 10 steps, raising
// the minimum of 0 to 10 to 4 turns the value 5 into 7. The default is pulled up to the new
// minimum if it lies below.
void SelectorControl::setMinimum(float minimum)
{
    if (minimum == minimum_) return;
    minimum_ = minimum;
    defaultValue_ = std::max(defaultValue_, minimum_);
    invalidate(0);
}

void SelectorControl::setMaximum(float maximum)
{
    if (maximum == maximum_) return;
    maximum_ = maximum;
    defaultValue_ = std::min(defaultValue_, maximum_);
    invalidate(0);
}

void SelectorControl::setSteps(int32_t steps)
{
    if (steps == steps_) return;
    steps_ = steps;
    invalidate(0);
}

void SelectorControl::setDefaultValue(float value)
{
    defaultValue_ = selector_detail::clampRange(value, minimum_, maximum_);
}

void SelectorControl::setRect(const GP::Rect& rect)
{
    Control::setRect(rect);
    // The handle's coordinates include the rectangle's origin, so they have to be worked out again
    // whenever it moves or changes size.
    computeHandlePosition(handleX_, handleY_);
}

void SelectorControl::setEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    Control::setEnabled(enabled);
    // The disabled look is a frame of its own; without a repaint the old look stays on screen.
    if (disabledFrame_) invalidate(0);
}

void SelectorControl::computeHandlePosition(int32_t& x, int32_t& y) const
{
    const UIA::Picture* handle = handle_.get();
    const int32_t width = handle != nullptr ? handle->getFrameWidth() : 0;
    const int32_t height = handle != nullptr ? handle->getFrameHeight() : 0;
    // A value outside the range keeps the handle at the track's end.
    const float shown = selector_detail::clampUnit(position_);
    if (vertical_) {
        x = rect_.left;
        // Position 0 is at the bottom. With top 0, bottom 101 and a handle 20 high the travel is
        // 80 pixels, so y runs from 81 at position 0 to 1 at position 1.
        y = rect_.bottom - height -
            static_cast<int32_t>(static_cast<float>(rect_.bottom - rect_.top - height - 1) * shown);
    } else {
        x = rect_.left + static_cast<int32_t>(static_cast<float>(rect_.right - rect_.left - width - 1) * shown);
        y = rect_.top;
    }
}

GP::Rect SelectorControl::handleRect(int32_t x, int32_t y) const
{
    const UIA::Picture* handle = handle_.get();
    if (handle == nullptr) return {x, y, x, y};
    return {x, y, x + handle->getFrameWidth(), y + handle->getFrameHeight()};
}

void SelectorControl::updateHandlePosition()
{
    // A fixed handle shows the position by its frame, not its place, so the whole control is
    // repainted. Without a parent there is nobody to take a partial rectangle.
    if (fixedHandle_ || parent_ == nullptr) {
        computeHandlePosition(handleX_, handleY_);
        invalidate(0);
        return;
    }
    int32_t x = 0;
    int32_t y = 0;
    computeHandlePosition(x, y);
    const int32_t oldAlong = vertical_ ? handleY_ : handleX_;
    const int32_t newAlong = vertical_ ? y : x;
    handleX_ = x;
    handleY_ = y;
    // A change too small to move the handle by a pixel needs no repaint.
    if (oldAlong == newAlong) return;
    const UIA::Picture* handle = handle_.get();
    const int32_t extent = handle == nullptr ? 0 : vertical_ ? handle->getFrameHeight() : handle->getFrameWidth();
    // One strip covers both the old and the new handle, so the old image is erased: a handle 20
    // long moving from 10 to 30 marks 10 to 50.
    const int32_t from = std::min(oldAlong, newAlong);
    const int32_t to = std::max(oldAlong, newAlong) + extent;
    handleDirty_ = vertical_ ? GP::Rect{rect_.left, from, rect_.right, to} : GP::Rect{from, rect_.top, to, rect_.bottom};
    parent_->invalidateRect(handleDirty_);
}

void SelectorControl::fitToPicture()
{
    const UIA::Picture* handle = handle_.get();
    if (handle == nullptr) return;
    GP::Rect fitted = rect_;
    // A fixed handle sets both sides of the rectangle; a sliding one sets only the side across its
    // travel and leaves the length alone. setRect then places the handle again.
    if (fixedHandle_ || vertical_) fitted.right = fitted.left + handle->getFrameWidth();
    if (fixedHandle_ || !vertical_) fitted.bottom = fitted.top + handle->getFrameHeight();
    setRect(fitted);
}

bool SelectorControl::isTransparent() const
{
    if (!track_.isTransparent()) return false;
    // A sliding handle covers only part of the rectangle, so even an opaque one leaves the control
    // transparent when the track is.
    if (fixedHandle_ && handle_.get() != nullptr) return handle_.get()->hasAlpha();
    return true;
}

bool SelectorControl::getOpaqueRegion(GP::Region& region) const
{
    if (!track_.isTransparent()) {
        region.setRect(rect_);
        return true;
    }
    const UIA::Picture* handle = handle_.get();
    if (handle == nullptr || handle->hasAlpha()) return false;
    // A sliding handle is taken at its stored coordinates, which therefore have to be kept in step
    // with position_ and rect_.
    region.setRect(fixedHandle_ ? rect_ : handleRect(handleX_, handleY_));
    return true;
}

void SelectorControl::attach(ControlParent* parent)
{
    Control::attach(parent);
    if (parent == nullptr) return;
    PictureManager* pictures = parent->getPictureManager();
    handle_.resolve(pictures);
    if (handle_.get() != nullptr) handle_.get()->setAlphaMode(getDefaultAlphaMode());
    track_.setPictureId(track_.pictureId(), pictures, getDefaultAlphaMode());
    // This needs the frame size, so the handle picture is resolved first. Without a picture it
    // returns early, and the call after it is what places the handle.
    fitToPicture();
    computeHandlePosition(handleX_, handleY_);
}

void SelectorControl::detach()
{
    // The flag has to fall together with the timer, or onWheel would take the timer as still
    // running and start no new one.
    if (wheelTimer_) {
        cancelTimer(0);
        wheelTimer_ = false;
        wheelCountdown_ = -1;
    }
    track_.releasePicture();
    handle_.release();
    Control::detach();
}

void SelectorControl::draw(UIA::Picture& picture)
{
    track_.draw(picture, rect_, 0, rect_);
    const UIA::Picture* handle = handle_.get();
    if (handle == nullptr) return;
    const bool disabledLook = !enabled_ && disabledFrame_;
    if (fixedHandle_) {
        const auto last = static_cast<int32_t>(handle->effectiveFrameCount()) - 1;
        // With a disabled look the last frame is kept out of the scale. Of 11 frames, 10 is then
        // the disabled one and position 0.5 shows frame 5, from 9 * 0.5 rounded.
        const int32_t positions = last - (disabledFrame_ ? 1 : 0);
        const int32_t frame =
            disabledLook ? last : static_cast<int32_t>(static_cast<float>(positions) * position_ + 0.5f);
        UIA::Picture::copyPicture(picture, rect_.left, rect_.top, *handle, std::clamp(frame, 0, last));
        return;
    }
    int32_t x = 0;
    int32_t y = 0;
    computeHandlePosition(x, y);
    // A sliding handle's picture uses frame 0 for the normal look and frame 1 for the disabled
    // one.
    UIA::Picture::copyPicture(picture, x, y, *handle, disabledLook ? 1 : 0);
}

// Relative dragging: the press only records where the pointer and the position are, so the handle
// does not jump to the pointer.
float SelectorControl::positionFromDrag(int32_t x, int32_t y, bool start, float sensitivity)
{
    const int32_t width = rect_.right - rect_.left;
    const int32_t height = rect_.bottom - rect_.top;
    if (start) {
        dragStartPosition_ = position_;
        if (vertical_) {
            dragAnchor_ = y - static_cast<int32_t>(static_cast<float>(height - 1) * (1.0f - position_) + 0.5f) - rect_.top;
            dragLast_ = y;
        } else {
            dragAnchor_ = x - static_cast<int32_t>(static_cast<float>(width - 1) * position_ + 0.5f) - rect_.left;
            dragLast_ = x;
        }
        return position_;
    }
    const int32_t length = (vertical_ ? height : width) - 1;
    // A track of one pixel has no room to drag along.
    if (length <= 0) return position_;
    const int32_t pointer = vertical_ ? y : x;
    // Each move is measured from the last accepted one, so a change of sensitivity during the drag
    // affects only the movement after that point. With a length of 100 and sensitivity 1, 10
    // pixels move the position by 0.1.
    const float moved = static_cast<float>(pointer - dragLast_) * sensitivity / static_cast<float>(length);
    const float q = vertical_ ? dragStartPosition_ - moved : dragStartPosition_ + moved;
    // Past an end the stored start and pointer stay put, so the pointer has to come back over the
    // overshoot first. From 0.9 at x 100 with a length of 100 and sensitivity 1, x 120 gives 1, x
    // 115 still gives 1, and x 105 gives 0.95.
    if (q > 1.0f) return 1.0f;
    if (q < 0.0f) return 0.0f;
    dragStartPosition_ = q;
    dragLast_ = pointer;
    return q;
}

float SelectorControl::positionFromPoint(int32_t x, int32_t y, bool start)
{
    if (start) dragAnchor_ = grabInset_;
    // The inset is left out at both ends. A track 121 wide with an inset of 10 has 100 pixels of
    // travel, and a pointer 60 from its left edge gives 0.5.
    const int32_t length = (vertical_ ? rect_.bottom - rect_.top : rect_.right - rect_.left) - 1 - 2 * grabInset_;
    if (length <= 0) return position_;
    const float along = vertical_ ? static_cast<float>(y - dragAnchor_ - rect_.top) / static_cast<float>(length)
                                  : static_cast<float>(x - dragAnchor_ - rect_.left) / static_cast<float>(length);
    return selector_detail::clampUnit(vertical_ ? 1.0f - along : along);
}

float SelectorControl::positionFromAngle(int32_t x, int32_t y) const
{
    const double dx = x - (rect_.left + selector_detail::kRotaryRadius - rotaryOffsetX_);
    const double dy = y - (rect_.top + selector_detail::kRotaryRadius - rotaryOffsetY_);
    // Clockwise on the screen from straight below: 0.25 left, 0.5 above, 0.75 right.
    double turn = dx == 0.0 && dy == 0.0 ? 0.0 : std::atan2(-dx, dy) / (2.0 * std::numbers::pi);
    // atan2 answers from minus to plus half a turn; the negative half belongs to the right side,
    // so -0.25 becomes 0.75.
    if (turn < 0.0) turn += 1.0;
    // Adding 1 to a tiny negative turn can round to exactly 1, which is the same direction as 0.
    if (turn >= 1.0) turn = 0.0;
    const auto t = selector_detail::clampUnit(static_cast<float>(turn));
    // Without wrapping, a jump across the seam at the bottom is refused: at position 0.1 a pointer
    // at 0.9 leaves 0.1 in place, so the knob cannot flip from one end to the other.
    if (!wrap_ && ((t >= 0.75f && position_ <= 0.25f) || (t <= 0.25f && position_ >= 0.75f))) return position_;
    return t;
}

float SelectorControl::positionByDragMode(int32_t x, int32_t y, bool start, float factor)
{
    switch (dragMode_) {
    // Sensitivity and the fine factor affect relative dragging only; the other modes follow the
    // pointer itself.
    case kRelativeDrag: return positionFromDrag(x, y, start, factor * sensitivity_);
    case kDirectDrag: return positionFromPoint(x, y, start);
    case kRotaryDrag: return positionFromAngle(x, y);
    default: return position_;
    }
}

bool SelectorControl::onWheel(const UIA::WheelRecord& event)
{
    void* record = const_cast<UIA::WheelRecord*>(&event);
    // The wheel has no release to end a gesture, so the first turn opens one and the ticks in
    // onEvent close it after a pause. During a gesture that is already open, such as a drag, the
    // wheel joins that one.
    if (gestureDepth_ == 0) {
        if (!wheelTimer_) {
            startTimer(0, 1);
            wheelTimer_ = true;
        }
        beginGesture(UIA::WindowEvent::kMouseWheel, record);
    }
    // Each turn starts the countdown afresh, which keeps a run of turns in one gesture.
    wheelCountdown_ = kWheelTicks;
    // With a sensitivity of 1, a delta of 120 moves the position by 0.1, or by the whole range
    // while Shift is held.
    float delta = static_cast<float>(event.delta) / 120.0f * sensitivity_;
    if ((event.modifiers & UIA::kKeyShift) == 0) delta *= 0.1f;
    storePosition(selector_detail::clampUnit(position_ + delta));
    notifyValue(UIA::WindowEvent::kMouseWheel, record);
    invalidate(0);
    return true;
}

bool SelectorControl::onButton(const UIA::MouseButtonRecord& mouse, void* record)
{
    const bool doubleClick = mouse.click == UIA::kDoubleClick;
    const bool press = mouse.click == UIA::kButtonDown;
    // Resets run before the drag handling below, so a left press with Ctrl in that mode resets
    // first, and a relative drag then starts from the default value.
    switch (resetMode_) {
    case kResetToZero:
        // Zero has to lie strictly between the bounds; otherwise the double click changes nothing.
        if (doubleClick && mouse.button == UIA::kLeftButton && minimum_ < 0.0f && 0.0f < maximum_)
            setValueAndNotify(0.0f, UIA::WindowEvent::kMouseButton, record);
        break;
    case kResetOnDoubleClick:
        if (doubleClick && mouse.button == UIA::kLeftButton)
            setValueAndNotify(defaultValue_, UIA::WindowEvent::kMouseButton, record);
        break;
    case kResetOnCtrlPress:
        if (press && (mouse.modifiers & UIA::kKeyCtrl) != 0)
            setValueAndNotify(defaultValue_, UIA::WindowEvent::kMouseButton, record);
        break;
    case kResetOnRightButton:
        if ((press || doubleClick) && mouse.button == UIA::kRightButton)
            setValueAndNotify(defaultValue_, UIA::WindowEvent::kMouseButton, record);
        break;
    default: break;
    }
    if (mouse.button != UIA::kLeftButton) return true;
    if (press) {
        // The gesture opens before the first notice, and the capture is what lets the following
        // moves count as a drag.
        beginGesture(UIA::WindowEvent::kMouseButton, record);
        position_ = positionByDragMode(mouse.x, mouse.y, true, 1.0f);
        updateHandlePosition();
        notifyValue(UIA::WindowEvent::kMouseButton, record);
        captureMouse();
    } else if (mouse.click == UIA::kButtonUp && hasCapture()) {
        // While dragging the position is free; the release snaps it to the step it reads as, so
        // 0.37 with 10 steps becomes 0.4. A release without the capture is ignored.
        setValue(getValue());
        notifyValue(UIA::WindowEvent::kMouseButton, record);
        releaseMouse();
        endGesture(UIA::WindowEvent::kMouseButton, record);
    }
    return true;
}

bool SelectorControl::onKey(const UIA::KeyRecord& key, void* record)
{
    // Keys start from the stepped value, so they move by whole steps: over a range of 0 to 10 with
    // 20 steps, Up adds 0.5 and Page Up adds 5. At a bound the key is still taken, but nobody is
    // notified.
    const float value = getValue();
    const float step = (maximum_ - minimum_) / static_cast<float>(stepCount());
    float target = value;
    switch (key.key & UIA::kKeyPartMask) {
    case UIA::kKeyHome: target = maximum_; break;
    case UIA::kKeyEnd: target = minimum_; break;
    case UIA::kKeyPageUp: target = value + 10.0f * step; break;
    case UIA::kKeyPageDown: target = value - 10.0f * step; break;
    case UIA::kKeyUp: target = value + step; break;
    case UIA::kKeyDown: target = value - step; break;
    default: return false;
    }
    target = selector_detail::clampRange(target, minimum_, maximum_);
    if (target != value) setValueAndNotify(target, UIA::WindowEvent::kKeyDown, record);
    return true;
}

bool SelectorControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == ToolkitEvent::kCaptureLost) {
        // The capture may already be another control's.
        if (hasCapture()) releaseMouse();
        // The drag will get no button release any more, so its gesture is closed here.
        cancelGesture(ToolkitEvent::kCaptureLost, nullptr);
        return true;
    }
    const bool result = Control::onEvent(event, record, extra);
    switch (event) {
    case UIA::WindowEvent::kMouseButton:
        return record != nullptr ? onButton(*static_cast<const UIA::MouseButtonRecord*>(record), record) : result;
    case UIA::WindowEvent::kMouseMove: {
        if (record == nullptr || !hasCapture()) return result;
        const auto* move = static_cast<const UIA::MouseMoveRecord*>(record);
        const float factor = (move->modifiers & UIA::kKeyShift) != 0 ? fineFactor_ : 1.0f;
        const float position = positionByDragMode(move->x, move->y, false, factor);
        if (position != position_) {
            // The position is stored before the notice, because the record is built from it.
            position_ = position;
            notifyValue(UIA::WindowEvent::kMouseMove, record);
            updateHandlePosition();
        }
        return true;
    }
    case UIA::WindowEvent::kMouseWheel:
        return record != nullptr ? onWheel(*static_cast<const UIA::WheelRecord*>(record)) : result;
    case ToolkitEvent::kTick:
        // At 2, two ticks bring the countdown to 0 and the third closes the gesture; -1 means that
        // no wheel gesture is waiting.
        if (wheelCountdown_ > 0) {
            --wheelCountdown_;
        } else if (wheelCountdown_ == 0) {
            wheelCountdown_ = -1;
            cancelGesture(ToolkitEvent::kTick, record);
        }
        return true;
    case UIA::WindowEvent::kKeyDown:
        // Keys act only with the keyboard option on and the focus here; otherwise the base class's
        // answer stands.
        if (!keyboard_ || !focused_ || record == nullptr) return result;
        return onKey(*static_cast<const UIA::KeyRecord*>(record), record) || result;
    default: return result;
    }
}

bool SelectorControl::load(GP::Stream& stream)
{
    if (!Control::load(stream)) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    DETAIL::checkRecordVersion(version, selector_detail::kSelectorRecordVersion,
                               "libs/ovlibs/vux/core/src/controls/SelectorControl", __LINE__,
                               "Invalid Selector control resource version!");
    if (version < selector_detail::kOldestSelectorRecord) return false;
    // Older layouts set these only in some of their branches or do not hold them at all, so they
    // start from fixed values and not from what the control had before.
    vertical_ = true;
    dragMode_ = 0;
    resetMode_ = 0;
    bool loaded = false;
    switch (version) {
    case 7: loaded = loadVersion7(stream); break;
    case 8: loaded = loadVersion8(stream); break;
    case 9: loaded = loadVersion9(stream); break;
    default: loaded = loadFields(stream, version); break;
    }
    // The orientation and the handle picture may have changed, and both decide the size of the
    // rectangle.
    fitToPicture();
    return loaded;
}

bool SelectorControl::loadFields(GP::Stream& stream, uint32_t version)
{
    const uint32_t handleId = DETAIL::readReference(stream);
    // The track has been part of the record since version 11, and the fine factor, default value
    // and reset mode since version 12.
    if (version >= 11 && !track_.load(stream)) return false;
    const float minimum = stream.readFloat();
    const float maximum = stream.readFloat();
    const uint32_t steps = stream.readUInt32();
    const uint8_t fixedHandle = stream.readUInt8();
    const uint8_t vertical = stream.readUInt8();
    const uint8_t keyboard = stream.readUInt8();
    const uint8_t disabledFrame = stream.readUInt8();
    const uint32_t dragMode = stream.readUInt32();
    const float sensitivity = stream.readFloat();
    const uint32_t grabInset = stream.readUInt32();
    const int32_t rotaryX = stream.readInt32();
    const int32_t rotaryY = stream.readInt32();
    const uint8_t wrap = stream.readUInt8();
    if (version >= 12) {
        const float fineFactor = stream.readFloat();
        const float defaultValue = stream.readFloat();
        const uint32_t resetMode = stream.readUInt32();
        // Checked before the first field is stored. Nothing is read between this check and the
        // next one, so these three are not kept from a record that then fails.
        if (!stream.isGood()) return false;
        fineFactor_ = fineFactor;
        defaultValue_ = defaultValue;
        resetMode_ = static_cast<int32_t>(resetMode);
    }
    if (!stream.isGood()) return false;
    // The same id keeps the picture already held; a different one releases the old picture before
    // the id is replaced.
    if (handleId != handle_.id()) {
        handle_.release();
        handle_.setId(handleId);
    }
    minimum_ = minimum;
    maximum_ = maximum;
    steps_ = static_cast<int32_t>(steps);
    fixedHandle_ = fixedHandle != 0;
    vertical_ = vertical != 0;
    keyboard_ = keyboard != 0;
    disabledFrame_ = disabledFrame != 0;
    dragMode_ = static_cast<int32_t>(dragMode);
    sensitivity_ = sensitivity;
    grabInset_ = static_cast<int32_t>(grabInset);
    rotaryOffsetX_ = rotaryX;
    rotaryOffsetY_ = rotaryY;
    wrap_ = wrap != 0;
    return true;
}

// Holds what versions 8 and 9 have in common until the whole record has been read, so a short
// stream changes none of these settings.
struct SelectorControl::OldLayout {
    float minimum = 0;
    float maximum = 0;
    uint32_t steps = 0;
    uint32_t pictureId = 0;
    uint8_t fixedHandle = 0;
    int32_t rotaryX = 0;
    int32_t rotaryY = 0;
    uint8_t wrap = 0;
    uint8_t vertical = 0;
    uint8_t disabledFrame = 0;
    uint32_t grabInset = 0;
};

void SelectorControl::readOldHead(GP::Stream& stream, OldLayout& layout)
{
    layout.minimum = stream.readFloat();
    layout.maximum = stream.readFloat();
    layout.steps = stream.readUInt32();
    layout.pictureId = stream.readUInt32();
    layout.fixedHandle = stream.readUInt8();
    // Read and dropped to reach the next field. Between this head and the tail each version has a
    // field of its own: 32 bits in version 9, one byte in version 8.
    stream.readUInt32();
    layout.rotaryX = stream.readInt32();
    layout.rotaryY = stream.readInt32();
}

void SelectorControl::readOldTail(GP::Stream& stream, OldLayout& layout)
{
    layout.wrap = stream.readUInt8();
    layout.vertical = stream.readUInt8();
    layout.disabledFrame = stream.readUInt8();
    stream.readUInt32();
    layout.grabInset = stream.readUInt32();
}

// The orientation and the picture are left to the callers, which decide the orientation by
// different rules.
void SelectorControl::applyOldLayout(const OldLayout& layout)
{
    minimum_ = layout.minimum;
    maximum_ = layout.maximum;
    steps_ = static_cast<int32_t>(layout.steps);
    fixedHandle_ = layout.fixedHandle != 0;
    rotaryOffsetX_ = layout.rotaryX;
    rotaryOffsetY_ = layout.rotaryY;
    wrap_ = layout.wrap != 0;
    disabledFrame_ = layout.disabledFrame != 0;
    grabInset_ = static_cast<int32_t>(layout.grabInset);
}

bool SelectorControl::loadVersion9(GP::Stream& stream)
{
    OldLayout layout;
    readOldHead(stream, layout);
    const uint32_t combinedMode = stream.readUInt32();
    readOldTail(stream, layout);
    const float sensitivity = stream.readFloat();
    // The mode indexes the tables below, so anything above 4 has to be refused first.
    if (!stream.isGood() || combinedMode > 4) return false;
    // Modes 0 to 3 pair direct or relative dragging with the direction; 4 is rotary.
    static constexpr int32_t kDragOfMode[] = {1, 1, 0, 0, 2};
    static constexpr bool kVerticalOfMode[] = {true, false, true, false, false};
    // Mode 2 gives drag mode 0 and vertical, mode 3 gives drag mode 0 and horizontal; mode 4 gives
    // drag mode 2 and takes its direction from the separate byte.
    dragMode_ = kDragOfMode[combinedMode];
    vertical_ = combinedMode == 4 ? layout.vertical != 0 : kVerticalOfMode[combinedMode];
    applyOldLayout(layout);
    sensitivity_ = sensitivity;
    setHandlePictureId(layout.pictureId);
    return true;
}

bool SelectorControl::loadVersion8(GP::Stream& stream)
{
    OldLayout layout;
    readOldHead(stream, layout);
    const uint8_t rotary = stream.readUInt8();
    readOldTail(stream, layout);
    const uint8_t relative = stream.readUInt8();
    if (!stream.isGood()) return false;
    applyOldLayout(layout);
    vertical_ = layout.vertical != 0;
    // A fixed handle is made vertical whatever the record says, and only it looks at the rotary
    // byte. A sliding handle looks only at the relative byte. Where neither branch sets it, the
    // drag mode stays 0 from load.
    if (fixedHandle_) {
        vertical_ = true;
        if (rotary != 0) dragMode_ = 2;
    } else if (relative == 0) {
        dragMode_ = 1;
    }
    setHandlePictureId(layout.pictureId);
    return true;
}

// The reads whose results are dropped keep the later fields in place, so their number and order
// must not change. The minimum and maximum are not taken from this layout and stay as they were.
bool SelectorControl::loadVersion7(GP::Stream& stream)
{
    const uint32_t fixedHandle = stream.readUInt32();
    stream.readUInt32();
    const uint32_t pictureA = stream.readUInt32();
    stream.readUInt32();
    const uint32_t stepsA = stream.readUInt32();
    for (int i = 0; i < 3; ++i)
        stream.readUInt32();
    const int32_t rotaryX = stream.readInt32();
    const int32_t rotaryY = stream.readInt32();
    for (int i = 0; i < 5; ++i)
        stream.readUInt32();
    const uint32_t rotary = stream.readUInt32();
    const uint32_t wrap = stream.readUInt32();
    const uint32_t pictureB = stream.readUInt32();
    stream.readUInt32();
    const uint32_t vertical = stream.readUInt32();
    const uint32_t disabledFrame = stream.readUInt32();
    const uint32_t stepsB = stream.readUInt32();
    const uint32_t grabInset = stream.readUInt32();
    stream.readUInt32();
    const uint32_t flagB = stream.readUInt32();
    if (!stream.isGood()) return false;
    // This layout kept separate pictures and steps for the strip and the handle.
    fixedHandle_ = fixedHandle != 0;
    rotaryOffsetX_ = rotaryX;
    rotaryOffsetY_ = rotaryY;
    wrap_ = wrap != 0;
    vertical_ = vertical != 0;
    disabledFrame_ = disabledFrame != 0;
    grabInset_ = static_cast<int32_t>(grabInset);
    // The kind of handle decides which picture and which step count apply; the other pair is
    // ignored.
    if (fixedHandle_) {
        steps_ = static_cast<int32_t>(stepsA);
        vertical_ = true;
        if (rotary != 0) dragMode_ = 2;
        setHandlePictureId(pictureA);
    } else {
        steps_ = static_cast<int32_t>(stepsB);
        if (flagB == 0) dragMode_ = 1;
        setHandlePictureId(pictureB);
    }
    return true;
}

void SelectorControl::setHandlePictureId(uint32_t id)
{
    // Without a parent there is no picture manager yet; attach resolves the handle once there is
    // one.
    PictureManager* pictures = parent_ != nullptr ? parent_->getPictureManager() : nullptr;
    handle_.set(id, pictures);
    if (handle_.get() != nullptr) handle_.get()->setAlphaMode(getDefaultAlphaMode());
}

// The fields must come in the order and width that loadFields reads for version 12. A new field
// needs a higher version number and a matching condition there, or existing records would be read
// out of step.
bool SelectorControl::save(GP::Stream& stream)
{
    if (!Control::save(stream)) return false;
    stream.writeUInt32(selector_detail::kSelectorRecordVersion);
    DETAIL::writeReference(stream, handle_.id());
    if (!track_.save(stream)) return false;
    stream.writeFloat(static_cast<float>(minimum_));
    stream.writeFloat(static_cast<float>(maximum_));
    stream.writeUInt32(static_cast<uint32_t>(steps_));
    stream.writeUInt8(fixedHandle_ ? 1 : 0);
    stream.writeUInt8(vertical_ ? 1 : 0);
    stream.writeUInt8(keyboard_ ? 1 : 0);
    stream.writeUInt8(disabledFrame_ ? 1 : 0);
    stream.writeUInt32(static_cast<uint32_t>(dragMode_));
    stream.writeFloat(sensitivity_);
    stream.writeUInt32(static_cast<uint32_t>(grabInset_));
    stream.writeInt32(rotaryOffsetX_);
    stream.writeInt32(rotaryOffsetY_);
    stream.writeUInt8(wrap_ ? 1 : 0);
    stream.writeFloat(fineFactor_);
    stream.writeFloat(defaultValue_);
    stream.writeUInt32(static_cast<uint32_t>(resetMode_));
    return stream.isGood();
}

} // namespace OV::VUX
