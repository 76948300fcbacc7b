#include "uia/MessageLoop.h"

#include "uia/EventTarget.h"

#include <algorithm>

namespace OV::UIA {

bool MessageLoop::open(Video video)
{
    quitRequested_.store(false);
    return pump_.open(video);
}

void MessageLoop::quit()
{
    quitRequested_.store(true);
    platform::UiEventPump::wake();
}

int32_t MessageLoop::run()
{
    EventQueue& queue = EventQueue::instance();
    for (;;) {
        queue.dispatchPosted();
        const EventQueue::Clock::time_point now = EventQueue::Clock::now();
        queue.runDueTimers(now);
        if (quitRequested_.load())
            return 0;
        // Rounded up, so that the timer is due when the wait ends.
        const EventQueue::Clock::time_point due = queue.nextTimerDue();
        std::chrono::milliseconds wait = kLongestWait;
        if (due - now < kLongestWait)
            wait = std::max(std::chrono::ceil<std::chrono::milliseconds>(due - now), std::chrono::milliseconds(0));
        if (pump_.waitFor(wait) == platform::UiEventPump::WaitResult::kQuit)
            quitRequested_.store(true);
    }
}

} // namespace OV::UIA
