#pragma once
// Runs what other threads posted to the UI thread (posted messages, due
// timers, queued jobs) on the calling thread, as the program's loop would,
// until a condition holds: false on a hang, or once a limit given passed.
// With an application whose loop belongs to this thread its passes run; else
// the posted messages are delivered and the process's timer manager gets a
// pass per base period.

#include "HangGuard.h"
#include "uia/Application.h"
#include "uia/EventTimer.h"
#include "uia/InvokeInGuiThread.h"

#include <chrono>
#include <thread>

namespace testing_support {

template <typename Done>
bool pumpUiUntil(Done done, std::chrono::milliseconds limit = kHangGuard)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + limit;
    auto nextTimerPass = Clock::now();
    for (;;) {
        OV::UIA::Application* application = OV::UIA::Application::instance();
        if (application != nullptr && application->isLoopThread()) {
            application->runPass(std::chrono::milliseconds(2));
        } else {
            OV::UIA::deliverPostedUiMessages();
            OV::UIA::EventTimerManager* timers = OV::UIA::EventTimerManager::instance();
            if (timers != nullptr && timers->isManagerThread() && Clock::now() >= nextTimerPass) {
                nextTimerPass = Clock::now() + std::chrono::milliseconds(timers->getBasePeriod());
                timers->runTimers();
            }
        }
        OV::UIA::InvokeInGuiThread::ProcessPending();
        if (done())
            return true;
        if (Clock::now() > end)
            return false;
        if (application == nullptr || !application->isLoopThread())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace testing_support
