// What the program tells the usage-data collector at start: the host kind
// and the screens as the monitor list has them.

#include "app/BApp.h"
#include "uia/AppModule.h"
#include "uia/Monitors.h"
#include "usagedata/BUsageData.h"
#include "usagedata/TrackingEvent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace startup_properties_tests {

using OV::UIA::MonitorInfo;

// Checks the properties sent with the application's start event, first as built and then as the
// cache file holds them. TwoMonitors feeds a MonitorList two fixed screens, and both tests compare
// against the one table kTwoScreens, so a change to the rectangles must be matched there. The list
// has to start tracking before properties are built from it. OtherApplication stands for an
// application object that is not BApp, for which the builder returns an empty set.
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

// The rectangles hold left, top, right and bottom, so a resolution is a difference: the second
// screen gives 4480 - 1920 = 2560 by 1440 - 0 = 1440. The full bounds count, not the work area,
// which would make the first screen 1040 high. Both per-screen lists keep the order of
// enumerate().
const BApp::StartupProperties kTwoScreens = {
    {"PlugIn Type", "Standalone"},
    {"Screen count", int64_t(2)},
    {"Screen resolutions (x, y)",
     UsageValue::List{UsageValue::List{int64_t(1920), int64_t(1080)}, UsageValue::List{int64_t(2560), int64_t(1440)}}},
    // X tells no screen's own dpi: the display layer's scale is 1.
    {"Screen supports HiDPI", UsageValue::List{int64_t(0), int64_t(0)}},
};

TEST(StartupProperties, DescribeTheHostAndEveryScreen)
{
    OV::UIA::setHostType(OV::UIA::kHostStandalone);
    OV::UIA::MonitorList monitors(std::make_unique<TwoMonitors>());
    ASSERT_TRUE(monitors.startTracking());
    BApp app;
    EXPECT_EQ(BApp::BuildStartupProperties(&app, monitors), kTwoScreens);
    OtherApplication other;
    // A foreign application and a null one both give an empty set, not a partial one with the
    // screens alone.
    EXPECT_TRUE(BApp::BuildStartupProperties(&other, monitors).empty());
    EXPECT_TRUE(BApp::BuildStartupProperties(nullptr, monitors).empty());
}

TEST(StartupProperties, GoWithTheStartEventUntilTheUserChose)
{
    OV::UIA::setHostType(OV::UIA::kHostStandalone);
    OV::UIA::MonitorList monitors(std::make_unique<TwoMonitors>());
    ASSERT_TRUE(monitors.startTracking());
    BApp app;
    BApp::StartUsageData(&app, monitors);
    EXPECT_TRUE(BUsageData::isStarted());
    EXPECT_FALSE(BUsageData::isTransferAllowed());
    // Without the user's choice nothing is sent: the exit keeps both events.
    EXPECT_TRUE(BUsageData::finishUsageData());
    // Read only after finishUsageData() has returned, since the end event is part of what is
    // checked here.
    std::ifstream file(BUsageData::offlineCachePath());
    std::stringstream text;
    text << file.rdbuf();
    ov::zelk::Value cached;
    ASSERT_TRUE(ov::zelk::parseJson(text.str(), cached)) << text.str();
    const ov::zelk::ValueVector& events = *cached.get<ov::zelk::ValueVector>();
    // Exactly two events, which makes the fixed indexes below valid: 0 is the start and 1 the end.
    ASSERT_EQ(events.size(), 2u);
    ov::zelk::Value name;
    const ov::zelk::ValueMap& start = *events[0].get<ov::zelk::ValueMap>();
    EXPECT_EQ(start.at("event"), ov::zelk::Value("Application start"));
    EXPECT_EQ(events[1].get<ov::zelk::ValueMap>()->at("event"), ov::zelk::Value("Application end"));
    const ov::zelk::ValueMap& properties = *start.at("properties").get<ov::zelk::ValueMap>();
    // Checks that the built properties are contained in the event and does not compare whole maps,
    // because the event carries others too, such as the two checked after the loop.
    for (const auto& [key, value] : kTwoScreens)
        EXPECT_EQ(properties.at(key), value) << key;
    EXPECT_EQ(properties.at("App flavour"), ov::zelk::Value("Productive"));
    EXPECT_EQ(properties.at("OS name"), ov::zelk::Value("linux"));
}

} // namespace startup_properties_tests
