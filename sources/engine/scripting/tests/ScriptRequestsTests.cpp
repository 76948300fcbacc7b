/*
 * Drives one BScriptRequests per test directly, with no engine or audio around it. Controller
 * requests and slot refresh marks behave as flags: they are set by slot, read back, then cleared
 * or taken, and indices out of range must change nothing. Async ids come from a counter that
 * several threads draw on at once.
 */
#include "engine/scripting/BScriptRequests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(ScriptRequests, ControllerDeliveryIsAskedOnceUntilCleared)
{
    BScriptRequests requests;
    // Both ends of the range and either side of a word boundary.
    for (const int32_t controller : {0, 63, 64, 127, 128}) {
        // The return value tells a new request from a repeated one: true only when the flag was
        // not yet set.
        EXPECT_TRUE(requests.RequestControllerDelivery(5, controller)) << controller;
        EXPECT_FALSE(requests.RequestControllerDelivery(5, controller)) << controller;
        EXPECT_TRUE(requests.IsControllerDeliveryRequested(5, controller)) << controller;
        EXPECT_FALSE(requests.IsControllerDeliveryRequested(6, controller)) << controller;
    }
    EXPECT_FALSE(requests.IsControllerDeliveryRequested(5, 1));
    requests.ClearControllerDeliveryRequest(5, 64);
    EXPECT_FALSE(requests.IsControllerDeliveryRequested(5, 64));
    EXPECT_TRUE(requests.IsControllerDeliveryRequested(5, 63));
    // Clearing re-arms the request, so asking again counts as new.
    EXPECT_TRUE(requests.RequestControllerDelivery(5, 64));
}

TEST(ScriptRequests, ControllerDeliveryOutsideTheSlotsAndControllersIsRefused)
{
    BScriptRequests requests;
    const struct {
        int32_t slot;
        // 64 and 129 are each one past the last valid index, since controller 128 is itself
        // accepted.
        int32_t controller;
    } outside[] = {{-1, 0}, {64, 0}, {0, -1}, {0, 129}, {63, 192}};
    for (const auto& c : outside) {
        EXPECT_FALSE(requests.RequestControllerDelivery(c.slot, c.controller)) << c.slot << "/" << c.controller;
        EXPECT_FALSE(requests.IsControllerDeliveryRequested(c.slot, c.controller));
        requests.ClearControllerDeliveryRequest(c.slot, c.controller);
    }
    // Nothing spilled into a neighbouring slot or word.
    for (int32_t slot = 0; slot < BScriptRequests::kSlots; ++slot)
        for (int32_t controller = 0; controller <= BScriptRequests::kLastController; ++controller)
            ASSERT_FALSE(requests.IsControllerDeliveryRequested(slot, controller)) << slot << "/" << controller;
}

TEST(ScriptRequests, SlotRefreshMarksGatherUntilTaken)
{
    BScriptRequests requests;
    requests.MarkSlotRefresh(3, 0);
    requests.MarkSlotRefresh(3, 7);
    // Slot -1 is valid here, unlike for controller delivery, and keeps marks of its own.
    requests.MarkSlotRefresh(-1, 2);
    // Script slots and rack slots outside their ranges leave no mark.
    requests.MarkSlotRefresh(3, 8);
    requests.MarkSlotRefresh(3, -1);
    requests.MarkSlotRefresh(64, 1);
    requests.MarkSlotRefresh(-2, 1);

    // One bit per script slot: 0 and 7 give 0x01 | 0x80 = 0x81. Taking also clears, so the second
    // call returns 0.
    EXPECT_EQ(requests.TakeSlotRefresh(3), 0x81);
    EXPECT_EQ(requests.TakeSlotRefresh(3), 0);
    EXPECT_EQ(requests.TakeSlotRefresh(-1), 0x04);
    EXPECT_EQ(requests.TakeSlotRefresh(-1), 0);
    EXPECT_EQ(requests.TakeSlotRefresh(65), 0);
}

TEST(ScriptRequests, AsyncIdsStayPositiveAndUniqueAcrossThreads)
{
    BScriptRequests requests;
    EXPECT_EQ(requests.NextAsyncId(), 1);
    EXPECT_EQ(requests.NextAsyncId(), 2);

    constexpr int32_t kThreads = 4;
    constexpr int32_t kEach = 2000;
    // Sized before the threads start, so each appends only to its own inner vector and needs no
    // lock.
    std::vector<std::vector<int32_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int32_t i = 0; i < kEach; ++i)
                taken[t].push_back(requests.NextAsyncId());
        });
    for (std::thread& thread : threads)
        thread.join();
    // Ids 1 and 2 are gone, so 4 * 2000 draws must fill 3 to 8002 exactly; the size 8003 makes
    // 8002 the last index.
    std::vector<bool> seen(kThreads * kEach + 3, false);
    for (const auto& ids : taken)
        for (const int32_t id : ids) {
            ASSERT_GE(id, 3);
            ASSERT_LT(id, int32_t(seen.size()));
            EXPECT_FALSE(seen[id]) << id;
            seen[id] = true;
        }
}
