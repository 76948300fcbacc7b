#pragma once
// The thread that runs the scripts' queued sample requests: an analysis reads
// and analyses a whole sample, far too long for the UI thread that drains the
// notification queue. Requests run one after the other, in the order queued.

#include "engine/core/BEngineNotification.h"
#include "engine/processing/BWorkerThread.h"

#include <deque>
#include <functional>
#include <mutex>

class BSampleAnalysisWorker : private BWorkerThread {
public:
    using Run = std::function<void(const BEngineNotification& record)>;

    explicit BSampleAnalysisWorker(Run run) : BWorkerThread("sample analysis"), run_(std::move(run)) {}
    // Waits for the request that runs; the ones still queued are dropped.
    ~BSampleAnalysisWorker() override;

    // UI thread. The thread starts with the first request.
    void Post(const BEngineNotification& record);
    // Every request posted so far has run.
    bool IsIdle();

private:
    void Serve() override;

    Run run_;
    std::mutex mutex_;
    std::deque<BEngineNotification> pending_;
    bool running_ = false;
};
