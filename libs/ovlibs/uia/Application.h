#pragma once
// The windowing layer's application object: the one message loop of the UI
// thread (over the platform's event pump), the timer manager, the hidden
// window through which other threads hand jobs and delayed calls to the UI
// thread, and the answer to the user's request to quit. One per process.

#include "uia/Accelerators.h"
#include "uia/ApplicationInternalWindow.h"
#include "uia/EventTarget.h"
#include "uia/EventTimer.h"
#include "uia/IApplication.h"
#include "uia/Menu.h"
#include "uia/Monitors.h"

#include "platform/UiEventPump.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace OV::UIA {

class MonotonicClock;
class SettleWatch;
class WindowBase;
struct UiMessage;

// What a loop pass delivers, for a wait on the UI thread that polls rather
// than runs a nested loop, and for tests: through the application when one
// exists (nothing off its loop's thread), else the asynchronous events alone.
// How many messages reached a target.
size_t deliverPostedUiMessages();

// The record of the close query: a handler sets it false to refuse.
struct CloseQueryRecord {
    bool mayClose = true;
};

class Application : public EventTarget, public IApplication {
public:
    using Video = platform::UiEventPump::Video;

    // The longest sleep when nothing is due.
    static constexpr std::chrono::milliseconds kLongestWait{500};

    // On the UI thread; becomes the process's application.
    explicit Application(const MonotonicClock& clock);
    Application();
    ~Application() override;

    // The process's application object, or null.
    static Application* instance();

    // On the UI thread, before run: the event pump, the event window and the
    // nested loop. False when the pump could not start.
    bool open(Video video);
    void close();
    const std::string& videoDriver() const { return pump_.videoDriver(); }

    // IApplication.
    void setModule(AppModule* module) override { module_ = module; }
    AppModule* getModule() const { return module_; }
    int32_t run() override;
    bool start() override
    {
        startMonitorTracking();
        return true;
    }
    void stop(bool /*initialised*/) override { stopMonitorTracking(); }
    // Any thread. Asks the loop to end after what it dispatches now; with a
    // main window, the quit command goes through the queue first (a window
    // offers the commands it does not handle to the application).
    bool quit() override;
    void postJob(Job job) override { internalWindow_.postJob(std::move(job)); }
    void setTimerBasePeriod(uint32_t milliseconds) override { timers_.setBasePeriod(milliseconds); }
    uint32_t getTimerBasePeriod() const override { return timers_.getBasePeriod(); }
    CallId callLater(int64_t delayMicroseconds, Job job) override
    {
        return internalWindow_.callLater(delayMicroseconds, std::move(job));
    }
    void cancelCallLater(CallId id) override { internalWindow_.cancelCallLater(id); }

    // The event-target side.
    virtual std::string getHostTypeText() const { return "Standalone"; }
    virtual int32_t getHostValue() const { return 0; }
    virtual std::string getHostText() const { return {}; }
    virtual bool dispatchEvent(int32_t event, void* record, intptr_t extra) { return onEvent(event, record, extra); }
    virtual void onSuspend() {}
    virtual void onResume() {}
    bool handleEvent(int32_t event, void* record = nullptr, intptr_t extra = 0) override
    {
        return dispatchEvent(event, record, extra);
    }
    // The quit command asks the close query (kCloseQueryEvent, a
    // CloseQueryRecord) of the most derived handler; a refusal keeps running.
    // Answers true for the quit command also when refused.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // UI thread: one pass of the loop. Delivers the messages posted before it
    // (running late timers before each), the delayed calls and the timer tick
    // that are due, then waits up to `longestWait` for more. False once the
    // loop's quit message was taken.
    bool runPass(std::chrono::milliseconds longestWait);
    // The posted messages alone, as a pass delivers them; how many reached a target.
    size_t deliverPostedMessages();

    bool quitRequested() const { return quitRequested_.load(); }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // Set by the main window when its native window exists; not owned.
    WindowBase* getMainWindow() const { return mainWindow_.load(); }
    void setMainWindow(WindowBase* window) { mainWindow_.store(window); }
    bool dpiAware() const { return dpiAware_; }
    // Takes over the menu bar's handle and registers its shortcuts as the
    // accelerators; the window that shows the bar destroys it.
    void setMenuBar(const HMenuBar& menuBar);
    const HMenuBar& menuBar() const { return menuBar_; }
    // The command of a key value; 0 for none.
    int32_t lookupAccelerator(uint32_t key) const { return accelerators_->lookup(key); }
    EventTimerManager& timers() { return timers_; }
    // Whether the loop's own timer tick runs (exactly while timers exist).
    bool timerTickRunning() const { return tickRunning_; }
    bool isLoopThread() const { return std::this_thread::get_id() == thread_; }
    const MonotonicClock& clock() const { return clock_; }

private:
    class LoopTimerBridge;

    // False for the loop's own quit message.
    bool deliver(const UiMessage& message, bool& reachedTarget);
    // True when the timers ran.
    bool runTimerTickIfDue();
    // Nothing queued, due or under way, and no event came from the display.
    bool settled();
    std::chrono::milliseconds timeUntilDue(std::chrono::milliseconds longestWait);

    const MonotonicClock& clock_;
    ApplicationInternalWindow internalWindow_;
    AppModule* module_ = nullptr;
    std::string name_;
    std::atomic<WindowBase*> mainWindow_{nullptr};
    std::atomic<bool> quitRequested_{false};
    bool dpiAware_ = false;
    HMenuBar menuBar_;
    const std::unique_ptr<AcceleratorManagerImpl> accelerators_ = createAcceleratorManager();
    EventTimerManager timers_;

    platform::UiEventPump pump_;
    // Made when the pump opens, so that a question wakes a pump that runs.
    std::unique_ptr<SettleWatch> settleWatch_;
    // The last wait took an event (or a wake-up).
    bool waitTookEvents_ = false;
    std::thread::id thread_;
    // Tells this application's quit and command messages from a former one's.
    const int32_t serial_;
    bool quitPosted_ = false;
    bool loopEnded_ = false;
    // The loop's own timer tick: running while the manager has timers.
    bool tickRunning_ = false;
    int64_t tickPeriod_ = 0;
    int64_t nextTick_ = 0;
};

} // namespace OV::UIA
