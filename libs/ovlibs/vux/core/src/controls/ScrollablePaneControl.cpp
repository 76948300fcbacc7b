#include "vux/core/src/controls/ScrollablePaneControl.h"

#include "uia/Picture.h"
#include "vux/resource/DefaultAlphaMode.h"

namespace OV::VUX {

bool ScrollablePaneControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    // Ticks go on to the control as well: a subclass may run timers of its own.
    if (ScrollablePane::handleEvent(event, record) && event != ToolkitEvent::kTick) return true;
    return Control::onEvent(event, record, extra);
}

void ScrollablePaneControl::attach(ControlParent* parent)
{
    Control::attach(parent);
    attachResources(parent != nullptr ? parent->getPictureManager() : nullptr);
}

void ScrollablePaneControl::detach()
{
    releaseResources(parent_ != nullptr ? parent_->getPictureManager() : nullptr);
    Control::detach();
}

void ScrollablePaneControl::setRect(const GP::Rect& rect)
{
    if (rect == rect_) return;
    Control::setRect(rect);
    updateLayout();
}

void ScrollablePaneControl::draw(UIA::Picture& picture)
{
    updateLayout();
    UIA::PictureStateGuard guard(picture, rect_);
    paintBars(picture, GP::Region(rect_));
}

void ScrollablePaneControl::releaseMouse()
{
    // Whichever control holds it; the container lets go of the window either way.
    if (parent_ != nullptr) parent_->setCaptureControl(nullptr);
}

bool ScrollablePaneControl::setPartPicture(DETAIL::PanelItem& item, uint32_t pictureId)
{
    PictureManager* pictures = parent_ != nullptr ? parent_->getPictureManager() : nullptr;
    return item.setPictureId(pictureId, pictures, getDefaultAlphaMode());
}

} // namespace OV::VUX
