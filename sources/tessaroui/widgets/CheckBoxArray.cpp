/*
 * Draws a column of boxes and turns a press on one into a notice with its row. The picture sets
 * the size of the clickable area, and drawing and hit testing share rowTop and the hideFirst
 * start, so the two must change together. A press does not alter the row's state; that is left to
 * setRowState.
 */
#include "tessaroui/widgets/CheckBoxArray.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/resource/DefaultAlphaMode.h"

#include <algorithm>

namespace {

// State 2 and any unlisted value take frame 0.
int32_t checkBoxFrame(int32_t state)
{
    switch (state) {
    case 0: return 3;
    case 1: return 2;
    case 3: return 1;
    default: return 0;
    }
}

} // namespace

void CheckBoxArray::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    if (parent == nullptr) return;
    picture_.resolve(parent->getPictureManager());
    if (picture_.get() != nullptr) picture_.get()->setAlphaMode(OV::VUX::getDefaultAlphaMode());
}

void CheckBoxArray::detach()
{
    picture_.release();
    Control::detach();
}

void CheckBoxArray::setPictureId(uint32_t id)
{
    if (!picture_.set(id, parent_ != nullptr ? parent_->getPictureManager() : nullptr)) return;
    if (picture_.get() != nullptr) picture_.get()->setAlphaMode(OV::VUX::getDefaultAlphaMode());
    invalidate(0);
}

void CheckBoxArray::setCount(int32_t rows)
{
    // Shrinking drops the states at the end, so growing back gives those rows 0 again. No redraw
    // is requested here.
    states_.resize(static_cast<size_t>(std::max(rows, 0)), 0);
}

void CheckBoxArray::setRowState(int32_t row, int32_t state)
{
    if (row >= 0 && row < getCount()) states_[static_cast<size_t>(row)] = state;
}

int32_t CheckBoxArray::getRowState(int32_t row) const
{
    return row >= 0 && row < getCount() ? states_[static_cast<size_t>(row)] : 0;
}

int32_t CheckBoxArray::rowTop(int32_t row, int32_t frameHeight) const
{
    int32_t top = rect_.top + row * rowPitch;
    // With a pitch of 16, a frame 10 high gives 8 - 5 = 3 and moves down by 2; one 12 high gives
    // 2, which is not above 2, and stays at the row's top.
    const int32_t centring = rowPitch / 2 - frameHeight / 2;
    if (frameHeight < rowPitch && centring > 2) top += centring - 1;
    return top;
}

int32_t CheckBoxArray::rowAt(int32_t x, int32_t y) const
{
    const OV::UIA::Picture* boxes = picture_.get();
    if (boxes == nullptr) return -1;
    const int32_t width = boxes->getFrameWidth();
    const int32_t height = boxes->getFrameHeight();
    if (x < rect_.left || x >= rect_.left + width) return -1;
    // Hiding row 0 does not move the others up: row 1 still starts one pitch below the control's
    // top.
    for (int32_t row = hideFirst != 0 ? 1 : 0; row < getCount(); ++row) {
        const int32_t top = rowTop(row, height);
        if (y >= top && y < top + height) return row;
    }
    return -1;
}

bool CheckBoxArray::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        // Anything but a release counts, so the second press of a double click reports the row
        // too.
        const int32_t row = mouse->button == OV::UIA::kLeftButton && mouse->click != OV::UIA::kButtonUp
                                ? rowAt(mouse->x, mouse->y)
                                : -1;
        if (row >= 0) {
            CheckBoxArrayNotice notice{{event, record}, row};
            invalidate(0);
            notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
            return true;
        }
    }
    return Control::onEvent(event, record, extra);
}

void CheckBoxArray::draw(OV::UIA::Picture& picture)
{
    const OV::UIA::Picture* boxes = picture_.get();
    if (boxes == nullptr) return;
    const int32_t height = boxes->getFrameHeight();
    // At least 1, so that frames - 1 below is never negative. In a strip of 2, state 0 asks for
    // frame 3 and gets frame 1.
    const int32_t frames = std::max<int32_t>(1, static_cast<int32_t>(boxes->effectiveFrameCount()));
    for (int32_t row = hideFirst != 0 ? 1 : 0; row < getCount(); ++row) {
        // A strip with fewer frames shows its last one.
        const int32_t frame = std::min(checkBoxFrame(states_[static_cast<size_t>(row)]), frames - 1);
        OV::UIA::Picture::copyPicture(picture, rect_.left, rowTop(row, height), *boxes, frame);
    }
}
