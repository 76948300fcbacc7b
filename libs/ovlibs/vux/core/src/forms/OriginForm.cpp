#include "vux/core/src/forms/OriginForm.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

namespace OV::VUX::DETAIL {

namespace origin_form_detail {

bool areaHolds(const GP::Rect& rect, int32_t x, int32_t y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Moves the position every positioned record starts with, and back when it goes.
class ShiftedRecordPoint {
public:
    ShiftedRecordPoint(void* record, GP::Point by) : point_(static_cast<int32_t*>(record)), by_(by)
    {
        if (point_ == nullptr) return;
        point_[0] += by_.x;
        point_[1] += by_.y;
    }
    ~ShiftedRecordPoint()
    {
        if (point_ == nullptr) return;
        point_[0] -= by_.x;
        point_[1] -= by_.y;
    }
    ShiftedRecordPoint(const ShiftedRecordPoint&) = delete;
    ShiftedRecordPoint& operator=(const ShiftedRecordPoint&) = delete;

private:
    int32_t* point_;
    GP::Point by_;
};

} // namespace origin_form_detail

OriginForm::OriginForm(const GP::Point* origin, const GP::Rect* viewport, const GP::Point* scrollOffset)
    : origin_(origin), viewport_(viewport), scrollOffset_(scrollOffset)
{
}

GP::Rect OriginForm::visibleArea() const
{
    GP::Rect area = *viewport_;
    area.left += scrollOffset_->x;
    area.right += scrollOffset_->x;
    area.top += scrollOffset_->y;
    area.bottom += scrollOffset_->y;
    return area;
}

bool OriginForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    using origin_form_detail::ShiftedRecordPoint;
    const GP::Point toContent{-origin_->x, -origin_->y};
    // Only the positioned records start with a point: others (a window's
    // close query) may be smaller than one.
    const auto inside = [&] {
        const int32_t* position = static_cast<const int32_t*>(record);
        return position != nullptr && origin_form_detail::areaHolds(visibleArea(), position[0], position[1]);
    };
    if (event >= 1000 && event <= 1099) {
        if (inside() || captureControl_ != nullptr) {
            ShiftedRecordPoint shifted(record, toContent);
            return Form::onEvent(event, record, extra);
        }
        // Over the creator's margin, not over any row's content.
        if (event == UIA::WindowEvent::kMouseButton || event == UIA::WindowEvent::kMouseMove)
            return routeMouseEvent(UIA::WindowEvent::kMouseLeave, record);
        return Form::onEvent(event, record, extra);
    }
    if (event == UIA::WindowEvent::kDragFirst || event == ToolkitEvent::kHintQuery) {
        if (!inside()) return false;
        ShiftedRecordPoint shifted(record, toContent);
        return Form::onEvent(event, record, extra);
    }
    if (event == 1301) return false;
    return Form::onEvent(event, record, extra);
}

UIA::Size OriginForm::getSize() const
{
    return {viewport_->width(), viewport_->height()};
}

void OriginForm::setSize(UIA::Size size)
{
    baseSize_ = size;
    Form::setSize(size);
    invalidateAll();
}

void OriginForm::setViewSize(UIA::Size size)
{
    Form::setSize(size);
    invalidateAll();
}

void OriginForm::setBaseSize(UIA::Size size)
{
    baseSize_ = size;
    invalidateAll();
}

bool OriginForm::getOpaqueRegion(GP::Region& region)
{
    GP::Region content;
    Form::getOpaqueRegion(content);
    content.offset(origin_->x, origin_->y);
    region.intersect(content, GP::Region(visibleArea()));
    return !region.isEmpty();
}

bool OriginForm::collectDirtyRegion(GP::Region& region)
{
    GP::Region content;
    Form::collectDirtyRegion(content);
    content.offset(origin_->x, origin_->y);
    region.intersect(content, GP::Region(visibleArea()));
    return !region.isEmpty();
}

bool OriginForm::paint(UIA::Picture& picture, const GP::Region& region)
{
    const GP::Rect area = visibleArea();
    GP::Region content;
    content.intersect(region, GP::Region(area));
    content.offset(-origin_->x, -origin_->y);
    // Nothing of the content lies before its origin.
    content.intersect(content, GP::Region(contentRect()));
    if (content.isEmpty()) return true;
    UIA::PictureStateGuard guard(picture, area);
    const GP::Point drawingOrigin = picture.origin();
    picture.setOrigin({drawingOrigin.x + origin_->x, drawingOrigin.y + origin_->y});
    return Form::paint(picture, content);
}

Control* OriginForm::findMarkedControlAt(GP::Point point, int32_t* marker)
{
    if (!origin_form_detail::areaHolds(visibleArea(), point.x, point.y)) return nullptr;
    return Form::findMarkedControlAt({point.x - origin_->x, point.y - origin_->y}, marker);
}

void OriginForm::formPointToScreen(GP::Point& point)
{
    point.x += origin_->x;
    point.y += origin_->y;
    Form::formPointToScreen(point);
}

void OriginForm::formPointToWindow(GP::Point& point)
{
    point.x += origin_->x;
    point.y += origin_->y;
    Form::formPointToWindow(point);
}

void OriginForm::formRectToScreen(GP::Rect& rect)
{
    rect.left += origin_->x;
    rect.right += origin_->x;
    rect.top += origin_->y;
    rect.bottom += origin_->y;
    Form::formRectToScreen(rect);
}

void OriginForm::formRectToWindow(GP::Rect& rect)
{
    rect.left += origin_->x;
    rect.right += origin_->x;
    rect.top += origin_->y;
    rect.bottom += origin_->y;
    Form::formRectToWindow(rect);
}

} // namespace OV::VUX::DETAIL
