// An audio-thread reader of an auto object neither reaches the heap nor waits for a lock.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "engine/core/AutoObj.h"
#include "engine/effects/morph/BDYXResponse.h"

#include <gtest/gtest.h>

TEST(AutoObjRealTime, ReadGuardNeedsNoHeapAndNoLock)
{
    AutoObj<BDYXResponse> display;
    display.Get().values[768] = 0.5f;
    double sum = 0;
    {
        testing_support::AllocationScope allocations;
        testing_support::LockScope locks;
        for (int pass = 0; pass < 100; ++pass) {
            AutoObjReadGuard<BDYXResponse> guard(display);
            sum += guard.Get()->values[768].real();
        }
        EXPECT_EQ(allocations.count(), 0u);
        EXPECT_EQ(locks.count(), 0u);
    }
    EXPECT_EQ(sum, 50.0);
    EXPECT_EQ(display.GetReaderCount(), 0);
}
