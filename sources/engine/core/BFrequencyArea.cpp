/*
 * Runs the area's allocation on its own thread, storing a failure in the future for Finish to
 * rethrow.
 */
#include "engine/core/BFrequencyArea.h"

#include "engine/core/BDsp.h"

void BFrequencyArea::Start(BPoolMem* pool, uint32_t bytes)
{
    task_ = std::async(std::launch::async, [this, pool, bytes] {
        area_.SetAllocator(pool);
        if (area_.Allocate(bytes, true) != kMemOK)
            throw BEngineConstructionError("no memory for the spectral area");
    });
}
