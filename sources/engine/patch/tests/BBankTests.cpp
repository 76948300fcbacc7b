/*
 * Exercises a rack, its 64 slots and their programs, checking defaults, ownership links,
 * per-thread buffers and the return of pool memory. The fixture opens fresh process-wide pools and
 * saves the thread count before a test, and undoes both afterwards. Most tests build a rack
 * without an engine, which then sizes itself from the application settings; the others pass an
 * engine and expect its own thread count, lexer and script pool. Memory tests note the used bytes,
 * create and destroy objects, and expect the same figure again. Since the settings and pools are
 * shared by the whole process, a test that changes other settings has to put them back itself.
 */
#include "engine/core/BInstrument.h"
#include "engine/scripting/BScriptBridge.h"
#include "engine/units/BSoundObj.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/patch/BBank.h"
#include "dsp/BLevelMeter.h"
#include "engine/patch/BMidiObject.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/units/BSoundObj.h"
#include "formats/files/BAppSettings.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"
#include "script/BScriptParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>

namespace {

// A rack without an engine uses the process-wide pools only; each test gets
// fresh ones so that their use can be compared before and after.
class RackTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, but TearDown still runs.
        ASSERT_EQ(InitSampleMemory(), 0);
        savedThreads_ = BAppSettings::Get().GetProcessingThreadCount();
    }
    void TearDown() override
    {
        // The settings outlive the test, so a count left behind would change the buffer sizes that
        // later tests see.
        BAppSettings::Get().SetProcessingThreadCount(savedThreads_);
        ReleaseSampleMemory();
    }
    // Asks for the global pool on each call, because SetUp replaces the pools between tests.
    static uint64_t PoolUsed() { return GetGlobalEnginePool()->GetUsedBytes(); }

private:
    // Starts at 1 so that TearDown has a usable count even when SetUp stops at its assertion
    // before reading the real one.
    int32_t savedThreads_ = 1;
};

TEST_F(RackTest, ClassesNameTheirChunks)
{
    auto owner = std::make_unique<BBank>(nullptr); // too large for the stack
    BBank& rack = *owner;
    BProgramContainer* slot = rack.GetSlot(0);
    BProgram* program = rack.CreateProgram(0);
    ASSERT_NE(program, nullptr);
    // The objects are read through their common serializable base, so the numbers come from the
    // virtual overrides that saving code would reach.
    const struct {
        const SER::BSerializable* object;
        uint16_t id;
        uint16_t version;
    } cases[] = {{&rack, 3, 115}, {slot, 41, 81}, {program, 40, 174}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.object->GetChunkId(), c.id);
        EXPECT_EQ(c.object->GetVersion(), c.version);
        EXPECT_TRUE(c.object->IsStructured());
    }
}

