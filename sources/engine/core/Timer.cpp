/*
 * Starts a timer on construction, kills it on destruction and runs the stored callback on matching
 * ticks. The callback is declared first, so it exists before the timer starts.
 */
#include "engine/core/Timer.h"

#include "uia/EventTimer.h"

#include <utility>

Timer::Timer(uint32_t periodMs, std::function<void()> callback)
    : callback_(std::move(callback)), timer_(startTimer(periodMs))
{
}

Timer::~Timer() { killTimer(timer_); }

bool Timer::onEvent(int32_t event, void* record, intptr_t)
{
    // Only this timer's own ticks call back.
    if (event == kTimerEvent && record != nullptr && timer_ != nullptr &&
        static_cast<OV::UIA::TimerEventRecord*>(record)->timer == timer_ && callback_)
        callback_();
    return true;
}
