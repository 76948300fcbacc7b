// The key tables on a real X display follow its layout as the loop hears it.

#include "DisplayGuiThread.h"
#include "SharedXvfbServer.h"

#include "uia/Application.h"
#include "uia/KeyCodes.h"

#include "platform/KeyUsage.h"
#include "platform/ManualResetEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace display_layout_tests {

using display_loop::DisplayGuiThread;
using display_loop::waitFor;

// The key value of the key in the US-Y place, read on the UI thread.
uint32_t keyInTheUsYPlace()
{
    std::atomic<uint32_t> key{0};
    platform::ManualResetEvent read;
    OV::UIA::Application::instance()->postJob([&] {
        key = OV::UIA::translateKey(platform::KeyUsage::kY, false).key & 0xFFFF;
        read.set();
    });
    read.wait();
    return key;
}

TEST(DisplayLayout, TheKeyTablesFollowALayoutChangeOnTheDisplay)
{
    std::string reason;
    testing_support::XvfbServer* x = testing_support::sharedXvfbServer(reason);
    if (x == nullptr)
        GTEST_SKIP() << reason;
    ASSERT_EQ(x->run({"setxkbmap", "us"}), 0);
    DisplayGuiThread gui;
    ASSERT_TRUE(gui.onDisplay());
    OV::UIA::Application::instance()->postJob([] { OV::UIA::buildKeyTables(); });
    EXPECT_TRUE(waitFor([] { return keyInTheUsYPlace() == 'Y'; }));
    // The loop hears the server's new layout; nobody refreshes the tables by hand.
    ASSERT_EQ(x->run({"setxkbmap", "de"}), 0);
    EXPECT_TRUE(waitFor([] { return keyInTheUsYPlace() == 'Z'; }));
    ASSERT_EQ(x->run({"setxkbmap", "us"}), 0);
    EXPECT_TRUE(waitFor([] { return keyInTheUsYPlace() == 'Y'; }));
}

} // namespace display_layout_tests
