/*
 * Checks how BChangeFlags carries changes from the code that raises them to the code that reads
 * them. Raised parameter ids pass through RollParameterFlags before IsParameterChanged shows them,
 * while parameter marks, controller flags and the metronome blink need no roll and stay until read
 * or cleared. Indexes 0 to 8191 select one of 64 slots by index / 128; other indexes select the
 * multi, also called the rack. One test raises ids on a second thread during rolls, and the last
 * one follows a multi name from the engine to its listeners.
 */
#include "engine/processing/BChangeFlags.h"
#include "engine/core/BInstrument.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/patch/BBank.h"
#include "engine/patch/tests/PatchTestPools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class ChangeFlagsTest : public testing::Test {
protected:
    // googletest builds a new fixture for each test, so flags and blink ticks left by one test
    // can't reach another.
    BChangeFlags flags_;
};

TEST_F(ChangeFlagsTest, ChangedParametersAreMarkedPerSlotOrRack)
{
    struct Case {
        int32_t index;
        int32_t id;
        // Together these are the full set of ids one change must mark; a mark beyond them fails
        // the Any() check in the loop.
        std::vector<int32_t> marked;
        // Ids that must stay unmarked although they were the ones passed in, because the change is
        // recorded under other ids.
        std::vector<int32_t> notMarked;
    };
    // The indexes probe slot edges: 3 * 128 + 127 = 511 is the last index of slot 3, and 8192 = 64
    // * 128 is the first one past slot 63. Both modulator intensities turn into the same pair of
    // target ids, whereas spirale_option_616 keeps its own mark and adds two.
    const Case cases[] = {
        {0, ParameterId::volume, {ParameterId::volume}, {}},
        {3 * 128 + 127, ParameterId::intmod_intensity,
         {ParameterId::mod_target_intensity, ParameterId::mod_target_invert}, {ParameterId::intmod_intensity}},
        {5 * 128, ParameterId::extmod_intensity,
         {ParameterId::mod_target_intensity, ParameterId::mod_target_invert}, {ParameterId::extmod_intensity}},
        {63 * 128 + 1, ParameterId::spirale_option_616,
         {ParameterId::spirale_option_616, ParameterId::spirale_rate, ParameterId::spirale_center}, {}},
        {8192, ParameterId::volume, {ParameterId::volume}, {}},
        {9000, 12, {12}, {}},
    };
    for (const Case& c : cases) {
        flags_.MarkParameterChanged(c.index, c.id);
        BParameterChangeMask& mask = flags_.GetChangedParameters(c.index);
        // Take clears the bit it reports, so once the expected ids are taken an empty mask proves
        // that nothing else was marked. It also leaves the rack's mask empty between the 8192 and
        // 9000 cases, which share it.
        for (int32_t id : c.marked)
            EXPECT_TRUE(mask.Take(id)) << c.index << " " << c.id << " -> " << id;
        for (int32_t id : c.notMarked)
            EXPECT_FALSE(mask.Test(id)) << c.index << " " << c.id << " -> " << id;
        EXPECT_FALSE(mask.Any()) << c.index << " " << c.id;
    }
    // Slots keep their own masks; the rack's is separate from slot 0's.
    flags_.MarkParameterChanged(130, 7);
    // 130 / 128 = 1, so the mark shows through 128, the first index of slot 1.
    EXPECT_TRUE(flags_.GetChangedParameters(128).Test(7));
    EXPECT_FALSE(flags_.GetChangedParameters(0).Test(7));
    EXPECT_FALSE(flags_.GetChangedParameters(8192).Test(7));
    // Ids the mask cannot hold are ignored, not written past it.
    flags_.MarkParameterChanged(0, ParameterId::script_knob_base + 2000);
    flags_.MarkParameterChanged(0, -1);
    // This holds only because the volume mark of the first case was taken from slot 0 above.
    EXPECT_FALSE(flags_.GetChangedParameters(0).Any());
}

