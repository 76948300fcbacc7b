/*
 * Takes a program through its life: creation with defaults, adding groups and zones, edits, reset,
 * refused input and destruction. Most tests make it in the process-wide pool without an engine, so
 * engine look-ups give null; the last one has an engine's rack create it and expects the engine's
 * own pool instead. Pool usage is compared around several steps to show that storage goes back.
 * Where the number of processing threads matters it is set before the program or engine is made,
 * since buses size their thread buffers from it.
 */
#include "engine/core/BInstrument.h"
#include "engine/patch/BKeyboardModel.h"
#include "engine/patch/BResourceMonitor.h"
#include "engine/units/BSoundObj.h"
#include "engine/units/BSoundObj.h"
#include "memory/BPoolMem.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BMidiObject.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/serialization/BSerError.h"
#include "gp/MemoryStream.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace {

using ProgramTest = EngineTest;
using patch_test::PutPooledSound;
using patch_test::PooledProgram;

// The buses a bus edit reaches: all sixteen while the bus editor edits all,
// else the selected one; a selection naming no bus reaches none.
TEST_F(ProgramTest, ABusEditReachesTheSelectedBusOrAllOfThem)
{
    PooledProgram held;
    BProgram* program = held.program;
    ASSERT_NE(program, nullptr);
    struct Case {
        uint8_t all;
        int32_t selected;
        std::vector<int32_t> reached;
    };
    // The selected bus must lie in 0 to 15, so 16 and -1 reach nothing. In the last case the
    // selection of 3 is ignored because the flag is set.
    const Case cases[] = {
        {0, 3, {3}}, {0, 0, {0}}, {0, 15, {15}}, {0, 16, {}}, {0, -1, {}},
        {1, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        program->busLinkFlag = c.all;
        program->selectedBus = c.selected;
        std::vector<int32_t> reached;
        // The indexes are collected in the order of the calls, so the comparison also checks that
        // the buses are visited in ascending order.
        program->ForEachTargetBus([&](BInsertBus& bus) { reached.push_back(bus.GetIndex()); });
        EXPECT_EQ(reached, c.reached) << int(c.all) << " " << c.selected;
    }
    // The last case has left the flag set, so there are buses to visit and the empty function
    // really is called, which throws.
    EXPECT_THROW(program->ForEachTargetBus({}), std::bad_function_call);
}

TEST_F(ProgramTest, NewProgramIsEmptyWithEighteenAttachedBuses)
{
    // Has to come before the program is made: each bus checked below must have thread buffers for
    // two threads.
    BAppSettings::Get().SetProcessingThreadCount(2);
    PooledProgram held;
    BProgram* program = held.program;
    ASSERT_NE(program, nullptr);

    EXPECT_EQ(program->GetChunkId(), 40);
    EXPECT_EQ(program->GetVersion(), 174);
    EXPECT_EQ(program->GetGroupCount(), 0);
    EXPECT_EQ(program->GetZoneCount(), 0);
    EXPECT_EQ(program->selectedZoneIndex, -1);
    EXPECT_EQ(program->GetProgramIndex(), -1);

    // -1 the main bus, 20 the aux bus, 0 to 15 the numbered buses.
    std::set<BInsertBus*> distinct;
    for (int32_t index : {-1, 20, 0, 1, 7, 15}) {
        BInsertBus* bus = program->GetBus(index);
        ASSERT_NE(bus, nullptr) << index;
        distinct.insert(bus);
        EXPECT_EQ(bus->GetIndex(), index);
        EXPECT_EQ(bus->GetOwner(), program);
        // The name counts from one, so bus 0 is "Bus 1". The rule holds for the special buses too:
        // the main bus is "Bus 0" and the aux bus "Bus 21".
        EXPECT_EQ(bus->name, "Bus " + std::to_string(index + 1));
        EXPECT_EQ(bus->threadBuffers.GetCount(), 2);
    }
    // Six indexes must lead to six different buses, so no index is an alias of another.
    EXPECT_EQ(distinct.size(), 6u);
    EXPECT_EQ(program->GetBus(-1), &program->GetMainBus());
    EXPECT_EQ(program->GetBus(20), &program->GetAuxBus());
    EXPECT_FLOAT_EQ(program->GetMainBus().volume, 0.5f);
    EXPECT_FLOAT_EQ(program->GetAuxBus().volume, 1.0f);
    // The gap between the numbered buses and the aux bus, 16 to 19, is not filled, and neither are
    // the indexes next to -1 and 20.
    for (int32_t index : {-2, 16, 19, 21, -1000, 1 << 30})
        EXPECT_EQ(program->GetBus(index), nullptr) << index;

    // The first limit covers the instrument with 32 voices; the others start unnamed with a single
    // voice.
    for (int32_t i = 0; i < BProgram::kVoiceLimitCount; ++i) {
        ASSERT_NE(program->FindVoiceLimit(i), nullptr);
        EXPECT_EQ(program->FindVoiceLimit(i)->maxNumVoices, i == 0 ? 32 : 1);
        EXPECT_EQ(program->FindVoiceLimit(i)->name, i == 0 ? "<instrument>" : "");
    }
    EXPECT_EQ(program->FindVoiceLimit(-1), nullptr);
    EXPECT_EQ(program->FindVoiceLimit(129), nullptr);

    EXPECT_EQ(program->GetSoundInfo().soundName, "Tessaro");
    EXPECT_EQ(program->GetSoundInfo().deviceType, 1);
    for (const auto& row : program->displayedLevels)
        for (float level : row)
            EXPECT_EQ(level, 0.0f);
    for (float level : program->displayedBusLevels)
        EXPECT_EQ(level, 0.0f);
    EXPECT_EQ(program->rowMask, 0);
    // The snapshot refers back to the program that holds it, as the buses do.
    EXPECT_EQ(program->GetSnapshot().GetOwner(), program);
    ASSERT_NE(program->GetFileList(), nullptr);
    EXPECT_TRUE(program->GetFileList()->empty());
    EXPECT_EQ(program->GetAtomicCounter().load(), 0);
    for (int32_t i = 0; i < BProgram::kTextCount; ++i)
        EXPECT_TRUE(program->GetText(i)->IsEmpty());
    EXPECT_EQ(program->GetText(64), nullptr);
    EXPECT_EQ(program->GetText(-1), nullptr);
    EXPECT_FLOAT_EQ(program->volume, 0.5f);
    EXPECT_FLOAT_EQ(program->tune, 1.0f);
    EXPECT_EQ(program->dfdChannelPreloadSize, 61440);
    EXPECT_EQ(program->zurIconIdx, 28);
    EXPECT_EQ(program->refreshFlags[0].load(), 1);
}

TEST_F(ProgramTest, KeyboardModelAndResourceMonitorBelongToTheProgram)
{
    PooledProgram program;
    BKeyboardModel& keyboard = program->GetKeyboardModel();
    EXPECT_EQ(keyboard.GetInstrument(), program.program);
    // The program was made without an engine, so there are no services to pass on.
    EXPECT_EQ(keyboard.GetServices(), nullptr);
    for (int32_t key : {0, 60, 127}) {
        EXPECT_EQ(keyboard.GetKeyColour(key), 20);
        EXPECT_EQ(keyboard.GetKeyType(key), 1);
        EXPECT_TRUE(keyboard.GetKeyName(key).empty());
    }
    for (int32_t range = 0; range < BKeyboardModel::kRangeCount; ++range)
        EXPECT_TRUE(keyboard.GetKeyRange(range).IsFree());
    EXPECT_EQ(keyboard.GetDisplay(0).kind.load(), 3);
    EXPECT_FLOAT_EQ(keyboard.GetDisplay(0).values[0].load(), 0.5f);
    EXPECT_FLOAT_EQ(keyboard.GetDisplay(0).values[1].load(), 0.5f);
    EXPECT_EQ(keyboard.GetDisplay(1).kind.load(), 2);
    ASSERT_TRUE(keyboard.AddKeyRange(40, 50, "kit"));  // its name goes with the program

    BResourceMonitor* monitor = program->GetResourceMonitor();
    ASSERT_NE(monitor, nullptr);
    // A second call must give the same monitor, not a new one.
    EXPECT_EQ(program->GetResourceMonitor(), monitor);
    EXPECT_EQ(monitor->GetWatchedSlot(), -1);
    EXPECT_FALSE(monitor->IsMonitorRunning());
}

TEST_F(ProgramTest, EightScriptSlotsInMemoryFiveStored)
{
    PooledProgram program;
    // The range goes past both limits on either side. Slots 5 to 7 are the telling ones: they
    // exist in memory, but the stored look-up gives null for them.
    for (int32_t slot = -1; slot <= 9; ++slot) {
        const bool inMemory = slot >= 0 && slot < 8;
        const bool stored = slot >= 0 && slot < 5;
        EXPECT_EQ(program->GetScriptSlot(slot) != nullptr, inMemory) << slot;
        EXPECT_EQ(program->GetStoredScriptSlot(slot) != nullptr, stored) << slot;
        // Holds for the valid slots too, as no script has been loaded into them.
        EXPECT_EQ(program->GetScriptEngine(slot), nullptr) << slot;
        if (inMemory) {
            EXPECT_TRUE(program->GetScriptSlot(slot)->text.IsEmpty());
        }
    }
    EXPECT_EQ(BProgram::kScriptSlots, 8);
    EXPECT_EQ(BProgram::kStoredScriptSlots, 5);
}

TEST_F(ProgramTest, GroupsAndZonesAreAddedInOrderAndLookedUpWithChecks)
{
    PooledProgram program;
    ASSERT_EQ(program->AddGroup(), 0);
    ASSERT_EQ(program->AddGroup(), 1);
    EXPECT_EQ(program->GetGroup(0)->name, "empty group");
    // Every output width routes voice channel c to output channel c modulo
    // the width at 0 dB; one output takes channel 0 alone.
    for (int32_t width = 1; width <= BGroup::kRoutingCount; ++width)
        for (int32_t voiceChannel = 0; voiceChannel < 16; ++voiceChannel)
            for (int32_t output = 0; output < width; ++output)
                ASSERT_EQ(program->GetGroup(1)->GetOutputRouting(width)->GetCode(voiceChannel, output),
                          (width == 1 ? voiceChannel == 0 : voiceChannel % width == output) ? 4 : 0)
                    << width << " outputs, voice channel " << voiceChannel << ", output " << output;

    // A zone of a group that does not exist is refused.
    for (int32_t group : {-1, 2, 1 << 30})
        EXPECT_EQ(program->AddZone(group), -1) << group;
    EXPECT_EQ(program->GetZoneCount(), 0);

    // Zones are numbered through the whole program in the order they are added, whatever their
    // group: groups 1, 0 and 1 receive zones 0, 1 and 2.
    ASSERT_EQ(program->AddZone(1), 0);
    ASSERT_EQ(program->AddZone(0), 1);
    ASSERT_EQ(program->AddZone(1), 2);

    BGroup* first = program->GetGroup(0);
    BGroup* second = program->GetGroup(1);
    EXPECT_EQ(second->zoneCount, 2);
    EXPECT_EQ(second->currentZoneIndex, 0);  // its first zone stays current
    EXPECT_EQ(first->zoneCount, 1);
    // The current zone is kept as a program-wide index, so the first group's only zone is 1 and
    // not 0.
    EXPECT_EQ(first->currentZoneIndex, 1);
    EXPECT_EQ(program->GetZone(0)->groupIndex, 1);
    EXPECT_EQ(program->GetZone(1)->groupIndex, 0);
    // Zone 0 is the current one of group 1; zone 2 joined the same group later and does not take
    // over.
    EXPECT_EQ(program->GetZone(0)->currentZoneFlag, 1);
    EXPECT_EQ(program->GetZone(2)->currentZoneFlag, 0);
    // The program's first zone became the selected one; later ones do not.
    EXPECT_EQ(program->selectedZoneIndex, 0);
    EXPECT_EQ(program->GetZone(0)->selected, 1);
    EXPECT_EQ(program->GetZone(2)->selected, 0);

    for (int32_t index : {-1, 3, 1 << 30}) {
        EXPECT_EQ(program->GetZone(index), nullptr) << index;
        // There are three zones but two groups, so positive indexes are lowered by one: zone index
        // 3 becomes group index 2, the first one past the end. -1 is used as it is.
        EXPECT_EQ(program->GetGroup(index + (index > 0 ? -1 : 0)), nullptr) << index;
    }
}

TEST_F(ProgramTest, ResetEmptiesTheProgramAndKeepsItsIdentity)
{
    PooledProgram program;
    // Measured with the program already made, so it stands for an empty program and not for an
    // empty pool.
    const uint64_t empty = EngineUsed();
    program->SetProgramIndex(130);
    program->AddGroup();
    program->AddZone(0);
    program->name = "piano";
    program->volume = 1.0f;
    program->transpose = 5;
    program->buses[3].name = "drums";
    program->buses[3].output = 7;
    // Slot 6 is beyond the five stored slots, so this shows that a reset clears the slots that
    // exist in memory alone as well.
    program->GetScriptSlot(6)->text = "on init end on";

    program->Reset();

    EXPECT_EQ(program->GetGroupCount(), 0);
    EXPECT_EQ(program->GetZoneCount(), 0);
    EXPECT_EQ(program->selectedZoneIndex, -1);
    EXPECT_TRUE(program->name.empty());
    EXPECT_FLOAT_EQ(program->volume, 0.5f);
    EXPECT_EQ(program->transpose, 0);
    EXPECT_EQ(program->buses[3].name, "Bus 4");
    EXPECT_EQ(program->buses[3].output, -1);
    EXPECT_EQ(program->buses[3].GetIndex(), 3);
    EXPECT_TRUE(program->GetScriptSlot(6)->text.IsEmpty());
    // The index says where the program sits, not what it contains, so it outlives the reset.
    EXPECT_EQ(program->GetProgramIndex(), 130);
    // Usage may end lower than at the start, but nothing added since then may remain.
    EXPECT_LE(EngineUsed(), empty);
}

TEST_F(ProgramTest, DestroyingABuiltProgramGivesEverythingBack)
{
    for (int32_t threads : {1, 4}) {
        BAppSettings::Get().SetProcessingThreadCount(threads);
        const uint64_t before = EngineUsed();
        // Declared outside the inner block because the sounds count it down while the program is
        // being destroyed.
        int live = 0;
        {
            PooledProgram program;
            for (int32_t g = 0; g < 3; ++g) {
                ASSERT_EQ(program->AddGroup(), g);
                BGroup* group = program->GetGroup(g);
                group->insertEffects.ResetSlot(g);
                // Two sounds for each of three groups make 6; the send effect and the main bus add
                // one each, which gives the 8 checked below.
                PutPooledSound(group->modulatorInstances[g], &live);
                PutPooledSound(group->effectInstances[g], &live);
                for (int32_t z = 0; z < 4; ++z)
                    ASSERT_GE(program->AddZone(g), 0);
            }
            const BZoneEnvPoint point{0, 1.0f, 0.0f};
            // Zones 4 to 7 belong to group 1, so zone 5 lies in the middle. Its envelope points
            // give the zone content of its own that has to go with it.
            ASSERT_TRUE(program->GetZone(5)->GetLevelEnvelope(2)->SetPoints(&point, 1));
            program->sendEffects.ResetSlot(1);
            PutPooledSound(program->sendEffectInstances[1], &live);
            program->buses[2].effects.ResetSlot(0);
            PutPooledSound(program->GetMainBus().effectInstances[3], &live);
            program->GetAutomation().Resize(2);
            ASSERT_EQ(live, 8);
        }
        // The program has been destroyed at the closing brace above, so both the count of sounds
        // and the pool must be back where they were.
        EXPECT_EQ(live, 0);
        EXPECT_EQ(EngineUsed(), before) << threads;
    }
}

TEST_F(ProgramTest, GroupLimitIsRefusedWithoutAllocating)
{
    PooledProgram program;
    for (int32_t g = 0; g < BProgram::kMaxGroups; ++g)
        ASSERT_EQ(program->AddGroup(), g);
    // Taken when the program is full. The refused call must leave usage exactly here, so no
    // half-made group stays behind.
    const uint64_t full = EngineUsed();
    EXPECT_EQ(program->AddGroup(), -1);
    EXPECT_EQ(program->GetGroupCount(), BProgram::kMaxGroups);
    EXPECT_EQ(EngineUsed(), full);
}

TEST_F(ProgramTest, ChannelMaskAndBusUseFollowTheGroups)
{
    PooledProgram program;
    // Channel n sets bit n - 1 for 1 to 64, while -1 and 65 set none. An output of 1024 + n names
    // bus n; -1 and 5 lie below that range and name no bus.
    const struct {
        int16_t channel;
        int32_t output;
    } groups[] = {{-1, -1}, {1, 1024 + 3}, {64, 5}, {65, 1024 + 15}, {3, 1024 + 16}, {3, 2000}};
    for (const auto& g : groups) {
        const int32_t index = program->AddGroup();
        program->GetGroup(index)->midiChannel = g.channel;
        program->GetGroup(index)->output = g.output;
    }
    // The masks are worked out from the groups on request, so the updates have to follow the
    // changes to the channels and outputs.
    program->UpdateMidiChannelMask();
    program->UpdateBusUseMask();
    // Channels 1, 64 and 3 give bits 0, 63 and 2. The ones are 64 bits wide because a shift by 63
    // would overflow a plain int.
    EXPECT_EQ(program->channelMask, (uint64_t{1} << 0) | (uint64_t{1} << 63) | (uint64_t{1} << 2));
    // Outputs past bus 15 name no bus: they set no bit rather than a wrapped one.
    EXPECT_EQ(program->busUseTable, (1u << 3) | (1u << 15));

    // One group on channel 0 is enough to fill all 64 bits, whatever the other groups use.
    program->GetGroup(0)->midiChannel = 0;  // every channel
    program->UpdateMidiChannelMask();
    EXPECT_EQ(program->channelMask, ~uint64_t{0});
}

TEST_F(ProgramTest, EmptySectionsAreRefused)
{
    PooledProgram program;
    // Twelve zero bytes do not make a section that can be read. Both the current version, 174, and
    // the lower 150 must throw instead of yielding an empty program.
    const uint8_t sections[12] = {};
    OV::GP::MemoryStream in;
    ASSERT_TRUE(in.openConstBuffer(sections, sizeof sections));
    EXPECT_THROW(program->Read(in, 174, nullptr), SER::BSerError);
    EXPECT_THROW(program->Read(in, 150, nullptr), SER::BSerError);
}

// With an engine the program's vectors and objects use the engine's own pool,
// the buses know the engine, and the zone look-up checks every index.
TEST_F(ProgramTest, ProgramsOfAnEngine)
{
    BAppSettings::Get().SetProcessingThreadCount(1);
    auto engine = std::make_unique<BInstrument>(nullptr);
    // Slot 2, place 5: program number 261.
    BProgram* program = engine->GetRack()->CreateProgram(2 * 128 + 5);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetEngine(), engine.get());
    EXPECT_EQ(program->GetMainBus().GetEngine(), engine.get());
    EXPECT_EQ(program->GetAuxBus().GetEngine(), engine.get());
    EXPECT_EQ(program->buses[15].GetEngine(), engine.get());
    // The vectors take their memory from the engine's own pool, not from the process-wide one used
    // by the programs made without an engine.
    EXPECT_EQ(program->GetZones().GetAllocator(), engine->GetEnginePool());
    EXPECT_EQ(program->GetMidiObject()->listAllocator, engine->GetEnginePool());

    ASSERT_EQ(program->AddGroup(), 0);
    ASSERT_EQ(program->AddZone(0), 0);
    ASSERT_EQ(program->AddZone(0), 1);
    EXPECT_EQ(program->GetGroup(0)->GetEngine(), engine.get());
    EXPECT_EQ(program->GetZone(1)->GetEngine(), engine.get());

    EXPECT_EQ(BProgram::LookUpZone(&engine->GetModelServices(), 2 * 128 + 5, 1), program->GetZone(1));
    // Zones 0 and 1 exist, so 2 and -1 miss. Program 260 is an empty place in the same slot. 8192
    // is 64 * 128, the first number past a rack of 64 slots, and 1 << 30 lies far outside.
    const struct {
        int32_t program, zone;
    } misses[] = {{2 * 128 + 5, 2}, {2 * 128 + 5, -1}, {2 * 128 + 4, 0}, {-1, 0}, {8192, 0}, {1 << 30, 0}};
    for (const auto& m : misses)
        EXPECT_EQ(BProgram::LookUpZone(&engine->GetModelServices(), m.program, m.zone), nullptr) << m.program << " " << m.zone;
    EXPECT_EQ(BProgram::LookUpZone(nullptr, 2 * 128 + 5, 0), nullptr);

    // The engine is still alive and keeps memory of its own, so removing the program can be
    // expected to lower usage but not to bring it to a known value.
    const uint64_t before = EngineUsed();
    EXPECT_TRUE(engine->GetRack()->RemoveProgram(2 * 128 + 5));
    EXPECT_LT(EngineUsed(), before);
}

} // namespace
