#pragma once
// The queue between the editing thread's batches and one finalization worker.
// The worker takes a queued batch, finalizes it and leaves it finalized with
// its result, or idle when it was asked to stop. One mutex guards both lists,
// their lengths and every batch's state; no path takes it twice.

#include "dsp/structure/finalization/FinalizationBatch.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace OV::SD {

class FinalizationDispatcher {
public:
    FinalizationDispatcher() = default;
    FinalizationDispatcher(const FinalizationDispatcher&) = delete;
    FinalizationDispatcher& operator=(const FinalizationDispatcher&) = delete;

    // Worker: waits for the oldest queued batch and marks it being finalized;
    // null once `shutDown` has been called.
    FinalizationBatch* takeWork();
    // Worker, while finalizing: the editing thread waits to take the batch back.
    bool stopRequested() const { return stopRequest_.load(std::memory_order_acquire) != 0; }
    // Worker: the batch is finalized with `result` (taken over), or, when a
    // stop was requested or there is no result, idle with the result freed;
    // true when it is finalized.
    bool finishWork(FinalizationBatch& batch, CodeBlockEntry* result);
    // Wakes the worker for good.
    void shutDown();

    int32_t queueLength() const;
    int32_t finishedCount() const;

private:
    friend void publishBatch(FinalizationBatch& batch) noexcept;
    friend void withdraw(FinalizationDispatcher& dispatcher, FinalizationBatch& batch);

    struct BatchList {
        FinalizationBatch* head = nullptr;
        FinalizationBatch* tail = nullptr;
        void pushFront(FinalizationBatch* batch);
        void unlink(FinalizationBatch* batch);
    };

    BatchList queue_;
    int32_t queueLength_ = 0;
    BatchList finished_;
    int32_t lengthAtLastSignal_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable finalizationFinished_;
    std::condition_variable workAvailable_;
    std::atomic<uint8_t> stopRequest_{0};
    bool shutDown_ = false;
};

} // namespace OV::SD
