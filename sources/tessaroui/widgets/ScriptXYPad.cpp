/*
 * Keeps each cursor as a pair of values from 0 to 1 and turns them into pixels and back:
 * cursorRect places a cursor in the pad, and moveSelectedTo does the reverse for the pointer.
 * onEvent leads a gesture through onPress, the moves and the release. Each stage updates
 * mouseState_ and the gesture's value index before notifyGesture, because the notice carries no
 * data and listeners ask the pad. Mouse capture marks a running drag, during which SetValue leaves
 * the held cursor alone.
 */
#include "tessaroui/widgets/ScriptXYPad.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"

#include <algorithm>

ScriptXYPad::~ScriptXYPad()
{
    // Inside a destructor the virtual call stops at this class, so the pictures are released while
    // the members still exist.
    detach();
}

void ScriptXYPad::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    if (parent == nullptr)
        return;
    // Ids set while the pad had no parent reached their references with a null manager; here they
    // get the real one.
    background_.resolve(parent->getPictureManager());
    for (PictureRef& picture : cursorPictures_)
        picture.resolve(parent->getPictureManager());
}

void ScriptXYPad::detach()
{
    // The reverse of attach: the pad's own pictures go first, then the base class.
    background_.release();
    for (PictureRef& picture : cursorPictures_)
        picture.release();
    Control::detach();
}

// The panel applies the script's settings on every refresh: only a change redraws.
void ScriptXYPad::setPicture(PictureRef& ref, int32_t pictureId)
{
    // Negative ids all become 0, so changing from -1 to -5 counts as no change.
    const uint32_t id = uint32_t(std::max(pictureId, 0));
    const uint32_t idBefore = ref.id();
    // Kept only to compare addresses after set(), never to read through. The same id can yield a
    // different picture once a manager is at hand, and that needs a redraw too.
    const OV::UIA::Picture* before = ref.get();
    ref.set(id, parent_ != nullptr ? parent_->getPictureManager() : nullptr);
    if (id != idBefore || ref.get() != before)
        invalidate(0);
}

void ScriptXYPad::SetBackground(int32_t pictureId, int32_t frame)
{
    setPicture(background_, pictureId);
    if (std::max(frame, 0) != backgroundFrame_) {
        backgroundFrame_ = std::max(frame, 0);
        invalidate(0);
    }
}

void ScriptXYPad::SetBackgroundVisible(bool visible)
{
    if (visible != backgroundVisible_) {
        backgroundVisible_ = visible;
        invalidate(0);
    }
}

void ScriptXYPad::SetCursorPicture(int32_t pictureId, int32_t index)
{
    // The index counts values, so 6 and 7 both name cursor 3, and 31 is the last one accepted. The
    // cursor need not exist yet: the pictures sit in a fixed array that SetValueCount leaves
    // alone.
    if (index >= 0 && index / 2 < kMaxCursors)
        setPicture(cursorPictures_[size_t(index / 2)], pictureId);
}

void ScriptXYPad::SetValueCount(int32_t count)
{
    // A new count rebuilds the cursors: none of the old ones stays behind.
    valueCount_ = std::clamp(count, 0, kMaxValues);
    // An odd count rounds up: 5 values make 3 cursors. The last one's y (index 5) can then be read
    // with GetValue, but SetValue refuses it.
    cursors_.assign(size_t((valueCount_ + 1) / 2), Cursor{});
    if (selected_ >= int32_t(cursors_.size()))
        selected_ = -1;
    if (hovered_ >= int32_t(cursors_.size()))
        hovered_ = -1;
    // Both indices go back together, so TakeSelectionChange doesn't report a let-go for a cursor
    // that was replaced.
    selectedValueIndex_ = -1;
    reportedValueIndex_ = -1;
    invalidate(0);
}

void ScriptXYPad::SetValue(double value, int32_t index)
{
    // A refresh during a drag would pull the held cursor from under the pointer, so both of its
    // values are skipped. The other cursors still take theirs.
    if (index < 0 || index >= valueCount_ || (IsDragging() && index / 2 == selected_))
        return;
    double& stored = index % 2 != 0 ? cursors_[size_t(index / 2)].y : cursors_[size_t(index / 2)].x;
    // The clamped value is compared, so 1.5 on a stored 1.0 causes no redraw.
    if (std::clamp(value, 0.0, 1.0) != stored) {
        stored = std::clamp(value, 0.0, 1.0);
        invalidate(0);
    }
}

double ScriptXYPad::GetValue(int32_t index) const
{
    if (index < 0 || index / 2 >= int32_t(cursors_.size()))
        return 0.0;
    const Cursor& cursor = cursors_[size_t(index / 2)];
    return index % 2 != 0 ? cursor.y : cursor.x;
}

void ScriptXYPad::SetCursorVisible(int32_t index, bool visible)
{
    if (index < 0 || index / 2 >= int32_t(cursors_.size()) || cursors_[size_t(index / 2)].hidden == !visible)
        return;
    cursors_[size_t(index / 2)].hidden = !visible;
    invalidate(0);
}

