// The engine's wait pool and the time base its waits count in, run through
// the real event stage of a prepared engine.

#include "engine/processing/tests/OneGroupEngine.h"

#include "engine/scripting/BScriptBridge.h"
#include "engine/scripting/BScriptWaitList.h"

#include <gtest/gtest.h>

namespace {

using engine_test::EngineWithSamples;

constexpr int32_t kWaitBlockFrames = 512;
constexpr int64_t kWaitUnit = BEngineEvent::kTimeScale;

class ScriptWaits : public EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineWithSamples::SetUp();
        engine_test::MakeOneGroupEngine(engine, program);
        engine->GetRack()->masterTempo = 120000;
    }

    BScriptWaitList& Waits() { return engine->GetScriptBridge().GetScriptWaits(); }

    // Outlives the engine, whose teardown lets go of the waits still pending.
    BEngineEvent event;

    // A wait of script slot 2 of the instrument, on `event`.
    ScriptWaitRecord* Wait(BEngineEvent& event, int64_t stamp, double beats = -1.0, int32_t instance = 1)
    {
        ScriptWaitRecord* record = engine->GetScriptBridge().AllocateWaitRecord();
        if (record == nullptr)
            return nullptr;
        record->timeStamp = stamp;
        record->remainingBeats = beats;
        record->event = &event;
        record->instrumentSlot = program->GetProgramIndex();
        record->scriptSlot = 2;
        record->instanceId = instance;
        ++event.holdCount;
        return record;
    }

    // The sub-block (counted from 0) in which the list lost its last record; -1 none in `limit`.
    int32_t SubBlockOfResume(int32_t limit)
    {
        for (int32_t block = 0; block < limit; ++block) {
            engine->RunEventStage(kWaitBlockFrames);
            if (Waits().GetPendingCount() == 0)
                return block;
        }
        return -1;
    }
};

TEST_F(ScriptWaits, PoolRunsDryAndTakesRecordsBack)
{
    std::vector<ScriptWaitRecord*> taken;
    BScriptBridge& bridge = engine->GetScriptBridge();
    for (ScriptWaitRecord* r = bridge.AllocateWaitRecord(); r != nullptr; r = bridge.AllocateWaitRecord())
        taken.push_back(r);
    EXPECT_EQ(taken.size(), size_t(BScriptWaitList::kCapacity));
    EXPECT_EQ(engine->GetScriptBridge().AllocateWaitRecord(), nullptr);

    // A record given back twice enters the pool once.
    Waits().Free(taken[5]);
    Waits().Free(taken[5]);
    ScriptWaitRecord* again = engine->GetScriptBridge().AllocateWaitRecord();
    EXPECT_EQ(again, taken[5]);
    EXPECT_EQ(again->remainingBeats, -1.0);
    EXPECT_EQ(engine->GetScriptBridge().AllocateWaitRecord(), nullptr);
    // A pointer from elsewhere is ignored.
    ScriptWaitRecord stranger;
    Waits().Free(&stranger);
    EXPECT_EQ(engine->GetScriptBridge().AllocateWaitRecord(), nullptr);
}

TEST_F(ScriptWaits, TimeWaitResumesInTheSubBlockItFallsIn)
{
    // 24,000 frames on from 100 frames into the first sub-block.
    ASSERT_NE(Wait(event, (100 + 24000) * kWaitUnit), nullptr);
    EXPECT_EQ(SubBlockOfResume(100), (100 + 24000) / kWaitBlockFrames);
    // The slot has no script: the record is dropped and lets go of its event.
    EXPECT_EQ(event.holdCount, 0);
}

TEST_F(ScriptWaits, TickWaitFollowsTheTempo)
{
    struct Case {
        int32_t tempoMilliBpm;
        double beats;
        int32_t frames; // until the resumption
    };
    // 960 ticks (one quarter) at 120 bpm: half a second; at 60 bpm a whole one.
    const Case cases[] = {{120000, 1.0, 22050}, {60000, 1.0, 44100}, {120000, 0.25, 5512}};
    for (const Case& c : cases) {
        engine->GetRack()->masterTempo = c.tempoMilliBpm;
            ASSERT_NE(Wait(event, 0, c.beats), nullptr);
        EXPECT_EQ(SubBlockOfResume(200), c.frames / kWaitBlockFrames) << c.tempoMilliBpm << " " << c.beats;
    }
}

