/*
 * Compiles short scripts and drives them through RunCallback and ResumeCallback, then checks the
 * return flags, the script's getters and the calls a recording host took down. A test first sets
 * the host's canned answers and the event's fields, because the run reads both. Each RunScript has
 * its own host, pool and event, while callback instance ids must be unique across scripts, which
 * one test checks by running two in turn.
 */
#include "engine/events/BEngineEvent.h"
#include "memory/BPoolMem.h"
#include "script/BScriptParser.h"
#include "script/BScriptVariables.h"
#include "script/MIDIScanner.h"
#include "script/ScriptHost.h"
#include "script/ScriptInstanceCounter.h"
#include "script/ScriptWaitRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace run_entry_test {

// Records what a run asks of the engine.
class RecordingHost : public ScriptHost {
public:
    // Copies only as many groups as fit but returns the full number, so a test can have the host
    // claim more than it wrote. With six groups and a capacity of 4, four are written and 6 is
    // returned, and cutting the count back to 4 is left to the script.
    int32_t ComputeGroupsAffected(int32_t instrumentSlot, int32_t channel, int32_t note, int32_t velocity,
                                  int32_t source, int32_t* groups, int32_t capacity) override
    {
        groupQueries.push_back({instrumentSlot, channel, note, velocity, source});
        for (int32_t index = 0; index < capacity && index < static_cast<int32_t>(groupsToGive.size()); ++index)
            groups[index] = groupsToGive[static_cast<size_t>(index)];
        return static_cast<int32_t>(groupsToGive.size());
    }
    int32_t ComputeSlotsAffected(int32_t channel, int32_t* slots, int32_t capacity) override
    {
        slotChannels.push_back(channel);
        for (int32_t index = 0; index < capacity && index < static_cast<int32_t>(slotsToGive.size()); ++index)
            slots[index] = slotsToGive[static_cast<size_t>(index)];
        return static_cast<int32_t>(slotsToGive.size());
    }
    void SetScriptUserZoneCount(int32_t instrumentSlot, int32_t scriptSlot, int32_t count) override
    {
        zoneCounts.push_back({instrumentSlot, scriptSlot, count});
    }
    void RememberScriptTransportState() override { ++transportRemembered; }
    void RefreshScriptSlot(int32_t instrumentSlot, int32_t scriptSlot) override
    {
        refreshed.push_back({instrumentSlot, scriptSlot});
    }

    std::vector<std::vector<int32_t>> groupQueries;
    std::vector<int32_t> groupsToGive;
    std::vector<int32_t> slotChannels;
    std::vector<int32_t> slotsToGive;
    std::vector<std::vector<int32_t>> zoneCounts;
    int transportRemembered = 0;
    std::vector<std::vector<int32_t>> refreshed;
};

struct RunScript {
    RecordingHost host;
    MIDIScanner lexer;
    BPoolMemInstance<PMThreadSync::None> pool;
    // Declared after the host, lexer and pool, so it is built after them and destroyed before
    // them; the pointers it was given stay valid for its whole life.
    BScriptParser script{&host, &lexer};
    BEngineEvent event;

    RunScript(const std::string& text, int32_t instrumentSlot = 3, int32_t scriptSlot = 2)
    {
        script.SetOwner(instrumentSlot, scriptSlot);
        script.SetScriptPool(&pool);
        // EXPECT rather than ASSERT: gtest does not allow fatal assertions in a constructor, so a
        // failed compile is reported and the test runs on.
        EXPECT_EQ(script.Compile(text.c_str(), false, true), 0) << script.GetErrorText();
    }
};

TEST(ScriptRunEntries, AKindWithoutItsCallbackRunsNothing)
{
    RunScript s("on init\nend on\non note\nend on\n");
    // Runs from -1 up to and including the count, so a kind below the range and the count itself
    // are passed too, and both must return 0.
    for (int32_t kind = -1; kind <= BScriptParser::kCallbackTypeCount; ++kind) {
        SCOPED_TRACE(kind);
        const bool defined = kind == BScriptParser::kInitCallback || kind == 1;
        EXPECT_EQ(s.script.RunCallback(kind, &s.event), defined ? BScriptParser::kRunFlagRunning : 0);
    }
    // A run needs its event record.
    EXPECT_EQ(s.script.RunCallback(1, nullptr), 0);
}

