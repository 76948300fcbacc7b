#pragma once
// Whatever receives events: an event number, a record whose layout the number
// fixes, and a pointer-sized extra value passed along unchanged. Events are
// delivered by calling the target; other threads reach a target through its
// asynchronous id (AsyncEventTarget.h). Timers tick on the UI thread through
// the process's timer manager (EventTimer.h).

#include <cstdint>

namespace OV::UIA {

struct EventTimer;

// Event numbers of the windowing layer's core (the job queue's 0 and the
// message box's 20000 stand with their classes).
enum CoreEvent : int32_t {
    kTimerTickEvent = 2, // record: TimerEventRecord
    kCommandEvent = 1200, // record: the command id (int32_t) first
    kCloseQueryEvent = 10002, // record: CloseQueryRecord
};

// Command ids carried first in a command event's record.
enum CoreCommand : int32_t {
    kQuitCommand = 30002,
};

class EventTarget {
public:
    static constexpr int32_t kTimerEvent = kTimerTickEvent;

    EventTarget() = default;
    EventTarget(const EventTarget&) = delete;
    EventTarget& operator=(const EventTarget&) = delete;
    // On the UI thread, timers still running for this target are dropped, so
    // that no tick reaches a deleted object.
    virtual ~EventTarget();

    // The entry every sender calls; true when the event was handled.
    virtual bool handleEvent(int32_t event, void* record = nullptr, intptr_t extra = 0)
    {
        return onEvent(event, record, extra);
    }
    // Forwards to onAsyncEvent, which does nothing here; other threads use the
    // asynchronous targets.
    virtual void postEvent(int32_t event, void* record = nullptr, intptr_t extra = 0)
    {
        onAsyncEvent(event, record, extra);
    }
    virtual bool onEvent(int32_t /*event*/, void* /*record*/, intptr_t /*extra*/) { return false; }
    virtual void onAsyncEvent(int32_t /*event*/, void* /*record*/, intptr_t /*extra*/) {}

    // UI thread. Tick events (kTimerEvent) every interval, rounded to the timer
    // base period; null when no timer manager exists.
    EventTimer* startTimer(uint32_t intervalMs, int32_t priority = 0);
    // Does nothing for null or for a timer of another target.
    void killTimer(EventTimer* timer);
};

} // namespace OV::UIA
