#include "gp/tlsf.h"

#include <bit>
#include <cstdint>
#include <cstdio>

namespace {

// 64-bit configuration: 8-byte granules, 32 second-level lists per class,
// classes up to 2^32 bytes.
constexpr int kAlignSizeLog2 = 3;
constexpr size_t kAlignSize = size_t{1} << kAlignSizeLog2;
constexpr int kSlIndexCountLog2 = 5;
constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;
constexpr int kFlIndexMax = 32;
constexpr int kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
constexpr int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
constexpr size_t kSmallBlockSize = size_t{1} << kFlIndexShift;

struct BlockHeader {
    // Valid only while the previous physical block is free; it is that block's last word.
    BlockHeader* prevPhys;
    // Usable bytes; the two low bits are flags (sizes are multiples of 8).
    size_t size;
    // Free-list links, inside the memory of a free block.
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

constexpr size_t kFreeBit = 1;
constexpr size_t kPrevFreeBit = 2;
constexpr size_t kFlagBits = kFreeBit | kPrevFreeBit;

// A used block carries only its size word; the previous-block word belongs to
// the block before it.
constexpr size_t kBlockHeaderOverhead = sizeof(size_t);
constexpr size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
constexpr size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
constexpr size_t kBlockSizeMax = size_t{1} << kFlIndexMax;
// A gap in front of an aligned block must hold a whole free block header.
constexpr size_t kGapMinimum = sizeof(BlockHeader);

struct Control {
    BlockHeader blockNull; // every empty list points here
    uint32_t flBitmap;
    uint32_t slBitmap[kFlIndexCount];
    BlockHeader* blocks[kFlIndexCount][kSlIndexCount];
};

static_assert(kBlockStartOffset == 16);
static_assert(kBlockSizeMin == 24);
static_assert(kFlIndexCount == 25);
static_assert(sizeof(Control) == 6536);
static_assert(sizeof(uint32_t) * 8 >= kSlIndexCount);
static_assert(kAlignSize == kSmallBlockSize / kSlIndexCount);

int ffs32(uint32_t word) { return word ? std::countr_zero(word) : -1; }
int flsSize(size_t size) { return size ? static_cast<int>(std::bit_width(size)) - 1 : -1; }

size_t blockSize(const BlockHeader* b) { return b->size & ~kFlagBits; }
void blockSetSize(BlockHeader* b, size_t size) { b->size = size | (b->size & kFlagBits); }
bool blockIsLast(const BlockHeader* b) { return blockSize(b) == 0; }
bool blockIsFree(const BlockHeader* b) { return (b->size & kFreeBit) != 0; }
void blockSetFree(BlockHeader* b) { b->size |= kFreeBit; }
void blockSetUsed(BlockHeader* b) { b->size &= ~kFreeBit; }
bool blockIsPrevFree(const BlockHeader* b) { return (b->size & kPrevFreeBit) != 0; }
void blockSetPrevFree(BlockHeader* b) { b->size |= kPrevFreeBit; }
void blockSetPrevUsed(BlockHeader* b) { b->size &= ~kPrevFreeBit; }

BlockHeader* blockFromPtr(const void* ptr)
{
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<uintptr_t>(ptr) - kBlockStartOffset);
}
void* blockToPtr(const BlockHeader* b)
{
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(b) + kBlockStartOffset);
}
BlockHeader* offsetToBlock(const void* ptr, intptr_t offset)
{
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<intptr_t>(ptr) + offset);
}

BlockHeader* blockPrev(const BlockHeader* b) { return b->prevPhys; }
BlockHeader* blockNext(const BlockHeader* b)
{
    return offsetToBlock(blockToPtr(b), static_cast<intptr_t>(blockSize(b) - kBlockHeaderOverhead));
}
BlockHeader* blockLinkNext(BlockHeader* b)
{
    BlockHeader* next = blockNext(b);
    next->prevPhys = b;
    return next;
}
void blockMarkAsFree(BlockHeader* b)
{
    BlockHeader* next = blockLinkNext(b);
    blockSetPrevFree(next);
    blockSetFree(b);
}
void blockMarkAsUsed(BlockHeader* b)
{
    BlockHeader* next = blockNext(b);
    blockSetPrevUsed(next);
    blockSetUsed(b);
}

size_t alignUp(size_t x, size_t align) { return (x + (align - 1)) & ~(align - 1); }
size_t alignDown(size_t x, size_t align) { return x - (x & (align - 1)); }
uintptr_t alignPtr(uintptr_t p, size_t align) { return (p + (align - 1)) & ~(uintptr_t{align} - 1); }

