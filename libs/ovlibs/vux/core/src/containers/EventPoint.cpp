/*
 * Finds the x and y inside an event record by the event's code, and shifts them in place while a
 * ShiftedEventPoint lives.
 */
#include "vux/core/src/containers/EventPoint.h"

#include "uia/Event.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

namespace OV::VUX {

namespace {
// Hands out addresses, not copies, so a shift is seen by whoever gets the record next; the record
// must outlive the result.
template <typename Record> EventPoint eventPointIn(void* record)
{
    auto* typed = static_cast<Record*>(record);
    return {&typed->x, &typed->y};
}
} // namespace

EventPoint EventPoint::of(int32_t code, void* record)
{
    if (record == nullptr) return {};
    switch (code) {
    case UIA::WindowEvent::kMouseButton: return eventPointIn<UIA::MouseButtonRecord>(record);
    case UIA::WindowEvent::kMouseDrag:
    case UIA::WindowEvent::kMouseMove:
    case UIA::WindowEvent::kMouseEnter:
    case UIA::WindowEvent::kMouseLeave: return eventPointIn<UIA::MouseMoveRecord>(record);
    case UIA::WindowEvent::kMouseWheel: return eventPointIn<UIA::WheelRecord>(record);
    case UIA::WindowEvent::kRelativeMotion: return eventPointIn<UIA::RelativeMotionRecord>(record);
    case UIA::WindowEvent::kDragFirst:
    case UIA::WindowEvent::kDragFirst + 1: return eventPointIn<UIA::Event>(record);
    case ToolkitEvent::kHintQuery: {
        auto* query = static_cast<HintQueryRecord*>(record);
        return {&query->point.x, &query->point.y};
    }
    default: return {};
    }
}

ShiftedEventPoint::ShiftedEventPoint(int32_t code, void* record, GP::Point offset)
    : point_(EventPoint::of(code, record)), offset_(offset)
{
    // With an offset of 100, an x of 120 reads 20 until the destructor adds the 100 back.
    if (!point_.exists()) return;
    *point_.x -= offset_.x;
    *point_.y -= offset_.y;
}

ShiftedEventPoint::~ShiftedEventPoint()
{
    // Adds rather than restoring a saved value, so a change a handler made to the position is
    // kept.
    if (!point_.exists()) return;
    *point_.x += offset_.x;
    *point_.y += offset_.y;
}

} // namespace OV::VUX
