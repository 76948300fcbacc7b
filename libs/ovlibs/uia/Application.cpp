/*
 * Runs the UI thread's loop: a pass delivers posted messages, runs the delayed calls and the timer
 * tick that are due, then sleeps in the event pump until something is due or arrives. Ending takes
 * two steps: quitRequested_ makes the loop post one kQuit message to itself, and taking that
 * message sets loopEnded_. Nested loops go through the same runPass, so messages, calls and timers
 * keep running while a handler waits.
 */
#include "uia/Application.h"

#include "uia/AsyncEventTarget.h"
#include "uia/DragDropSupport.h"
#include "uia/MonotonicClock.h"
#include "uia/NestedLoop.h"
#include "uia/SettleWatch.h"
#include "uia/SystemChangeEvents.h"
#include "uia/UiMessageQueue.h"
#include "uia/Window.h"
#include "uia/WindowImpl.h"

#include "gp/WorkUnderWay.h"

#include <algorithm>

namespace OV::UIA {

namespace application_detail {

std::atomic<Application*> processApplication{nullptr};
// Incremented before use, so the first application gets 1 and the next 2. A command or quit
// message left in the queue by the first then no longer matches.
std::atomic<int32_t> lastSerial{0};

// A nested loop looks at its condition at least this often, also when the
// thread that fulfils it does not wake the loop.
constexpr std::chrono::milliseconds kNestedLongestWait{10};

} // namespace application_detail

// The timer manager's system timer is the loop's own tick.
class Application::LoopTimerBridge final : public AbstractEventTimerManagerOsBridge {
public:
    explicit LoopTimerBridge(Application& application) : application_(application) {}