TEST_F(RackTest, ResetGivesTheEmptyMulti)
{
    BAppSettings& settings = BAppSettings::Get();
    // The fixture restores the thread count only, so the whole settings object is copied here
    // before three of its fields are changed.
    const BAppSettings saved = settings;
    settings.masterTune = 14000;
    settings.masterVolume = 3000;
    settings.masterTempo = 500000;
    auto rack = std::make_unique<BBank>(nullptr);
    // Restored straight after construction, before any expectation can fail. The values checked
    // below must therefore be the ones the rack took while it was being built.
    settings = saved;

    EXPECT_EQ(rack->GetName(), "Empty Multi");
    EXPECT_EQ(rack->storedVersion, 115);
    EXPECT_EQ(rack->persistedFlag, 1);
    // Settings are converted or limited on the way in: 14000 becomes 2.0, 3000 becomes 0.5 in both
    // volume entries, and a tempo of 500000 ends up as 400000.
    EXPECT_FLOAT_EQ(rack->masterTune, 2.0f);
    EXPECT_FLOAT_EQ(rack->masterVolume[0], 0.5f);
    EXPECT_FLOAT_EQ(rack->masterVolume[1], 0.5f);
    EXPECT_EQ(rack->masterTempo, 400000);
    EXPECT_EQ(rack->indexes[0], -1);
    EXPECT_EQ(rack->selectedSlot, -1);
    for (int32_t port = 0; port < 4; ++port)
        for (int32_t channel = 0; channel < 16; ++channel)
            EXPECT_EQ(rack->midiChannelMap[port][channel], channel);
    for (int32_t s = 0; s < 64; ++s) {
        // The stored numbers count from 1, while slots are addressed from 0: slot 0 carries 1 and
        // slot 63 carries 64.
        EXPECT_EQ(rack->slotNumbers[s], s + 1);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(rack->slotSendLevels[s][i],
                            ParameterDescriptorTable::GetDefault(ParameterId::container_aux_level_0 + i));
    }
    const BVoiceLimit& limit = rack->GetVoiceLimit();
    EXPECT_EQ(limit.maxNumVoices, 1000000);
    EXPECT_EQ(limit.mode, 1);
    EXPECT_EQ(limit.preferReleased, 1);
    EXPECT_EQ(limit.msFadeTime, 10);
    EXPECT_EQ(limit.exclusionGroup, -1);
    EXPECT_EQ(limit.storedVersion, 96);
    // The rack owns eight script engines from the start, unlike a new program, whose script
    // engines are null.
    for (int32_t i = 0; i < 8; ++i)
        ASSERT_NE(rack->GetScriptEngine(i), nullptr);
    EXPECT_EQ(rack->GetScriptEngine(8), nullptr);
    EXPECT_EQ(rack->GetOutputConfiguration().channelMap[127], 127);

    BMidiObject* sequences = rack->GetMidiObject();
    ASSERT_NE(sequences, nullptr);
    // Fatal, because the next lines index the first area.
    ASSERT_EQ(sequences->areas.size(), 1u);
    EXPECT_STREQ(sequences->areas[0].name.c_str(), "Untitled");
    EXPECT_EQ(sequences->areas[0].bounds[3], -1);
    EXPECT_EQ(sequences->cursor, -1);
}

TEST_F(RackTest, OutputBuffersServeTheActiveThreadsOnly)
{
    // The two ends of the range: one thread gives 1 * 128 = 128 buffers with storage, sixteen give
    // 16 * 128 = 2048.
    for (int32_t threads : {1, 16}) {
        // Has to come before the rack is built, since a rack without an engine takes its thread
        // count from the settings at construction.
        BAppSettings::Get().SetProcessingThreadCount(threads);
        auto rack = std::make_unique<BBank>(nullptr);
        int32_t withStorage = 0;
        for (int32_t t = 0; t < 16; ++t) {
            for (int32_t o = 0; o < 128; ++o) {
                // Every thread row returns a buffer object, even a row no thread uses. Callers
                // have to ask HasStorage, because a non-null pointer does not mean there are
                // samples behind it.
                const BMultiChannelProcessBuffer* buffer = rack->GetOutputBuffer(t, o);
                if (buffer->HasStorage()) {
                    ++withStorage;
                    EXPECT_EQ(buffer->GetSampleCount(), 1024);
                }
            }
        }
        EXPECT_EQ(withStorage, threads * 128);
        EXPECT_EQ(rack->GetDelayBuffer(0)->channels, 1);
        // The delay buffer already knows its channel count but holds no samples until something
        // allocates them.
        EXPECT_FALSE(rack->GetDelayBuffer(0)->HasStorage());
        // Null is kept for indexes out of range, here one past the last thread and one past the
        // last output.
        EXPECT_EQ(rack->GetOutputBuffer(16, 0), nullptr);
        EXPECT_EQ(rack->GetOutputBuffer(0, 128), nullptr);
        EXPECT_EQ(rack->GetSlot(9)->GetThreadBufferCount(), threads);
    }
}

