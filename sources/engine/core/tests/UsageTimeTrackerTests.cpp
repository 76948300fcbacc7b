#include "usagedata/UsageTimeTracker.h"

#include <gtest/gtest.h>

namespace {

TEST(UsageTimeTracker, CountsInstancesAndKeepsTheLargestSlotCount)
{
    UsageTimeTracker& tracker = UsageTimeTracker::instance();
    EXPECT_EQ(&tracker, &UsageTimeTracker::instance());
    const uint64_t before = tracker.getInstanceCount();
    tracker.countInstance();
    EXPECT_EQ(tracker.getInstanceCount(), before + 1);

    // The tracker is process-wide: other tests may have raised the count already.
    const uint64_t base = tracker.getMaxProductCount() + 10;
    EXPECT_EQ(tracker.updateMaxProductCount(base + 5), base + 5);
    EXPECT_EQ(tracker.updateMaxProductCount(base + 3), base + 5); // never lowered
    EXPECT_EQ(tracker.updateMaxProductCount(base + 9), base + 9);
    EXPECT_EQ(tracker.getMaxProductCount(), base + 9);
}

} // namespace