TEST(ScriptRunEntries, InitWithoutCallbackStillClearsTheUserZoneCount)
{
    RunScript instrument("on note\nend on\n");
    EXPECT_EQ(instrument.script.RunCallback(BScriptParser::kInitCallback, &instrument.event), 0);
    EXPECT_EQ(instrument.host.zoneCounts, (std::vector<std::vector<int32_t>>{{3, 2, 0}}));
    EXPECT_TRUE(instrument.host.refreshed.empty());

    RunScript multi("on midi_in\nend on\n", -1, 4);
    EXPECT_EQ(multi.script.RunCallback(BScriptParser::kInitCallback, &multi.event), 0);
    EXPECT_TRUE(multi.host.zoneCounts.empty());
}

TEST(ScriptRunEntries, InitEndsByRestoringValuesAndTellingTheEngine)
{
    RunScript s("on init\ndeclare $x\ndeclare @name\nmake_persistent($x)\nend on\n");
    // Only $x is made persistent, yet @name must take its stored text too. $missing matches no
    // declared variable, and its line must still be used up, since the stored count is expected to
    // be 0 after the run.
    s.script.SetStoredValues({"$x 12", "@name restored", "$missing 3"});

    EXPECT_EQ(s.script.RunCallback(BScriptParser::kInitCallback, &s.event), BScriptParser::kRunFlagRunning);

    auto* x = static_cast<BScriptParser::Variable*>(s.script.GetUserVariable(s.script.FindVariable("$x")));
    auto* name = static_cast<BScriptParser::VariableString*>(s.script.GetUserVariable(s.script.FindVariable("@name")));
    EXPECT_EQ(x->value, 12);
    EXPECT_STREQ(name->text.c_str(), "restored");
    EXPECT_EQ(s.script.GetStoredValueCount(), 0u);
    EXPECT_EQ(s.host.transportRemembered, 1);
    EXPECT_EQ(s.host.refreshed, (std::vector<std::vector<int32_t>>{{3, 2}}));
    // No zone was made, so the count is cleared again at the end.
    EXPECT_EQ(s.host.zoneCounts, (std::vector<std::vector<int32_t>>{{3, 2, 0}}));
    EXPECT_TRUE(s.script.IsLayoutChanged());
    // Taking the flag clears it, so the order of these two checks matters: the second call must
    // find it already false.
    EXPECT_TRUE(s.script.TakeInitRan());
    EXPECT_FALSE(s.script.TakeInitRan());
    EXPECT_EQ(s.script.GetRunKind(), BScriptParser::kInitCallback);
}

TEST(ScriptRunEntries, InstanceIdsAreUniqueAndNeverNegativeAcrossScripts)
{
    RunScript a("on init\nend on\non note\nend on\n");
    RunScript b("on init\nend on\non controller\nend on\n", 7, 0);
    std::vector<int32_t> ids;
    for (int round = 0; round < 50; ++round) {
        a.script.RunCallback(round % 2 == 0 ? 1 : BScriptParser::kInitCallback, &a.event);
        ids.push_back(a.script.GetCallbackInstanceId());
        b.script.RunCallback(round % 2 == 0 ? 3 : BScriptParser::kInitCallback, &b.event);
        ids.push_back(b.script.GetCallbackInstanceId());
    }
    EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [](int32_t id) { return id >= 0; }));
    EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), ids.size());
    // A kind without its callback takes no id.
    const int32_t before = b.script.GetCallbackInstanceId();
    EXPECT_EQ(b.script.RunCallback(1, &b.event), 0);
    b.script.RunCallback(3, &b.event);
    // If the refused run had taken an id, this would be before + 2.
    EXPECT_EQ(b.script.GetCallbackInstanceId(), before + 1);
}