TEST_F(RackTest, PerThreadPartsFollowTheEnginesThreadCount)
{
    // The engine took three threads; the settings changed afterwards. What an
    // engine's objects size per thread must match the threads it runs.
    BAppSettings::Get().SetProcessingThreadCount(3);
    // The engine fixes its thread count of 3 while it is built; the loop below changes the
    // settings under it.
    auto engine = std::make_unique<BInstrument>(nullptr);
    ASSERT_EQ(engine->GetProcessingThreadCount(), 3);
    // One value below and one above 3, so that neither a smaller nor a larger setting can slip
    // into the sizes.
    for (int32_t settings : {1, 5}) {
        BAppSettings::Get().SetProcessingThreadCount(settings);
        auto rack = std::make_unique<BBank>(&engine->GetModelServices());
        int32_t withStorage = 0;
        for (int32_t t = 0; t < 16; ++t)
            withStorage += rack->GetOutputBuffer(t, 17)->HasStorage() ? 1 : 0;
        // One output is looked at in each of the 16 thread rows, so the sum is the number of rows
        // that have storage.
        EXPECT_EQ(withStorage, 3) << settings;
        EXPECT_EQ(rack->GetSlot(9)->GetThreadBufferCount(), 3) << settings;

        // The loop value doubles as the program index; 1 and 5 are simply two valid entries of
        // slot 0.
        BProgram* program = rack->CreateProgram(settings);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetMainBus().threadBuffers.GetCount(), 3) << settings;
        EXPECT_EQ(program->GetAuxBus().threadBuffers.GetCount(), 3) << settings;
        EXPECT_EQ(program->GetBus(15)->threadBuffers.GetCount(), 3) << settings;
    }
}

