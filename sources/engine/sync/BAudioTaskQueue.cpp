#include "engine/sync/BAudioTaskQueue.h"

#include "platform/AsymmetricFence.h"
#include "platform/CpuPause.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// The audio thread stores its id at every block and swaps the stack head:
// neither may take a hidden lock.
static_assert(std::atomic<std::thread::id>::is_always_lock_free);
static_assert(std::atomic<BAudioTaskQueue::Task*>::is_always_lock_free);

namespace {

// Until a log channel exists, diagnostics reach stderr only on request.
void ReportSlowAudioThread(const char* what, uint32_t waitedMs)
{
    if (std::getenv("TESSARO_DEBUG_LOG") != nullptr)
        std::fprintf(stderr, "audio task queue: %s after %u ms\n", what, waitedMs);
}

std::atomic<uint32_t> processTimeoutCount{0};

// How often a caller looks again while the audio thread finishes a block.
constexpr std::chrono::milliseconds kTaskQueuePoll{1};

// The queue whose task this thread runs directly now: a task posted from
// inside it runs at once instead of waiting for itself.
thread_local const BAudioTaskQueue* directTaskQueueOfThread = nullptr;

// Keeps the direct count raised while a task runs outside the audio thread.
class DirectRun {
public:
    explicit DirectRun(BWakeAtomic<int32_t>& count) : count_(count) { count_.fetch_add(1); }
    ~DirectRun() { count_.fetch_sub(1); }
    DirectRun(const DirectRun&) = delete;
    DirectRun& operator=(const DirectRun&) = delete;

private:
    BWakeAtomic<int32_t>& count_;
};

} // namespace

BAudioTaskQueue::Task::~Task()
{
    if (doneEvent) {
        // The audio thread holds the lock while it sets the event.
        std::lock_guard<std::mutex> guard(taskLock);
        doneEvent.reset();
    }
}

BAudioTaskQueue::BAudioTaskQueue(const DeviceInfo* device) : device_(device) {}

BAudioTaskQueue::~BAudioTaskQueue() = default;

uint32_t BAudioTaskQueue::ComputeTimeoutMs(uint32_t bufferFrames, double sampleRate)
{
    if (bufferFrames == 0 || !(sampleRate > 0.0))
        return kMaxTimeoutMs;
    const double ms = kTimeoutScale / sampleRate * static_cast<double>(bufferFrames);
    if (!(ms > kMinTimeoutMs))
        return kMinTimeoutMs;
    if (ms >= kMaxTimeoutMs)
        return kMaxTimeoutMs;
    return static_cast<uint32_t>(std::ceil(ms));
}

bool BAudioTaskQueue::MarkStopped()
{
    return audioRunning_.exchange(false);
}

bool BAudioTaskQueue::ProcessingStopped()
{
    const bool wasRunning = audioRunning_.exchange(false);
    // Under the lock no caller unlinks its task and no pass claims one, so
    // every listed task is alive; its caller finds it still queued and runs
    // it itself.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (Task* task = pending_.load(); task != nullptr; task = task->next) {
        std::lock_guard<std::mutex> taskGuard(task->taskLock);
        task->doneEvent->set();
    }
    return wasRunning;
}

void BAudioTaskQueue::CountTimeout()
{
    timeoutCount_.fetch_add(1);
    processTimeoutCount.fetch_add(1);
}

uint32_t BAudioTaskQueue::GetProcessTimeoutCount()
{
    return processTimeoutCount.load();
}

void BAudioTaskQueue::SetDirectMode(bool on)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    directMode_.store(on);
}

uint32_t BAudioTaskQueue::CurrentTimeoutMs() const
{
    const DeviceInfo* device = device_.load();
    return device != nullptr ? ComputeTimeoutMs(device->GetBufferFrames(), device->GetSampleRate()) : kMaxTimeoutMs;
}

