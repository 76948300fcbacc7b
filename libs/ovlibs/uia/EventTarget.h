#pragma once
// Targets of UI-thread events: periodic timers and events posted from any
// thread. The UI thread's loop delivers them through EventQueue: it calls
// runDueTimers with the current time and dispatchPosted whenever it wakes.
// Timer and posted events are handled on the thread that runs the queue.
// Posting an event or starting a timer wakes that loop (MessageLoop).

#include "platform/UiEventPump.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace OV::UIA {

class EventTarget;

// The target registered under an asynchronous-event id, or null
// (AsyncEventTarget.cpp); called while the queue delivers.
EventTarget* findAsyncTarget(int32_t id);

class EventQueue {
public:
    using Clock = std::chrono::steady_clock;
    using TimerId = uint32_t;

    static EventQueue& instance()
    {
        static EventQueue queue;
        return queue;
    }

    // 0 when the interval is 0 or the target is null.
    TimerId startTimer(EventTarget* target, uint32_t intervalMs, uint32_t flags = 0)
    {
        if (target == nullptr || intervalMs == 0)
            return 0;
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        const TimerId id = ++lastTimerId_ == 0 ? ++lastTimerId_ : lastTimerId_;
        timers_.push_back({id, target, std::chrono::milliseconds(intervalMs), Clock::now() + std::chrono::milliseconds(intervalMs), flags});
        platform::UiEventPump::wake(); // the loop's wait may end before this timer is due
        return id;
    }

    void killTimer(TimerId id)
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        for (Timer& timer : timers_)
            if (timer.id == id)
                timer.target = nullptr;
        compact();
    }

    // Sends the timer event to every target whose timer is due at `now`; a
    // timer that fell behind fires once and is due an interval after `now`.
    void runDueTimers(Clock::time_point now);

    // Any thread: the event reaches target->handleEvent on the queue's thread.
    void postEvent(EventTarget* target, int32_t event)
    {
        {
            std::lock_guard<std::recursive_mutex> guard(mutex_);
            posted_.push_back({target, event, 0});
        }
        platform::UiEventPump::wake();
    }

    // Any thread: the event reaches the target registered under `targetId`
    // when it is delivered; dropped when no target has that id by then.
    void postAsync(int32_t targetId, int32_t event)
    {
        {
            std::lock_guard<std::recursive_mutex> guard(mutex_);
            posted_.push_back({nullptr, event, targetId});
        }
        platform::UiEventPump::wake();
    }

    // When the next timer is due; time_point::max() without timers.
    Clock::time_point nextTimerDue()
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        Clock::time_point due = Clock::time_point::max();
        for (const Timer& timer : timers_)
            if (timer.target != nullptr)
                due = std::min(due, timer.due);
        return due;
    }

    // Delivers the events posted so far; returns how many.
    size_t dispatchPosted();

    // A target going away: its timers and posted events are dropped.
    void forget(EventTarget* target)
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        for (Timer& timer : timers_)
            if (timer.target == target)
                timer.target = nullptr;
        for (Posted& posted : posted_)
            if (posted.target == target)
                posted.target = nullptr;
        compact();
    }

    size_t GetTimerCount()
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return static_cast<size_t>(std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.target != nullptr; }));
    }

private:
    struct Timer {
        TimerId id;
        EventTarget* target;
        Clock::duration interval;
        Clock::time_point due;
        uint32_t flags;
    };
    struct Posted {
        EventTarget* target;
        int32_t event;
        int32_t asyncId = 0; // set: the target is looked up at delivery
    };

    // Dropped entries are erased only outside a delivery, which walks by index.
    void compact()
    {
        if (delivering_ != 0)
            return;
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.target == nullptr; }), timers_.end());
        posted_.erase(std::remove_if(posted_.begin(), posted_.end(), [](const Posted& p) { return p.target == nullptr && p.asyncId == 0; }), posted_.end());
    }

    // Held while events are delivered, so that a target destroyed on another
    // thread waits until its handler has returned; handlers may start and kill
    // timers (the mutex is recursive).
    std::recursive_mutex mutex_;
    std::vector<Timer> timers_;
    std::vector<Posted> posted_;
    TimerId lastTimerId_ = 0;
    int delivering_ = 0;
};

class EventTarget {
public:
    static constexpr int32_t kTimerEvent = 2;

    EventTarget() = default;
    EventTarget(const EventTarget&) = delete;
    EventTarget& operator=(const EventTarget&) = delete;
    virtual ~EventTarget() { EventQueue::instance().forget(this); }

    // Delivers an event to onEvent; true when it was handled.
    virtual bool handleEvent(int32_t event) { return onEvent(event); }
    // Delivers the event later on the UI thread.
    virtual void postEvent(int32_t event) { EventQueue::instance().postEvent(this, event); }
    virtual bool onEvent(int32_t event) { return false; }
    virtual bool onAsyncEvent(int32_t id, intptr_t value) { return false; }

    // Timer events (kTimerEvent) every `intervalMs`; 0 when refused.
    EventQueue::TimerId startTimer(uint32_t intervalMs, uint32_t flags = 0)
    {
        return EventQueue::instance().startTimer(this, intervalMs, flags);
    }
    void killTimer(EventQueue::TimerId id) { EventQueue::instance().killTimer(id); }
};

inline void EventQueue::runDueTimers(Clock::time_point now)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    ++delivering_;
    const size_t count = timers_.size(); // timers started meanwhile wait for the next run
    for (size_t i = 0; i < count; ++i) {
        if (timers_[i].target == nullptr || timers_[i].due > now)
            continue;
        timers_[i].due = now + timers_[i].interval;
        timers_[i].target->handleEvent(EventTarget::kTimerEvent);
    }
    --delivering_;
    compact();
}

inline size_t EventQueue::dispatchPosted()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    ++delivering_;
    size_t delivered = 0;
    const size_t count = posted_.size(); // events posted meanwhile wait for the next call
    for (size_t i = 0; i < count; ++i) {
        EventTarget* target = posted_[i].asyncId != 0 ? findAsyncTarget(posted_[i].asyncId) : posted_[i].target;
        const bool pending = posted_[i].target != nullptr || posted_[i].asyncId != 0;
        posted_[i].target = nullptr;
        posted_[i].asyncId = 0;
        if (!pending || target == nullptr)
            continue;
        target->handleEvent(posted_[i].event);
        ++delivered;
    }
    --delivering_;
    compact();
    return delivered;
}

} // namespace OV::UIA