TEST_F(ChangeFlagsTest, ARaisedIdShowsUntilTheRollAfterTheNext)
{
    // raiseAt and readAt are different indexes of the same slot or of the multi; otherRead belongs
    // to a different one. For example 3 * 128 + 5 = 389 gives slot 3, as does 384, while 256 gives
    // slot 2.
    struct Case {
        int32_t raiseAt, readAt, otherRead;
    };
    // The multi is 8192 and above, and negative indexes; slots are index / 128.
    const Case cases[] = {
        {0, 127, 128},
        {3 * 128 + 5, 3 * 128, 2 * 128},
        {63 * 128 + 127, 63 * 128, 8192},
        {8192, -1, 0},
        {-1, 9000, 63 * 128},
    };
    const int32_t id = 17;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.raiseAt << " read at " << c.readAt);
        flags_.MarkParameterChanged(c.raiseAt, id);
        // The first roll makes the raised id visible to IsParameterChanged.
        flags_.RollParameterFlags();
        EXPECT_TRUE(flags_.IsParameterChanged(c.readAt, id));
        EXPECT_FALSE(flags_.IsParameterChanged(c.otherRead, id));
        EXPECT_FALSE(flags_.IsParameterChanged(c.readAt, id + 1));
        // The second roll hides it again, so a reader has exactly the span between two rolls to
        // see the id.
        flags_.RollParameterFlags();
        EXPECT_FALSE(flags_.IsParameterChanged(c.readAt, id));
        // A third roll must not bring the id back, as would happen if an old set returned without
        // being emptied.
        flags_.RollParameterFlags();
        EXPECT_FALSE(flags_.IsParameterChanged(c.readAt, id));
    }
}

TEST_F(ChangeFlagsTest, RaisingAgainWhileVisibleAddsNothingButAfterwardsShowsAgain)
{
    flags_.MarkParameterChanged(0, 5);
    flags_.RollParameterFlags();
    // The id is still visible here, so this raise is dropped: the next roll hides the id instead
    // of showing it for a second span.
    flags_.MarkParameterChanged(0, 5);
    EXPECT_TRUE(flags_.IsParameterChanged(0, 5));
    flags_.RollParameterFlags();
    EXPECT_FALSE(flags_.IsParameterChanged(0, 5));

    // The id is no longer visible, so the same call now counts as a new raise and runs through the
    // full cycle.
    flags_.MarkParameterChanged(0, 5);
    flags_.RollParameterFlags();
    EXPECT_TRUE(flags_.IsParameterChanged(0, 5));
    flags_.RollParameterFlags();
    EXPECT_FALSE(flags_.IsParameterChanged(0, 5));
}

TEST_F(ChangeFlagsTest, IdsOfASharedDisplayReadTheIdNineAbove)
{
    struct Case {
        int32_t raised, read;
        bool expected;
    };
    // Reading ids 287 to 294 also finds a raise nine higher: 287 + 9 = 296 and 294 + 9 = 303 are
    // the two ends. The distance is fixed, so 290 answers to 299 but not to 298.
    const Case cases[] = {
        {299, 290, true}, {296, 287, true}, {303, 294, true},
        {295, 286, false}, {304, 295, false}, // just outside the shared ids
        {290, 299, false},                    // only one way
        {298, 290, false},
    };
    for (const Case& c : cases) {
        flags_.MarkParameterChanged(128, c.raised);
        flags_.RollParameterFlags();
        EXPECT_EQ(flags_.IsParameterChanged(128, c.read), c.expected) << c.raised << " -> " << c.read;
        // Hides this case's id, so the next case starts with nothing raised or visible.
        flags_.RollParameterFlags();
    }
}

TEST_F(ChangeFlagsTest, OutOfRangeIdsReadFalse)
{
    // 1023 is the highest id that can be read back; the loop below starts again at 1024, the first
    // one past it.
    flags_.MarkParameterChanged(0, 1023);
    flags_.RollParameterFlags();
    EXPECT_TRUE(flags_.IsParameterChanged(0, 1023));
    for (int32_t id : {-1, 1024, 1 << 30})
        EXPECT_FALSE(flags_.IsParameterChanged(0, id)) << id;
}

