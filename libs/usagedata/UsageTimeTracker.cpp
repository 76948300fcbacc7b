#include "usagedata/UsageTimeTracker.h"

#include <array>
#include <chrono>

int64_t UsageTimeTracker::steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void UsageTimeTracker::trackTime(const std::string& name, int on)
{
    if (on != 0 && on != 1)
        return;
    std::lock_guard lock(timerMutex_);
    const auto found = runningTimers_.find(name);
    if (on == 1) {
        if (found != runningTimers_.end())
            ++found->second.refCount;
        else
            runningTimers_.emplace(name, RunningTimer{clock_(), 1});
        return;
    }
    if (found == runningTimers_.end() || --found->second.refCount != 0)
        return;
    stopTimerLocked(name);
    runningTimers_.erase(name);
}

void UsageTimeTracker::trackPanelTime(int panelIndex, int on)
{
    if (panelIndex < 0 || panelIndex > 4)
        return;
    trackTime(UsagePanelKey(panelIndex), on);
}

void UsageTimeTracker::trackContentTime(uint32_t productId, int on)
{
    trackTime("Content:" + std::to_string(productId), on);
}

void UsageTimeTracker::stopTimer(const std::string& name)
{
    std::lock_guard lock(timerMutex_);
    stopTimerLocked(name);
}

void UsageTimeTracker::stopTimerLocked(const std::string& name)
{
    const auto found = runningTimers_.find(name);
    if (found == runningTimers_.end())
        return;
    // Each period loses its fraction of a second on its own.
    const int64_t elapsed = (clock_() - found->second.startNs) / 1'000'000'000;
    accumulatedSeconds_[name] += elapsed > 0 ? static_cast<uint64_t>(elapsed) : 0;
}

std::map<std::string, uint64_t> UsageTimeTracker::accumulatedSeconds() const
{
    std::lock_guard lock(timerMutex_);
    return accumulatedSeconds_;
}

std::vector<std::string> UsageTimeTracker::runningTimerNames() const
{
    std::lock_guard lock(timerMutex_);
    std::vector<std::string> names;
    names.reserve(runningTimers_.size());
    for (const auto& entry : runningTimers_)
        names.push_back(entry.first);
    return names;
}

const std::string& UsagePanelKey(int panelIndex)
{
    static const std::array<std::string, 5> keys = {"Panel:Outputs", "Panel:Master", "Panel:Keyboard",
                                                    "Panel:Quickload", "Panel:Edit"};
    return keys.at(static_cast<size_t>(panelIndex));
}
