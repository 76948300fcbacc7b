#pragma once
// What the filters' real-time tests share: counters for heap and lock use,
// a full-range modulation array, and the render of blocks of changing length.

#include "../FilterTestSupport.h"
#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace filter_realtime_test {

using namespace filter_test;

// Counts from its construction on.
struct NoHeapNoLockScope {
    testing_support::AllocationScope heap;
    testing_support::LockScope locks;

    void ExpectNone() const
    {
        EXPECT_EQ(heap.count(), 0u);
        EXPECT_EQ(locks.count(), 0u);
    }
};

// values[k] = k / (N - 1): 0 to 1 across the array.
template <int32_t N>
void FillUnitRamp(float (&values)[N])
{
    for (int32_t k = 0; k < N; ++k)
        values[k] = static_cast<float>(k) / static_cast<float>(N - 1);
}

// Blocks of 1,024 and otherSize frames in turn; every third block adds to the
// output instead of overwriting it. beforeBlock(block) runs first.
template <class Filter, class BeforeBlock>
void RenderAlternating(Filter& filter, BRenderThreadArea& context, int blocks, int32_t otherSize,
                       BeforeBlock&& beforeBlock)
{
    for (int block = 0; block < blocks; ++block)
    {
        beforeBlock(block);
        filter.SetBlockSize(block % 2 == 0 ? 1024 : otherSize);
        filter.ProcessBlock(context, block % 3 != 0);
    }
}

} // namespace filter_realtime_test
