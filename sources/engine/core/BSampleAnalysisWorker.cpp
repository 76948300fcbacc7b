/*
 * Queues requests under mutex_ and runs them one at a time on the worker thread with the mutex
 * released, so Post does not wait for an analysis.
 */
#include "engine/core/BSampleAnalysisWorker.h"

BSampleAnalysisWorker::~BSampleAnalysisWorker()
{
    {
        std::lock_guard lock(mutex_);
        pending_.clear();
    }
    Stop();
}

void BSampleAnalysisWorker::Post(const BEngineNotification& record)
{
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(record);
    }
    if (!IsRunning())
        Start();
    Wake();
}

bool BSampleAnalysisWorker::IsIdle()
{
    std::lock_guard lock(mutex_);
    return pending_.empty() && !running_;
}

void BSampleAnalysisWorker::Serve()
{
    std::unique_lock lock(mutex_);
    while (!pending_.empty() && GetStopCounter() == 0) {
        const BEngineNotification record = pending_.front();
        pending_.pop_front();
        // Set under the same lock as the pop, so IsIdle cannot report idle while the popped
        // request runs.
        running_ = true;
        lock.unlock();
        run_(record);
        lock.lock();
        running_ = false;
    }
}
