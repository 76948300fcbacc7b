#include "vux/core/src/forms/ScrollableForm.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/core/src/forms/FormContainer.h"

#include <algorithm>

namespace OV::VUX {

namespace scrollable_form_detail {

bool holds(const GP::Rect& rect, const void* record)
{
    if (record == nullptr) return false;
    const auto* point = static_cast<const int32_t*>(record);
    return point[0] >= rect.left && point[0] < rect.right && point[1] >= rect.top && point[1] < rect.bottom;
}

// Moves the position a positioned record starts with into the content, and back.
class ContentPoint {
public:
    ContentPoint(void* record, GP::Point offset) : point_(static_cast<int32_t*>(record)), offset_(offset)
    {
        if (point_ == nullptr) return;
        point_[0] -= offset_.x;
        point_[1] -= offset_.y;
    }
    ~ContentPoint()
    {
        if (point_ == nullptr) return;
        point_[0] += offset_.x;
        point_[1] += offset_.y;
    }
    ContentPoint(const ContentPoint&) = delete;
    ContentPoint& operator=(const ContentPoint&) = delete;

private:
    int32_t* point_;
    GP::Point offset_;
};

void shift(GP::Rect& rect, GP::Point by)
{
    rect.left += by.x;
    rect.right += by.x;
    rect.top += by.y;
    rect.bottom += by.y;
}

} // namespace scrollable_form_detail

using scrollable_form_detail::ContentPoint;

ScrollableForm::ScrollableForm() : ScrollablePane(&viewRect)
{
    barEndInsets = {0, 0, 0, 0};
    buttonGap = 0;
    buttonLayout = 1;
    for (int32_t index : {kHorizontalTrack, kVerticalTrack, kCorner}) {
        parts[static_cast<size_t>(index)].item.setFillMode(DETAIL::PanelItem::kColourFill);
        parts[static_cast<size_t>(index)].item.setColour(kTrackColour);
    }
    updateLayout();
}

bool ScrollableForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    using UIA::WindowEvent::kMouseButton;
    using UIA::WindowEvent::kMouseLeave;
    using UIA::WindowEvent::kMouseMove;
    if (event == ToolkitEvent::kCaptureLost && paneHoldsMouse) {
        paneHoldsMouse = false;
        if (owner_ != nullptr) owner_->releaseCaptureForm();
    }
    const bool paneUsed = ScrollablePane::handleEvent(event, record);
    if (paneUsed && event != ToolkitEvent::kTick && event != ToolkitEvent::kCaptureLost &&
        event != ToolkitEvent::kStopEditing) {
        // The pointer is over a bar, not over the content.
        if (event == kMouseButton || event == kMouseMove) routeMouseEvent(kMouseLeave, record);
        return true;
    }
    // Only these records start with a point; a window's records (its size
    // change among them) are shorter.
    const auto inView = [&] { return scrollable_form_detail::holds(view, record); };
    if (event >= 1000 && event <= 1099) {
        // Leaving the form leaves the hovered control wherever the pointer went.
        if (event == kMouseLeave) return Form::onEvent(event, record, extra);
        if (inView() || captureControl_ != nullptr) {
            ContentPoint content(record, scrollOffset);
            return Form::onEvent(event, record, extra);
        }
        if (event == kMouseButton || event == kMouseMove) routeMouseEvent(kMouseLeave, record);
        return true;
    }
    if (event == UIA::WindowEvent::kDragFirst || event == ToolkitEvent::kHintQuery) {
        if (!inView()) return false;
        ContentPoint content(record, scrollOffset);
        return Form::onEvent(event, record, extra);
    }
    if (event == 1301) return false;
    return Form::onEvent(event, record, extra);
}

void ScrollableForm::setSize(UIA::Size size)
{
    if (size == size_) return;
    baseSize_ = size;
    Form::setSize(size);
    updateLayout();
    invalidateAll();
}

void ScrollableForm::setViewSize(UIA::Size size)
{
    viewRect.right = viewRect.left + size.width;
    viewRect.bottom = viewRect.top + size.height;
    if (sizeLimited_) {
        UIA::Size form{std::max(size_.width, size.width), std::max(size_.height, size.height)};
        if (baseSize_.width < form.width) form.width = std::max(size.width, minimumSize_.width);
        if (baseSize_.height < form.height) form.height = std::max(size.height, minimumSize_.height);
        Form::setSize(form);
    }
    updateLayout();
    invalidateAll();
}

