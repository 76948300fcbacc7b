#pragma once
// Holds the engine's processing lock for a scope: the engine is silent and no
// voice plays while it lives.

#include "engine/core/BEngine.h"

class BProcessingLock {
public:
    explicit BProcessingLock(BEngine& engine, bool flushStreaming = false) : engine_(engine)
    {
        engine_.LockProcessing(flushStreaming);
    }
    ~BProcessingLock() { engine_.UnlockProcessing(); }
    BProcessingLock(const BProcessingLock&) = delete;
    BProcessingLock& operator=(const BProcessingLock&) = delete;

private:
    BEngine& engine_;
};
