/*
 * Keeps the timers in one linked list, highest priority first, and counts them all down by one
 * base period in each pass. The OS timer runs only while the list has entries. Targets reach the
 * list through the manager that registered itself for the process; without one, starting gives
 * null and killing does nothing. A timer whose handler is running is only marked for removal, and
 * the pass frees it later. The system clock lives here as well.
 */
#include "uia/EventTimer.h"

#include "uia/DragDropSupport.h"
#include "uia/EventTarget.h"
#include "uia/MonotonicClock.h"

#include <atomic>
#include <chrono>

namespace OV::UIA {

namespace event_timer_detail {

std::atomic<EventTimerManager*> processManager{nullptr};

class SteadyClock final : public MonotonicClock {
public:
    int64_t now() const override
    {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        // Counts in units of 100 ns. The added 1 keeps a clock standing at its epoch from reading
        // 0, which runTimersIfLate takes as a reason to run at once.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100 + 1;
    }
};

} // namespace event_timer_detail

const MonotonicClock& MonotonicClock::system()
{
    static const event_timer_detail::SteadyClock clock;
    return clock;
}

EventTarget::~EventTarget()
{
    // The drag state and the timer list both hold bare pointers to targets, so this one is taken
    // out of each before it is gone.
    forgetDropTarget(this);
    if (EventTimerManager* manager = EventTimerManager::instance())
        manager->forgetTarget(this);
}

EventTimer* EventTarget::startTimer(uint32_t intervalMs, int32_t priority)
{
    EventTimerManager* manager = EventTimerManager::instance();
    return manager != nullptr ? manager->startTimer(this, intervalMs, priority) : nullptr;
}

void EventTarget::killTimer(EventTimer* timer)
{
    if (EventTimerManager* manager = EventTimerManager::instance())
        manager->killTimer(this, timer);
}

EventTimerManager::EventTimerManager(const MonotonicClock& clock,
                                     std::unique_ptr<AbstractEventTimerManagerOsBridge> bridge)
    : osBridge_(std::move(bridge)), clock_(clock), thread_(std::this_thread::get_id())
{
    event_timer_detail::processManager.store(this);
}

EventTimerManager::~EventTimerManager()
{
    if (first_ != nullptr && osBridge_)
        osBridge_->stopOsTimer();
    EventTimerManager* self = this;
    // Withdraws only its own entry: if a later manager has registered meanwhile, that one stays.
    event_timer_detail::processManager.compare_exchange_strong(self, nullptr);
    for (EventTimer* timer = first_; timer != nullptr;) {
        EventTimer* next = timer->next;
        delete timer;
        timer = next;
    }
}

EventTimerManager* EventTimerManager::instance()
{
    return event_timer_detail::processManager.load();
}

// Rounds to the nearest multiple of the base, a tie going down. With a base of 50, 125 gives 100
// and 130 gives 150; anything up to 50, 0 included, gives 50.
uint32_t EventTimerManager::roundedPeriod(uint32_t intervalMs, uint32_t basePeriodMs)
{
    if (intervalMs <= basePeriodMs)
        return basePeriodMs;
    const uint32_t down = basePeriodMs * (intervalMs / basePeriodMs);
    return basePeriodMs / 2 + down < intervalMs ? down + basePeriodMs : down;
}

EventTimer* EventTimerManager::startTimer(EventTarget* target, uint32_t intervalMs, int32_t priority)
{
    if (target == nullptr)
        return nullptr;
    auto* timer = new EventTimer;
    timer->period = roundedPeriod(intervalMs, basePeriod_);
    timer->remaining = int32_t(timer->period);
    timer->priority = priority;
    timer->target = target;

    const bool wasEmpty = first_ == nullptr;
    EventTimer* before = first_;
    // Equal priorities are passed over, so timers of one priority run in the order they were
    // started. Ending on null means the new timer goes last.
    while (before != nullptr && before->priority >= priority)
        before = before->next;
    timer->next = before;
    timer->previous = before != nullptr ? before->previous : last_;
    (timer->previous != nullptr ? timer->previous->next : first_) = timer;
    (before != nullptr ? before->previous : last_) = timer;
    if (wasEmpty && osBridge_)
        osBridge_->startOsTimer(basePeriod_);
    return timer;
}

bool EventTimerManager::owns(const EventTimer* timer) const
{
    // Compares addresses without reading the handle, which may already have been freed.
    for (const EventTimer* t = first_; t != nullptr; t = t->next)
        if (t == timer)
            return true;
    return false;
}

size_t EventTimerManager::timerCount() const
{
    size_t count = 0;
    for (const EventTimer* t = first_; t != nullptr; t = t->next)
        count += t->removePending ? 0 : 1;
    return count;
}

// Frees the timer, so a caller walking the list must have read its next pointer first.
void EventTimerManager::unlink(EventTimer* timer)
{
    (timer->previous != nullptr ? timer->previous->next : first_) = timer->next;
    (timer->next != nullptr ? timer->next->previous : last_) = timer->previous;
    delete timer;
    if (first_ == nullptr && osBridge_)
        osBridge_->stopOsTimer();
}

void EventTimerManager::killTimer(EventTarget* target, EventTimer* timer)
{
    // Looked up rather than trusted: a handle killed twice is not freed twice.
    if (timer == nullptr || !owns(timer) || timer->target != target || timer->removePending)
        return;
    if (timer->inUse == 0)
        unlink(timer);
    else
        timer->removePending = true;
}

void EventTimerManager::forgetTarget(EventTarget* target)
{
    // A call from another thread returns without touching the list, which has no lock.
    if (first_ == nullptr || !isManagerThread())
        return;
    for (EventTimer* timer = first_; timer != nullptr;) {
        EventTimer* next = timer->next;
        if (timer->target == target) {
            // A timer in use loses its target but is also marked, and runTimers checks the mark
            // before tick would use the target.
            timer->target = nullptr;
            if (timer->inUse == 0)
                unlink(timer);
            else
                timer->removePending = true;
        }
        timer = next;
    }
}

void EventTimerManager::setBasePeriod(uint32_t milliseconds)
{
    // Running timers have periods already rounded to the old base, so the base changes only while
    // the list is empty.
    if (milliseconds != 0 && first_ == nullptr)
        basePeriod_ = milliseconds;
}

void EventTimerManager::runTimers()
{
    lastRun_ = clock_.now();
    for (EventTimer* timer = first_; timer != nullptr;) {
        // A handler may run a nested loop and with it a nested pass: a timer
        // removed meanwhile is skipped and freed by the pass that is last on it.
        ++timer->inUse;
        if (!timer->removePending)
            tick(*timer);
        --timer->inUse;
        // Read after the tick, because the handler may have started or killed neighbouring timers;
        // this one was in use and so is still linked.
        EventTimer* next = timer->next;
        if (timer->removePending && timer->inUse == 0)
            unlink(timer);
        timer = next;
    }
}

void EventTimerManager::tick(EventTimer& timer)
{
    const int32_t base = int32_t(basePeriod_);
    // With a base of 50 and a period of 100, remaining goes from 100 to 50 and then 0, so the
    // second pass ticks.
    timer.remaining -= base;
    if (timer.remaining > 0)
        return;
    if (-2 * timer.remaining > base) {
        // Late by more than half a period: this turn is skipped, the phase kept.
        const int32_t next = int32_t(timer.period) + timer.remaining;
        timer.remaining = next != 0 ? next : int32_t(timer.period);
        return;
    }
    // Reloaded before the handler is called, so a nested pass counts down from a full period. The
    // record is on the stack and valid only during the call.
    timer.remaining = int32_t(timer.period);
    TimerEventRecord record{&timer, timer.period};
    timer.target->handleEvent(kTimerTickEvent, &record);
}

void EventTimerManager::runTimersIfLate()
{
    const int64_t elapsedMs = (clock_.now() - lastRun_) / MonotonicClock::kTicksPerMillisecond;
    // With a base of 50, a gap of 100 ms is still in time and 101 ms runs a pass.
    if (lastRun_ == 0 || elapsedMs > 2 * int64_t(basePeriod_))
        runTimers();
}

} // namespace OV::UIA
