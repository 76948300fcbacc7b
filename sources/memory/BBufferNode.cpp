/*
 * Makes list nodes in one pool block, with their buffers tied to the engine pool, and hands a node
 * back to a pool.
 */
#include "memory/BBufferNode.h"

#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <cstring>
#include <new>

BBufferNode::BBufferNode()
{
    buffer.SetAllocator(GetGlobalEnginePool());
}

BBufferNode* PoolNewBufferNodes(BPoolMem* pool, int32_t count)
{
    if (pool == nullptr || count <= 0)
        return nullptr;
    const size_t bytes = sizeof(BBufferNode) * static_cast<size_t>(count);
    void* block = pool->Allocate(bytes);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, bytes);
    auto* nodes = static_cast<BBufferNode*>(block);
    // Zeroed memory is not yet a node: the constructor makes the buffer owning and sets its
    // allocator.
    for (int32_t i = 0; i < count; ++i)
        new (nodes + i) BBufferNode();
    return nodes;
}

void BPoolMem::FreeBufferNode(BBufferNode* node)
{
    FreeListNode(node);
}
