#pragma once
// One worker thread that runs posted jobs one at a time, in posting order. A
// job that throws is reported and the worker goes on. Destruction stops the
// worker: the batch it holds runs to its end, queued jobs are dropped, and
// the wait for a running job is bounded (a job that does not end in time is
// left to finish alone; the thread's state outlives this object for it).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class SerialJobBGThread {
public:
    using Job = std::function<void()>;
    // Handed the size of every finished batch, on the UI thread.
    using BatchCallback = std::function<void(uint64_t)>;
    // Told, on the worker, the text of a job that threw.
    using FailureReporter = std::function<void(const std::string&)>;

    static constexpr std::chrono::milliseconds kDefaultExitWait{5000};
    static constexpr const char* kThreadName = "bg jobs";

    explicit SerialJobBGThread(std::chrono::milliseconds exitWait = kDefaultExitWait);
    ~SerialJobBGThread();
    SerialJobBGThread(const SerialJobBGThread&) = delete;
    SerialJobBGThread& operator=(const SerialJobBGThread&) = delete;

    // False when the worker already runs.
    bool Start();
    // From any thread, also from a running job.
    void Post(Job job);
    // Set once destruction began: long jobs end early when they see it.
    bool IsStopping() const;

    void SetBatchCallback(BatchCallback callback);
    bool HasBatchCallback() const;
    void SetFailureReporter(FailureReporter reporter);
    uint64_t FailedJobCount() const;
    // True when the destructor had to leave a running job behind.
    static uint64_t AbandonedWorkerCount();

private:
    struct State {
        std::mutex lock;
        std::condition_variable wake;
        std::condition_variable ended;
        std::deque<Job> queue;
        BatchCallback batchCallback;
        FailureReporter failureReporter;
        std::atomic<bool> stop{false};
        std::atomic<bool> finished{false};
        std::atomic<uint64_t> failedJobs{0};
    };
    static void Run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::thread worker_;
    std::chrono::milliseconds exitWait_;
};
