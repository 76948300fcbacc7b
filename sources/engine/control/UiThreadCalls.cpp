/*
 * Queues a job for the UI thread and blocks the calling worker until it has run, thrown or been
 * cancelled. Both sides share one Pending record, which the list holds weakly.
 */
#include "engine/control/UiThreadCalls.h"

#include "uia/InvokeInGuiThread.h"

void UiThreadCalls::run(std::function<void()> job)
{
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            throw std::runtime_error("The service is stopping");
        // Records of ended calls have expired; sweeping them here keeps the list from growing.
        std::erase_if(pending_, [](const auto& p) { return p.expired(); });
        pending_.push_back(pending);
    }
    // The job may reach the UI thread after the wait ended: it keeps the
    // record alive and does nothing then.
    OV::UIA::InvokeInGuiThread::Invoke(
        [pending, job = std::move(job)] {
            std::unique_lock lock(pending->mutex);
            if (pending->cancelled)
                return;
            // Unlocked while the job runs, since a job that led to cancelAll would otherwise lock
            // this mutex twice.
            lock.unlock();
            std::exception_ptr failure;
            try {
                job();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            pending->failure = failure;
            pending->finished = true;
            pending->done.notify_all();
        },
        false);
    std::unique_lock lock(pending->mutex);
    pending->done.wait(lock, [&] { return pending->finished || pending->cancelled; });
    if (!pending->finished)
        throw std::runtime_error("The service is stopping");
    if (pending->failure)
        std::rethrow_exception(pending->failure);
}

void UiThreadCalls::cancelAll()
{
    std::lock_guard lock(mutex_);
    // Set under the lock that guards the list, so a concurrent run either is cancelled below or
    // sees the flag and throws.
    cancelled_ = true;
    for (const auto& weak : pending_) {
        if (auto pending = weak.lock()) {
            std::lock_guard held(pending->mutex);
            pending->cancelled = true;
            pending->done.notify_all();
        }
    }
}
