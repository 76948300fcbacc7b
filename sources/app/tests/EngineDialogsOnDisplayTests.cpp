// The engine's long jobs with the progress window on a test X server: the
// job runs on a worker while the UI thread runs the window's loop (its
// posted jobs keep running), and the job's result and exception come back to
// the caller. Without windows the engine's own headless run does the same.

#include "app/BApp.h"
#include "app/tests/AppTestEnvironment.h"
#include "tessaroui/frontend/TessaroEngineDialogs.h"
#include "testing/HangGuard.h"
#include "testing/SharedXvfbServer.h"
#include "uia/InvokeInGuiThread.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace engine_dialogs_tests {

// What a job of the engine relies on: it runs away from the UI thread, and
// the UI thread still serves what it posts (a prompt, say) meanwhile.
// With a display, the job also waits until the window of its title is there.
int32_t JobThatNeedsTheUiThread(const testing_support::XvfbServer* x)
{
    const std::thread::id worker = std::this_thread::get_id();
    std::atomic<bool> served{false};
    OV::UIA::InvokeInGuiThread::Invoke([&] { served = std::this_thread::get_id() != worker; }, false);
    const auto deadline = std::chrono::steady_clock::now() + testing_support::kHangGuard;
    bool shown = x == nullptr;
    while ((!served || !shown) && std::chrono::steady_clock::now() < deadline) {
        if (!shown)
            shown = !testing_support::findWindowByTitle(*x, "Loading").empty();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return served && shown ? 42 : -1;
}

void RunCases(TessaroEngineDialogs& dialogs, const testing_support::XvfbServer* x)
{
    int32_t result = 0;
    dialogs.RunWithProgress([&](VUXProgressDialogFrontend*) { result = JobThatNeedsTheUiThread(x); }, "Loading");
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(dialogs.IsProgressRunning());
    EXPECT_THROW(dialogs.RunWithProgress([](VUXProgressDialogFrontend*) { throw std::runtime_error("no room"); },
                                         "Saving"),
                 std::runtime_error);
    EXPECT_FALSE(dialogs.IsProgressRunning());
}

TEST(EngineDialogs, WithoutWindowsTheJobRunsHeadlessAndHandsBackItsResultAndException)
{
    TessaroEngineDialogs dialogs(false);
    RunCases(dialogs, nullptr);
}

TEST(EngineDialogsOnDisplay, TheProgressWindowRunsWhileTheJobDoesAndHandsBackItsResultAndException)
{
    std::string reason;
    testing_support::XvfbServer* x = testing_support::sharedXvfbServer(reason);
    if (x == nullptr)
        GTEST_SKIP() << reason;
    std::optional<std::string> display;
    if (const char* previous = std::getenv("DISPLAY"))
        display = previous;
    setenv("DISPLAY", x->display().c_str(), 1);
    {
        BApp app;
        ASSERT_TRUE(app.open(OV::UIA::Application::Video::kWanted));
        ASSERT_EQ(app.videoDriver(), "x11");
        ASSERT_TRUE(app.getResources()->load(1, 1));
        TessaroEngineDialogs dialogs(true);
        dialogs.SetResourceManager(app.getResources());
        RunCases(dialogs, x);
        app.getResources()->unload();
        app.close();
    }
    if (display)
        setenv("DISPLAY", display->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace engine_dialogs_tests