void ScrollableForm::setBaseSize(UIA::Size size)
{
    if (size == baseSize_) return;
    baseSize_ = size;
    updateLayout();
    invalidateAll();
}

void ScrollableForm::initialize()
{
    Form::initialize();
    attachResources(getPictureManager());
}

void ScrollableForm::release()
{
    releaseResources(getPictureManager());
    Form::release();
}

bool ScrollableForm::getOpaqueRegion(GP::Region& region)
{
    GP::Region content;
    Form::getOpaqueRegion(content);
    content.offset(scrollOffset.x, scrollOffset.y);
    region.intersect(content, GP::Region(view));
    return !region.isEmpty();
}

bool ScrollableForm::collectDirtyRegion(GP::Region& region)
{
    if (wholeFormDirty_) {
        validate();
        region.setRect(viewRect);
        return !region.isEmpty();
    }
    // The controls report content coordinates; the container wants the form's.
    GP::Region content;
    Form::collectDirtyRegion(content);
    content.offset(scrollOffset.x, scrollOffset.y);
    region.intersect(content, GP::Region(view));
    return !region.isEmpty();
}

bool ScrollableForm::paint(UIA::Picture& picture, const GP::Region& region)
{
    GP::Region content;
    content.intersect(region, GP::Region(view));
    if (!content.isEmpty()) {
        content.offset(-scrollOffset.x, -scrollOffset.y);
        UIA::PictureStateGuard guard(picture, view);
        const GP::Point origin = picture.origin();
        picture.setOrigin({origin.x + scrollOffset.x, origin.y + scrollOffset.y});
        Form::paint(picture, content);
    }
    UIA::PictureStateGuard guard(picture, viewRect);
    paintBars(picture, region);
    return true;
}

Control* ScrollableForm::findMarkedControlAt(GP::Point point, int32_t* marker)
{
    return Form::findMarkedControlAt({point.x - scrollOffset.x, point.y - scrollOffset.y}, marker);
}

void ScrollableForm::formPointToScreen(GP::Point& point)
{
    point.x += scrollOffset.x;
    point.y += scrollOffset.y;
    Form::formPointToScreen(point);
}

void ScrollableForm::formPointToWindow(GP::Point& point)
{
    point.x += scrollOffset.x;
    point.y += scrollOffset.y;
    Form::formPointToWindow(point);
}

void ScrollableForm::formRectToScreen(GP::Rect& rect)
{
    scrollable_form_detail::shift(rect, scrollOffset);
    Form::formRectToScreen(rect);
}

void ScrollableForm::formRectToWindow(GP::Rect& rect)
{
    scrollable_form_detail::shift(rect, scrollOffset);
    Form::formRectToWindow(rect);
}

void ScrollableForm::formPointToPopup(GP::Point& point)
{
    point.x += scrollOffset.x;
    point.y += scrollOffset.y;
    Form::formPointToPopup(point);
}

void ScrollableForm::formRectToPopup(GP::Rect& rect)
{
    scrollable_form_detail::shift(rect, scrollOffset);
    Form::formRectToPopup(rect);
}

void ScrollableForm::getContentSize(int32_t& width, int32_t& height)
{
    width = baseSize_.width;
    height = baseSize_.height;
}

void ScrollableForm::captureMouse()
{
    // A control's capture ends first; the owner lets go of the window for it.
    if (captureControl_ != nullptr) setCaptureControl(nullptr);
    paneHoldsMouse = true;
    if (owner_ != nullptr) owner_->setCaptureForm(this);
}

void ScrollableForm::releaseMouse()
{
    paneHoldsMouse = false;
    if (owner_ != nullptr) owner_->releaseCaptureForm();
}

bool ScrollableForm::setPartPicture(DETAIL::PanelItem& item, uint32_t pictureId)
{
    return item.setPictureId(pictureId, getPictureManager(), getDefaultAlphaMode());
}

} // namespace OV::VUX
