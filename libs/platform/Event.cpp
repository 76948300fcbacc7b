#include "platform/Event.h"

namespace platform {

void Event::set()
{
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    condition_.notify_one();
}

void Event::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
}

bool Event::waitFor(std::chrono::nanoseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!condition_.wait_for(lock, timeout, [this] { return signalled_; }))
        return false;
    signalled_ = false;
    return true;
}

bool Event::tryWait()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const bool was = signalled_;
    signalled_ = false;
    return was;
}

} // namespace platform
