/*
 * Checks how events reach a target through its numeric id, and on which thread its handler runs.
 * Posts and mode 0 sends are queued until a UI loop or deliverPostedUiMessages hands them out,
 * while a mode 1 send can run the handler before it returns. Some tests empty the queue by hand;
 * others run a GUI thread and wait on events that the handlers set. The queue outlives a test, so
 * tests that count deliveries drain it first. The last test is about the drop effect that
 * Event::acceptDrop picks.
 */
#include "uia/AsyncEventTarget.h"

#include "GuiThreadForTests.h"

#include "uia/Application.h"
#include "uia/Event.h"

#include "platform/ManualResetEvent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace async_event_target_test {

using namespace std::chrono_literals;
using OV::UIA::AsyncEventTarget;

// Upper bound for the waits. A passing run continues as soon as the event is set, so the 20
// seconds are spent only when something hangs, which then fails the test instead of blocking it.
constexpr auto kNeverReached = 20s;

struct Received {
    int32_t event;
    std::thread::id thread;
};

// Keeps each event with the thread that delivered it. The vector has no lock: tests read it on the
// delivering thread, after joining that thread, or after stopping the GUI loop.
struct RecordingAsyncTarget : AsyncEventTarget {
    bool onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/) override
    {
        received.push_back({event, std::this_thread::get_id()});
        // The event is recorded before the callback because the callback may destroy this object.
        // After it no member may be touched, which is why a plain constant is returned.
        if (onReceive)
            onReceive(event);
        return true;
    }
    std::vector<int32_t> events() const
    {
        std::vector<int32_t> numbers;
        for (const Received& r : received)
            numbers.push_back(r.event);
        return numbers;
    }
    std::vector<Received> received;
    std::function<void(int32_t)> onReceive;
};

TEST(EventTarget, ATargetThatOverridesNothingHandlesNothing)
{
    OV::UIA::EventTarget target;
    int32_t command = OV::UIA::kQuitCommand;
    EXPECT_FALSE(target.handleEvent(2));
    EXPECT_FALSE(target.handleEvent(OV::UIA::kCommandEvent, &command, 7));
    target.postEvent(2); // reaches onAsyncEvent, which does nothing
}

TEST(AsyncEventTarget, IdsCountUpAndAreNeverReused)
{
    // Held by pointer so that it can be destroyed halfway. Other tests may already have used up
    // ids, so the checks are relative: if this target gets 4, the next two get 5 and 6, although 4
    // is free again by then.
    auto first = std::make_unique<RecordingAsyncTarget>();
    const int32_t firstId = first->getAsyncId();
    EXPECT_GE(firstId, 1);
    RecordingAsyncTarget second;
    EXPECT_EQ(second.getAsyncId(), firstId + 1);
    first.reset();
    RecordingAsyncTarget third;
    EXPECT_EQ(third.getAsyncId(), firstId + 2);
}

TEST(AsyncEventTarget, EventsForAGoneTargetAreDroppedAndPostsWaitForTheLoop)
{
    OV::UIA::deliverPostedUiMessages(); // what earlier tests left
    auto gone = std::make_unique<RecordingAsyncTarget>();
    RecordingAsyncTarget stays;
    const int32_t goneId = gone->getAsyncId();
    std::thread poster([&] {
        OV::UIA::postAsyncEvent(stays.getAsyncId(), 15708);
        OV::UIA::postAsyncEvent(goneId, 15709);
        OV::UIA::sendAsyncEvent(stays.getAsyncId(), 15710, 0);
    });
    poster.join();
    // No loop has run: the posts wait.
    EXPECT_TRUE(stays.received.empty());
    gone.reset();
    // Three events were queued, but the one for goneId finds no target when its turn comes and is
    // not counted, which leaves 2. The target was still alive when that event was posted, so the
    // lookup has to happen at delivery.
    EXPECT_EQ(OV::UIA::deliverPostedUiMessages(), 2u);
    EXPECT_EQ(stays.events(), (std::vector<int32_t>{15708, 15710}));
    EXPECT_FALSE(OV::UIA::dispatchAsyncEvent(1, goneId));
}

TEST(AsyncEventTarget, SendInModeOneBeforeTheWindowExistsRunsAtOnceOnTheCallingThread)
{
    // Mode 1 takes this direct path only while there is no event window. A window left open by an
    // earlier test would change what is tested, so stop here in that case.
    ASSERT_FALSE(OV::UIA::hasAsyncEventWindow());
    RecordingAsyncTarget target;
    std::thread::id caller;
    std::thread other([&] {
        caller = std::this_thread::get_id();
        OV::UIA::sendAsyncEvent(target.getAsyncId(), 5, 1);
    });
    other.join();
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_EQ(target.received[0].thread, caller);
}

