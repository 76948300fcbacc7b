#pragma once
// The monitors with their work areas, in reading order, for keeping windows
// on screen and choosing the monitor of a full-screen window; and the scale
// from the layer's units to device pixels, which is 1 throughout (the
// application never declares itself DPI-aware).

#include "uia/Geometry.h"

#include <memory>
#include <mutex>
#include <vector>

namespace OV::UIA {

class WindowBase;

struct MonitorInfo {
    Rect monitor;  // screen pixels
    Rect workArea; // without panels and docks
    bool valid = false;
    bool operator==(const MonitorInfo&) const = default;
};

// Where the monitors come from: the display system, or a test.
class MonitorSource {
public:
    virtual ~MonitorSource() = default;
    // In the system's order, all valid.
    virtual std::vector<MonitorInfo> enumerate() = 0;
    // The whole screen, used when no monitor is enumerated.
    virtual Rect screen() = 0;
    // The primary monitor's work area; empty when unknown.
    virtual Rect primaryWorkArea() = 0;
};

// The displays of the platform's video driver.
std::unique_ptr<MonitorSource> createDisplayMonitorSource();

class MonitorList {
public:
    explicit MonitorList(std::unique_ptr<MonitorSource> source);

    // The first call builds the list; whether a monitor is listed.
    bool startTracking();
    void stopTracking();
    bool isTracking() const;
    // Without a monitor, one entry of the screen's size.
    void rebuild();

    // The first monitor that contains the point; not valid when none does.
    MonitorInfo find(Point point);
    // Always a listed monitor: in a gap the one the point lines up with,
    // beyond the last one the last, else the first.
    MonitorInfo forPoint(Point point);
    Rect primaryWorkArea();

    std::vector<MonitorInfo> monitors() const;
    Rect boundingBox() const;
    bool isStackedVertically() const;

private:
    void rebuildLocked();
    MonitorInfo findLocked(Point point);

    mutable std::mutex mutex_;
    std::unique_ptr<MonitorSource> source_;
    std::vector<MonitorInfo> monitors_;
    Rect boundingBox_{0, 0, 1, 1};
    bool stackedVertically_ = false;
    bool tracking_ = false;
};

// The process's list, over the platform's displays.
MonitorList& monitorList();
bool startMonitorTracking();
void stopMonitorTracking();
void rebuildMonitorList();
MonitorInfo findMonitor(Point point);
MonitorInfo monitorForPoint(Point point);
Rect getPrimaryWorkArea();

// The system's DPI of the window over 96; X reports none per monitor, so 1.
float getMonitorScale(const WindowBase* window);
// The window's units-to-pixels scale: 1 while the application is not
// DPI-aware, which it never is.
float getWindowScale(const WindowBase* window);
// Each coordinate divided by the scale, rounded to nearest.
Point toUnits(Point point, float scale);

// Threads have no DPI context here; the timer bridge's capture and restore
// are kept as calls that do nothing.
using DpiContext = void*;
DpiContext getThreadDpiContext();
DpiContext setThreadDpiContext(DpiContext context);

} // namespace OV::UIA