TEST_F(ChangeFlagsTest, RaisesDuringRollsAreNeverLost)
{
    // Every (slot, id) is raised exactly once while the other thread rolls;
    // each must be seen by a read between rolls.
    constexpr int32_t kSlots = BBank::kSlotCount + 1; // the last is the multi
    constexpr int32_t kIds = BParameterChangeMask::kBits;
    auto indexOf = [](int32_t slot) { return slot < BBank::kSlotCount ? slot * BBank::kProgramsPerSlot : 8192; };
    // A lost raise is a narrow race: several rounds make a miss likely.
    for (int32_t round = 0; round < 4; ++round) {
        std::atomic<bool> done{false};
        std::thread raiser([&] {
            // Going through the slots inside the id loop spreads the raises over all sets for the
            // whole run, and the yield after every sixteenth id gives the rolling thread chances
            // to cut in.
            for (int32_t id = 0; id < kIds; ++id) {
                for (int32_t slot = 0; slot < kSlots; ++slot)
                    flags_.GetChangedParameters(indexOf(slot)).Set(id);
                if (id % 16 == 0)
                    std::this_thread::yield();
            }
            done.store(true);
        });
        // One byte per pair at slot * kIds + id, so slot 1, id 5 lands at kIds + 5. Only the
        // test's own thread touches it, so it needs no lock.
        std::vector<uint8_t> seen(size_t(kSlots) * kIds, 0);
        auto collect = [&] {
            for (int32_t slot = 0; slot < kSlots; ++slot) {
                const BParameterChangeMask& raised = flags_.GetChangedParameters(indexOf(slot));
                for (int32_t id = 0; id < kIds; ++id)
                    if (raised.Test(id))
                        seen[size_t(slot) * kIds + id] = 1;
            }
        };
        int32_t rolls = 0;
        while (!done.load()) {
            flags_.RollParameterFlags();
            collect();
            ++rolls;
        }
        raiser.join();
        // The raiser may have set ids after the loop's last read, or finished before the loop ran
        // at all. With the thread joined, one more roll and read picks those up.
        flags_.RollParameterFlags();
        collect();
        int32_t lost = 0;
        for (uint8_t s : seen)
            lost += s == 0;
        EXPECT_EQ(lost, 0) << "after " << rolls << " rolls in round " << round;
        // Two rolls leave every set empty for the next round.
        flags_.RollParameterFlags();
        flags_.RollParameterFlags();
    }
}

TEST_F(ChangeFlagsTest, MarksStayUntilTheInterfaceClearsThem)
{
    // This one call leaves two marks, one for each modulator target id, which are checked and
    // cleared separately below.
    flags_.MarkParameterChanged(2 * 128, ParameterId::intmod_intensity);
    flags_.MarkParameterChanged(8192, 9);
    flags_.RollParameterFlags();
    flags_.RollParameterFlags();
    // Marks are found by slot too: 2 * 128 + 1 = 257 still gives slot 2. The two rolls above would
    // have hidden a raised id, but they don't touch marks.
    EXPECT_TRUE(flags_.IsParameterMarked(2 * 128 + 1, ParameterId::mod_target_intensity));
    EXPECT_TRUE(flags_.IsParameterMarked(2 * 128, ParameterId::mod_target_invert));
    EXPECT_TRUE(flags_.IsParameterMarked(-1, 9));
    EXPECT_FALSE(flags_.IsParameterMarked(0, 9));

    flags_.ClearParameterMark(2 * 128 + 77, ParameterId::mod_target_intensity);
    EXPECT_FALSE(flags_.IsParameterMarked(2 * 128, ParameterId::mod_target_intensity));
    EXPECT_TRUE(flags_.IsParameterMarked(2 * 128, ParameterId::mod_target_invert));
    flags_.ClearParameterMark(-1, 9);
    EXPECT_FALSE(flags_.IsParameterMarked(8192, 9));
    flags_.ClearParameterMark(0, 5000); // ignored
}

TEST_F(ChangeFlagsTest, ControllerFlagsCoverAllControllersAndClearWhole)
{
    // The two ends of the range and the pair around 64, where flags packed into 64-bit words would
    // cross from one word to the next.
    for (int32_t controller : {0, 63, 64, 127})
        flags_.SetControllerReceived(controller);
    flags_.SetControllerReceived(-1);
    flags_.SetControllerReceived(128);
    for (int32_t controller = 0; controller < 128; ++controller) {
        const bool expected = controller == 0 || controller == 63 || controller == 64 || controller == 127;
        EXPECT_EQ(flags_.WasControllerReceived(controller), expected) << controller;
    }
    EXPECT_FALSE(flags_.WasControllerReceived(-1));
    EXPECT_FALSE(flags_.WasControllerReceived(128));
    flags_.ClearControllerFlags();
    for (int32_t controller = 0; controller < 128; ++controller)
        EXPECT_FALSE(flags_.WasControllerReceived(controller)) << controller;
}