TEST(ScriptRunEntries, TheInstanceCounterWrapsToZero)
{
    // Starts at the largest value so that the next step has to wrap: 2147483647, then 0, then 1,
    // without passing through negative numbers.
    ScriptInstanceCounter top(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(top.Take(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(top.Take(), 0);
    EXPECT_EQ(top.Take(), 1);

    ScriptInstanceCounter negative(-3);
    EXPECT_GE(negative.Take(), 0);
}

TEST(ScriptRunEntries, NoteAndReleaseComputeTheGroupsOnlyWhenTheScriptReadsThem)
{
    RunScript s("on note\nend on\non release\nend on\n");
    std::vector<int32_t> buffer(4, -1);
    // The script fills this vector but the test owns it. The call hands back the buffer it
    // replaces, which is none the first time.
    EXPECT_EQ(s.script.ReplaceGroupsAffectedBuffer(buffer.data(), 4), nullptr);
    s.event.channel = 5;
    s.event.data1 = 60;
    s.event.data2 = 100;
    s.event.source = 2;
    s.host.groupsToGive = {4, 7};

    s.script.RunCallback(1, &s.event);
    EXPECT_TRUE(s.host.groupQueries.empty());

    s.script.SetReadsGroupsAffected(true);
    // The read flag is now set, so the release run must ask once. The slot 3 comes from the owner,
    // the rest from the event's channel, data1, data2 and source.
    s.script.RunCallback(2, &s.event);
    EXPECT_EQ(s.host.groupQueries, (std::vector<std::vector<int32_t>>{{3, 5, 60, 100, 2}}));
    ASSERT_EQ(s.script.GetGroupsAffectedCount(), 2);
    EXPECT_EQ(s.script.GetGroupsAffected()[0], 4);
    EXPECT_EQ(s.script.GetGroupsAffected()[1], 7);

    // An engine that claims more groups than the buffer holds is held to it.
    s.host.groupsToGive = {1, 2, 3, 4, 5, 6};
    s.script.RunCallback(1, &s.event);
    EXPECT_EQ(s.script.GetGroupsAffectedCount(), 4);

    // A null buffer must count as no room, whatever capacity comes with it. The host still offers
    // six groups and would write through the pointer for a capacity of 10.
    EXPECT_EQ(s.script.ReplaceGroupsAffectedBuffer(nullptr, 10), buffer.data());
    s.script.RunCallback(1, &s.event);
    EXPECT_EQ(s.script.GetGroupsAffectedCount(), 0);
}

TEST(ScriptRunEntries, MidiInComputesTheSlotsOfItsChannel)
{
    RunScript s("on midi_in\nend on\n", -1, 0);
    s.event.channel = 9;
    s.host.slotsToGive = {0, 12};
    EXPECT_EQ(s.script.RunCallback(9, &s.event), BScriptParser::kRunFlagRunning);
    EXPECT_EQ(s.host.slotChannels, std::vector<int32_t>{9});
    ASSERT_EQ(s.script.GetSlotsAffectedCount(), 2);
    EXPECT_EQ(s.script.GetSlotsAffected()[1], 12);

    s.host.slotsToGive.assign(80, 1);
    s.script.RunCallback(9, &s.event);
    EXPECT_EQ(s.script.GetSlotsAffectedCount(), BScriptParser::kMaxSlotsAffected);
}

TEST(ScriptRunEntries, ResumingRestoresTheInstanceAndRepairsItsEvent)
{
    RunScript s("on note\nend on\n");
    struct Case {
        int64_t stamp;
        int32_t holdCount;
        int32_t time;
        int32_t holdAfter;
    };
    // The stamp is 64 bits wide and the event time 32, so it is clamped: 2048 passes unchanged, -5
    // becomes 0 and 2^40 becomes the int32_t maximum. Each resume lowers the hold count by one,
    // but a count of 0 stays 0.
    const Case cases[] = {
        {2048, 2, 2048, 1},
        {-5, 1, 0, 0},
        {int64_t(1) << 40, 0, std::numeric_limits<int32_t>::max(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        BEngineEvent event;
        event.time = 77;
        event.holdCount = c.holdCount;
        ScriptWaitRecord wait;
        wait.timeStamp = c.stamp;
        wait.event = &event;
        wait.callbackKind = 1;
        wait.instanceId = 1234;
        wait.callDepth = 2;
        EXPECT_EQ(s.script.ResumeCallback(&wait), BScriptParser::kRunFlagRunning);
        EXPECT_EQ(event.time, c.time);
        EXPECT_EQ(event.holdCount, c.holdAfter);
        EXPECT_EQ(s.script.GetCallbackInstanceId(), 1234);
        EXPECT_EQ(s.script.GetRunKind(), 1);
    }

    // A record with no event set has nothing to resume and must return 0, just like a null record.
    ScriptWaitRecord orphan;
    EXPECT_EQ(s.script.ResumeCallback(&orphan), 0);
    EXPECT_EQ(s.script.ResumeCallback(nullptr), 0);
}

// Persistent values restored at the end of init win over what init assigned.
TEST(ScriptRunEntries, StoredValuesOverrideWhatInitAssigned)
{
    RunScript s("on init\ndeclare $kept\ndeclare $plain\nmake_persistent($kept)\n$kept := 3\n$plain := 3\nend on\n");
    s.script.SetStoredValues({"$kept 7", "$plain 7"});
    s.script.RunCallback(BScriptParser::kInitCallback, &s.event);
    std::vector<std::string> lines;
    // Writes $kept with 7 rather than the 3 assigned in init, which shows the restore came after
    // the body. $plain had a stored value too but was not made persistent, so it gets no line.
    s.script.WritePersistentLines(lines, false);
    EXPECT_EQ(lines, std::vector<std::string>{"$kept 7"});
}

} // namespace run_entry_test
