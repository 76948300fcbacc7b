#include "uia/Monitors.h"

#include "platform/DisplayList.h"

namespace OV::UIA {

namespace display_monitor_detail {

Rect rectOf(const platform::DisplayArea& area)
{
    return {area.left, area.top, area.right, area.bottom};
}

class DisplayMonitorSource : public MonitorSource {
public:
    std::vector<MonitorInfo> enumerate() override
    {
        std::vector<MonitorInfo> monitors;
        for (const platform::DisplayBounds& display : platform::listDisplays())
            monitors.push_back({rectOf(display.bounds), rectOf(display.usable), true});
        return monitors;
    }
    // Without a display nothing tells the screen's size.
    Rect screen() override { return {}; }
    Rect primaryWorkArea() override
    {
        const auto displays = platform::listDisplays();
        return displays.empty() ? Rect{} : rectOf(displays.front().usable);
    }
};

} // namespace display_monitor_detail

std::unique_ptr<MonitorSource> createDisplayMonitorSource()
{
    return std::make_unique<display_monitor_detail::DisplayMonitorSource>();
}

} // namespace OV::UIA
