#include "uia/AsyncEventTarget.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using OV::UIA::AsyncEventTarget;
using OV::UIA::EventQueue;

struct RecordingAsyncTarget : AsyncEventTarget {
    bool onEvent(int32_t event) override
    {
        received.push_back(event);
        return true;
    }
    std::vector<int32_t> received;
};

} // namespace

TEST(AsyncEventTarget, EventsReachTheTargetByIdAndAreDroppedAfterItUnregisters)
{
    auto first = std::make_unique<RecordingAsyncTarget>();
    RecordingAsyncTarget second;
    EXPECT_GT(second.getAsyncId(), first->getAsyncId()); // ids count up
    const int32_t goneId = first->getAsyncId();

    std::thread poster([&] {
        OV::UIA::queueAsyncEvent(second.getAsyncId(), 15708);
        OV::UIA::postAsyncEvent(goneId, 15709, 1); // not the UI thread: queued
    });
    poster.join();
    first.reset(); // its queued event must not reach freed memory
    OV::UIA::queueAsyncEvent(second.getAsyncId(), 15710);
    EXPECT_EQ(EventQueue::instance().dispatchPosted(), 2u);
    EXPECT_EQ(second.received, (std::vector<int32_t>{15708, 15710}));
    EXPECT_EQ(OV::UIA::findAsyncTarget(goneId), nullptr);
}
