#include "engine/patch/BOutputEffectBlocks.h"

namespace {

BParFX* outputBlocksMakeDefaults()
{
    auto* blocks = new BParFX[BOutputEffectBlocks::kCount];
    for (int32_t s = 0; s < BOutputEffectBlocks::kCount; ++s)
        blocks[s].SetDefaults();
    return blocks;
}

const BParFX* outputBlocksDefaults()
{
    // Kept for the program's life: readers on any thread may hold it.
    static const BParFX* const defaults = outputBlocksMakeDefaults();
    return defaults;
}

} // namespace

// The shared defaults are made here, on the thread that builds the rack, so
// that no reader's first look waits on their construction.
BOutputEffectBlocks::BOutputEffectBlocks() { outputBlocksDefaults(); }

BOutputEffectBlocks::~BOutputEffectBlocks() { delete[] blocks_.load(std::memory_order_acquire); }

void BOutputEffectBlocks::SetDefaults()
{
    if (BParFX* blocks = blocks_.load(std::memory_order_acquire))
        for (int32_t s = 0; s < kCount; ++s)
            blocks[s].SetDefaults();
}

BParFX* BOutputEffectBlocks::Built()
{
    BParFX* blocks = blocks_.load(std::memory_order_acquire);
    if (blocks == nullptr) {
        blocks = outputBlocksMakeDefaults();
        blocks_.store(blocks, std::memory_order_release);
    }
    return blocks;
}

const BParFX* BOutputEffectBlocks::Current() const
{
    const BParFX* blocks = blocks_.load(std::memory_order_acquire);
    return blocks != nullptr ? blocks : outputBlocksDefaults();
}
