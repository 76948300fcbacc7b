#pragma once
// The MIDI sequences that scripts of the rack or of one instrument record and
// play. The record lives in the process-wide engine pool; its lists use the
// engine's own pool.

#include "engine/patch/BPoolVector.h"
#include "memory/BPoolString.h"

#include <cstdint>

class BPoolMem;

struct BMidiSequenceArea {
    BPoolString name;
    int32_t bounds[4] = {-1, -1, -1, -1};
};

struct BMidiSequenceBuffer {
    explicit BMidiSequenceBuffer(BPoolMem* listAllocator);
    BMidiSequenceBuffer(const BMidiSequenceBuffer&) = delete;
    BMidiSequenceBuffer& operator=(const BMidiSequenceBuffer&) = delete;

    BPoolMem* allocator;
    BPoolVector<BMidiSequenceArea> areas;
    BPoolMem* listAllocator;
    int32_t currentIndex = -1;
    BPoolVector<void*> sequences;
    BPoolVector<void*> lists[3];

    // `count` records from `pool`, each holding one area "Untitled"; null when
    // the pool cannot serve them.
    static BMidiSequenceBuffer* CreateArray(BPoolMem* pool, int32_t count, BPoolMem* listAllocator);
    // Destroys the records (their lists first) and returns the block to `pool`.
    static void DestroyArray(BPoolMem* pool, BMidiSequenceBuffer* array, int32_t count);
};
