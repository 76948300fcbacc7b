/*
 * Steps the state with a compare-and-swap loop, which recomputes from the fresh value whenever
 * another thread got in first.
 */
#include "platform/RuntimeRandom.h"

namespace platform {

int32_t RuntimeRandom::next() noexcept
{
    uint32_t current = state_.load(std::memory_order_relaxed);
    uint32_t advanced = 0;
    do {
        advanced = current * 214013u + 2531011u;
    } while (!state_.compare_exchange_weak(current, advanced, std::memory_order_relaxed));
    // From seed 1 the state becomes 2745024, which gives 41.
    return int32_t((advanced >> 16) & uint32_t(kMax));
}

RuntimeRandom& processRandom() noexcept
{
    static RuntimeRandom generator;
    return generator;
}

} // namespace platform