    void startOsTimer(uint32_t periodMs) override
    {
        if (application_.tickRunning_)
            return;
        application_.tickRunning_ = true;
        application_.tickPeriod_ = int64_t(periodMs) * MonotonicClock::kTicksPerMillisecond;
        application_.nextTick_ = application_.clock_.now() + application_.tickPeriod_;
    }
    void stopOsTimer() override { application_.tickRunning_ = false; }

private:
    Application& application_;
};

// The bridge only stores the reference here, as the object is still being built. The tick fields
// are declared after timers_, so a tick started while the manager is constructed would be reset by
// their initialisers.
Application::Application(const MonotonicClock& clock)
    : clock_(clock),
      internalWindow_(clock),
      timers_(clock, std::make_unique<LoopTimerBridge>(*this)),
      thread_(std::this_thread::get_id()),
      serial_(++application_detail::lastSerial)
{
    application_detail::processApplication.store(this);
    installDragDropDelegate(std::make_unique<WindowingDragDropDelegate>());
}

Application::Application() : Application(MonotonicClock::system()) {}

Application::~Application()
{
    // Runs while instance() still answers this object, so what is torn down can reach it.
    close();
    Application* self = this;
    application_detail::processApplication.compare_exchange_strong(self, nullptr);
}

Application* Application::instance()
{
    return application_detail::processApplication.load();
}

bool Application::open(Video video)
{
    if (!pump_.open(video))
        return false;
    // Taken again because the object may have been constructed on another thread; isLoopThread
    // compares with this one.
    thread_ = std::this_thread::get_id();
    createAsyncEventWindow(false);
    startSystemChangeEvents();
    settleWatch_ = std::make_unique<SettleWatch>();
    // The nested loop also ends when runPass answers false, so its condition may still be unmet
    // when it returns. The runner captures this object, which is why close removes it first.
    setNestedLoopRunner([this](const LoopCondition& done) {
        while (!done() && runPass(application_detail::kNestedLongestWait)) {
        }
    });
    return true;
}

void Application::close()
{
    if (!pump_.isOpen())
        return;
    setNestedLoopRunner({});
    settleWatch_.reset();
    stopSystemChangeEvents();
    destroyAsyncEventWindow();
    pump_.close();
}

int32_t Application::run()
{
    while (runPass(kLongestWait)) {
    }
    return 0;
}

bool Application::quit()
{
    // Read first: once the flag is set, the loop may end and the object go.
    const bool hasMainWindow = mainWindow_.load() != nullptr;
    const int32_t serial = serial_;
    quitRequested_.store(true);
    if (hasMainWindow)
        UiMessageQueue::post({UiMessage::kCommand, kQuitCommand, serial});
    else
        platform::UiEventPump::wake();
    return true;
}

bool Application::onEvent(int32_t event, void* record, intptr_t /*extra*/)
{
    if (event != kCommandEvent || record == nullptr || *static_cast<const int32_t*>(record) != kQuitCommand)
        return false;
    CloseQueryRecord query;
    // A virtual call, so a derived handler is asked first. The base answers false for this event
    // and leaves mayClose true, so without a handler closing is allowed.
    onEvent(kCloseQueryEvent, &query, 0);
    if (query.mayClose) {
        // Asked first, so that the main window's destruction does not ask again.
        quitRequested_.store(true);
        // The exchange empties mainWindow_ before the native window goes, so code run by the
        // destruction finds no main window to destroy again.
        if (WindowBase* window = mainWindow_.exchange(nullptr); window != nullptr && window->impl() != nullptr)
            window->impl()->destroyNative();
    }
    return true;
}

bool Application::deliver(const UiMessage& message, bool& reachedTarget)
{
    reachedTarget = false;
    switch (message.kind) {
    case UiMessage::kAsyncEvent: dispatchAsyncEvent(message.code, message.id, reachedTarget); break;
    case UiMessage::kRunJobs:
        internalWindow_.runJobs();
        reachedTarget = true;
        break;
    case UiMessage::kCommand:
        // A command for another serial is dropped without counting as reached, and the loop goes
        // on.
        if (message.id == serial_) {
            int32_t command = message.code;
            handleEvent(kCommandEvent, &command);
            reachedTarget = true;
        }
        break;
    case UiMessage::kQuit:
        if (message.id == serial_) {
            loopEnded_ = true;
            return false;
        }
        break;
    default: break;
    }
    return true;
}

size_t Application::deliverPostedMessages()
{
    size_t reached = 0;
    UiMessage message;
    // The count is fixed at the start, so a handler that posts again cannot hold the pass forever:
    // with three messages queued, at most three are taken. It ends early when a nested loop has
    // emptied the queue meanwhile.
    for (uint64_t count = UiMessageQueue::pendingCount(); count > 0 && UiMessageQueue::take(message); --count) {
        timers_.runTimersIfLate();
        bool reachedTarget = false;
        if (!deliver(message, reachedTarget))
            break;
        reached += reachedTarget ? 1 : 0;
        if (quitRequested_.load() && !quitPosted_) {
            // Posted once, behind what is already queued. If A asks to quit while B waits, B is
            // still delivered and kQuit is left for the next pass.
            quitPosted_ = true;
            UiMessageQueue::post({UiMessage::kQuit, 0, serial_});
        }
    }
    return reached;
}

bool Application::runTimerTickIfDue()
{
    const int64_t now = clock_.now();
    if (!tickRunning_ || now < nextTick_)
        return false;
    // Counted from the planned time, not from now, so small delays do not add up. With a period of
    // 10 and a tick planned for 100, running at 104 plans 110; running at 125 plans 135. This
    // happens before the timers run, so a nested loop inside one does not find the same tick still
    // due.
    nextTick_ += tickPeriod_;
    if (nextTick_ <= now)
        nextTick_ = now + tickPeriod_; // fell behind: one pass, not a burst
    timers_.runTimers();
    return true;
}

bool Application::settled()
{
    // A delayed call counts as unsettled even when it is due far in the future. The display round
    // trip comes last and is made only when the other conditions hold.
    return UiMessageQueue::pendingCount() == 0 && !internalWindow_.nextCallDue() && !GP::WorkUnderWay::any() &&
           pump_.idleAfterDisplayRoundTrip();
}

std::chrono::milliseconds Application::timeUntilDue(std::chrono::milliseconds longestWait)
{
    if (UiMessageQueue::pendingCount() > 0)
        return std::chrono::milliseconds(0);
    const int64_t now = clock_.now();
    int64_t due = now + longestWait.count() * MonotonicClock::kTicksPerMillisecond;
    if (tickRunning_)
        due = std::min(due, nextTick_);
    if (const std::optional<int64_t> call = internalWindow_.nextCallDue())
        due = std::min(due, *call);
    // Something already overdue gives 0, never a negative wait. One tick more than 3 ms waits 4
    // ms; rounding down would wake the loop early and make it spin through empty passes.
    const int64_t ticks = std::max<int64_t>(due - now, 0);
    // Rounded up, so that what is due is due when the wait ends.
    return std::chrono::milliseconds((ticks + MonotonicClock::kTicksPerMillisecond - 1) /
                                     MonotonicClock::kTicksPerMillisecond);
}

bool Application::runPass(std::chrono::milliseconds longestWait)
{
    // Stays false once the quit message was taken, so when a nested loop takes it, the outer loops
    // end too.
    if (loopEnded_)
        return false;
    const bool messages = UiMessageQueue::pendingCount() > 0;
    deliverPostedMessages();
    if (loopEnded_)
        return false;
    const bool calls = internalWindow_.runDueCalls() > 0;
    const bool ticked = runTimerTickIfDue();
    // Covers a quit requested with an empty queue, or by a delayed call or timer, where
    // deliverPostedMessages had no message after which to post it.
    if (quitRequested_.load() && !quitPosted_) {
        quitPosted_ = true;
        UiMessageQueue::post({UiMessage::kQuit, 0, serial_});
    }
    // waitTookEvents_ still describes the wait that ended the previous pass; this pass's wait sets
    // it below.
    if (settleWatch_)
        settleWatch_->passed(waitTookEvents_ || messages || calls, ticked, tickRunning_, [this] { return settled(); });
    // Without a pump (tests stepping the clock) the pass does not wait.
    if (pump_.isOpen()) {
        const platform::UiEventPump::WaitResult result = pump_.waitFor(timeUntilDue(longestWait));
        waitTookEvents_ = result != platform::UiEventPump::WaitResult::kTimedOut;
        // Only requests the end: this pass still answers true, and the loop stops when the queued
        // kQuit is taken.
        if (result == platform::UiEventPump::WaitResult::kQuit)
            quit();
    }
    return true;
}

size_t deliverPostedUiMessages()
{
    // The queue has one consumer: a loop running on another thread delivers.
    if (Application* application = Application::instance())
        return application->isLoopThread() ? application->deliverPostedMessages() : 0;
    size_t reached = 0;
    UiMessage message;
    // Without an application only asynchronous events are dispatched; messages of other kinds are
    // taken and dropped.
    for (uint64_t count = UiMessageQueue::pendingCount(); count > 0 && UiMessageQueue::take(message); --count) {
        bool found = false;
        if (message.kind == UiMessage::kAsyncEvent)
            dispatchAsyncEvent(message.code, message.id, found);
        reached += found ? 1 : 0;
    }
    return reached;
}

} // namespace OV::UIA