void ScriptXYPad::SelectCursor(int32_t index)
{
    // Takes a value index and stores a cursor number: 6 or 7 selects cursor 3. An index outside
    // the cursors clears the selection.
    const int32_t cursor = index >= 0 && index / 2 < int32_t(cursors_.size()) ? index / 2 : -1;
    if (cursor != selected_) {
        // Outside mode 0 the hover frame goes with the selection.
        if (mouseMode_ != kGrabUnderPointer && hovered_ >= 0)
            hovered_ = cursor;
        selected_ = cursor;
        invalidate(0);
    }
}

void ScriptXYPad::SetMouseMode(int32_t mode)
{
    // The hover frame follows a different rule in each mode, so the old one is dropped and the
    // next move sets it again.
    if (mode != mouseMode_)
        setHovered(-1);
    mouseMode_ = mode;
}

int32_t ScriptXYPad::GetSelectedValueIndex() const
{
    // Tells the lasting selection, unlike selectedValueIndex_, which is set only while a gesture
    // moves a cursor.
    return selected_ >= 0 ? 2 * selected_ : -1;
}

// Compares the gesture's index with the one reported last, then stores it, so each call uses up
// the change. Moving cursor 2 gives kGrabbed with index 4, then kHeld; after the release comes
// kLetGo, again with 4, and then kUnchanged, which leaves index untouched.
ScriptXYPad::SelectionChange ScriptXYPad::TakeSelectionChange(int32_t& index)
{
    const int32_t now = selectedValueIndex_;
    const int32_t before = reportedValueIndex_;
    reportedValueIndex_ = now;
    if (now >= 0) {
        index = now;
        return before < 0 ? kGrabbed : kHeld;
    }
    if (before >= 0) {
        index = before;
        return kLetGo;
    }
    return kUnchanged;
}

// The values span the pad less the cursor's size, which keeps the whole cursor inside. With a pad
// 109 wide and a cursor of 9, x = 0.25 puts its left edge 25 pixels in, and x = 1 puts it 100 in,
// so its right edge meets the pad's.
OV::GP::Rect ScriptXYPad::cursorRect(size_t i) const
{
    const OV::UIA::Picture* own = cursorPictures_[i].get();
    const int32_t width = own != nullptr ? own->getFrameWidth() : kCursorSize;
    const int32_t height = own != nullptr ? own->getFrameHeight() : kCursorSize;
    // y grows upward; a pad smaller than its cursor keeps it at the left or bottom.
    const int32_t left =
        rect_.left + int32_t(cursors_[i].x * double(std::max(rect_.width() - width, 0)) + 0.5);
    const int32_t top =
        rect_.bottom - height - int32_t(cursors_[i].y * double(std::max(rect_.height() - height, 0)) + 0.5);
    return {left, top, left + width, top + height};
}

ScriptXYPad::Point ScriptXYPad::centreOf(size_t i) const
{
    const OV::GP::Rect rect = cursorRect(i);
    return {rect.left + rect.width() / 2, rect.top + rect.height() / 2};
}

int32_t ScriptXYPad::cursorUnder(int32_t x, int32_t y) const
{
    // Where cursors overlap, the lowest index wins. Hidden ones can't be hit.
    for (size_t i = 0; i < cursors_.size(); ++i) {
        const OV::GP::Rect rect = cursorRect(i);
        if (!cursors_[i].hidden && x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom)
            return int32_t(i);
    }
    return -1;
}

// Needs a selected cursor, which the callers check. It inverts cursorRect: in a pad at 0 and 109
// wide with a cursor of 9, x = 54 gives (54 - 4) / 100 = 0.5, whose centre is drawn at 54 again.
void ScriptXYPad::moveSelectedTo(double x, double y)
{
    Cursor& cursor = cursors_[size_t(selected_)];
    const OV::GP::Rect rect = cursorRect(size_t(selected_));
    // A pad no wider (or taller) than its cursor leaves that value alone.
    const int32_t spanX = rect_.width() - rect.width();
    const int32_t spanY = rect_.height() - rect.height();
    if (spanX > 0)
        cursor.x = std::clamp((x - double(rect_.left + rect.width() / 2)) / double(spanX), 0.0, 1.0);
    if (spanY > 0)
        cursor.y =
            std::clamp((double(rect_.bottom - rect.height() + rect.height() / 2) - y) / double(spanY), 0.0, 1.0);
    // The x index stands for the whole pair.
    selectedValueIndex_ = 2 * selected_;
    invalidate(0);
}

