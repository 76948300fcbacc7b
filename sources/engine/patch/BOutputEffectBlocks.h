#pragma once
// The four effect blocks of one rack output, built with their defaults on
// the first write: most of the 128 outputs never get an effect, and their
// blocks would hold about 14 KiB each. Until then every read sees the
// defaults, from one block shared by all outputs.

#include "engine/parblocks/BParFX.h"

#include <atomic>
#include <cstdint>

class BOutputEffectBlocks {
public:
    static constexpr int32_t kCount = 4;

    // The shared defaults are made on the thread that builds the rack, so
    // that no reader's first look waits on their construction.
    BOutputEffectBlocks() { Defaults(); }
    BOutputEffectBlocks(const BOutputEffectBlocks&) = delete;
    BOutputEffectBlocks& operator=(const BOutputEffectBlocks&) = delete;
    ~BOutputEffectBlocks() { delete[] blocks_.load(std::memory_order_acquire); }

    // Builds the blocks: editing threads only, never the audio thread, which
    // reads through the const side.
    BParFX& operator[](int32_t slot) { return Built()[slot]; }
    const BParFX& operator[](int32_t slot) const { return Current()[slot]; }
    const BParFX* begin() const { return Current(); }
    const BParFX* end() const { return Current() + kCount; }

    // Blocks not built yet are at their defaults already.
    void SetDefaults()
    {
        if (BParFX* blocks = blocks_.load(std::memory_order_acquire))
            for (int32_t s = 0; s < kCount; ++s)
                blocks[s].SetDefaults();
    }
    bool IsBuilt() const { return blocks_.load(std::memory_order_acquire) != nullptr; }
    // Only while no reader runs.
    void Swap(BOutputEffectBlocks& other)
    {
        BParFX* mine = blocks_.load(std::memory_order_acquire);
        blocks_.store(other.blocks_.exchange(mine, std::memory_order_acq_rel), std::memory_order_release);
    }

private:
    static BParFX* MakeDefaults()
    {
        auto* blocks = new BParFX[kCount];
        for (int32_t s = 0; s < kCount; ++s)
            blocks[s].SetDefaults();
        return blocks;
    }
    // Kept for the program's life: readers on any thread may hold it.
    static const BParFX* Defaults()
    {
        static const BParFX* const defaults = MakeDefaults();
        return defaults;
    }
    BParFX* Built()
    {
        BParFX* blocks = blocks_.load(std::memory_order_acquire);
        if (blocks == nullptr) {
            blocks = MakeDefaults();
            blocks_.store(blocks, std::memory_order_release);
        }
        return blocks;
    }
    const BParFX* Current() const
    {
        const BParFX* blocks = blocks_.load(std::memory_order_acquire);
        return blocks != nullptr ? blocks : Defaults();
    }

    std::atomic<BParFX*> blocks_{nullptr};
};