TEST_F(RackTest, ProgramsLinkIntoAndOutOfTheirSlots)
{
    // Taken before the rack exists. The inner scope ends the rack's life before the final
    // comparison, so any block left behind shows up as a difference.
    const uint64_t before = PoolUsed();
    {
        auto owner = std::make_unique<BBank>(nullptr); // too large for the stack
    BBank& rack = *owner;
        for (int32_t s = 0; s < 64; ++s) {
            // Fatal, since the inner loop calls through the pointer.
            ASSERT_NE(rack.GetSlot(s), nullptr);
            for (int32_t entry : {0, 77, 127})
                EXPECT_EQ(rack.GetSlot(s)->GetProgram(entry), nullptr);
        }
        EXPECT_EQ(rack.GetSlot(64), nullptr);
        EXPECT_EQ(rack.GetSlot(-1), nullptr);

        for (int32_t index : {-1, 8192})
            EXPECT_EQ(rack.CreateProgram(index), nullptr) << index;
        // A program index is slot * 128 + entry. With 64 slots the last valid index is 63 * 128 +
        // 127 = 8191, which is why 8192 is refused above.
        BProgram* first = rack.CreateProgram(0);
        BProgram* last = rack.CreateProgram(8191);
        // Index 261, which lands in slot 2 at entry 5.
        BProgram* bank = rack.CreateProgram(2 * 128 + 5);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        ASSERT_NE(bank, nullptr);
        // Pointers to a program stay valid when its index is created again, and the count of
        // occupied slots does not grow.
        EXPECT_EQ(rack.CreateProgram(0), first); // the entry is taken: reset in place
        EXPECT_EQ(first->GetProgramIndex(), 0);
        EXPECT_EQ(last->GetProgramIndex(), 8191);
        EXPECT_EQ(rack.GetProgram(8191), last);
        EXPECT_EQ(rack.GetSlot(63)->GetProgram(127), last);
        EXPECT_EQ(rack.GetSlot(2)->GetProgram(5), bank);
        // Counts slots, not programs: 0, 2 and 63 hold one each.
        EXPECT_EQ(rack.GetOccupiedSlotCount(), 3);

        EXPECT_TRUE(rack.RemoveProgram(2 * 128 + 5));
        // The entry is empty by now, so the second removal reports false, as does an index past
        // 8191.
        EXPECT_FALSE(rack.RemoveProgram(2 * 128 + 5));
        EXPECT_FALSE(rack.RemoveProgram(9000));
        EXPECT_EQ(rack.GetProgram(2 * 128 + 5), nullptr);
        EXPECT_EQ(rack.GetOccupiedSlotCount(), 2);

        // A slot holds up to 128 programs.
        for (int32_t entry = 0; entry < 128; ++entry)
            ASSERT_NE(rack.CreateProgram(7 * 128 + entry), nullptr) << entry;
        EXPECT_EQ(rack.GetSlot(7)->GetProgramCount(), 128);

        // The rack's summary of slots in use follows every change: the block
        // reads it in place of the slots themselves.
        auto summaryOfSlots = [&rack] {
            uint64_t bits = 0;
            // Rebuilds the summary from the slots themselves, one bit per slot. The 64 slots fill
            // the word exactly, and the shifted 1 has to be 64 bits wide or the higher slots would
            // overflow it.
            for (int32_t s = 0; s < BBank::kSlotCount; ++s)
                bits |= rack.GetSlot(s)->IsInUse() ? uint64_t(1) << s : 0;
            return bits;
        };
        // Slot 63 holds program 8191 alone, in its last entry.
        const uint64_t last63 = uint64_t(1) << 63;
        // Slot 2 is absent because its only program was removed above, and slot 7 was filled by
        // the loop.
        EXPECT_EQ(rack.GetSlotsInUse(), (uint64_t(1) << 0) | (uint64_t(1) << 7) | last63);
        // Brings slot 2 back into use, while the next line empties slot 0, so bit 2 appears and
        // bit 0 goes.
        ASSERT_NE(rack.CreateProgram(2 * 128), nullptr);
        EXPECT_TRUE(rack.RemoveProgram(0));
        EXPECT_EQ(rack.GetSlotsInUse(), (uint64_t(1) << 2) | (uint64_t(1) << 7) | last63);
        EXPECT_EQ(rack.GetSlotsInUse(), summaryOfSlots());
        // Here the slot is emptied directly and not through the rack. The slot has to pass the
        // change on, or the rack's bit 7 would stay set for an empty slot.
        rack.GetSlot(7)->ReleasePrograms();
        EXPECT_EQ(rack.GetSlotsInUse(), (uint64_t(1) << 2) | last63);
        // Resetting a slot drops its programs too, which clears bit 2 and leaves slot 63 alone.
        rack.GetSlot(2)->Reset();
        EXPECT_EQ(rack.GetSlotsInUse(), last63);
    }
    // The rack's destruction deleted the slots, their programs and the MIDI
    // sequence buffer.
    EXPECT_EQ(PoolUsed(), before);
}

TEST_F(RackTest, ReleasingASlotDestroysItsProgramsAtBothEnds)
{
    // A slot also works on its own, outside a rack.
    BProgramContainer slot(nullptr);
    // Measured after the slot is built, so the difference is down to the two programs.
    const uint64_t before = PoolUsed();
    BProgram* a = BProgram::CreateInPool(GetGlobalEnginePool(), nullptr, nullptr);
    BProgram* b = BProgram::CreateInPool(GetGlobalEnginePool(), nullptr, nullptr);
    // Installing hands the program to the slot, which destroys it on release; the test never
    // deletes it.
    ASSERT_TRUE(slot.InstallProgram(0, a));
    ASSERT_TRUE(slot.InstallProgram(127, b));
    // Installing refuses an entry past 127 and an entry that is taken. It does not replace the
    // program there, and b stays owned once, at entry 127.
    EXPECT_FALSE(slot.InstallProgram(128, b));
    EXPECT_FALSE(slot.InstallProgram(0, b));
    EXPECT_EQ(slot.GetBankEntries(), (std::vector<uint16_t>{0, 127}));
    // Both the first and the last entry must be visited; a loop that stopped one short would leave
    // b in the pool.
    slot.ReleasePrograms();
    EXPECT_EQ(slot.GetProgram(0), nullptr);
    EXPECT_EQ(slot.GetProgram(127), nullptr);
    EXPECT_TRUE(slot.GetBankEntries().empty());
    EXPECT_EQ(PoolUsed(), before);
}

