#pragma once
// What the dialogs' tests run in: SDL's headless video under an application
// whose timers run on a clock the test steps (any thread may step it), the
// toolkit with the program's widget types, the program's resources loaded,
// the UI-thread job queue and the message-box service.

#include "tessaroui/widgets/WidgetTypes.h"
#include "uia/Application.h"
#include "uia/BMessage.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/MonotonicClock.h"
#include "uia/NestedLoop.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace dialog_test_support {

class SharedSteppedClock final : public OV::UIA::MonotonicClock {
public:
    int64_t now() const override { return now_.load(); }
    void advanceMs(int64_t milliseconds) { now_.fetch_add(milliseconds * kTicksPerMillisecond); }
    int64_t ms() const { return now_.load() / kTicksPerMillisecond; }

private:
    std::atomic<int64_t> now_{1000 * kTicksPerMillisecond};
};

// Open it in a test's SetUp, close it in its TearDown.
class DialogTestWorld {
protected:
    void SetUpWorld()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(OV::VUX::initToolkit());
        RegisterWidgetTypes();
        ASSERT_TRUE(application_.open(OV::UIA::Application::Video::kWanted));
        OV::UIA::InvokeInGuiThread::create();
        BMessage::StartService(std::this_thread::get_id(), "Tessaro");
        ASSERT_TRUE(resources_.load(1, 1));
    }
    void TearDownWorld()
    {
        OV::UIA::setNestedLoopRunner({});
        resources_.unload();
        BMessage::DestroyMessageService();
        OV::UIA::InvokeInGuiThread::destroy();
        application_.close();
        OV::VUX::exitToolkit();
    }

    // One pass of the loop, then a step of the clock.
    void Pass(int64_t stepMs = 10)
    {
        application_.runPass(std::chrono::milliseconds(1));
        clock_.advanceMs(stepMs);
    }

    SharedSteppedClock clock_;
    OV::UIA::Application application_{clock_};
    OV::VUX::ResourceManager resources_;
};

class DialogTestEnvironment : public testing::Test, protected DialogTestWorld {
protected:
    void SetUp() override { SetUpWorld(); }
    void TearDown() override { TearDownWorld(); }
};

// A condition another thread makes true, waited for with a generous bound.
template <typename Condition> bool waitUntil(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace dialog_test_support