std::chrono::steady_clock::time_point BAudioTaskQueue::GiveUpTime(uint32_t timeoutMs) const
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs) * (1 + kStalledBlockWaits);
}

bool BAudioTaskQueue::RunDirectLocked(Task& task, std::chrono::steady_clock::time_point giveUp,
                                      bool onlyWhileStopped)
{
    DirectRun direct(directCount_);
    // Pairs with the audio thread's light fence between its block mark and
    // its read of the count.
    platform::heavyFence();
    if (onlyWhileStopped && audioRunning_.load())
        return false; // registered meanwhile: the task goes to the queue instead
    // From here no block starts; the one in progress skips its pass and ends
    // within microseconds, unless the audio thread hangs inside it.
    while (inBlock_.load()) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            CountTimeout();
            throw std::runtime_error("audio thread hangs inside a block");
        }
        std::this_thread::sleep_for(kTaskQueuePoll);
    }
    const BAudioTaskQueue* outer = directTaskQueueOfThread;
    directTaskQueueOfThread = this;
    try {
        task.work();
    } catch (...) {
        directTaskQueueOfThread = outer;
        throw;
    }
    directTaskQueueOfThread = outer;
    return true;
}

void BAudioTaskQueue::RunSync(Task& task)
{
    if (!task.work)
        return;

    // The audio thread inside its block, and a task running directly in
    // this thread, run their own tasks at once: a wait would wait for itself.
    if (IsAudioThread() || directTaskQueueOfThread == this) {
        task.work();
        return;
    }

    const uint32_t timeoutMs = CurrentTimeoutMs();
    // The thread that rendered last waits for no block of its own: it runs
    // the task itself, keeping out a block another thread may render now.
    const bool renderedLast = audioThreadId_.load() == std::this_thread::get_id();
    // Direct runs go one at a time: tasks change engine data without locks of
    // their own, so two must never run at once.
    if (renderedLast || !audioRunning_.load()) {
        std::lock_guard<std::recursive_mutex> guard(directLock_);
        if (RunDirectLocked(task, GiveUpTime(timeoutMs), !renderedLast))
            return;
    }

    const DeviceInfo* device = device_.load();
    if (directMode_.load() || (device != nullptr && device->IsProcessingInactive())) {
        std::lock_guard<std::recursive_mutex> guard(directLock_);
        RunDirectLocked(task, GiveUpTime(timeoutMs), false);
        return;
    }

    const auto giveUp = GiveUpTime(timeoutMs);
    if (!task.doneEvent)
        task.doneEvent.emplace();
    else
        task.doneEvent->tryWait(); // a hand-back of an earlier run
    task.state.store(Task::kQueued);
    Push(task);

    bool timedOut = false;
    // A stop between the first check and the push is seen here or by the audio
    // thread's last pass after MarkStopped; either way nobody waits in vain.
    if (audioRunning_.load()) {
        bool signalled = task.doneEvent->waitFor(std::chrono::milliseconds(timeoutMs));
        // Inside a long block the audio thread is alive: its pass at the end
        // of the block serves the queue.
        while (!signalled && inBlock_.load() && std::chrono::steady_clock::now() < giveUp)
            signalled = task.doneEvent->waitFor(kTaskQueuePoll);
        // A signal with the task still queued (or claimed by a block after a
        // resume) is the hand-back of ProcessingStopped: taken over below.
        const int32_t state = task.state.load();
        if (signalled && state == Task::kDone)
            return;
        if (signalled && state == Task::kFailed)
            throw std::runtime_error("audio task failed on the audio thread");
        if (!signalled) {
            timedOut = true;
            CountTimeout();
            ReportSlowAudioThread("no answer from the audio thread", timeoutMs);
        }
    }

    int32_t expected = Task::kQueued;
    if (!task.state.compare_exchange_strong(expected, Task::kCancelled)) {
        // The audio thread took it first and is running it: it must not run a
        // second time, and its captures must outlive the run.
        WaitForClaimedTask(task, timeoutMs);
        return;
    }

    LockReporting(timeoutMs);
    {
        std::lock_guard<std::recursive_mutex> guard(lock_, std::adopt_lock);
        Unlink(task);
        if (timedOut)
            audioRunning_.store(false); // tasks run directly until the audio thread registers again
    }
    std::lock_guard<std::recursive_mutex> guard(directLock_);
    RunDirectLocked(task, giveUp, false);
}

