#pragma once
// Tasks run on a fixed number of threads of their own. With one thread the
// tasks run one at a time, in the order they were submitted. Destroying
// the pool waits until every submitted task has run, a running one included;
// once that has begun the pool takes no new task.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace OV::GP {

class ThreadPool {
public:
    // Throws std::system_error when a thread cannot start (none is left running).
    explicit ThreadPool(uint32_t threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Null when the threads cannot start.
    static std::unique_ptr<ThreadPool> create(uint32_t threads);

    // Any thread; an empty task throws std::bad_function_call. False, the
    // task dropped, once the pool is being destroyed.
    bool submit(std::function<void()> task);
    // Until every task submitted so far has run; false when `limit` ran out first.
    bool waitIdle(std::chrono::milliseconds limit);

private:
    void work();
    void close() noexcept;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    uint32_t unfinished_ = 0;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

} // namespace OV::GP
