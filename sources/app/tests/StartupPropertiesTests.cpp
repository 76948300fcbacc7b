// What the program tells the usage-data collector at start: the host kind
// and the screens as the monitor list has them.

#include "app/BApp.h"
#include "uia/AppModule.h"
#include "uia/Monitors.h"
#include "usagedata/BUsageData.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace startup_properties_tests {

using OV::UIA::MonitorInfo;

class TwoMonitors : public OV::UIA::MonitorSource {
public:
    std::vector<MonitorInfo> enumerate() override
    {
        return {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}, {{1920, 0, 4480, 1440}, {1920, 0, 4480, 1440}, true}};
    }
    OV::UIA::Rect screen() override { return {0, 0, 4480, 1440}; }
    OV::UIA::Rect primaryWorkArea() override { return {0, 0, 1920, 1040}; }
};

// An application object that is not the windowing layer's.
class OtherApplication : public OV::UIA::IApplication {
public:
    void setModule(OV::UIA::AppModule*) override {}
    int32_t run() override { return 0; }
    bool start() override { return true; }
    void stop(bool) override {}
    bool quit() override { return true; }
    void postJob(Job) override {}
    void setTimerBasePeriod(uint32_t) override {}
    uint32_t getTimerBasePeriod() const override { return 40; }
    CallId callLater(int64_t, Job) override { return 0; }
    void cancelCallLater(CallId) override {}
};

const BApp::StartupProperties kTwoScreens = {
    {"PlugIn Type", "Standalone"},
    {"Screen count", int64_t(2)},
    {"Screen resolutions (x, y)",
     UsageValue::List{UsageValue::List{int64_t(1920), int64_t(1080)}, UsageValue::List{int64_t(2560), int64_t(1440)}}},
};

TEST(StartupProperties, DescribeTheHostAndEveryScreen)
{
    OV::UIA::setHostType(OV::UIA::kHostStandalone);
    OV::UIA::MonitorList monitors(std::make_unique<TwoMonitors>());
    ASSERT_TRUE(monitors.startTracking());
    BApp app;
    EXPECT_EQ(BApp::BuildStartupProperties(&app, monitors), kTwoScreens);
    OtherApplication other;
    EXPECT_TRUE(BApp::BuildStartupProperties(&other, monitors).empty());
    EXPECT_TRUE(BApp::BuildStartupProperties(nullptr, monitors).empty());
}

TEST(StartupProperties, UsageDataKeepsThemAndStartsUnderTheApplicationKey)
{
    OV::UIA::setHostType(OV::UIA::kHostStandalone);
    OV::UIA::MonitorList monitors(std::make_unique<TwoMonitors>());
    ASSERT_TRUE(monitors.startTracking());
    BApp app;
    BApp::StartUsageData(&app, monitors);
    BApp::StartupProperties sent = kTwoScreens;
    sent["App flavour"] = "Productive";
    EXPECT_EQ(BUsageData::globalProperties(), sent);
    EXPECT_EQ(BUsageData::applicationKey(), "Tessaro Application");
    EXPECT_EQ(BUsageData::startEvent(), "");
    EXPECT_TRUE(BUsageData::isStarted());
}

} // namespace startup_properties_tests