TEST(AsyncEventTarget, SendInModeOneRunsTheHandlerBeforeReturningOnTheUiThreadOnly)
{
    GuiThreadForTests gui;
    ASSERT_TRUE(gui.opened());
    RecordingAsyncTarget target;
    platform::ManualResetEvent sentFromUi;
    platform::ManualResetEvent delivered;
    bool ranBeforeReturn = false;
    target.onReceive = [&](int32_t event) {
        // Event 1 is already covered by sentFromUi; only the event sent from the test thread needs
        // a signal of its own.
        if (event == 2)
            delivered.set();
    };
    gui.loop().postJob([&] {
        // This job occupies the UI thread, so the loop cannot deliver anything until it ends.
        // Finding the event in the list on the next line therefore means that the send itself ran
        // the handler.
        OV::UIA::sendAsyncEvent(target.getAsyncId(), 1, 1);
        ranBeforeReturn = target.received.size() == 1;
        sentFromUi.set();
    });
    ASSERT_TRUE(sentFromUi.waitFor(kNeverReached));
    EXPECT_TRUE(ranBeforeReturn);

    // From another thread mode 1 only posts: the UI thread delivers.
    OV::UIA::sendAsyncEvent(target.getAsyncId(), 2, 1);
    ASSERT_TRUE(delivered.waitFor(kNeverReached));
    // Stop the loop before reading the list, which the UI thread fills without a lock.
    gui.stop();
    ASSERT_EQ(target.received.size(), 2u);
    for (const Received& r : target.received)
        EXPECT_EQ(r.thread, gui.id());
}

TEST(AsyncEventTarget, APostReturnsWhileAHandlerIsBlocked)
{
    GuiThreadForTests gui;
    ASSERT_TRUE(gui.opened());
    RecordingAsyncTarget target;
    platform::ManualResetEvent handlerEntered;
    platform::ManualResetEvent latch;
    target.onReceive = [&](int32_t event) {
        if (event == 1) {
            handlerEntered.set();
            // Keeps the UI thread inside the handler while the other thread posts.
            latch.wait();
        }
    };
    OV::UIA::postAsyncEvent(target.getAsyncId(), 1);
    ASSERT_TRUE(handlerEntered.waitFor(kNeverReached));

    // The handler holds the registry; posting must not need it.
    platform::ManualResetEvent posted;
    std::thread audio([&] {
        OV::UIA::postAsyncEvent(target.getAsyncId(), 2);
        OV::UIA::sendAsyncEvent(target.getAsyncId(), 3, 0);
        posted.set();
    });
    // Kept in a variable and checked later: an ASSERT here would return with the handler still
    // waiting on the latch and with audio unjoined, and destroying a joinable std::thread ends the
    // process.
    const bool returned = posted.waitFor(kNeverReached);
    latch.set();
    audio.join();
    EXPECT_TRUE(returned);
    gui.stop();
    // Events 2 and 3 were queued behind the blocked handler, so this also needs stop() to let the
    // loop deliver what is already queued.
    EXPECT_EQ(target.events(), (std::vector<int32_t>{1, 2, 3}));
}

TEST(AsyncEventTarget, AHandlerMayDestroyItsOwnTarget)
{
    OV::UIA::deliverPostedUiMessages(); // what earlier tests left
    auto target = std::make_unique<RecordingAsyncTarget>();
    const int32_t id = target->getAsyncId();
    int32_t heard = 0;
    target->onReceive = [&](int32_t event) {
        heard = event;
        target.reset(); // last: the handler's own closure goes with it
    };
    OV::UIA::postAsyncEvent(id, 1);
    OV::UIA::postAsyncEvent(id, 2);
    // The first delivery destroys the target, so the second event is dropped within the same pass
    // and the count is 1, not 2.
    EXPECT_EQ(OV::UIA::deliverPostedUiMessages(), 1u);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(target, nullptr);
}

TEST(Event, AcceptDropChoosesOneOfTheAllowedEffectsByTheModifiers)
{
    constexpr uint32_t kShift = 0x10000000, kCtrl = 0x20000000, kAlt = 0x40000000, kCaps = 0x02000000;
    struct Case {
        uint32_t offered;
        uint32_t allowed;
        uint32_t modifiers;
        uint32_t accepted;
    };
    // Effects are bits: 1 copy, 2 move, 4 link. What counts is the part common to both sides:
    // offering 6 where 3 is allowed leaves 6 & 3 = 2, so the move is taken although both modifiers
    // ask for a link.
    const Case cases[] = {
        {7, 7, 0, 2},                 // move by default
        {7, 7, kCtrl, 1},             // Ctrl copies
        {7, 7, kShift | kCtrl, 4},    // both link
        {7, 7, kAlt, 4},              // Alt alone links
        {7, 7, kAlt | kCaps, 2},      // ... not with another bit
        {5, 7, 0, 1},                 // no move offered: copy
        {6, 3, kShift | kCtrl, 2},    // link not allowed
        {4, 7, 0, 4},                 // a single effect is taken as it is
        {1, 2, 0, 0},                 // nothing in common
    };
    OV::UIA::EventTarget target;
    for (const Case& c : cases) {
        OV::UIA::Event drag;
        drag.offeredEffects = c.offered;
        drag.modifiers = c.modifiers;
        drag.acceptDrop(&target, c.allowed);
        EXPECT_EQ(drag.acceptedEffect, c.accepted) << c.offered << " " << c.allowed << " " << c.modifiers;
        // The target is noted only when an effect was accepted; the last case, 1 & 2 = 0, leaves
        // it null.
        EXPECT_EQ(drag.acceptingTarget, c.accepted != 0 ? &target : nullptr);
    }
}

} // namespace async_event_target_test