bool ScriptXYPad::onPress(int32_t x, int32_t y)
{
    mouseState_ = kPressed;
    if (mouseMode_ == kGrabUnderPointer) {
        // A press beside all cursors clears the selection.
        selected_ = cursorUnder(x, y);
        invalidate(0);
    }
    // The press still counts as taken, but no drag starts and no notice goes out.
    if (selected_ < 0 || cursors_[size_t(selected_)].hidden)
        return true;
    if (mouseMode_ == kJumpSelected)
        moveSelectedTo(x, y);
    // Read after a possible jump, so the drag continues from the cursor's new place.
    pressPoint_ = {x, y};
    centreAtPress_ = centreOf(size_t(selected_));
    captureMouse();
    notifyGesture();
    return true;
}

void ScriptXYPad::setHovered(int32_t cursor)
{
    if (cursor != hovered_) {
        hovered_ = cursor;
        invalidate(0);
    }
}

void ScriptXYPad::notifyGesture()
{
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, nullptr, false);
}

bool ScriptXYPad::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    // Handled before the checks for a disabled pad or a null record, so a drag ends even then.
    if (event == OV::VUX::ToolkitEvent::kCaptureLost) {
        // A drag the window took away ends as a release does.
        if (selectedValueIndex_ >= 0) {
            mouseState_ = kReleased;
            selectedValueIndex_ = -1;
            notifyGesture();
        }
        return true;
    }
    if (event == WindowEvent::kMouseLeave)
        setHovered(-1);
    if (!isEnabled() || record == nullptr)
        return Control::onEvent(event, record, extra);
    switch (event) {
    case WindowEvent::kMouseButton: {
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        if (mouse->button != kLeftButton)
            return true;
        if (mouse->click != kButtonUp)
            return onPress(mouse->x, mouse->y);
        mouseState_ = kReleased;
        // Cleared before the capture is given up: a capture-lost event coming out of releaseMouse
        // then finds no gesture and sends no second notice.
        selectedValueIndex_ = -1;
        if (hasCapture())
            releaseMouse();
        notifyGesture();
        return true;
    }
    case WindowEvent::kMouseMove: {
        const auto* move = static_cast<const MouseMoveRecord*>(record);
        // While a drag holds the capture, the hover frame stays on its cursor.
        if (!hasCapture())
            setHovered(mouseMode_ == kGrabUnderPointer ? cursorUnder(move->x, move->y) : selected_);
        // The selection can vanish in mid-drag, through SelectCursor or SetValueCount.
        if (hasCapture() && selected_ >= 0) {
            mouseState_ = kDragging;
            // Measured from the press point, not from the last move, so rounding and clamping
            // don't add up. At sensitivity 0.5, a pointer 40 pixels right of the press puts the
            // centre 20 right of its start.
            moveSelectedTo(centreAtPress_.x + double(move->x - pressPoint_.x) * sensitivityX_,
                           centreAtPress_.y + double(move->y - pressPoint_.y) * sensitivityY_);
            notifyGesture();
        }
        // The pad takes every move over it, as the other script widgets do.
        return true;
    }
    default:
        return Control::onEvent(event, record, extra);
    }
}

void ScriptXYPad::draw(OV::UIA::Picture& picture)
{
    if (!visible_ || rect_.width() <= 0 || rect_.height() <= 0)
        return;
    // Pictures larger than the pad show only inside it.
    const OV::UIA::PictureStateGuard clip(picture, rect_);
    if (const OV::UIA::Picture* field = background_.get(); field != nullptr && backgroundVisible_) {
        OV::UIA::Picture::copyPicture(picture, rect_.left, rect_.top, *field, backgroundFrame_);
    } else if (backgroundVisible_) {
        picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), kFieldColour);
        // Quarter lines, then the frame.
        for (int32_t quarter = 1; quarter < 4; ++quarter) {
            // Multiplying first keeps the lines even: a width of 10 gives 2, 5 and 7.
            picture.drawVLine(rect_.left + rect_.width() * quarter / 4, rect_.top, rect_.height(), kLineColour);
            picture.drawHLine(rect_.left, rect_.top + rect_.height() * quarter / 4, rect_.width(), kLineColour);
        }
        picture.drawRect(rect_.left, rect_.top, rect_.width(), rect_.height(), kLineColour);
    }
    const auto drawCursor = [&](size_t i, uint32_t colour) {
        if (cursors_[i].hidden)
            return;
        const OV::GP::Rect rect = cursorRect(i);
        // A cursor with its own picture ignores the colour.
        if (const OV::UIA::Picture* own = cursorPictures_[i].get())
            OV::UIA::Picture::copyPicture(picture, rect.left, rect.top, *own, 0);
        else
            picture.fillRect(rect.left, rect.top, rect.width(), rect.height(), colour);
        if (int32_t(i) == hovered_)
            picture.drawRect(rect.left, rect.top, rect.width(), rect.height(), kHoverColour);
    };
    // The selected cursor above the others.
    for (size_t i = 0; i < cursors_.size(); ++i)
        if (int32_t(i) != selected_)
            drawCursor(i, kCursorColour);
    if (selected_ >= 0)
        drawCursor(size_t(selected_), kActiveColour);
}
