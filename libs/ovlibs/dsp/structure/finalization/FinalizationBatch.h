#pragma once
// The bracket around every change a structure's owner must hear about. The
// outermost bracket's close hands a finalization (the host's compilation of
// the tree) to the dispatcher's worker, or runs it at once in synchronous
// mode; opening a bracket takes back whatever is queued, running or waiting.
// Brackets: the editing thread only.

#include "dsp/structure/finalization/CompiledCodeBlock.h"

#include <cstdint>

namespace OV::SD {

class FinalizationDispatcher;

// One compiled piece of the batch, kept by the host.
struct FinalizationUnit {
    FinalizationUnit* next = nullptr;
    uintptr_t changed = 0; // non-zero: changed since the last publish
    int32_t pendingCount = 0;
    CountedObject* shared = nullptr;
    int32_t kind = 0;
};

// The zeroed parameter block handed to finalizeNow.
struct FinalizeParameters {
    uint8_t bytes[32] = {};
};

constexpr int32_t kFinalizeNowCode = 8000;

class FinalizationBatch {
public:
    enum State : int32_t { kIdle = 0, kQueued = 1, kFinalizing = 2, kFinalized = 3 };

    FinalizationBatch() = default;
    FinalizationBatch(const FinalizationBatch&) = delete;
    FinalizationBatch& operator=(const FinalizationBatch&) = delete;
    // Takes back what the dispatcher holds, then frees the result.
    virtual ~FinalizationBatch();

    virtual FinalizationUnit* units() = 0;
    virtual void finalizeNow(int32_t code, const FinalizeParameters& parameters) = 0;
    virtual bool needsFinalization() = 0;

    // Links in one of the dispatcher's lists, and the state, under its mutex.
    FinalizationBatch* previous = nullptr;
    FinalizationBatch* next = nullptr;
    int32_t depth = 0; // open brackets
    FinalizationDispatcher* dispatcher = nullptr;
    int32_t state = kIdle;
    CodeBlockEntry* result = nullptr; // owned; none while idle
    uint8_t pending = 0;   // handed to the dispatcher, not yet taken back
    uint8_t modified = 0;  // changed inside the current bracket
    uint8_t collected = 0; // cleared when queued or taken back
};

// In synchronous mode the outermost close finalizes at once.
void setSynchronousFinalization(bool on);
bool synchronousFinalization();

void enterBatch(FinalizationBatch& batch);
// Publishes when the outermost bracket closes; marks nothing itself.
void leaveBatch(FinalizationBatch& batch) noexcept;
// Queues or runs a finalization when something changed and the host wants one.
void publishBatch(FinalizationBatch& batch) noexcept;
// Takes a queued, running or finished finalization back, releasing its
// result; what it took back leaves the batch modified, so the next close
// replaces it.
void withdraw(FinalizationDispatcher& dispatcher, FinalizationBatch& batch);

// A bracket for one change; without a batch (the module is not inserted) it
// does nothing. Closes also when the change throws.
class BatchBracket {
public:
    explicit BatchBracket(FinalizationBatch* batch) : batch_(batch)
    {
        if (batch_ != nullptr)
            enterBatch(*batch_);
    }
    ~BatchBracket()
    {
        if (batch_ != nullptr)
            leaveBatch(*batch_);
    }
    BatchBracket(const BatchBracket&) = delete;
    BatchBracket& operator=(const BatchBracket&) = delete;

    // The change went through.
    void markModified()
    {
        if (batch_ != nullptr)
            batch_->modified = 1;
    }

private:
    FinalizationBatch* batch_;
};

} // namespace OV::SD
