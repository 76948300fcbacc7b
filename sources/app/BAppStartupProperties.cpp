// What the program tells the usage-data collector about the system it runs
// on, once it has started.

#include "app/BApp.h"

#include "uia/AppModule.h"
#include "uia/Application.h"
#include "uia/Monitors.h"
#include "usagedata/BUsageData.h"

BApp::StartupProperties BApp::BuildStartupProperties(const OV::UIA::IApplication* application,
                                                     const OV::UIA::MonitorList& monitors)
{
    StartupProperties properties;
    // The windowing layer has no head-less application kind: the full kind
    // is the only one that reports.
    if (dynamic_cast<const OV::UIA::Application*>(application) == nullptr)
        return properties;
    properties["PlugIn Type"] = OV::UIA::getHostTypeName(OV::UIA::getHostType());
    const std::vector<OV::UIA::MonitorInfo> screens = monitors.monitors();
    properties["Screen count"] = int64_t(screens.size());
    UsageValue::List sizes;
    for (const OV::UIA::MonitorInfo& screen : screens)
        sizes.emplace_back(UsageValue::List{int64_t(screen.monitor.right - screen.monitor.left),
                                            int64_t(screen.monitor.bottom - screen.monitor.top)});
    properties["Screen resolutions (x, y)"] = std::move(sizes);
    // Above 96 dpi a screen counts as HiDPI; the display layer's scale is that dpi over 96.
    UsageValue::List hiDpi;
    for (size_t i = 0; i < screens.size(); ++i)
        hiDpi.emplace_back(int64_t(OV::UIA::getMonitorScale(nullptr) > 1.0f ? 1 : 0));
    properties["Screen supports HiDPI"] = std::move(hiDpi);
    return properties;
}

void BApp::StartUsageData(const OV::UIA::IApplication* application, const OV::UIA::MonitorList& monitors)
{
    for (const auto& [name, value] : BuildStartupProperties(application, monitors))
        BUsageData::setGlobalProperty(name, value);
    BUsageData::startUsageData(kUsageApplicationKey);
}
