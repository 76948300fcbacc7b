#pragma once
// Runs what other threads posted to the UI thread (posted events, due
// timers, queued jobs) on the calling thread, as the program's loop would,
// until a condition holds or a time limit passes.

#include "uia/EventTarget.h"
#include "uia/InvokeInGuiThread.h"

#include <chrono>
#include <thread>

namespace testing_support {

template <typename Done>
bool pumpUiUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        OV::UIA::EventQueue::instance().dispatchPosted();
        OV::UIA::EventQueue::instance().runDueTimers(OV::UIA::EventQueue::Clock::now());
        OV::UIA::InvokeInGuiThread::ProcessPending();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace testing_support
