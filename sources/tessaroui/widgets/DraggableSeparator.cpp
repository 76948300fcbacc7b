/*
 * Turns left-button mouse events into a drag whose whole state is the last point seen, -1 in both
 * coordinates while idle. A press stores the point and captures the mouse, each move turns the
 * distance from that point into deltas before replacing it, and a release or a lost capture clears
 * everything. Listeners are told through notify, after the state is up to date, so they can read
 * the deltas from the separator itself.
 */
#include "tessaroui/widgets/DraggableSeparator.h"

#include "tessaroui/widgets/ControlCursor.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/resource/DefaultAlphaMode.h"

void DraggableSeparator::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    if (parent == nullptr) return;
    picture_.resolve(parent->getPictureManager());
    if (picture_.get() != nullptr) picture_.get()->setAlphaMode(OV::VUX::getDefaultAlphaMode());
}

void DraggableSeparator::detach()
{
    picture_.release();
    Control::detach();
}

void DraggableSeparator::SetPicture(uint32_t id)
{
    pictureId = id;
    picture_.set(id, parent_ != nullptr ? parent_->getPictureManager() : nullptr);
    if (picture_.get() != nullptr) picture_.get()->setAlphaMode(OV::VUX::getDefaultAlphaMode());
}

void DraggableSeparator::setRect(const OV::GP::Rect& rect)
{
    Control::setRect(rect);
    // Relies on the base having stored the rectangle: setSize then finds the size unchanged and
    // returns. Called first, the two methods would call each other without end.
    setSize(rect.width(), rect.height());
}

void DraggableSeparator::setSize(int32_t width, int32_t height)
{
    if (width == rect_.width() && height == rect_.height()) return;
    setRect({rect_.left, rect_.top, rect_.left + width, rect_.top + height});
}

void DraggableSeparator::setVisible(bool visible)
{
    Control::setVisible(visible);
    // Hiding also disables, but this override does not enable again on showing; that is left to
    // the owner.
    if (!visible) setEnabled(false);
}

void DraggableSeparator::resetDrag()
{
    lastX = lastY = -1;
    deltaX = deltaY = 0;
}

void DraggableSeparator::stepDelta(int32_t x, int32_t y)
{
    // The axis outside the mode keeps its 0 from resetDrag. The last point is not advanced here,
    // the caller does that afterwards.
    if (mode == kHorizontal || mode == kBoth) deltaX = x - lastX;
    if (mode == kVertical || mode == kBoth) deltaY = y - lastY;
}

void DraggableSeparator::notify(int32_t code, void* record, int32_t kind)
{
    // The notice lives on this stack frame, so a listener must copy what it needs and not keep the
    // pointer.
    SeparatorNotice notice{{code, record}, kind};
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
}

bool DraggableSeparator::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    // Tested before the enabled and record checks, so that a separator disabled in the middle of a
    // drag still drops its state.
    if (event == OV::VUX::ToolkitEvent::kCaptureLost) {
        releaseMouse();
        resetDrag();
        SetControlCursor(ControlCursor::kArrow, this);
        return true;
    }
    if (!isEnabled() || record == nullptr) return Control::onEvent(event, record, extra);
    switch (event) {
    case WindowEvent::kMouseButton: {
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        if (mouse->button != kLeftButton) break;
        if (mouse->click != kButtonUp) {
            resetDrag();
            lastX = mouse->x;
            lastY = mouse->y;
            captureMouse();
            notify(event, record, kDragStarted);
            return true;
        }
        // Read before resetDrag, which clears the points dragging() looks at. A release without a
        // drag sends no notice and goes on to the base class.
        const bool wasDragging = dragging();
        if (wasDragging) stepDelta(mouse->x, mouse->y);
        releaseMouse();
        resetDrag();
        SetControlCursor(ControlCursor::kArrow, this);
        if (!wasDragging) break;
        notify(event, record, kDragEnded);
        return true;
    }
    case WindowEvent::kMouseMove: {
        const auto* move = static_cast<const MouseMoveRecord*>(record);
        SetControlCursor(ControlCursor::kVerticalResize, this);
        if (dragging()) {
            // The delta must be taken before the point moves on: a press at y 40 followed by moves
            // to 46 and 43 reports 6, then -3.
            stepDelta(move->x, move->y);
            lastX = move->x;
            lastY = move->y;
            notify(event, record, kMoved);
        }
        return true;
    }
    case WindowEvent::kMouseEnter: SetControlCursor(ControlCursor::kVerticalResize, this); break;
    default: break;
    }
    return Control::onEvent(event, record, extra);
}

void DraggableSeparator::draw(OV::UIA::Picture& picture)
{
    const OV::UIA::Picture* image = picture_.get();
    if (!visible_ || image == nullptr) return;
    // Centred across the width but aligned to the top: a frame 50 wide in a separator 200 wide
    // starts 75 pixels in.
    OV::UIA::Picture::copyPicture(picture, rect_.left + (rect_.width() - image->getFrameWidth()) / 2, rect_.top,
                                  *image, 0);
}
