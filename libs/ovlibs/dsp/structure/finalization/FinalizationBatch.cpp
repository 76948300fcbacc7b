#include "dsp/structure/finalization/FinalizationBatch.h"

#include "dsp/structure/finalization/FinalizationDispatcher.h"

#include <atomic>

namespace OV::SD {

namespace {

std::atomic<bool> synchronousMode{false};

constexpr int32_t kSharedUnitKind = 2;

} // namespace

FinalizationBatch::~FinalizationBatch()
{
    if (dispatcher != nullptr)
        withdraw(*dispatcher, *this);
    releaseCodeBlock(result);
}

void setSynchronousFinalization(bool on) { synchronousMode.store(on, std::memory_order_relaxed); }

bool synchronousFinalization() { return synchronousMode.load(std::memory_order_relaxed); }

void enterBatch(FinalizationBatch& batch)
{
    if (batch.depth < 1 && batch.pending != 0 && batch.dispatcher != nullptr)
        withdraw(*batch.dispatcher, batch);
    ++batch.depth;
}

void leaveBatch(FinalizationBatch& batch) noexcept
{
    if (--batch.depth < 1)
        publishBatch(batch);
}

void publishBatch(FinalizationBatch& batch) noexcept
{
    if (batch.modified == 0 || !batch.needsFinalization())
        return;
    for (FinalizationUnit* unit = batch.units(); unit != nullptr; unit = unit->next) {
        if (unit->changed == 0)
            continue;
        if (unit->kind == kSharedUnitKind && unit->shared != nullptr && unit->shared->useCount() < 1)
            unit->pendingCount = 0;
        unit->changed = 0;
    }
    // The change is handed on: a later bracket that changes nothing queues nothing.
    batch.modified = 0;
    if (synchronousFinalization() || batch.dispatcher == nullptr) {
        batch.pending = 0;
        batch.finalizeNow(kFinalizeNowCode, FinalizeParameters{});
        return;
    }
    batch.pending = 1;
    FinalizationDispatcher& dispatcher = *batch.dispatcher;
    {
        std::lock_guard lock(dispatcher.mutex_);
        if (batch.state != FinalizationBatch::kIdle)
            return;
        dispatcher.queue_.pushFront(&batch);
        ++dispatcher.queueLength_;
        batch.collected = 0;
        batch.state = FinalizationBatch::kQueued;
        dispatcher.lengthAtLastSignal_ = dispatcher.queueLength_;
    }
    dispatcher.workAvailable_.notify_one();
}

void withdraw(FinalizationDispatcher& dispatcher, FinalizationBatch& batch)
{
    CodeBlockEntry* discarded = nullptr;
    {
        std::unique_lock lock(dispatcher.mutex_);
        const int32_t found = batch.state;
        if (found == FinalizationBatch::kQueued) {
            dispatcher.queue_.unlink(&batch);
            --dispatcher.queueLength_;
            batch.state = FinalizationBatch::kIdle;
        } else if (found == FinalizationBatch::kFinalizing) {
            dispatcher.stopRequest_.exchange(1, std::memory_order_acq_rel);
            dispatcher.finalizationFinished_.wait(lock,
                                                  [&] { return batch.state != FinalizationBatch::kFinalizing; });
        }
        if (batch.state == FinalizationBatch::kFinalized) {
            dispatcher.finished_.unlink(&batch);
            batch.state = FinalizationBatch::kIdle;
            discarded = batch.result;
            batch.result = nullptr;
        }
        if (found != FinalizationBatch::kIdle) {
            batch.collected = 0;
            batch.modified = 1;
        }
        batch.pending = 0;
    }
    releaseCodeBlock(discarded);
}

} // namespace OV::SD
