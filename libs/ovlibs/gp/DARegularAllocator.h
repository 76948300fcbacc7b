#pragma once
// A pool of equal-sized nodes behind one mutex, for data that is built and
// dropped at a high rate off the audio thread (the nodes of repaint regions).
// Blocks grow geometrically up to a maximum count, and a block whose nodes all
// came back is given back, except the oldest: a pool in use keeps one block.
//
// The word before each object holds the address of its block while the node
// is taken, so a node finds its block in one step.

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace OV::GP::DA {

class RegularAllocator {
public:
    // Never more than the first block.
    static constexpr int32_t kSingleBlock = 1;
    // Objects on 32-byte boundaries.
    static constexpr int32_t kAlignTo32 = 4;

    // Objects of `objectSize` bytes; the first block holds `growthCount`
    // nodes, each later block twice the largest before, up to `maximumGrowthCount`.
    RegularAllocator(size_t objectSize, size_t growthCount, size_t maximumGrowthCount, int32_t flags = 0);
    RegularAllocator(const RegularAllocator&) = delete;
    RegularAllocator& operator=(const RegularAllocator&) = delete;
    ~RegularAllocator();

    // Throws std::bad_alloc when no block can be added.
    void* allocate();
    // Null is ignored.
    void deallocate(void* object) noexcept;
    // Frees every block; only while no other thread uses the pool and no
    // node is taken.
    void releaseAll() noexcept;

    size_t getNodeSize() const { return nodeSize_; }
    size_t getGrowthCount() const;
    size_t getBlockCount() const;
    // Bytes held in blocks.
    size_t getTotalBytes() const;

private:
    struct Block;

    Block* addBlock();
    void giveBack(Block* block) noexcept;
    size_t blockBytes(size_t count) const noexcept;
    void linkWithFree(Block* block) noexcept;
    void unlinkWithFree(Block* block) noexcept;

    const size_t objectOffset_;
    const size_t nodeSize_;
    const size_t initialGrowthCount_;
    const size_t maximumGrowthCount_;
    const int32_t flags_;

    mutable std::mutex lock_;
    size_t growthCount_;
    size_t largestBlockCount_ = 0;
    size_t totalBytes_ = 0;
    size_t blockCount_ = 0;
    Block* firstBlock_ = nullptr;
    Block* newestBlock_ = nullptr;
    Block* withFreeHead_ = nullptr;
    Block* withFreeTail_ = nullptr;
};

} // namespace OV::GP::DA
