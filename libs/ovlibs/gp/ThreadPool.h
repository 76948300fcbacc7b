#pragma once
// Tasks run on a fixed number of threads of their own. With one thread the
// tasks run one at a time, in the order they were submitted. Destroying
// the pool waits until every submitted task has run.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace OV::GP {

class ThreadPool {
public:
    explicit ThreadPool(uint32_t threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Any thread; an empty task throws std::bad_function_call.
    void submit(std::function<void()> task);
    // Until every task submitted so far has run; false when `limit` ran out first.
    bool waitIdle(std::chrono::milliseconds limit);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    uint32_t unfinished_ = 0;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

} // namespace OV::GP
