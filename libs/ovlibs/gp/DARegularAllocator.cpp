/*
 * Hands out nodes of one size from blocks that grow in node count. A link word in front of each
 * object holds its block while the node is in use and the next free node while it is free, so
 * deallocate finds the block without a search. One list holds the blocks, a second those that can
 * still give a node; allocate takes from the head of the second and adds a block when it is empty.
 * The public methods take lock_, and the private list and block helpers rely on their caller
 * holding it.
 */
#include "gp/DARegularAllocator.h"

#include <algorithm>
#include <new>

namespace OV::GP::DA {

// Sits at the start of the block's own memory, with the nodes behind it. A block is in the
// with-free list exactly while used is below count.
struct RegularAllocator::Block {
    Block* next;
    Block* previous;
    Block* nextWithFree;
    Block* previousWithFree;
    // A free node's link holds the next free node of its block.
    std::byte* freeHead;
    // The nodes never taken yet, from `uncarved` to the block's end: handed
    // out in turn once the free list is empty, so a block's pages become
    // resident as its nodes are used, not all when it is made.
    std::byte* uncarved;
    size_t used;
    size_t count;
};

namespace {

constexpr size_t kLinkSize = sizeof(void*);

void*& nodeLink(std::byte* object) noexcept { return *reinterpret_cast<void**>(object - kLinkSize); }

} // namespace

// With 8-byte pointers an object of 20 bytes takes a node of 32 bytes, or 64 when aligned to 32. A
// growth count of 0 becomes 1, and a maximum below it is raised to it. Members initialise in
// declaration order, so initialGrowthCount_ must stay declared ahead of the two that read it.
RegularAllocator::RegularAllocator(size_t objectSize, size_t growthCount, size_t maximumGrowthCount, int32_t flags)
    : objectOffset_((flags & kAlignTo32) != 0 ? 32 : kLinkSize),
      nodeSize_((flags & kAlignTo32) != 0 ? (32 + objectSize + 31) & ~size_t(31) : (kLinkSize + objectSize + 7) & ~size_t(7)),
      initialGrowthCount_(std::max<size_t>(growthCount, 1)),
      maximumGrowthCount_(std::max(maximumGrowthCount, initialGrowthCount_)), flags_(flags),
      growthCount_(initialGrowthCount_)
{
}

RegularAllocator::~RegularAllocator() { releaseAll(); }

size_t RegularAllocator::blockBytes(size_t count) const noexcept
{
    // The extra 24 bytes cover rounding the first node up to 32 from an address that is a multiple
    // of 8. giveBack subtracts the same formula, which keeps totalBytes_ exact.
    return count * nodeSize_ + sizeof(Block) + ((flags_ & kAlignTo32) != 0 ? 24 : 0);
}

void* RegularAllocator::allocate()
{
    std::lock_guard guard(lock_);
    Block* block = withFreeHead_ != nullptr ? withFreeHead_ : addBlock();
    // Raised when memory runs out and also when a single-block allocator is full.
    if (block == nullptr) throw std::bad_alloc();
    std::byte* object = block->freeHead;
    if (object != nullptr) {
        block->freeHead = static_cast<std::byte*>(nodeLink(object));
    } else {
        // With no freed node, the nodes carved so far are all in use, and used is below count, so
        // one more fits.
        object = block->uncarved;
        block->uncarved += nodeSize_;
    }
    nodeLink(object) = block;
    // A full block leaves the list at once, so its head can serve the next call without a check.
    if (++block->used == block->count) unlinkWithFree(block);
    return object;
}

void RegularAllocator::deallocate(void* pointer) noexcept
{
    if (pointer == nullptr) return;
    auto* object = static_cast<std::byte*>(pointer);
    std::lock_guard guard(lock_);
    // The block must be read before the next line overwrites the same word. The pointer has to
    // come from this allocator and still be in use.
    auto* block = static_cast<Block*>(nodeLink(object));
    nodeLink(object) = block->freeHead;
    block->freeHead = object;
    // Compares the count before the decrement: a full block of 4 rejoins the list as used drops to
    // 3. This comes before giveBack, which unlinks the block, and matters for blocks of one node.
    if (block->used-- == block->count) linkWithFree(block);
    // The first block stays even when empty; later ones go back as soon as their last node is
    // freed.
    if (block->used == 0 && block != firstBlock_) giveBack(block);
}

// Frees blocks with nodes still in use too, without running destructors, so pointers handed out
// before become invalid. The allocator then starts again at its initial growth count.
void RegularAllocator::releaseAll() noexcept
{
    std::lock_guard guard(lock_);
    for (Block* block = newestBlock_; block != nullptr;) {
        Block* next = block->next;
        ::operator delete[](block);
        block = next;
    }
    firstBlock_ = newestBlock_ = withFreeHead_ = withFreeTail_ = nullptr;
    blockCount_ = totalBytes_ = largestBlockCount_ = 0;
    growthCount_ = initialGrowthCount_;
}

size_t RegularAllocator::getGrowthCount() const
{
    std::lock_guard guard(lock_);
    return growthCount_;
}

size_t RegularAllocator::getBlockCount() const
{
    std::lock_guard guard(lock_);
    return blockCount_;
}

size_t RegularAllocator::getTotalBytes() const
{
    std::lock_guard guard(lock_);
    return totalBytes_;
}

RegularAllocator::Block* RegularAllocator::addBlock()
{
    if ((flags_ & kSingleBlock) != 0 && firstBlock_ != nullptr) return nullptr;
    const size_t count = growthCount_;
    const size_t bytes = blockBytes(count);
    auto* memory = static_cast<std::byte*>(::operator new[](bytes, std::nothrow));
    if (memory == nullptr) return nullptr;

    // The first node's object sits objectOffset_ past the header (rounded up
    // to 32 for aligned nodes).
    const auto base = reinterpret_cast<uintptr_t>(memory + sizeof(Block));
    const uintptr_t firstNode = (flags_ & kAlignTo32) != 0 ? (base + 31) & ~uintptr_t(31) : base;
    // Points at the first node's object, not at the node's start, so stepping by nodeSize_ goes
    // from object to object.
    auto* first = reinterpret_cast<std::byte*>(firstNode) + objectOffset_;
    auto* block = new (memory) Block{newestBlock_, nullptr, nullptr, nullptr, nullptr, first, 0, count};
    if (newestBlock_ != nullptr) newestBlock_->previous = block;
    newestBlock_ = block;
    if (firstBlock_ == nullptr) firstBlock_ = block;
    linkWithFree(block);

    totalBytes_ += bytes;
    ++blockCount_;
    largestBlockCount_ = std::max(largestBlockCount_, count);
    // Starting at 4 with a maximum of 16, the blocks get 4, 8, 16 and 16 nodes.
    if (growthCount_ >= largestBlockCount_) growthCount_ = std::min(growthCount_ * 2, maximumGrowthCount_);
    return block;
}

void RegularAllocator::giveBack(Block* block) noexcept
{
    totalBytes_ -= blockBytes(block->count);
    --blockCount_;
    // Takes back the last doubling: after blocks of 4 and 8 the next would have 16, but once the 8
    // is returned it has 8 again.
    if (block->count >= largestBlockCount_) growthCount_ = largestBlockCount_;
    unlinkWithFree(block);
    if (block->previous != nullptr) block->previous->next = block->next;
    else newestBlock_ = block->next;
    if (block->next != nullptr) block->next->previous = block->previous;
    ::operator delete[](block);
}

// Appends at the tail, so allocate goes on filling the block at the head.
void RegularAllocator::linkWithFree(Block* block) noexcept
{
    block->nextWithFree = nullptr;
    block->previousWithFree = withFreeTail_;
    if (withFreeTail_ != nullptr) withFreeTail_->nextWithFree = block;
    else withFreeHead_ = block;
    withFreeTail_ = block;
}

// The block must be in the list: with both links null it counts as the sole entry, and head and
// tail are cleared.
void RegularAllocator::unlinkWithFree(Block* block) noexcept
{
    if (block->previousWithFree != nullptr) block->previousWithFree->nextWithFree = block->nextWithFree;
    else withFreeHead_ = block->nextWithFree;
    if (block->nextWithFree != nullptr) block->nextWithFree->previousWithFree = block->previousWithFree;
    else withFreeTail_ = block->previousWithFree;
    block->nextWithFree = block->previousWithFree = nullptr;
}

} // namespace OV::GP::DA
