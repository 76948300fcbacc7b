#include "platform/UiEventPump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::UiEventPump;
using WaitResult = platform::UiEventPump::WaitResult;

TEST(UiEventPump, WakesFromAnyThreadAndCountsWakesBeforeTheWaitOnce)
{
    UiEventPump::wake(); // nothing open: no effect, no crash
    UiEventPump pump;
    EXPECT_EQ(pump.waitFor(0ms), WaitResult::kQuit);
    ASSERT_TRUE(pump.open(UiEventPump::Video::kNone));
    EXPECT_EQ(pump.videoDriver(), "");
    EXPECT_EQ(pump.waitFor(1ms), WaitResult::kTimedOut);

    // A lost wake-up would keep this wait for the full minute.
    std::thread waker([] {
        std::this_thread::sleep_for(10ms);
        UiEventPump::wake();
    });
    EXPECT_EQ(pump.waitFor(60s), WaitResult::kWoken);
    waker.join();

    for (int i = 0; i < 100; ++i)
        UiEventPump::wake();
    EXPECT_EQ(pump.waitFor(60s), WaitResult::kWoken);
    EXPECT_EQ(pump.waitFor(1ms), WaitResult::kTimedOut);
    pump.close();
    EXPECT_FALSE(pump.isOpen());
}

// Another thread wakes the pump while it closes: closing waits for a wake
// under way instead of tearing the event queue down beneath it.
TEST(UiEventPump, ClosingWhileAnotherThreadWakesIsSafe)
{
    std::atomic<bool> done{false};
    std::thread waker([&] {
        while (!done.load())
            UiEventPump::wake();
    });
    for (int round = 0; round < 200; ++round) {
        UiEventPump pump;
        ASSERT_TRUE(pump.open(UiEventPump::Video::kNone));
        pump.waitFor(0ms);
        pump.close();
    }
    done.store(true);
    waker.join();
}

// Without a display the pump runs without video, unless a driver that needs
// none is asked for by name.
TEST(UiEventPump, RunsWithoutVideoWithoutADisplayUnlessADriverIsNamed)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display != nullptr && *display != 0) || (wayland != nullptr && *wayland != 0))
        GTEST_SKIP() << "a display is there";
    unsetenv("SDL_VIDEODRIVER");
    {
        UiEventPump pump;
        ASSERT_TRUE(pump.open(UiEventPump::Video::kWanted));
        EXPECT_FALSE(pump.hasVideo());
        EXPECT_EQ(pump.videoDriver(), "");
        UiEventPump::wake();
        EXPECT_EQ(pump.waitFor(60s), WaitResult::kWoken);
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    UiEventPump pump;
    ASSERT_TRUE(pump.open(UiEventPump::Video::kNone));
    EXPECT_FALSE(pump.hasVideo());
    ASSERT_TRUE(pump.startVideo());
    EXPECT_EQ(pump.videoDriver(), "offscreen");
    pump.stopVideo();
    EXPECT_FALSE(pump.hasVideo());
    EXPECT_EQ(pump.videoDriver(), "");
    unsetenv("SDL_VIDEODRIVER");
    UiEventPump::wake();
    EXPECT_EQ(pump.waitFor(60s), WaitResult::kWoken);
}

} // namespace
