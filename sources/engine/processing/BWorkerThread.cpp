/*
 * Runs one thread in a loop of waiting and serving; Start and Stop do nothing when the thread is
 * already in the state they ask for.
 */
#include "engine/processing/BWorkerThread.h"

#include "platform/ThreadName.h"

BWorkerThread::~BWorkerThread()
{
    if (thread_.joinable())
        Stop();
}

void BWorkerThread::Start()
{
    if (thread_.joinable())
        return;
    // Cleared before the thread exists; a count left by an earlier Stop would end the new thread
    // at its first wake-up.
    stopCounter_.store(0);
    std::promise<void> started;
    std::future<void> running = started.get_future();
    thread_ = std::thread(&BWorkerThread::Run, this, std::move(started));
    running.wait();
}

void BWorkerThread::Stop()
{
    if (!thread_.joinable())
        return;
    // Raised before the wake, since Run checks it right after waiting.
    stopCounter_.fetch_add(1);
    wake_.set();
    // Joining from the thread itself throws resource_deadlock_would_occur.
    thread_.join();
}

void BWorkerThread::Run(std::promise<void> started)
{
    platform::setCurrentThreadName(name_);
    started.set_value();
    for (;;) {
        wake_.wait();
        passes_.fetch_add(1);
        if (stopCounter_.load() > 0)
            return;
        Serve();
    }
}