TEST_F(ScriptWaits, TempoChangeOnTheWayMovesATickWait)
{
    ASSERT_NE(Wait(event, 0, 1.0), nullptr);
    // A quarter at 120 bpm: 22050 frames. Half of it at 120, the rest at 60
    // takes 11025 + 22050 frames.
    const int32_t half = 11025 / kWaitBlockFrames;
    for (int32_t block = 0; block < half; ++block)
        engine->RunEventStage(kWaitBlockFrames);
    engine->GetRack()->masterTempo = 60000;
    const int32_t rest = SubBlockOfResume(200);
    ASSERT_GE(rest, 0);
    const int32_t total = (half + rest) * kWaitBlockFrames;
    EXPECT_NEAR(total, 11025 + 22050, 2 * kWaitBlockFrames);
}

TEST_F(ScriptWaits, StopWaitsMakesTheInstanceDue)
{
    ScriptWaitRecord* time = Wait(event, 1000000 * kWaitUnit, -1.0, 7);
    ScriptWaitRecord* ticks = Wait(event, 0, 50.0, 7);
    ScriptWaitRecord* other = Wait(event, 1000000 * kWaitUnit, -1.0, 8);
    ASSERT_NE(other, nullptr);

    engine->GetScriptBridge().StopWaits(-1, 1);
    EXPECT_EQ(time->timeStamp, 1000000 * kWaitUnit);
    EXPECT_EQ(time->mayWait, 1);

    engine->GetScriptBridge().StopWaits(7, 1);
    EXPECT_EQ(time->timeStamp, 0);
    EXPECT_EQ(time->mayWait, 0);
    EXPECT_EQ(ticks->timeStamp, 0);
    EXPECT_LT(ticks->remainingBeats, 0.0);
    EXPECT_EQ(other->timeStamp, 1000000 * kWaitUnit);
    EXPECT_EQ(other->mayWait, 1);

    // Both of instance 7 resume in the next sub-block; instance 8 waits on.
    engine->RunEventStage(kWaitBlockFrames);
    ASSERT_EQ(Waits().GetPendingCount(), 1);
    EXPECT_EQ(Waits().GetPending(0), other);
    EXPECT_EQ(event.holdCount, 1);
}

TEST_F(ScriptWaits, AsyncWaitStaysUntilItsOperationEnds)
{
    ScriptWaitRecord* record = Wait(event, ScriptWaitRecord::kAsyncStamp);
    record->asyncId = 42;
    for (int32_t block = 0; block < 10; ++block)
        engine->RunEventStage(kWaitBlockFrames);
    EXPECT_TRUE(engine->GetScriptBridge().IsAsyncIdPending(42));
    EXPECT_FALSE(engine->GetScriptBridge().IsAsyncIdPending(43));
    EXPECT_FALSE(engine->GetScriptBridge().IsAsyncIdPending(-1));
    Waits().CompleteAsync(42);
    engine->RunEventStage(kWaitBlockFrames);
    EXPECT_FALSE(engine->GetScriptBridge().IsAsyncIdPending(42));
    EXPECT_EQ(event.holdCount, 0);
}

TEST_F(ScriptWaits, LockedInstrumentKeepsItsWaitsAsTheyAre)
{
    ScriptWaitRecord* record = Wait(event, 3 * kWaitUnit);
    engine->GetProcessingLocks().LockProgram(0);
    engine->RunEventStage(kWaitBlockFrames);
    EXPECT_EQ(Waits().GetPendingCount(), 1);
    EXPECT_EQ(record->timeStamp, 3 * kWaitUnit);
    engine->GetProcessingLocks().UnlockProgram(0);
    engine->RunEventStage(kWaitBlockFrames);
    EXPECT_EQ(Waits().GetPendingCount(), 0);
}

TEST_F(ScriptWaits, RemovingAScriptsRegistrationsDropsItsWaits)
{
    Wait(event, 1000000 * kWaitUnit)->scriptSlot = 1;
    Wait(event, 1000000 * kWaitUnit)->scriptSlot = 2;
    ScriptWaitRecord* multi = Wait(event, 1000000 * kWaitUnit);
    multi->instrumentSlot = -1;
    ASSERT_EQ(event.holdCount, 3);

    engine->RemoveScriptEntries(program->GetProgramIndex(), 2);
    EXPECT_EQ(Waits().GetPendingCount(), 2);
    engine->RemoveScriptEntries(program->GetProgramIndex(), -1);
    ASSERT_EQ(Waits().GetPendingCount(), 1);
    EXPECT_EQ(Waits().GetPending(0), multi);
    EXPECT_EQ(event.holdCount, 1);
}

} // namespace
