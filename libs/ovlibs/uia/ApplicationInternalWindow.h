#pragma once
// The application's hidden window: jobs that any thread hands to the UI
// thread, and delayed one-shot calls timed on the loop's clock.

#include "uia/IApplication.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace OV::UIA {

class MonotonicClock;

class ApplicationInternalWindow {
public:
    using Job = IApplication::Job;
    using CallId = IApplication::CallId;

    explicit ApplicationInternalWindow(const MonotonicClock& clock) : clock_(clock) {}
    ApplicationInternalWindow(const ApplicationInternalWindow&) = delete;
    ApplicationInternalWindow& operator=(const ApplicationInternalWindow&) = delete;

    // Any thread: queues the job and posts a wake-up for its batch.
    void postJob(Job job);
    // UI thread: the jobs queued until now, in order; a job queued meanwhile
    // waits for the next batch (its own wake-up).
    void runJobs();

    // Any thread. The delay counts in whole milliseconds (999 µs is 0 ms).
    CallId callLater(int64_t delayMicroseconds, Job job);
    // A call that ran or was cancelled: nothing happens.
    void cancelCallLater(CallId id);
    // UI thread: the calls due by now, each once, outside the lock; how many ran.
    size_t runDueCalls();
    // When the next call is due; none without calls.
    std::optional<int64_t> nextCallDue();

private:
    struct DelayedCall {
        int64_t due;
        Job job;
    };

    const MonotonicClock& clock_;
    std::mutex jobsMutex_;
    std::vector<Job> pendingJobs_;
    std::mutex callsMutex_;
    std::map<CallId, DelayedCall> delayedCalls_;
    CallId nextCallId_ = 0;
};

} // namespace OV::UIA