void BAudioTaskQueue::Push(Task& task)
{
    Task* head = pending_.load();
    do {
        task.next = head;
    } while (!pending_.compare_exchange_weak(head, &task));
}

void BAudioTaskQueue::Unlink(Task& task)
{
    for (;;) {
        Task* first = pending_.load();
        if (first == &task) {
            if (pending_.compare_exchange_strong(first, task.next))
                return;
            continue; // a push came in between: the task is no longer first
        }
        // Below the head only removers, which hold the lock, change links.
        for (Task* previous = first; previous != nullptr; previous = previous->next) {
            if (previous->next == &task) {
                previous->next = task.next;
                return;
            }
        }
        return; // a finished pass took it and skipped it
    }
}

void BAudioTaskQueue::LockReporting(uint32_t sliceMs)
{
    // A pass takes microseconds; polling keeps this rare path simple.
    const auto start = std::chrono::steady_clock::now();
    auto nextReport = start + std::chrono::milliseconds(sliceMs);
    while (!lock_.try_lock()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextReport) {
            nextReport = now + std::chrono::milliseconds(sliceMs);
            CountTimeout();
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
            ReportSlowAudioThread("audio thread still inside its task pass", static_cast<uint32_t>(waited));
        }
    }
}

void BAudioTaskQueue::WaitForClaimedTask(Task& task, uint32_t sliceMs)
{
    uint32_t waited = 0;
    while (!task.doneEvent->waitFor(std::chrono::milliseconds(sliceMs))) {
        waited += sliceMs;
        CountTimeout();
        ReportSlowAudioThread("task still running on the audio thread", waited);
    }
    if (task.state.load() == Task::kFailed)
        throw std::runtime_error("audio task failed on the audio thread");
}

size_t BAudioTaskQueue::CountPending()
{
    // With the lock held no pass runs and no caller takes a task back, so
    // every queued task stays alive while it is counted.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    size_t count = 0;
    for (Task* task = pending_.load(); task != nullptr; task = task->next)
        ++count;
    return count;
}

void BAudioTaskQueue::ServePending()
{
    // Held by a caller taking back a task that timed out, or counting: this
    // block's pass is skipped, the next one serves the queue. The same while a
    // task runs directly.
    if (!lock_.try_lock()) {
        EndBlock();
        return;
    }
    // A pass counts as part of the block even without RegisterAudioThread.
    inBlock_.store(true);
    if (directCount_.load() > 0) {
        lock_.unlock();
        EndBlock();
        return;
    }
    blockOfThread_ = this;
    for (;;) {
        Task* task = pending_.load();
        if (task == nullptr)
            break;
        if (!pending_.compare_exchange_weak(task, task->next))
            continue;
        int32_t expected = Task::kQueued;
        if (!task->state.compare_exchange_strong(expected, Task::kClaimed))
            continue; // cancelled: its caller runs it and must not be touched
        int32_t outcome = Task::kDone;
        try {
            task->work();
        } catch (...) {
            outcome = Task::kFailed; // nothing throws across the audio thread; the caller hears of it
        }
        task->state.store(outcome);
        // The caller destroys the event under the same lock once it has woken.
        while (!task->taskLock.try_lock())
            platform::CpuPause();
        task->doneEvent->set();
        task->taskLock.unlock();
        // The task may have changed anything a render at rest trusts.
        BRestWake::Raise();
    }
    lock_.unlock();
    EndBlock();
}
