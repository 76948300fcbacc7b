#include "productregistry/TaskScheduler.h"

#include "platform/ThreadName.h"

#include <boost/asio/post.hpp>

#include <atomic>
#include <exception>

namespace OV::VT3 {

namespace {

std::atomic<int32_t> nextTaskId{1};
thread_local bool onWorker = false;

} // namespace

TaskScheduler& TaskScheduler::instance()
{
    // Never destroyed: a facade of the registry may end the engine from an
    // exit handler that runs after this one's would.
    static TaskScheduler* const scheduler = new TaskScheduler;
    return *scheduler;
}

bool TaskScheduler::start(uint32_t maxThreads)
{
    std::lock_guard lock(mutex_);
    if (workGuard_ != nullptr)
        return false;
    maxThreads_ = maxThreads == 0 ? 1 : maxThreads;
    executor_.restart();
    workGuard_ = std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
        executor_.get_executor());
    startWorker();
    return true;
}

int32_t TaskScheduler::stop()
{
    std::vector<std::thread> workers;
    {
        std::unique_lock lock(mutex_);
        if (workGuard_ == nullptr)
            return 2;
        // A handler's captures may hold the last share of a task, which
        // detaches as they go.
        handlersDone_.wait(lock, [this] { return activeTasks_ == 0; });
        if (!tasks_.empty())
            return 3;
        workGuard_.reset();
        workers.swap(workers_);
    }
    executor_.stop();
    for (std::thread& worker : workers)
        if (worker.get_id() != std::this_thread::get_id())
            worker.join();
        else
            worker.detach();
    return 0;
}

bool TaskScheduler::isRunning() const
{
    std::lock_guard lock(mutex_);
    return workGuard_ != nullptr;
}

size_t TaskScheduler::workerCount() const
{
    std::lock_guard lock(mutex_);
    return workers_.size();
}

bool TaskScheduler::attach(Task* task)
{
    std::lock_guard lock(mutex_);
    if (workGuard_ == nullptr || !tasks_.insert(task).second)
        return false;
    task->strand_ = std::make_unique<Strand>(boost::asio::make_strand(executor_));
    return true;
}

void TaskScheduler::detach(Task* task)
{
    std::lock_guard lock(mutex_);
    tasks_.erase(task);
}

void TaskScheduler::post(Task& task, std::function<void()> handler)
{
    std::shared_ptr<size_t> pending = task.pendingHandlers_;
    {
        std::lock_guard lock(mutex_);
        if ((*pending)++ == 0)
            ++activeTasks_;
        if (!onWorker && activeTasks_ > workers_.size() && workers_.size() < maxThreads_)
            startWorker();
    }
    boost::asio::post(*task.strand_, [this, pending = std::move(pending), handler = std::move(handler)]() mutable {
        try {
            // Dropped before the count goes down: `stop` then sees every
            // task its captures held already detached.
            std::function<void()> work = std::move(handler);
            work();
        } catch (const std::exception&) {
        }
        {
            std::lock_guard lock(mutex_);
            if (--*pending == 0)
                --activeTasks_;
        }
        handlersDone_.notify_all();
    });
}

void TaskScheduler::startWorker()
{
    workers_.emplace_back([this] { runWorker(); });
}

void TaskScheduler::runWorker()
{
    platform::setCurrentThreadName("VT3 Scheduler");
    onWorker = true;
    for (;;) {
        try {
            executor_.run();
            return;
        } catch (const std::exception&) {
        }
    }
}

Task::Task() : taskId_(nextTaskId++)
{
    TaskScheduler::instance().attach(this);
}

Task::~Task()
{
    detach();
}

bool Task::post(std::function<void()> handler)
{
    if (strand_ == nullptr)
        return false;
    TaskScheduler::instance().post(*this, std::move(handler));
    return true;
}

void Task::detach()
{
    if (strand_ == nullptr)
        return;
    strand_.reset();
    TaskScheduler::instance().detach(this);
}

} // namespace OV::VT3
