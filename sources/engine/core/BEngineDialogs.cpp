#include "engine/core/BEngineDialogs.h"

#include <exception>
#include <thread>

namespace {

// The worker of the run under way on this thread, so that a nested run does
// not wait for itself.
thread_local bool insideProgressWorker = false;

} // namespace

void BEngineDialogs::RunWithProgress(const ProgressCallback& callback, const std::string& title)
{
    if (!callback)
        return;
    if (insideProgressWorker) {
        callback();
        return;
    }
    std::string previousTitle;
    {
        std::lock_guard<std::mutex> lock(titleMutex_);
        previousTitle = title_;
        title_ = title;
    }
    running_.fetch_add(1, std::memory_order_acq_rel);
    std::exception_ptr failure;
    std::thread worker([&callback, &failure] {
        insideProgressWorker = true;
        try {
            callback();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    running_.fetch_sub(1, std::memory_order_acq_rel);
    {
        std::lock_guard<std::mutex> lock(titleMutex_);
        title_ = previousTitle;
    }
    if (failure)
        std::rethrow_exception(failure);
}

std::string BEngineDialogs::GetProgressTitle() const
{
    std::lock_guard<std::mutex> lock(titleMutex_);
    return title_;
}
