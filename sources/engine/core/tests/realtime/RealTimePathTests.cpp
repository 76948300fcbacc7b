// What the audio and processing threads do with preallocated records and queues
// must never reach the heap.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/core/BRecordList.h"
#include "engine/core/BUIMessageQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using RealTimePathTest = EngineTest;

TEST(AllocationCounter, SeesHeapUse)
{
    testing_support::AllocationScope scope;
    auto* value = new int(3);
    delete value;
    EXPECT_EQ(scope.count(), 1u);
}

TEST_F(RealTimePathTest, RecordsAndMessagesNeedNoHeap)
{
    BRecordList list;
    ASSERT_EQ(list.Build(GetGlobalEnginePool(), 64, 128), 0);
    BUIMessageQueue queue(nullptr);
    BUIMessage message;
    message.code = 7;
    std::vector<void*> taken(64);

    testing_support::AllocationScope scope;
    for (int round = 0; round < 3; ++round) {
        for (void*& record : taken)
            record = list.Allocate();
        for (void* record : taken)
            list.Free(record);
        for (int i = 0; i < 100; ++i)
            queue.Post(message);
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_NE(taken.front(), nullptr);
}

} // namespace
