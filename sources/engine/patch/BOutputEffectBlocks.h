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

    BOutputEffectBlocks();
    BOutputEffectBlocks(const BOutputEffectBlocks&) = delete;
    BOutputEffectBlocks& operator=(const BOutputEffectBlocks&) = delete;
    ~BOutputEffectBlocks();

    // Builds the blocks: editing threads only, never the audio thread, which
    // reads through the const side.
    BParFX& operator[](int32_t slot) { return Built()[slot]; }
    const BParFX& operator[](int32_t slot) const { return Current()[slot]; }
    const BParFX* begin() const { return Current(); }
    const BParFX* end() const { return Current() + kCount; }

    // Blocks not built yet are at their defaults already.
    void SetDefaults();
    bool IsBuilt() const { return blocks_.load(std::memory_order_acquire) != nullptr; }

private:
    BParFX* Built();
    const BParFX* Current() const;

    std::atomic<BParFX*> blocks_{nullptr};
};
