#pragma once
// Engine-wide product variant: 0 when the engine runs as the sampler, 1 as the
// drum-sampler variant. Filter smoothing branches on it; it is set once before
// audio starts and only read afterwards.

#include <atomic>
#include <cstdint>

inline std::atomic<int32_t> gProductVariant{0};

inline int32_t GetProductVariant()
{
    return gProductVariant.load(std::memory_order_relaxed);
}

inline void SetProductVariant(int32_t variant)
{
    gProductVariant.store(variant, std::memory_order_relaxed);
}
