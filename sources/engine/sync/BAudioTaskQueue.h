#pragma once
// Hands small tasks from other threads to the audio thread, which runs them
// between two render blocks while the caller waits. When the audio thread is
// not running, when the engine is locked for editing, when the host stops or
// holds processing, or when the audio thread does not answer in time, the
// caller runs the task itself.
//
// A task is built by the caller, usually on its stack, and must stay alive
// until RunSync returns; RunSync never returns while the queue or the audio
// thread can still reach the task.

#include "engine/sync/BRestWake.h"
#include "gp/InplaceFunction.h"
#include "platform/AsymmetricFence.h"
#include "platform/CurrentThreadId.h"
#include "platform/Event.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

class BAudioTaskQueue {
public:
    using Work = ov::inplace_function<void(), 128>;

    static constexpr double kTimeoutScale = 12919.921875;
    static constexpr uint32_t kMinTimeoutMs = 300;
    static constexpr uint32_t kMaxTimeoutMs = 8000;

    // The audio device as the queue sees it; the engine's audio host answers.
    class DeviceInfo {
    public:
        virtual ~DeviceInfo() = default;
        // 0 when unknown.
        virtual uint32_t GetBufferFrames() const = 0;
        virtual double GetSampleRate() const = 0;
        // True when the device does not process audio for this engine now: tasks
        // then run directly in the caller's thread.
        virtual bool IsProcessingInactive() const = 0;
    };

    struct Task {
        Task() = default;
        template <class F>
        explicit Task(F&& callable) : work(std::forward<F>(callable))
        {
        }
        Task(const Task&) = delete;
        Task& operator=(const Task&) = delete;
        // Waits for the audio thread to let go of the event, then closes it.
        ~Task();

        Task* next = nullptr;
        // Created by RunSync when the task is queued; set by the audio thread.
        std::optional<platform::Event> doneEvent;
        std::mutex taskLock;
        Work work;

        // Who owns the run: exactly one of the audio thread (claims a queued
        // task) and the caller (cancels it) wins. kFailed: the work threw on
        // the audio thread; RunSync then throws in the caller.
        enum State : int32_t { kIdle = 0, kQueued = 1, kClaimed = 2, kDone = 3, kCancelled = 4, kFailed = 5 };
        std::atomic<int32_t> state{kIdle};
    };

    explicit BAudioTaskQueue(const DeviceInfo* device = nullptr);
    BAudioTaskQueue(const BAudioTaskQueue&) = delete;
    BAudioTaskQueue& operator=(const BAudioTaskQueue&) = delete;
    ~BAudioTaskQueue();

    void SetDeviceInfo(const DeviceInfo* device) { device_.store(device); }

    // Runs the task's work once and returns when it has run: on the audio
    // thread between two blocks when it runs, else in the caller's thread,
    // never while a block is in progress and never beside another direct task.
    // Throws std::runtime_error when the work threw on the audio thread, and
    // when the audio thread hangs inside a block: the work has not run then.
    void RunSync(Task& task);

    // Audio thread, once at the end of every render call: runs every waiting
    // task, the last pushed first, and wakes its caller. Never blocks; a pass is
    // skipped while a task runs directly in another thread. Inline: most
    // blocks find nothing queued, and no lock is taken then. A task queued
    // from now on waits for the next block, as one queued just after the
    // pass would.
    void ProcessPending()
    {
        if (pending_.load() == nullptr)
            EndBlock();
        else
            ServePending();
    }
    // Audio thread, at the start of every render call; the block lasts until
    // the ProcessPending that ends it. False when a task runs directly in
    // another thread: the block then must not touch the engine's objects, and
    // it has already ended. Inline: every buffer calls it.
    bool RegisterAudioThread();
    // Audio thread, when it stops: returns whether it was running. Calling
    // ProcessPending afterwards hands waiting callers their tasks at once.
    bool MarkStopped();
    // Any thread but the audio thread, once the host stopped or holds
    // processing (no block starts until it resumes): the queue counts as
    // stopped, and every caller still waiting takes its task back and runs it
    // itself at once. Returns whether the queue was running.
    bool ProcessingStopped();
    // The host starts processing: marks the queue running; returns whether it was.
    bool MarkRunning() { return audioRunning_.exchange(true); }

    // Whether this thread is inside one of its blocks now: from its
    // RegisterAudioThread to the ProcessPending that ends the block, and in a
    // task pass. A thread that rendered before is no audio thread between its
    // blocks, so that another thread may take over the render.
    bool IsAudioThread() const { return blockOfThread_ == this; }
    bool IsAudioRunning() const { return audioRunning_.load(); }
    // Set by the engine's processing lock once the audio thread stopped
    // processing, cleared by the unlock.
    void SetDirectMode(bool on);
    bool IsDirectMode() const { return directMode_.load(); }
    // Whether a task runs in another thread while the audio thread counts as
    // stopped.
    bool HasDirectTasks() const { return directCount_.load() > 0; }

