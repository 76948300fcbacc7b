#pragma once
// A list node that owns one buffer: the buffer's block comes from the engine
// pool, the node itself from whichever pool made it (PoolNewBufferNodes).

#include "memory/BHeapMem.h"

#include <cstdint>

class BPoolMem;

struct BBufferNode {
    // The buffer is owned and takes its blocks from the process-wide engine pool.
    BBufferNode();
    BBufferNode(const BBufferNode&) = delete;
    BBufferNode& operator=(const BBufferNode&) = delete;

    BHeapMem buffer{true};
    int32_t count = 0;
    BBufferNode* next = nullptr;
};

// `count` nodes in one zeroed block of `pool`; null when the pool has no room
// (nothing is constructed then) or count is not positive.
BBufferNode* PoolNewBufferNodes(BPoolMem* pool, int32_t count);
