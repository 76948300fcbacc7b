#include "gp/ThreadPool.h"

#include <system_error>

namespace OV::GP {

ThreadPool::ThreadPool(uint32_t threads)
{
    try {
        for (uint32_t i = 0; i < threads; ++i)
            threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Joinable threads must not outlive the half-built pool.
        close();
        throw;
    }
}

ThreadPool::~ThreadPool() { close(); }

std::unique_ptr<ThreadPool> ThreadPool::create(uint32_t threads)
{
    try {
        return std::make_unique<ThreadPool>(threads);
    } catch (const std::system_error&) {
        return nullptr;
    }
}

void ThreadPool::close() noexcept
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    // Each worker leaves once the queue is empty and its task has returned.
    for (std::thread& thread : threads_)
        thread.join();
}

bool ThreadPool::submit(std::function<void()> task)
{
    if (!task)
        throw std::bad_function_call();
    {
        std::lock_guard lock(mutex_);
        if (closing_)
            return false;
        tasks_.push_back(std::move(task));
        ++unfinished_;
    }
    wake_.notify_one();
    return true;
}

bool ThreadPool::waitIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return unfinished_ == 0; });
}

void ThreadPool::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
        if (tasks_.empty())
            return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
        if (--unfinished_ == 0)
            idle_.notify_all();
    }
}

} // namespace OV::GP
