#pragma once
// The spectral work's scratch area. Filling it is slow, so it is prepared on a
// thread of its own while the rest of the engine is built.

#include "memory/BHeapMem.h"

#include <cstdint>
#include <future>

class BPoolMem;

class BFrequencyArea {
public:
    // Starts the preparation from `pool`; Finish waits for it.
    void Start(BPoolMem* pool, uint32_t bytes);
    // Throws BEngineConstructionError when there was no memory.
    void Finish() { task_.get(); }
    // After another part of the build failed: waits, dropping its outcome.
    void Abandon()
    {
        if (task_.valid())
            task_.wait();
    }
    const BHeapMem& Get() const { return area_; }

private:
    BHeapMem area_{true};
    std::future<void> task_;
};