TEST_F(RackTest, ANewProgramIsEmpty)
{
    auto owner = std::make_unique<BBank>(nullptr); // too large for the stack
    BBank& rack = *owner;
    BProgram* program = rack.CreateProgram(1);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->GetZones().empty());
    EXPECT_TRUE(program->GetGroups().empty());
    EXPECT_EQ(program->rowMask, 0);
    EXPECT_EQ(program->GetSoundInfo().soundName, "Tessaro");
    EXPECT_EQ(program->GetSoundInfo().deviceType, 1);
    // Only the first voice limit allows 32 voices; the remaining ones start at 1.
    for (int32_t i = 0; i < BProgram::kVoiceLimitCount; ++i)
        EXPECT_EQ(program->GetVoiceLimit(i).maxNumVoices, i == 0 ? 32 : 1);
    EXPECT_FLOAT_EQ(program->displayedLevels[15][15], 0.0f);
    EXPECT_EQ(program->levelMeters[3][4].idle, 1);
    for (int32_t i = 0; i < BProgram::kScriptSlots; ++i) {
        // A new program has no script engines, yet its script slots exist and hold empty text.
        EXPECT_EQ(program->GetScriptEngine(i), nullptr);
        EXPECT_TRUE(program->GetScriptSlots().Get(i)->text.IsEmpty());
    }
    // The capacity is known before any memory is taken, so it says nothing about whether the list
    // can be written to.
    EXPECT_EQ(program->GetAutomation().GetCapacity(), 16);
    EXPECT_FALSE(program->GetAutomation().IsAllocated());
    ASSERT_NE(program->GetMidiObject(), nullptr);
    EXPECT_STREQ(program->GetMidiObject()->areas[0].name.c_str(), "Untitled");
}

TEST_F(RackTest, SlotDefaults)
{
    BProgramContainer slot(nullptr);
    EXPECT_EQ(slot.GetChunkId(), 41);
    EXPECT_EQ(slot.flag, 1);
    EXPECT_EQ(slot.indexes[0], -1);
    EXPECT_EQ(slot.indexes[1], -1);
    EXPECT_EQ(slot.GetBusyCounter().load(), 0);
    // The event starts signalled, so a first wait on a fresh slot does not block.
    EXPECT_TRUE(slot.GetReadyEvent().tryWait());
    EXPECT_EQ(slot.GetAutomation().GetCapacity(), 16);
    EXPECT_EQ(slot.meterBlocks[15].flag, 1);
    EXPECT_TRUE(slot.controllerLists[0].IsEmpty());
    EXPECT_TRUE(slot.automationLists[1023].IsEmpty());
    // Without an engine the slot follows the settings, as the rack does.
    EXPECT_EQ(slot.GetThreadBufferCount(), BAppSettings::Get().GetProcessingThreadCount());
    EXPECT_EQ(slot.GetThreadBuffer(0)->frames, 1024);
}

// Deleting through the serializable base reaches the same destructor.
TEST_F(RackTest, DeletingThroughEitherBaseDestroysTheWholeObject)
{
    const uint64_t before = PoolUsed();
    // Deleting through a base pointer needs a virtual destructor in that base. Two different bases
    // are used, one for a rack and one for a slot, and the pool must end up unchanged for both.
    SER::BSerializableStructured* asSerializable = new BBank(nullptr);
    delete asSerializable;
    BEngineObj* asEngineObject = new BProgramContainer(nullptr);
    delete asEngineObject;
    EXPECT_EQ(PoolUsed(), before);
}

