#include "uia/Monitors.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace OV::UIA {

namespace monitors_detail {

bool containsPoint(const Rect& rect, Point point)
{
    return !rect.isEmpty() && point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
           point.y < rect.bottom;
}

// Stacked when some monitor's extent holds the centre of the one before it.
bool isStacked(const std::vector<MonitorInfo>& monitors)
{
    std::optional<int64_t> previousCentre;
    for (const MonitorInfo& entry : monitors) {
        const Rect& rect = entry.monitor;
        if (previousCentre && *previousCentre >= rect.left && *previousCentre <= rect.right)
            return true;
        previousCentre = int64_t(rect.left) + (int64_t(rect.right) - rect.left) / 2;
    }
    return false;
}

// Along one axis: the first monitor whose extent holds the coordinate; the
// last when it lies beyond the last one's work area; else the first.
template <typename Low, typename High, typename Coordinate>
const MonitorInfo& alongAxis(const std::vector<MonitorInfo>& monitors, Point point, Low low, High high, Coordinate at)
{
    const int32_t value = at(point);
    for (const MonitorInfo& entry : monitors)
        if (value >= low(entry.monitor) && value < high(entry.monitor))
            return entry;
    const MonitorInfo& first = monitors.front();
    const MonitorInfo& last = monitors.back();
    if (value >= high(last.workArea) && value >= low(first.workArea))
        return last;
    return first;
}

} // namespace monitors_detail

MonitorList::MonitorList(std::unique_ptr<MonitorSource> source) : source_(std::move(source)) {}

bool MonitorList::startTracking()
{
    std::lock_guard lock(mutex_);
    if (!tracking_) {
        rebuildLocked();
        tracking_ = true;
    }
    return !monitors_.empty();
}

void MonitorList::stopTracking()
{
    std::lock_guard lock(mutex_);
    monitors_.clear();
    tracking_ = false;
}

bool MonitorList::isTracking() const
{
    std::lock_guard lock(mutex_);
    return tracking_;
}

void MonitorList::rebuild()
{
    std::lock_guard lock(mutex_);
    rebuildLocked();
}

void MonitorList::rebuildLocked()
{
    monitors_.clear();
    boundingBox_ = {0, 0, 1, 1};
    for (MonitorInfo entry : source_->enumerate()) {
        entry.valid = true;
        boundingBox_ = {std::min(boundingBox_.left, entry.monitor.left), std::min(boundingBox_.top, entry.monitor.top),
                        std::max(boundingBox_.right, entry.monitor.right),
                        std::max(boundingBox_.bottom, entry.monitor.bottom)};
        monitors_.push_back(entry);
    }
    if (!monitors_.empty()) {
        stackedVertically_ = monitors_detail::isStacked(monitors_);
        std::stable_sort(monitors_.begin(), monitors_.end(), [this](const MonitorInfo& a, const MonitorInfo& b) {
            return stackedVertically_ ? a.monitor.top < b.monitor.top : a.monitor.left < b.monitor.left;
        });
        return;
    }
    // X has no taskbar to take off: the system's work area where it tells
    // one, else the whole screen.
    const Rect screen = source_->screen();
    MonitorInfo only;
    only.monitor = {0, 0, screen.width(), screen.height()};
    const Rect workArea = source_->primaryWorkArea().intersected(only.monitor);
    only.workArea = workArea.isEmpty() ? only.monitor : workArea;
    only.valid = true;
    monitors_.push_back(only);
    stackedVertically_ = false;
    boundingBox_ = only.monitor;
}

MonitorInfo MonitorList::find(Point point)
{
    std::lock_guard lock(mutex_);
    return findLocked(point);
}

MonitorInfo MonitorList::findLocked(Point point)
{
    if (monitors_.empty())
        rebuildLocked();
    for (const MonitorInfo& entry : monitors_)
        if (monitors_detail::containsPoint(entry.monitor, point))
            return entry;
    return {};
}

MonitorInfo MonitorList::forPoint(Point point)
{
    std::lock_guard lock(mutex_);
    if (const MonitorInfo found = findLocked(point); found.valid)
        return found;
    if (stackedVertically_)
        return monitors_detail::alongAxis(
            monitors_, point, [](const Rect& r) { return r.top; }, [](const Rect& r) { return r.bottom; },
            [](Point p) { return p.y; });
    return monitors_detail::alongAxis(
        monitors_, point, [](const Rect& r) { return r.left; }, [](const Rect& r) { return r.right; },
        [](Point p) { return p.x; });
}

Rect MonitorList::primaryWorkArea()
{
    std::lock_guard lock(mutex_);
    const Rect workArea = source_->primaryWorkArea();
    if (!workArea.isEmpty())
        return workArea;
    const Rect screen = source_->screen();
    return {0, 0, screen.width(), screen.height()};
}

std::vector<MonitorInfo> MonitorList::monitors() const
{
    std::lock_guard lock(mutex_);
    return monitors_;
}

Rect MonitorList::boundingBox() const
{
    std::lock_guard lock(mutex_);
    return boundingBox_;
}

bool MonitorList::isStackedVertically() const
{
    std::lock_guard lock(mutex_);
    return stackedVertically_;
}

MonitorList& monitorList()
{
    static MonitorList list(createDisplayMonitorSource());
    return list;
}

bool startMonitorTracking()
{
    return monitorList().startTracking();
}

void stopMonitorTracking()
{
    monitorList().stopTracking();
}

void rebuildMonitorList()
{
    monitorList().rebuild();
}

MonitorInfo findMonitor(Point point)
{
    return monitorList().find(point);
}

MonitorInfo monitorForPoint(Point point)
{
    return monitorList().forPoint(point);
}

Rect getPrimaryWorkArea()
{
    return monitorList().primaryWorkArea();
}

float getMonitorScale(const WindowBase*)
{
    return 1.0f;
}

float getWindowScale(const WindowBase*)
{
    return 1.0f;
}

Point toUnits(Point point, float scale)
{
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return point;
    const auto divide = [scale](int32_t value) {
        return int32_t(std::clamp(std::lround(double(value) / scale), long(INT32_MIN), long(INT32_MAX)));
    };
    return {divide(point.x), divide(point.y)};
}

DpiContext getThreadDpiContext()
{
    return nullptr;
}

DpiContext setThreadDpiContext(DpiContext)
{
    return nullptr;
}

} // namespace OV::UIA
