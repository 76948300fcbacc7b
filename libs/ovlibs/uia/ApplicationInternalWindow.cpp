/*
 * Keeps two independent stores, each under its own mutex: jobs to run as soon as possible, and
 * delayed calls with a due time. A posted job wakes the loop through the message queue, while
 * delayed calls are found by the loop asking nextCallDue and runDueCalls. Both run their jobs with
 * the mutex released, so a job may post, schedule or cancel.
 */
#include "uia/ApplicationInternalWindow.h"

#include "uia/MonotonicClock.h"
#include "uia/UiMessageQueue.h"

#include <algorithm>
#include <utility>

namespace OV::UIA {

void ApplicationInternalWindow::postJob(Job job)
{
    {
        std::lock_guard guard(jobsMutex_);
        pendingJobs_.push_back(std::move(job));
    }
    // One message per job, though one batch may take several jobs; the messages left over then
    // find an empty list.
    UiMessageQueue::post({UiMessage::kRunJobs, 0, 0});
}

void ApplicationInternalWindow::runJobs()
{
    // The batch is the caller's own, so that a job that runs a nested loop
    // (and with it further batches) leaves this one intact.
    std::vector<Job> runningJobs;
    {
        std::lock_guard guard(jobsMutex_);
        runningJobs.swap(pendingJobs_);
    }
    for (Job& job : runningJobs)
        if (job)
            job();
}

ApplicationInternalWindow::CallId ApplicationInternalWindow::callLater(int64_t delayMicroseconds, Job job)
{
    // A negative delay counts as 0, and 1999 µs becomes 1 ms.
    const int64_t delayMs = std::max<int64_t>(delayMicroseconds, 0) / 1000;
    const int64_t due = clock_.now() + delayMs * MonotonicClock::kTicksPerMillisecond;
    std::lock_guard guard(callsMutex_);
    const CallId id = nextCallId_++;
    delayedCalls_.emplace(id, DelayedCall{due, std::move(job)});
    return id;
}

void ApplicationInternalWindow::cancelCallLater(CallId id)
{
    std::lock_guard guard(callsMutex_);
    delayedCalls_.erase(id);
}

size_t ApplicationInternalWindow::runDueCalls()
{
    size_t ran = 0;
    const int64_t now = clock_.now();
    CallId limit = 0;
    {
        std::lock_guard guard(callsMutex_);
        limit = nextCallId_; // a call made by a call waits for the next pass
    }
    for (;;) {
        Job job;
        {
            std::lock_guard guard(callsMutex_);
            // Searches from the start each time, since a job may have changed the map while it was
            // unlocked. The order is that of the ids, not of the due times: of two overdue calls,
            // the one made first runs first.
            const auto due = std::find_if(delayedCalls_.begin(), delayedCalls_.end(),
                                          [now, limit](const auto& entry) { return entry.first < limit && entry.second.due <= now; });
            if (due == delayedCalls_.end())
                return ran;
            job = std::move(due->second.job);
            // Removed before it runs, so a nested loop inside the job cannot run it a second time.
            delayedCalls_.erase(due);
        }
        if (job)
            job();
        ++ran;
    }
}

std::optional<int64_t> ApplicationInternalWindow::nextCallDue()
{
    std::lock_guard guard(callsMutex_);
    std::optional<int64_t> next;
    for (const auto& [id, call] : delayedCalls_)
        if (!next || call.due < *next)
            next = call.due;
    return next;
}

} // namespace OV::UIA
