/*
 * Splits one pool allocation into equal blocks and hands them out through a stack of free block
 * indices stored behind them. Build has to succeed before Take can return anything, and Free ends
 * the life of every block still out. Nothing here locks, so callers must keep these calls from
 * overlapping.
 */
#include "engine/patch/BModuleCopyArea.h"

#include "memory/BPoolMem.h"
#include "platform/ZeroPages.h"

#include <cstddef>
#include <utility>

bool BModuleCopyArea::Build(BPoolMem* pool, int32_t blocks, int32_t blockBytes)
{
    // The old area goes first, so a failed build leaves an empty one, from which Take returns
    // null.
    Free();
    if (pool == nullptr || blocks <= 0 || blockBytes <= 0)
        return false;
    // Rounds up to a multiple of the alignment: were it 16, 100 bytes would become 112.
    const int32_t rounded = (blockBytes + kAlignment - 1) / kAlignment * kAlignment;
    const size_t bytes = size_t(blocks) * size_t(rounded) + size_t(blocks) * sizeof(int32_t);
    auto* data = static_cast<uint8_t*>(pool->Allocate(bytes));
    if (data == nullptr)
        return false;
    // Before the voices write their copies: the voice walk reads every
    // voice's block, one or two pages apart.
    platform::adviseLargePages(data, bytes);
    pool_ = pool;
    data_ = data;
    freeList_ = reinterpret_cast<int32_t*>(data + size_t(blocks) * size_t(rounded));
    blockBytes_ = rounded;
    blocks_ = blocks;
    freeCount_ = blocks;
    // The first blocks are taken first.
    for (int32_t i = 0; i < blocks; ++i)
        freeList_[i] = blocks - 1 - i;
    return true;
}

void BModuleCopyArea::Free()
{
    if (pool_ != nullptr)
        pool_->Free(data_);
    pool_ = nullptr;
    data_ = nullptr;
    freeList_ = nullptr;
    blockBytes_ = blocks_ = freeCount_ = 0;
}

void BModuleCopyArea::Swap(BModuleCopyArea& other) noexcept
{
    // The blocks stay where they are in memory, but one taken earlier must now be given back to
    // the other object.
    std::swap(pool_, other.pool_);
    std::swap(data_, other.data_);
    std::swap(freeList_, other.freeList_);
    std::swap(blockBytes_, other.blockBytes_);
    std::swap(blocks_, other.blocks_);
    std::swap(freeCount_, other.freeCount_);
}

void* BModuleCopyArea::Take(int32_t bytes)
{
    if (bytes > blockBytes_ || freeCount_ == 0)
        return nullptr;
    // With three blocks the list starts as 2, 1, 0, so index 0 is popped first. A returned block
    // goes on top and is the next one taken.
    const int32_t index = freeList_[--freeCount_];
    return data_ + size_t(index) * size_t(blockBytes_);
}

void BModuleCopyArea::Give(void* block)
{
    auto* at = static_cast<uint8_t*>(block);
    if (at == nullptr || data_ == nullptr || at < data_ || at >= data_ + size_t(blocks_) * size_t(blockBytes_))
        return;
    const auto offset = size_t(at - data_);
    // Only the start of a block is accepted, and the count check keeps the write inside the list's
    // `blocks_` entries.
    if (offset % size_t(blockBytes_) != 0 || freeCount_ >= blocks_)
        return;
    freeList_[freeCount_++] = static_cast<int32_t>(offset / size_t(blockBytes_));
}
