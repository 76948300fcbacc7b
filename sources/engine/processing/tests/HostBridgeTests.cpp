// The host bridge without an engine: the event requests other threads leave
// for a block, and the host's parameter values.

#include "engine/processing/BHostBridge.h"

#include "engine/events/BEngineEvent.h"
#include "engine/processing/BMidiEventQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Posted {
    int32_t request;
    std::array<int32_t, 4> data;
    int32_t id;
};

std::vector<Posted> servedRequests(BHostBridge& bridge, BMidiEventQueue& ids)
{
    BEventList& posted = bridge.GetBlockState().posted;
    posted.Clear();
    bridge.ServeEventRequests(ids);
    std::vector<Posted> out;
    for (const BEngineEvent* e = posted.Head(); e != nullptr; e = e->next) {
        EXPECT_EQ(e->kind, BHostBlockState::kRequestEvent);
        out.push_back({e->data1, {e->extra[0], e->extra[1], e->extra[2], e->extra[3]}, e->id});
    }
    return out;
}

// Each block posts one pending event of every request, with its latest data
// and a fresh id; one that a writer holds busy waits for a later block;
// unknown requests vanish.
TEST(HostBridgeTest, RequestsPostOneEventABlockAndWaitWhileBusy)
{
    BHostBridge bridge;
    BMidiEventQueue ids;
    bridge.RequestEvent(3, {1, 2, 3, 4});
    bridge.RequestEvent(3, {5, 6, 7, 8});
    bridge.RequestEvent(-1, {9, 9, 9, 9});
    bridge.RequestEvent(16, {1, 1, 1, 1});
    bridge.RequestEvent(-2, {1, 1, 1, 1});
    BHostBlockState::EventRequest& held = bridge.GetBlockState().slotRequests[5];
    held.pending.store(1);
    held.busy.store(true);

    // A block posts one of a request's pending events.
    const auto requestsOf = [](const std::vector<Posted>& posted) {
        std::vector<int32_t> requests;
        for (const Posted& p : posted)
            requests.push_back(p.request);
        std::sort(requests.begin(), requests.end());
        return requests;
    };
    const std::vector<Posted> first = servedRequests(bridge, ids);
    EXPECT_EQ(requestsOf(first), (std::vector<int32_t>{-1, 3}));
    for (const Posted& p : first)
        EXPECT_EQ(p.data, (p.request < 0 ? std::array<int32_t, 4>{9, 9, 9, 9} : std::array<int32_t, 4>{5, 6, 7, 8}));

    held.busy.store(false);
    const std::vector<Posted> second = servedRequests(bridge, ids);
    EXPECT_EQ(requestsOf(second), (std::vector<int32_t>{3, 5}));
    std::vector<int32_t> allIds;
    for (const std::vector<Posted>* block : {&first, &second})
        for (const Posted& p : *block)
            allIds.push_back(p.id);
    std::sort(allIds.begin(), allIds.end());
    EXPECT_EQ(std::adjacent_find(allIds.begin(), allIds.end()), allIds.end()) << "every event has its own id";
    EXPECT_TRUE(servedRequests(bridge, ids).empty());
}

// Blocks skip the requests while none was asked since a walk that took them
// all: requests asked from another thread while blocks run are each posted
// once all the same, and blocks with nothing asked post nothing.
TEST(HostBridgeTest, RequestsAskedWhileBlocksRunAreEachPostedOnce)
{
    BHostBridge bridge;
    BMidiEventQueue ids;
    EXPECT_TRUE(servedRequests(bridge, ids).empty());
    constexpr size_t kAsks = 3000;
    std::atomic<bool> asked{false};
    std::thread asker([&bridge, &asked] {
        for (size_t i = 0; i < kAsks; ++i)
            bridge.RequestEvent(i % 3 == 0 ? -1 : int32_t(i % 3), {int32_t(i), 0, 0, 0});
        asked.store(true);
    });
    size_t posted = 0;
    while (!asked.load())
        posted += servedRequests(bridge, ids).size();
    asker.join();
    // A block posts at most one event a request: the rest take later blocks.
    for (size_t block = 0; block < kAsks && posted < kAsks; ++block)
        posted += servedRequests(bridge, ids).size();
    EXPECT_EQ(posted, kAsks);
    EXPECT_TRUE(servedRequests(bridge, ids).empty());

    bridge.RequestEvent(9, {1, 2, 3, 4});
    const std::vector<Posted> late = servedRequests(bridge, ids);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].request, 9);
    EXPECT_TRUE(servedRequests(bridge, ids).empty());
}

TEST(HostBridgeTest, ParameterValuesKeepOnlyTheHostsRange)
{
    BHostBridge bridge;
    bridge.SetParameterValue(0, 0.25f);
    bridge.SetParameterValue(511, 0.75f);
    bridge.SetParameterValue(512, 1.0f);
    bridge.SetParameterValue(-1, 1.0f);
    EXPECT_EQ(bridge.GetParameterValue(0), 0.25f);
    EXPECT_EQ(bridge.GetParameterValue(511), 0.75f);
    EXPECT_EQ(bridge.GetParameterValue(1), 0.0f);
    EXPECT_EQ(bridge.GetParameterValue(512), 0.0f);
    EXPECT_EQ(bridge.GetParameterValue(-1), 0.0f);
}

} // namespace