// 0 for a size of 0 or one the allocator can never hold.
size_t adjustRequestSize(size_t size, size_t align)
{
    if (size == 0 || size >= kBlockSizeMax)
        return 0;
    const size_t aligned = alignUp(size, align);
    if (aligned >= kBlockSizeMax)
        return 0;
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

void mappingInsert(size_t size, int& fl, int& sl)
{
    if (size < kSmallBlockSize) {
        fl = 0;
        sl = static_cast<int>(size / (kSmallBlockSize / kSlIndexCount));
    } else {
        const int top = flsSize(size);
        sl = static_cast<int>((size >> (top - kSlIndexCountLog2)) ^ (size_t{1} << kSlIndexCountLog2));
        fl = top - (kFlIndexShift - 1);
    }
}

// Rounds up to the next list boundary so that any block of the list found fits.
void mappingSearch(size_t size, int& fl, int& sl)
{
    if (size >= kSmallBlockSize)
        size += (size_t{1} << (flsSize(size) - kSlIndexCountLog2)) - 1;
    mappingInsert(size, fl, sl);
}

BlockHeader* searchSuitableBlock(Control* control, int& fl, int& sl)
{
    // A request rounded past the last class can never be met; the tables end there.
    if (fl >= kFlIndexCount)
        return nullptr;
    uint32_t slMap = control->slBitmap[fl] & (~0u << sl);
    if (!slMap) {
        const uint32_t flMap = fl + 1 < 32 ? control->flBitmap & (~0u << (fl + 1)) : 0;
        if (!flMap)
            return nullptr;
        fl = ffs32(flMap);
        slMap = control->slBitmap[fl];
    }
    sl = ffs32(slMap);
    return control->blocks[fl][sl];
}

void removeFreeBlock(Control* control, BlockHeader* b, int fl, int sl)
{
    BlockHeader* prev = b->prevFree;
    BlockHeader* next = b->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (control->blocks[fl][sl] == b) {
        control->blocks[fl][sl] = next;
        if (next == &control->blockNull) {
            control->slBitmap[fl] &= ~(1u << sl);
            if (!control->slBitmap[fl])
                control->flBitmap &= ~(1u << fl);
        }
    }
}

void insertFreeBlock(Control* control, BlockHeader* b, int fl, int sl)
{
    BlockHeader* current = control->blocks[fl][sl];
    b->nextFree = current;
    b->prevFree = &control->blockNull;
    current->prevFree = b;
    control->blocks[fl][sl] = b;
    control->flBitmap |= 1u << fl;
    control->slBitmap[fl] |= 1u << sl;
}

void blockRemove(Control* control, BlockHeader* b)
{
    int fl = 0, sl = 0;
    mappingInsert(blockSize(b), fl, sl);
    removeFreeBlock(control, b, fl, sl);
}

void blockInsert(Control* control, BlockHeader* b)
{
    int fl = 0, sl = 0;
    mappingInsert(blockSize(b), fl, sl);
    insertFreeBlock(control, b, fl, sl);
}

bool blockCanSplit(const BlockHeader* b, size_t size) { return blockSize(b) >= sizeof(BlockHeader) + size; }

// Cuts b to size and returns the free remainder behind it.
BlockHeader* blockSplit(BlockHeader* b, size_t size)
{
    BlockHeader* remaining = offsetToBlock(blockToPtr(b), static_cast<intptr_t>(size - kBlockHeaderOverhead));
    const size_t remainSize = blockSize(b) - (size + kBlockHeaderOverhead);
    blockSetSize(remaining, remainSize);
    blockSetSize(b, size);
    blockMarkAsFree(remaining);
    return remaining;
}

BlockHeader* blockAbsorb(BlockHeader* prev, BlockHeader* b)
{
    prev->size += blockSize(b) + kBlockHeaderOverhead;
    blockLinkNext(prev);
    return prev;
}

BlockHeader* blockMergePrev(Control* control, BlockHeader* b)
{
    if (blockIsPrevFree(b)) {
        BlockHeader* prev = blockPrev(b);
        blockRemove(control, prev);
        b = blockAbsorb(prev, b);
    }
    return b;
}

BlockHeader* blockMergeNext(Control* control, BlockHeader* b)
{
    BlockHeader* next = blockNext(b);
    if (blockIsFree(next)) {
        blockRemove(control, next);
        b = blockAbsorb(b, next);
    }
    return b;
}

void blockTrimFree(Control* control, BlockHeader* b, size_t size)
{
    if (blockCanSplit(b, size)) {
        BlockHeader* remaining = blockSplit(b, size);
        blockLinkNext(b);
        blockSetPrevFree(remaining);
        blockInsert(control, remaining);
    }
}

// Gives the leading gap back as a free block; returns the block behind it.
BlockHeader* blockTrimFreeLeading(Control* control, BlockHeader* b, size_t size)
{
    BlockHeader* remaining = b;
    if (blockCanSplit(b, size)) {
        remaining = blockSplit(b, size - kBlockHeaderOverhead);
        blockSetPrevFree(remaining);
        blockLinkNext(b);
        blockInsert(control, b);
    }
    return remaining;
}

BlockHeader* blockLocateFree(Control* control, size_t size)
{
    if (size == 0)
        return nullptr;
    int fl = 0, sl = 0;
    mappingSearch(size, fl, sl);
    BlockHeader* b = searchSuitableBlock(control, fl, sl);
    if (b)
        removeFreeBlock(control, b, fl, sl);
    return b;
}

void* blockPrepareUsed(Control* control, BlockHeader* b, size_t size)
{
    if (!b)
        return nullptr;
    blockTrimFree(control, b, size);
    blockMarkAsUsed(b);
    return blockToPtr(b);
}

void controlConstruct(Control* control)
{
    control->blockNull.prevPhys = nullptr;
    control->blockNull.size = 0;
    control->blockNull.nextFree = &control->blockNull;
    control->blockNull.prevFree = &control->blockNull;
    control->flBitmap = 0;
    for (int i = 0; i < kFlIndexCount; ++i) {
        control->slBitmap[i] = 0;
        for (int j = 0; j < kSlIndexCount; ++j)
            control->blocks[i][j] = &control->blockNull;
    }
}

bool isAligned(const void* mem) { return reinterpret_cast<uintptr_t>(mem) % kAlignSize == 0; }

void printAlignMessage() { std::printf("tlsf_add_pool: Memory must be aligned by %u bytes.\n", unsigned(kAlignSize)); }

void printSizeMessage()
{
    std::printf("tlsf_add_pool: Memory size must be between 0x%x and 0x%x00 bytes.\n",
                unsigned(tlsf_pool_overhead() + kBlockSizeMin),
                unsigned((tlsf_pool_overhead() + kBlockSizeMax) / 256));
}

} // namespace