// The automation tab takes a controller's activity once per arrival; the
// learn's flags stay for the learn, and clearing them leaves the activity.
TEST_F(ChangeFlagsTest, ControllerActivityIsTakenOnceAndApartFromTheLearnFlags)
{
    for (int32_t controller : {0, 64, 127})
        flags_.SetControllerReceived(controller);
    flags_.ClearControllerFlags();
    // Taking consumes the activity, so the loop asks once per controller and the next loop must
    // find nothing left.
    for (int32_t controller = 0; controller < 128; ++controller)
        EXPECT_EQ(flags_.TakeControllerActivity(controller), controller == 0 || controller == 64 || controller == 127)
            << controller;
    for (int32_t controller : {0, 64, 127})
        EXPECT_FALSE(flags_.TakeControllerActivity(controller)) << controller;
    flags_.SetControllerReceived(5);
    EXPECT_TRUE(flags_.TakeControllerActivity(5));
    // One arrival sets both records, and taking the activity leaves the learn's flag standing.
    EXPECT_TRUE(flags_.WasControllerReceived(5));
    EXPECT_FALSE(flags_.TakeControllerActivity(-1));
    EXPECT_FALSE(flags_.TakeControllerActivity(128));
}

TEST_F(ChangeFlagsTest, AMetronomeClickBlinksForThreeTicks)
{
    EXPECT_FALSE(flags_.ConsumeMetronomeBlink());
    flags_.SignalMetronomeClick();
    EXPECT_TRUE(flags_.ConsumeMetronomeBlink());
    EXPECT_TRUE(flags_.ConsumeMetronomeBlink());
    EXPECT_TRUE(flags_.ConsumeMetronomeBlink());
    EXPECT_FALSE(flags_.ConsumeMetronomeBlink());
    EXPECT_FALSE(flags_.ConsumeMetronomeBlink());

    // A click during a blink starts the three ticks again.
    flags_.SignalMetronomeClick();
    EXPECT_TRUE(flags_.ConsumeMetronomeBlink());
    flags_.SignalMetronomeClick();
    // One of the first click's ticks is used up, leaving two. The second click sets the count back
    // to three rather than adding to it, so the loop counts 3 and not 5.
    int32_t ticks = 0;
    while (flags_.ConsumeMetronomeBlink())
        ++ticks;
    EXPECT_EQ(ticks, 3);
}

// The multi's name lives in the rack: these go through an engine.
using EngineMultiNameTest = WithInstrument;

TEST_F(EngineMultiNameTest, MultiNameReachesConnectedListenersOnly)
{
    std::vector<std::string> first, second;
    // The returned handle is the connection, so it has to be kept although nothing reads it;
    // resetting the other one below ends its calls.
    auto keep = engine_->HostTransport().ConnectMultiNameListener([&](const std::string& name) { first.push_back(name); });
    auto dropped = engine_->HostTransport().ConnectMultiNameListener([&](const std::string& name) { second.push_back(name); });
    EXPECT_EQ(engine_->HostTransport().ConnectMultiNameListener(nullptr), nullptr);

    engine_->SetMultiName("Strings");
    dropped.reset();
    engine_->SetMultiName("Brass");
    EXPECT_EQ(first, (std::vector<std::string>{"Strings", "Brass"}));
    EXPECT_EQ(second, (std::vector<std::string>{"Strings"}));
    EXPECT_EQ(engine_->GetMultiName(), "Brass");

    // Callbacks run outside the list's mutex: one may connect another.
    std::shared_ptr<void> late;
    int32_t lateCalls = 0;
    // "Choir" makes this callback connect the late listener, which is not called for that same
    // name. "Organ" then reaches it once, and the check on late prevents a second connection.
    auto connector = engine_->HostTransport().ConnectMultiNameListener([&](const std::string&) {
        if (!late)
            late = engine_->HostTransport().ConnectMultiNameListener([&](const std::string&) { ++lateCalls; });
    });
    engine_->SetMultiName("Choir");
    engine_->SetMultiName("Organ");
    EXPECT_EQ(lateCalls, 1);
}

} // namespace
