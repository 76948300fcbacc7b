#include "dsp/structure/finalization/FinalizationDispatcher.h"

namespace OV::SD {

void FinalizationDispatcher::BatchList::pushFront(FinalizationBatch* batch)
{
    batch->previous = nullptr;
    batch->next = head;
    if (head != nullptr)
        head->previous = batch;
    else
        tail = batch;
    head = batch;
}

void FinalizationDispatcher::BatchList::unlink(FinalizationBatch* batch)
{
    if (batch->previous != nullptr)
        batch->previous->next = batch->next;
    else
        head = batch->next;
    if (batch->next != nullptr)
        batch->next->previous = batch->previous;
    else
        tail = batch->previous;
    batch->previous = batch->next = nullptr;
}

FinalizationBatch* FinalizationDispatcher::takeWork()
{
    std::unique_lock lock(mutex_);
    workAvailable_.wait(lock, [&] { return shutDown_ || queue_.tail != nullptr; });
    if (shutDown_)
        return nullptr;
    // New work enters at the head: the tail waited longest.
    FinalizationBatch* batch = queue_.tail;
    queue_.unlink(batch);
    --queueLength_;
    stopRequest_.store(0, std::memory_order_release);
    batch->state = FinalizationBatch::kFinalizing;
    return batch;
}

bool FinalizationDispatcher::finishWork(FinalizationBatch& batch, CodeBlockEntry* result)
{
    bool finalized = false;
    {
        std::lock_guard lock(mutex_);
        if (result != nullptr && !stopRequested()) {
            finished_.pushFront(&batch);
            batch.result = result;
            batch.state = FinalizationBatch::kFinalized;
            finalized = true;
        } else {
            // Gone before the waiting editor goes on.
            releaseCodeBlock(result);
            batch.state = FinalizationBatch::kIdle;
        }
    }
    finalizationFinished_.notify_all();
    return finalized;
}

void FinalizationDispatcher::shutDown()
{
    {
        std::lock_guard lock(mutex_);
        shutDown_ = true;
    }
    workAvailable_.notify_all();
}

int32_t FinalizationDispatcher::queueLength() const
{
    std::lock_guard lock(mutex_);
    return queueLength_;
}

int32_t FinalizationDispatcher::finishedCount() const
{
    std::lock_guard lock(mutex_);
    int32_t count = 0;
    for (const FinalizationBatch* batch = finished_.head; batch != nullptr; batch = batch->next)
        ++count;
    return count;
}

} // namespace OV::SD