size_t tlsf_size() { return sizeof(Control); }
size_t tlsf_align_size() { return kAlignSize; }
size_t tlsf_block_size_min() { return kBlockSizeMin; }
size_t tlsf_block_size_max() { return kBlockSizeMax; }
size_t tlsf_pool_overhead() { return 2 * kBlockHeaderOverhead; }
size_t tlsf_alloc_overhead() { return kBlockHeaderOverhead; }

tlsf_t tlsf_create(void* mem)
{
    if (!isAligned(mem)) {
        std::printf("tlsf_create: Memory must be aligned to %u bytes.\n", unsigned(kAlignSize));
        return nullptr;
    }
    controlConstruct(static_cast<Control*>(mem));
    return mem;
}

tlsf_t tlsf_create_with_pool(void* mem, size_t bytes)
{
    if (!isAligned(mem)) {
        std::printf("tlsf_create: Memory must be aligned to %u bytes.\n", unsigned(kAlignSize));
        printAlignMessage();
        return nullptr;
    }
    // The control structure itself must fit: writing it into a shorter region
    // would run past the caller's memory.
    if (bytes < tlsf_size()) {
        printSizeMessage();
        return nullptr;
    }
    tlsf_t tlsf = tlsf_create(mem);
    tlsf_add_pool(tlsf, static_cast<char*>(mem) + tlsf_size(), bytes - tlsf_size());
    return tlsf;
}

pool_t tlsf_add_pool(tlsf_t tlsf, void* mem, size_t bytes)
{
    if (!tlsf || !mem)
        return nullptr;
    if (!isAligned(mem)) {
        printAlignMessage();
        return nullptr;
    }
    const size_t overhead = tlsf_pool_overhead();
    const size_t poolBytes = bytes < overhead ? 0 : alignDown(bytes - overhead, kAlignSize);
    // A block of exactly 2^32 bytes would map past the last size class.
    if (poolBytes < kBlockSizeMin || poolBytes >= kBlockSizeMax) {
        printSizeMessage();
        return nullptr;
    }

    // The first block starts one word before mem: its previous-block word is
    // never used, since nothing precedes it.
    BlockHeader* block = offsetToBlock(mem, -static_cast<intptr_t>(kBlockHeaderOverhead));
    block->size = 0;
    blockSetSize(block, poolBytes);
    blockSetFree(block);
    blockSetPrevUsed(block);
    blockInsert(static_cast<Control*>(tlsf), block);

    // Used sentinel of size 0 closes the pool, so nothing merges across pools.
    BlockHeader* next = blockLinkNext(block);
    next->size = 0;
    blockSetUsed(next);
    blockSetPrevFree(next);
    return mem;
}

