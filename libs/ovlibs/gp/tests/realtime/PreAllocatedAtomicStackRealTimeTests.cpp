#include "gp/PreAllocatedAtomicStack.h"

#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <thread>

namespace preallocated_stack_realtime_test {

using Job = std::function<void()>;
using JobStack = OV::GP::PreAllocatedAtomicStack<Job>;

// With the free list used up, a push from the audio thread is turned away and
// counted; it never grows the stack, so it allocates and locks nothing.
TEST(PreAllocatedAtomicStackRealTime, ExhaustedPushIsRefusedWithoutAllocating)
{
    constexpr uint32_t kNodes = 64;
    OV::GP::PreAllocatedAtomicQueue<Job> queue(JobStack::kGrowByTotal, int32_t(kNodes));
    int ran = 0;
    uint64_t allocations = 0;
    uint64_t locks = 0;
    int accepted = 0;
    int32_t lastRefusal = 0;
    std::thread audio([&] {
        testing_support::AllocationScope scope;
        testing_support::LockScope lockScope;
        for (uint32_t i = 0; i < kNodes + 10; ++i) {
            const int32_t result = queue.pushRealTime([&ran] { ++ran; });
            if (result == JobStack::kPushed)
                ++accepted;
            else
                lastRefusal = result;
        }
        allocations = scope.count();
        locks = lockScope.count();
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
    EXPECT_EQ(accepted, int(kNodes));
    EXPECT_EQ(lastRefusal, JobStack::kNoFreeNode);
    EXPECT_EQ(queue.input().refusedPushes(), 10u);
    EXPECT_EQ(queue.input().totalNodes(), kNodes);

    Job job;
    while (queue.pop(job))
        job();
    EXPECT_EQ(ran, int(kNodes));
}

} // namespace preallocated_stack_realtime_test