    // Whether the audio thread is between RegisterAudioThread and the end of
    // its ProcessPending.
    bool IsInBlock() const { return inBlock_.load(); }

    // Waits for the audio thread that ran out without an answer: the queue's
    // own and those the engine reports through CountTimeout.
    uint32_t GetTimeoutCount() const { return timeoutCount_.load(); }
    void CountTimeout();
    // The same, summed over every queue of the process (at exit the engines
    // are gone).
    static uint32_t GetProcessTimeoutCount();
    // Tasks waiting for the audio thread now. Takes the lock, so never from
    // the audio thread.
    size_t CountPending();

    // The wait for the audio thread in milliseconds for a device buffer of
    // `bufferFrames` at `sampleRate`: about 12.9 buffer durations within
    // 300..8000, or 8000 when either is 0.
    static uint32_t ComputeTimeoutMs(uint32_t bufferFrames, double sampleRate);
    // A block that outlasts this many waits past the first is taken for hung:
    // RunSync then gives up rather than run the task beside it.
    static constexpr uint32_t kStalledBlockWaits = 4;

private:
    void EndBlock()
    {
        // Only the start must be ordered against a direct runner's count: a
        // runner that still sees the block waits, and the release hands it
        // the block's writes without a locked store.
        inBlock_.store(false, std::memory_order_release);
        blockOfThread_ = nullptr;
    }
    void ServePending();
    uint32_t CurrentTimeoutMs() const;
    // With directLock_ held: runs the work in this thread with the direct count
    // raised, once no block is in progress. With `onlyWhileStopped`, returns
    // false without running when the audio thread registered meanwhile.
    bool RunDirectLocked(Task& task, std::chrono::steady_clock::time_point giveUp, bool onlyWhileStopped);
    std::chrono::steady_clock::time_point GiveUpTime(uint32_t timeoutMs) const;
    void Push(Task& task);
    // Caller side, with lock_ held: unlinks the task when it is still queued.
    void Unlink(Task& task);
    // Takes lock_, reporting while the audio thread keeps it in a long pass.
    void LockReporting(uint32_t sliceMs);
    void WaitForClaimedTask(Task& task, uint32_t sliceMs);

    // Head of the lock-free stack of waiting tasks. Callers push at the head;
    // tasks leave it only under lock_ (the audio thread's pass, or a caller
    // taking its task back), so a task cannot leave and come back between a
    // remover's read and its compare-and-swap: a plain pointer is ABA-safe.
    std::atomic<Task*> pending_{nullptr};
    std::atomic<bool> audioRunning_{false};
    std::atomic<bool> inBlock_{false};
    std::atomic<bool> directMode_{false};
    // The thread that registered last; between its blocks its tasks run
    // directly, once no other thread is inside a block.
    std::atomic<std::thread::id> audioThreadId_{};
    // The queue whose block this thread is inside now.
    static inline thread_local const BAudioTaskQueue* blockOfThread_ = nullptr;
    BWakeAtomic<int32_t> directCount_{0};
    // Guards taking tasks off the stack and direct mode; the audio thread only
    // tries it, and skips its pass when it is held.
    std::recursive_mutex lock_;
    // Serialises the tasks that run outside the audio thread.
    std::recursive_mutex directLock_;
    std::atomic<const DeviceInfo*> device_;
    std::atomic<uint32_t> timeoutCount_{0};
};

inline bool BAudioTaskQueue::RegisterAudioThread()
{
    // The same thread block after block: a locked write only on a change.
    if (const std::thread::id self = platform::currentThreadId(); audioThreadId_.load(std::memory_order_relaxed) != self)
        audioThreadId_.store(self);
    // In block before the direct count is read, as a direct runner raises the
    // count before it reads this: one of the two always sees the other. The
    // runner pays the fence between the two: a full one here every block
    // would cost more than the rest of an idle block's task handling.
    inBlock_.store(true, std::memory_order_relaxed);
    platform::lightFence();
    // Only inBlock_ keeps a direct runner out of the block: a runner that
    // misses this store waits the block out and runs its task itself.
    audioRunning_.store(true, std::memory_order_release);
    if (directCount_.load(std::memory_order_acquire) > 0) {
        inBlock_.store(false);
        return false;
    }
    blockOfThread_ = this;
    return true;
}
