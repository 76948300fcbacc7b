#pragma once
// The process-wide queue of jobs that must run on the UI thread. Any thread
// queues a job without blocking; the UI thread runs the jobs one at a time,
// oldest first, when the posted wake-up event reaches it or when it calls
// ProcessPending itself.

#include "gp/PreAllocatedAtomicStack.h"
#include "uia/AsyncEventTarget.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace OV::UIA {

class InvokeInGuiThread : public AsyncEventTarget {
public:
    // Calling an empty job throws std::bad_function_call on the UI thread.
    using Job = std::function<void()>;
    static constexpr int32_t kRunJobsEvent = 0;
    static constexpr uint32_t kNodesPerStack = 2048;

    // Makes the calling thread the UI thread and builds the process-wide queue.
    static void create();
    // Jobs still queued are destroyed without running.
    static void destroy();
    static InvokeInGuiThread* instance();
    // True on the thread that called create(), for good.
    static bool isGuiThread();

    // With runNow on the UI thread: runs the queued jobs, then this one, before
    // returning. Otherwise queues the job and returns at once; without a queue
    // the job is dropped.
    static void Invoke(Job job, bool runNow);
    // For the audio thread: queues without growing the queue, so it neither
    // allocates nor locks. Non-zero when the job was not queued (no queue, or
    // no free node: then counted in the input stack's refusedPushes()).
    static int32_t InvokeRealTime(Job job);
    // Runs queued jobs until none is left; a job may call it too and so run the
    // jobs queued after it.
    static void ProcessPending();

    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    const GP::PreAllocatedAtomicQueue<Job>& queue() const { return queue_; }

private:
    InvokeInGuiThread();
    ~InvokeInGuiThread() override = default;
    void wake();

    GP::PreAllocatedAtomicQueue<Job> queue_;
    std::atomic<uint32_t> drainGuard_{0};
    // One wake-up in flight at a time: a burst of jobs costs one posted event,
    // and a producer that finds one pending neither locks nor allocates.
    std::atomic<bool> wakePending_{false};
};

} // namespace OV::UIA
