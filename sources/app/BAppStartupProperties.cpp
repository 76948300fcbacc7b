// What the program tells the usage-data collector about the system it runs
// on, once it has started.

#include "app/BApp.h"

#include "formats/files/BLibraryInfo.h"
#include "uia/AppModule.h"
#include "uia/Application.h"
#include "uia/Monitors.h"
#include "usagedata/BUsageData.h"
#include "usagedata/UsageMetrics.h"

namespace {

// The installed libraries a user sees in the libraries tab: enabled, not
// removed, of visibility 3.
template <typename Visit>
void forEachListedLibrary(Visit visit)
{
    for (const BLibraryInfo* library = BLibraryInfo::GetNextEnabled(nullptr); library != nullptr;
         library = BLibraryInfo::GetNextEnabled(library))
        if (!library->IsUserRemoved() && library->GetVisibility() == 3)
            visit(*library);
}

void RegisterProgramMetrics()
{
    // The stand-alone program runs in no host: its name and version are empty.
    registerStringMetric("Host name", [] { return std::string(); });
    registerStringMetric("Host version", [] { return std::string(); });
    registerListMetric("Library:Products:List", [] {
        ov::zelk::ValueVector names;
        forEachListedLibrary([&](const BLibraryInfo& library) { names.emplace_back(library.GetName()); });
        return names;
    });
    registerMapMetric("Library:Products:ListSNPID", [] {
        ov::zelk::ValueMap numbers;
        forEachListedLibrary([&](const BLibraryInfo& library) {
            numbers[library.GetName()] = ov::zelk::Value(ProductNumberText(library.GetLibraryId()));
        });
        return numbers;
    });
}

std::string ContentProductName(uint32_t productNumber)
{
    const BLibraryInfo* library = BLibraryInfo::Find(productNumber, 0);
    return library != nullptr ? library->GetName() : std::string();
}

} // namespace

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
    RegisterProgramMetrics();
    BUsageData::startUsageData(kUsageApplicationKey, 0, &ContentProductName);
}
