// The database tab's notifier: listeners leaving during a notice, a notice
// asked for inside one (delivered after it), the farewell notice, and the
// slot ids.

#include "tessaroui/database/BrowserBroadcast.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using BRWS::Broadcast;

struct Recorder : Broadcast::Listener {
    void onBroadcast(Broadcast* source) override
    {
        sources.push_back(source);
        if (reaction) reaction();
    }
    std::vector<Broadcast*> sources;
    std::function<void()> reaction;
};

TEST(BrowserBroadcast, ListenersMayLeaveAndNestedNoticesComeAfterTheOuterOne)
{
    Recorder first, second, third;
    Broadcast notifier;
    for (Recorder* r : {&first, &second, &third})
        notifier.addListener(r, false);
    // The first asks for a notice inside its own and leaves; the second
    // removes the third.
    int firstCalls = 0;
    first.reaction = [&] {
        if (++firstCalls == 1) notifier.notifyListeners();
        notifier.removeListener(&first);
    };
    second.reaction = [&] { notifier.removeListener(&third); };
    notifier.notifyListeners();
    EXPECT_EQ(first.sources.size(), 1u) << "a listener that left is not told again";
    EXPECT_EQ(second.sources.size(), 2u) << "the nested notice was delivered after the outer one";
    EXPECT_TRUE(third.sources.empty()) << "removed before its turn";
    EXPECT_EQ(notifier.listeners().size(), 1u) << "the emptied entries are gone after the walk";
    EXPECT_EQ(second.sources.front(), &notifier);
}

TEST(BrowserBroadcast, AddRemoveAndTheFarewellNotice)
{
    Recorder stays, leaves, never;
    {
        Broadcast notifier;
        notifier.addListener(&stays, true);
        ASSERT_EQ(stays.sources, std::vector<Broadcast*>{&notifier}) << "told at once";
        notifier.removeListener(&never);
        EXPECT_EQ(notifier.listeners().size(), 1u);
        notifier.addListener(&leaves, false);
        // The farewell goes to the first entry as long as each one leaves.
        notifier.removeListener(&stays);
        notifier.addListener(&stays, false);
        leaves.reaction = [&] { notifier.removeListener(&leaves); };
    }
    EXPECT_EQ(leaves.sources, std::vector<Broadcast*>{nullptr});
    EXPECT_EQ(stays.sources.back(), nullptr);
}

TEST(BrowserBroadcast, SlotIdsCountFromOneAndEveryChangeIsTold)
{
    Recorder watcher;
    BRWS::BrowserSlotIDs slots;
    slots.addListener(&watcher, false);
    EXPECT_EQ(slots.newSlotId(), 1);
    EXPECT_EQ(slots.newSlotId(), 2);
    BRWS::BrowserSlot slot;
    slots.addSlot(2, &slot);
    EXPECT_TRUE(slots.hasSlot(2));
    slots.removeSlot(2);
    slots.removeSlot(9);
    EXPECT_FALSE(slots.hasSlot(2));
    EXPECT_EQ(watcher.sources.size(), 3u) << "removing an unknown id still tells";
    EXPECT_EQ(slots.newSlotId(), 3);
}

} // namespace