// Counts its own destruction, so a test can tell a destructor that ran once from one that was
// skipped or ran twice.
class CountedModule : public BSoundObj {
public:
    // The counter belongs to the caller and has to outlive the module.
    explicit CountedModule(int* destroyed) : destroyed_(destroyed) {}
    ~CountedModule() override { ++*destroyed_; }

private:
    int* destroyed_;
};

TEST_F(RackTest, AModuleSlotDestroysItsObjectAndReturnsTheBlock)
{
    const uint64_t before = PoolUsed();
    int destroyed = 0;
    {
        // Scoped so that the slot's own destructor can be checked after the block.
        BModuleSlot slot;
        EXPECT_FALSE(slot.IsLive());
        slot.Create<CountedModule>(GetGlobalEnginePool(), &destroyed);
        EXPECT_EQ(slot.size, static_cast<int32_t>(sizeof(CountedModule)));
        // Holding an object is not enough to be live; the slot counts as live once keep is set as
        // well.
        EXPECT_FALSE(slot.IsLive());
        slot.keep = 1;
        EXPECT_TRUE(slot.IsLive());
        // Release runs the destructor, returns the block and clears all three fields, so the slot
        // can be filled again.
        slot.Release();
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(slot.object, nullptr);
        EXPECT_EQ(slot.size, 0);
        EXPECT_EQ(slot.keep, 0);
        EXPECT_EQ(PoolUsed(), before);

        // Left unreleased on purpose. The shared counter must reach 2 when the slot goes out of
        // scope.
        slot.Create<CountedModule>(GetGlobalEnginePool(), &destroyed);
    } // the slot's end releases what it still holds
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(PoolUsed(), before);
}

// Blocks served by another pool than the process-wide one (an engine's own
// pool) go back to the pool that served them.
class OtherPoolTest : public RackTest {
protected:
    void SetUp() override
    {
        // Runs first, because the global baseline below needs the pools it opens.
        RackTest::SetUp();
        // The chunk is added before the baseline is read, so later differences come from blocks
        // the tests request.
        other_.AddChunk();
        otherBefore_ = other_.GetUsedBytes();
        globalBefore_ = PoolUsed();
    }
    // Both pools are compared because a block returned to the wrong one would disturb the figures
    // of one or both.
    void ExpectBothPoolsAsBefore()
    {
        EXPECT_EQ(other_.GetUsedBytes(), otherBefore_);
        EXPECT_EQ(PoolUsed(), globalBefore_);
        EXPECT_EQ(other_.Check(), 0);
        EXPECT_EQ(GetGlobalEnginePool()->Check(), 0);
    }

    BPoolMemInstance<PMThreadSync::None> other_;
    uint64_t otherBefore_ = 0;
    uint64_t globalBefore_ = 0;
};

TEST_F(OtherPoolTest, AModuleSlotReturnsItsBlockToThePoolThatServedIt)
{
    int destroyed = 0;
    BModuleSlot slot;
    slot.Create<CountedModule>(&other_, &destroyed);
    ASSERT_NE(slot.object, nullptr);
    // The block came from the other pool, and the next line shows that the global pool did not
    // serve any part of it.
    EXPECT_GT(other_.GetUsedBytes(), otherBefore_);
    EXPECT_EQ(PoolUsed(), globalBefore_);
    slot.Release();
    EXPECT_EQ(destroyed, 1);
    ExpectBothPoolsAsBefore();
}