void* tlsf_malloc(tlsf_t tlsf, size_t bytes)
{
    auto* control = static_cast<Control*>(tlsf);
    const size_t adjust = adjustRequestSize(bytes, kAlignSize);
    return blockPrepareUsed(control, blockLocateFree(control, adjust), adjust);
}

void* tlsf_memalign(tlsf_t tlsf, size_t align, size_t bytes)
{
    if (align < kAlignSize)
        align = kAlignSize;
    if (!std::has_single_bit(align))
        return nullptr;
    auto* control = static_cast<Control*>(tlsf);
    const size_t adjust = adjustRequestSize(bytes, kAlignSize);

    // Room for the worst leading gap, so that the aligned part still fits.
    size_t searchSize = adjust;
    if (adjust && align > kAlignSize)
        searchSize = align >= kBlockSizeMax ? 0 : adjustRequestSize(adjust + align + kGapMinimum, align);

    BlockHeader* block = blockLocateFree(control, searchSize);
    if (block) {
        const uintptr_t ptr = reinterpret_cast<uintptr_t>(blockToPtr(block));
        uintptr_t aligned = alignPtr(ptr, align);
        size_t gap = aligned - ptr;

        // A gap too small to hold a free block moves on to a later boundary.
        if (gap && gap < kGapMinimum) {
            const size_t gapRemain = kGapMinimum - gap;
            const size_t offset = gapRemain > align ? gapRemain : align;
            aligned = alignPtr(aligned + offset, align);
            gap = aligned - ptr;
        }
        if (gap)
            block = blockTrimFreeLeading(control, block, gap);
    }
    return blockPrepareUsed(control, block, adjust);
}

void tlsf_free(tlsf_t tlsf, void* ptr)
{
    if (!ptr)
        return;
    auto* control = static_cast<Control*>(tlsf);
    BlockHeader* block = blockFromPtr(ptr);
    blockMarkAsFree(block);
    block = blockMergePrev(control, block);
    block = blockMergeNext(control, block);
    blockInsert(control, block);
}

size_t tlsf_block_size(void* ptr)
{
    return ptr ? blockSize(blockFromPtr(ptr)) : 0;
}

void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void* user)
{
    if (!pool || !walker)
        return;
    BlockHeader* block = offsetToBlock(pool, -static_cast<intptr_t>(kBlockHeaderOverhead));
    while (!blockIsLast(block)) {
        walker(blockToPtr(block), blockSize(block), blockIsFree(block) ? 0 : 1, user);
        block = blockNext(block);
    }
}

int tlsf_check_pool(pool_t pool)
{
    if (!pool)
        return 1;
    int errors = 0;
    BlockHeader* block = offsetToBlock(pool, -static_cast<intptr_t>(kBlockHeaderOverhead));
    BlockHeader* prev = nullptr;
    while (true) {
        const bool prevFree = prev && blockIsFree(prev);
        if (blockIsPrevFree(block) != prevFree)
            ++errors;
        if (prevFree && blockPrev(block) != prev)
            ++errors;
        if (blockIsLast(block)) {
            if (blockIsFree(block))
                ++errors;
            break;
        }
        if (prevFree && blockIsFree(block))
            ++errors; // two free neighbours should have merged
        if (blockSize(block) < kBlockSizeMin || blockSize(block) % kAlignSize != 0)
            ++errors;
        prev = block;
        block = blockNext(block);
    }
    return errors;
}

int tlsf_check(tlsf_t tlsf)
{
    if (!tlsf)
        return 1;
    auto* control = static_cast<Control*>(tlsf);
    int errors = 0;
    for (int i = 0; i < kFlIndexCount; ++i) {
        const bool flSet = (control->flBitmap & (1u << i)) != 0;
        if (flSet != (control->slBitmap[i] != 0))
            ++errors;
        for (int j = 0; j < kSlIndexCount; ++j) {
            const bool slSet = (control->slBitmap[i] & (1u << j)) != 0;
            BlockHeader* block = control->blocks[i][j];
            if (slSet != (block != &control->blockNull))
                ++errors;
            BlockHeader* expectedPrev = &control->blockNull;
            while (block != &control->blockNull) {
                int fl = 0, sl = 0;
                mappingInsert(blockSize(block), fl, sl);
                if (!blockIsFree(block) || blockIsPrevFree(block) || fl != i || sl != j ||
                    blockSize(block) < kBlockSizeMin || block->prevFree != expectedPrev)
                    ++errors;
                BlockHeader* next = blockNext(block);
                if (blockIsFree(next) || !blockIsPrevFree(next) || next->prevPhys != block)
                    ++errors;
                expectedPrev = block;
                block = block->nextFree;
            }
        }
    }
    return errors;
}
