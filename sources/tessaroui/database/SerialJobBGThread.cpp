/*
 * Runs posted jobs on one worker thread that shares a State block with the owning object. Post
 * queues a job under the lock and wakes the worker; Run takes the whole queue as a batch, runs it
 * unlocked, then reports its size to the UI thread. The destructor sets stop and waits for
 * finished, which Run sets as its last act. Both sides hold a shared_ptr to the State, so either
 * may go first.
 */
#include "tessaroui/database/SerialJobBGThread.h"

#include "gp/WorkUnderWay.h"
#include "platform/ThreadName.h"

#include "uia/InvokeInGuiThread.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace {
std::atomic<uint64_t> abandonedWorkers{0};
}

SerialJobBGThread::SerialJobBGThread(std::chrono::milliseconds exitWait)
    : state_(std::make_shared<State>()), exitWait_(exitWait)
{
    Start();
}

SerialJobBGThread::~SerialJobBGThread()
{
    std::unique_lock lock(state_->lock);
    // Set under the lock, so that the worker cannot test its wait condition and then sleep through
    // the wake.
    state_->stop = true;
    state_->batchCallback = nullptr;
    state_->queue.clear(); // never run
    state_->wake.notify_all();
    if (!worker_.joinable())
        return;
    const bool ended = state_->ended.wait_for(lock, exitWait_, [this] { return state_->finished.load(); });
    lock.unlock();
    if (ended) {
        worker_.join();
    } else {
        // The job holds its own share of the state and ends when it will.
        abandonedWorkers.fetch_add(1);
        worker_.detach();
    }
}

bool SerialJobBGThread::Start()
{
    if (worker_.joinable())
        return false;
    // Run gets a copy of the shared_ptr and never touches this object, which may be gone before it
    // returns.
    worker_ = std::thread(Run, state_);
    return true;
}

void SerialJobBGThread::Post(Job job)
{
    std::lock_guard lock(state_->lock);
    if (state_->stop)
        return;
    // Under way from here until it ran (or was dropped at the stop).
    state_->queue.push_back([job = std::move(job), underWay = std::make_shared<OV::GP::WorkUnderWay>()] { job(); });
    state_->wake.notify_one();
}

bool SerialJobBGThread::IsStopping() const { return state_->stop.load(); }

void SerialJobBGThread::SetBatchCallback(BatchCallback callback)
{
    std::lock_guard lock(state_->lock);
    state_->batchCallback = std::move(callback);
}

bool SerialJobBGThread::HasBatchCallback() const
{
    std::lock_guard lock(state_->lock);
    return static_cast<bool>(state_->batchCallback);
}

void SerialJobBGThread::SetFailureReporter(FailureReporter reporter)
{
    std::lock_guard lock(state_->lock);
    state_->failureReporter = std::move(reporter);
}

uint64_t SerialJobBGThread::FailedJobCount() const { return state_->failedJobs.load(); }

uint64_t SerialJobBGThread::AbandonedWorkerCount() { return abandonedWorkers.load(); }

void SerialJobBGThread::Run(std::shared_ptr<State> state)
{
    platform::setCurrentThreadName(kThreadName);
    for (;;) {
        std::vector<Job> batch;
        {
            std::unique_lock lock(state->lock);
            state->wake.wait(lock, [&] { return state->stop || !state->queue.empty(); });
            if (state->stop)
                break;
            // Jobs posted while a batch runs wait for the next one: three posted during a long job
            // become a batch of three.
            batch.assign(std::make_move_iterator(state->queue.begin()), std::make_move_iterator(state->queue.end()));
            state->queue.clear();
        }
        // The lock is not held here, so a job may call Post without a deadlock.
        for (Job& job : batch) {
            std::string failure;
            try {
                job();
            } catch (const std::exception& error) {
                failure = error.what();
                // An empty text means success below, so an exception without a message needs one
                // to be counted.
                if (failure.empty())
                    failure = "unknown error";
            } catch (...) {
                failure = "unknown error";
            }
            if (!failure.empty()) {
                state->failedJobs.fetch_add(1);
                FailureReporter reporter;
                {
                    // Copied under the lock but called outside it, so that the reporter may itself
                    // use this object.
                    std::lock_guard lock(state->lock);
                    reporter = state->failureReporter;
                }
                if (reporter)
                    reporter(failure);
                else
                    std::fprintf(stderr, "A background job failed: %s\n", failure.c_str());
            }
        }
        std::lock_guard lock(state->lock);
        if (state->stop)
            break;
        if (state->batchCallback && !batch.empty()) {
            BatchCallback callback = state->batchCallback;
            // Jobs that threw count too. A batch that ends after the stop is not reported.
            const auto count = static_cast<uint64_t>(batch.size());
            OV::UIA::InvokeInGuiThread::Invoke([callback, count] { callback(count); }, false);
        }
    }
    // Both ways out of the loop have released the lock by now; it is not recursive, so taking it
    // again while held would block.
    std::lock_guard lock(state->lock);
    state->finished = true;
    state->ended.notify_all();
}
