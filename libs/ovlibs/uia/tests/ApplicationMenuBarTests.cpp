#include "uia/Application.h"

#include "SteppedTimers.h"

#include <gtest/gtest.h>

namespace application_menu_bar_tests {

using namespace OV::UIA;

constexpr uint32_t kCtrl = 0x20000000;

TEST(ApplicationMenuBar, AcceleratorsAreThoseOfTheLatestMenuBar)
{
    testing_support::SteppedClock clock;
    Application application(clock);
    EXPECT_EQ(application.lookupAccelerator(kCtrl | 'O'), 0);

    HMenuBar first;
    first.createMenuBar();
    HPopupMenu file;
    file.createPopupMenu();
    file.insertItem(-1, "Open", 10, 0, kCtrl | 'O');
    file.insertItem(-1, "Save", 11, 0, kCtrl | 'S');
    first.insertSubMenu(-1, "File", file);
    application.setMenuBar(first);
    EXPECT_EQ(application.menuBar().handle(), first.handle());
    EXPECT_EQ(application.lookupAccelerator(kCtrl | 'S'), 11);
    EXPECT_EQ(application.lookupAccelerator(kCtrl | 0x800000 | 'O'), 10) << "keypad fallback";

    HMenuBar second;
    second.createMenuBar();
    second.insertItem(-1, "Reload", 12, 0, kCtrl | 'O');
    application.setMenuBar(second);
    EXPECT_EQ(application.lookupAccelerator(kCtrl | 'O'), 12);
    EXPECT_EQ(application.lookupAccelerator(kCtrl | 'S'), 0) << "the former bar's shortcuts are gone";
    destroyMenu(first.handle());
    destroyMenu(second.handle());
}

TEST(ApplicationMonitors, AreTrackedFromStartToStop)
{
    testing_support::SteppedClock clock;
    Application application(clock);
    EXPECT_TRUE(application.start());
    EXPECT_TRUE(monitorList().isTracking());
    EXPECT_FALSE(monitorList().monitors().empty());
    application.stop(true);
    EXPECT_FALSE(monitorList().isTracking());
}

} // namespace application_menu_bar_tests
