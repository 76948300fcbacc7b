#include "vux/core/src/forms/FormTimerList.h"

#include "uia/EventTarget.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace form_timer_test {

using OV::VUX::FormTimerList;

// Notes the ticks it gets and runs an optional action on each.
struct TickCounter : OV::UIA::EventTarget {
    bool onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/) override
    {
        if (event != OV::VUX::ToolkitEvent::kTick) return false;
        ticks.push_back(*now);
        if (action) action();
        return true;
    }
    const int32_t* now = nullptr;
    std::vector<int32_t> ticks;
    std::function<void()> action;
};

TEST(FormTimerList, AClientFiresOnEverySkipPlusOnethTick)
{
    struct Case {
        int32_t skip;
        std::vector<int32_t> ticks;
    };
    for (const Case& c : {Case{0, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, Case{2, {3, 6, 9}}, Case{4, {5}},
                          Case{-3, {1, 2, 3, 4, 5, 6, 7, 8, 9}}}) {
        FormTimerList timers;
        int32_t now = 0;
        TickCounter client;
        client.now = &now;
        timers.add(&client, 1, c.skip);
        for (now = 1; now <= 9; ++now)
            timers.tick(nullptr);
        EXPECT_EQ(client.ticks, c.ticks) << c.skip;
    }
}

TEST(FormTimerList, RemovingTakesTheFirstMatchingEntryOnly)
{
    FormTimerList timers;
    int32_t now = 0;
    TickCounter client;
    client.now = &now;
    timers.add(&client, 1, 0);
    timers.add(&client, 1, 0);
    timers.add(&client, 2, 0);
    timers.remove(&client, 1);
    now = 1;
    timers.tick(nullptr);
    EXPECT_EQ(client.ticks.size(), 2u);
    timers.removeTarget(&client);
    timers.tick(nullptr);
    EXPECT_EQ(client.ticks.size(), 2u);
    EXPECT_FALSE(timers.contains(&client, 2));
}

// A client may remove another one after it, itself, add one, or end the list.
TEST(FormTimerList, ChangesDuringATickKeepTheWalk)
{
    int32_t now = 0;
    std::vector<std::unique_ptr<TickCounter>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<TickCounter>());
        clients.back()->now = &now;
    }
    TickCounter& first = *clients[0];
    TickCounter& second = *clients[1];
    TickCounter& third = *clients[2];
    TickCounter& added = *clients[3];

    FormTimerList timers;
    for (TickCounter* c : {&first, &second, &third})
        timers.add(c, 0, 0);
    first.action = [&] {
        timers.removeTarget(&first);
        timers.removeTarget(&second);
        timers.add(&added, 0, 0);
    };
    now = 1;
    timers.tick(nullptr);
    EXPECT_EQ(first.ticks, std::vector<int32_t>{1});
    EXPECT_TRUE(second.ticks.empty());
    EXPECT_EQ(third.ticks, std::vector<int32_t>{1});
    EXPECT_TRUE(added.ticks.empty());
    now = 2;
    timers.tick(nullptr);
    EXPECT_EQ(first.ticks, std::vector<int32_t>{1});
    EXPECT_EQ(third.ticks, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(added.ticks, std::vector<int32_t>{2});

    auto* doomed = new FormTimerList;
    TickCounter closer, after;
    closer.now = after.now = &now;
    closer.action = [&] { delete doomed; };
    doomed->add(&closer, 0, 0);
    doomed->add(&after, 0, 0);
    doomed->tick(nullptr);
    EXPECT_EQ(closer.ticks.size(), 1u);
    EXPECT_TRUE(after.ticks.empty());
}

} // namespace form_timer_test
