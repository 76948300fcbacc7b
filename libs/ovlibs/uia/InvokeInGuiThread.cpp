#include "uia/InvokeInGuiThread.h"

#include "gp/DeviceNotification.h"

#include <utility>

namespace OV::UIA {

namespace {

std::atomic<InvokeInGuiThread*> guiJobQueue{nullptr};
thread_local bool onGuiThread = false;

} // namespace

InvokeInGuiThread::InvokeInGuiThread()
    : queue_(GP::PreAllocatedAtomicStack<Job>::kRefuse, int32_t(kNodesPerStack))
{
    // Made ahead in full; later pushes from ordinary threads may grow it.
    queue_.setGrowthMode(GP::PreAllocatedAtomicStack<Job>::kGrowByTotal);
}

void InvokeInGuiThread::create()
{
    onGuiThread = true;
    delete guiJobQueue.exchange(new InvokeInGuiThread);
    // The library's device broadcasts reach their listeners here.
    GP::setDeviceNotificationPoster([](std::function<void()> job) { Invoke(std::move(job), false); });
}

void InvokeInGuiThread::destroy()
{
    GP::setDeviceNotificationPoster({});
    delete guiJobQueue.exchange(nullptr);
}

InvokeInGuiThread* InvokeInGuiThread::instance()
{
    return guiJobQueue.load();
}

bool InvokeInGuiThread::isGuiThread()
{
    return onGuiThread;
}

void InvokeInGuiThread::Invoke(Job job, bool runNow)
{
    if (runNow && onGuiThread) {
        ProcessPending();
        job();
        return;
    }
    InvokeInGuiThread* self = instance();
    if (self != nullptr && self->queue_.push(std::move(job)) == GP::PreAllocatedAtomicStack<Job>::kPushed)
        self->wake();
}

int32_t InvokeInGuiThread::InvokeRealTime(Job job)
{
    InvokeInGuiThread* self = instance();
    if (self == nullptr)
        return GP::PreAllocatedAtomicStack<Job>::kNoFreeNode;
    const int32_t result = self->queue_.pushRealTime(std::move(job));
    if (result == GP::PreAllocatedAtomicStack<Job>::kPushed)
        self->wake();
    return result;
}

void InvokeInGuiThread::wake()
{
    if (!wakePending_.exchange(true))
        postAsyncEvent(getAsyncId(), kRunJobsEvent);
}

void InvokeInGuiThread::ProcessPending()
{
    InvokeInGuiThread* self = instance();
    if (self == nullptr)
        return;
    for (;;) {
        Job job;
        bool taken = false;
        if (self->drainGuard_.fetch_add(1) == 0)
            taken = self->queue_.pop(job);
        self->drainGuard_.fetch_sub(1);
        if (!taken)
            return;
        job(); // outside the guard, so that the job may drain further itself
    }
}

bool InvokeInGuiThread::onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/)
{
    if (event == kRunJobsEvent) {
        // Cleared before the drain: a job queued after this point posts anew.
        wakePending_.store(false);
        ProcessPending();
    }
    return true;
}

} // namespace OV::UIA
