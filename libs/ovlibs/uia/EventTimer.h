#pragma once
// One timer manager drives every periodic client of the UI thread from one
// system timer at its base period (40 ms unless changed). Each pass counts
// every timer down by the base period and sends the tick event to the targets
// that are due, highest priority first. UI thread only; nothing is locked.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace OV::UIA {

class EventTarget;
class MonotonicClock;

// A timer; callers hold a pointer to it as its handle.
struct EventTimer {
    EventTimer* previous = nullptr;
    EventTimer* next = nullptr;
    uint32_t period = 0; // ms, a multiple of the base period
    int32_t remaining = 0; // ms until due
    int32_t priority = 0;
    EventTarget* target = nullptr; // null once its target is gone
    uint32_t inUse = 0; // ticks in progress
    bool removePending = false;
};

// The record of the tick event.
struct TimerEventRecord {
    EventTimer* timer;
    uint32_t period;
};

// What runs the passes: the message loop's own tick, a test's stepping.
class AbstractEventTimerManagerOsBridge {
public:
    virtual ~AbstractEventTimerManagerOsBridge() = default;
    // Called when the first timer starts; again only after stopOsTimer.
    virtual void startOsTimer(uint32_t periodMs) = 0;
    virtual void stopOsTimer() = 0;
    virtual void captureDpiContext() {}
};

class EventTimerManager {
public:
    static constexpr uint32_t kDefaultBasePeriodMs = 40;

    // On the UI thread. Becomes the process's manager; a null bridge leaves
    // the passes to the caller.
    EventTimerManager(const MonotonicClock& clock, std::unique_ptr<AbstractEventTimerManagerOsBridge> bridge);
    EventTimerManager(const EventTimerManager&) = delete;
    EventTimerManager& operator=(const EventTimerManager&) = delete;
    // Remaining timers are freed without telling their targets.
    ~EventTimerManager();

    static EventTimerManager* instance();

    static uint32_t roundedPeriod(uint32_t intervalMs, uint32_t basePeriodMs);

    EventTimer* startTimer(EventTarget* target, uint32_t intervalMs, int32_t priority);
    // Only a live timer of that target is removed; one whose tick is under way
    // goes when its pass has moved past it.
    void killTimer(EventTarget* target, EventTimer* timer);
    // A target going away: its timers stop; on other threads nothing happens.
    void forgetTarget(EventTarget* target);

    // Ignored while timers exist or for 0.
    void setBasePeriod(uint32_t milliseconds);
    uint32_t getBasePeriod() const { return basePeriod_; }

    // One pass over the timers.
    void runTimers();
    // A pass when more than two base periods went by since the last one (and
    // before the first), for a loop kept busy by posted messages.
    void runTimersIfLate();

    bool hasTimers() const { return first_ != nullptr; }
    size_t timerCount() const;
    bool isManagerThread() const { return std::this_thread::get_id() == thread_; }
    const MonotonicClock& clock() const { return clock_; }

private:
    void tick(EventTimer& timer);
    void unlink(EventTimer* timer);
    bool owns(const EventTimer* timer) const;

    std::unique_ptr<AbstractEventTimerManagerOsBridge> osBridge_;
    const MonotonicClock& clock_;
    uint32_t basePeriod_ = kDefaultBasePeriodMs;
    int64_t lastRun_ = 0;
    EventTimer* first_ = nullptr;
    EventTimer* last_ = nullptr;
    std::thread::id thread_;
};

} // namespace OV::UIA
