#pragma once
// The registry's worker threads ("VT3 Scheduler"). Every task runs its
// handlers one after the other on a strand of its own; the scheduler starts
// with one worker and adds one, up to its largest count, only when a client
// thread gives work to more tasks than there are workers: follow-up work a
// handler posts waits for a worker, so no thread idles beside the one the
// scans use.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace OV::VT3 {

class Task;

class TaskScheduler {
public:
    static TaskScheduler& instance();

    // False when already running.
    bool start(uint32_t maxThreads);
    // 2 when not running, 3 while tasks are attached; waits for the handlers
    // still under way and joins the workers.
    int32_t stop();
    bool isRunning() const;
    size_t workerCount() const;

private:
    friend class Task;
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

    TaskScheduler() = default;
    ~TaskScheduler() = delete;
    bool attach(Task* task);
    void detach(Task* task);
    void post(Task& task, std::function<void()> handler);
    void startWorker();
    void runWorker();

    uint32_t maxThreads_ = 1;
    boost::asio::io_context executor_;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> workGuard_;
    mutable std::mutex mutex_;
    std::condition_variable handlersDone_;
    std::vector<std::thread> workers_;
    std::set<Task*> tasks_;
    // Tasks with handlers queued or under way.
    size_t activeTasks_ = 0;
};

// Work serialised on a strand of the scheduler. Attached from the
// constructor; handlers that outlive a caller hold the task by a shared handle.
class Task {
public:
    Task();
    virtual ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    bool isAttached() const { return strand_ != nullptr; }
    int32_t taskId() const { return taskId_; }

protected:
    // False when not attached: the handler is dropped.
    bool post(std::function<void()> handler);
    void detach();

private:
    friend class TaskScheduler;
    const int32_t taskId_;
    std::unique_ptr<TaskScheduler::Strand> strand_;
    // Queued and running handlers, under the scheduler's mutex; shared with
    // them, as the last of them may destroy the task.
    std::shared_ptr<size_t> pendingHandlers_ = std::make_shared<size_t>(0);
};

} // namespace OV::VT3