TEST_F(OtherPoolTest, ASlotReturnsItsProgramsToThePoolThatServedThem)
{
    auto container = std::make_unique<BProgramContainer>(nullptr);
    // The container is still alive at the end and may hold pool memory itself, so the fixture's
    // earlier baseline would not fit. This one is taken with the container in place.
    const uint64_t withContainer = PoolUsed();
    BProgram* program = BProgram::CreateInPool(&other_, nullptr, nullptr);
    ASSERT_NE(program, nullptr);
    container->InstallProgram(3, program);
    // The slot is not told which pool served the program, so release has to find that out from the
    // program or its block.
    container->ReleasePrograms();
    EXPECT_EQ(container->GetProgram(3), nullptr);
    EXPECT_EQ(other_.GetUsedBytes(), otherBefore_);
    EXPECT_EQ(PoolUsed(), withContainer);
    EXPECT_EQ(other_.Check(), 0);
    EXPECT_EQ(GetGlobalEnginePool()->Check(), 0);
}

TEST(BLevelMeter, StartsIdleWithNothingHeld)
{
    BLevelMeter meter;
    // Gives a few fields values that differ from the cleared state, so Clear has something to
    // undo.
    meter.peaks[4] = 0.5f;
    meter.writeIndex = 7;
    meter.idle = 0;
    meter.Clear();
    for (float peak : meter.peaks)
        EXPECT_EQ(peak, 0.0f);
    EXPECT_EQ(meter.idle, 1);
    EXPECT_EQ(meter.holdTaken, 0);
    EXPECT_EQ(meter.peakHold, 0.0f);
    EXPECT_EQ(meter.display, 0.0f);
    EXPECT_EQ(meter.writeIndex, 0);
}

TEST_F(RackTest, MultiScriptsCompileWithTheirEnginesLexer)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    // A second engine is needed to show that a lexer belongs to one engine and is not shared by
    // the process.
    auto other = std::make_unique<BInstrument>(nullptr);
    ASSERT_NE(engine->GetScriptBridge().GetScriptLexer(), nullptr);
    EXPECT_NE(engine->GetScriptBridge().GetScriptLexer(), other->GetScriptBridge().GetScriptLexer());

    BScriptParser* first = engine->GetRack()->GetScriptEngine(0);
    BScriptParser* second = engine->GetRack()->GetScriptEngine(7);
    EXPECT_EQ(first->GetLexer(), engine->GetScriptBridge().GetScriptLexer());
    // A script of the multi belongs to no program slot, hence -1, but still knows its own place
    // among the rack's scripts.
    EXPECT_EQ(second->GetOwnerSlot(), -1);
    EXPECT_EQ(second->GetOwnerScriptSlot(), 7);

    // The multi's scripts are multi scripts: note callbacks are refused, MIDI ones kept.
    EXPECT_EQ(first->Compile("on note\nend on\n", false, true), 1);
    EXPECT_EQ(first->GetErrorText(), "ERROR (line 1): callback type not allowed in this context");
    EXPECT_EQ(first->GetCallbackCount(1), 0u);
    EXPECT_EQ(second->Compile("on midi_in\nend on\n", false, true), 0);
    EXPECT_EQ(second->GetCallbackCount(9), 1u);
}

TEST_F(RackTest, MultiScriptVariablesLiveInTheirEnginesScriptPool)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    BScriptParser* script = engine->GetRack()->GetScriptEngine(3);
    EXPECT_EQ(script->GetScriptPool(), engine->GetScriptBridge().GetScriptPool());
    // Read after the engine is complete, so the growth below comes from compiling this script.
    const uint64_t before = engine->GetScriptBridge().GetScriptPool()->GetUsedBytes();
    ASSERT_EQ(script->Compile("on init\ndeclare @title\nend on\n", false, true), 0) << script->GetErrorText();
    EXPECT_GT(engine->GetScriptBridge().GetScriptPool()->GetUsedBytes(), before);
    // Resetting the controls must give back everything the declared variable took, down to the
    // exact byte count.
    script->ResetUIControls();
    EXPECT_EQ(engine->GetScriptBridge().GetScriptPool()->GetUsedBytes(), before);
}

} // namespace
