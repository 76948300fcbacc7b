/*
 * Exercises output routing matrices, groups, zones, insert buses and the quick-browse record
 * directly in memory. The routing and record tests need no fixture, while the group, zone and bus
 * tests run on pool fixtures. The ownership tests share one pattern: read EngineUsed(), fill an
 * object inside an inner scope, then expect the same figure once the scope has destroyed it.
 * Sounds placed with PutPooledSound also report through a `live` counter, so a sound that outlives
 * its holder shows up separately from pool memory that was not returned.
 */
#include "engine/units/BSoundObj.h"
#include "engine/units/BSoundObj.h"
#include "memory/BPoolMem.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BGroupOutputRouting.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/QuickBrowseData.h"
#include "scrivo-common/data/DataSupport.h"
#include "gp/MemoryStream.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------- routing

template <int N>
void CheckRouting()
{
    // The matrix is used through its base reference, so the row count must be right for callers
    // that do not know N. The derived object stays at hand for comparing raw bytes.
    BGroupOutputRouting<N> routing;
    BGroupOutputRoutingBase& base = routing;
    ASSERT_EQ(base.GetRowCount(), N);

    // Every cell keeps its own code and leaves the other half of its byte alone.
    for (int32_t row = 0; row < N; ++row)
        for (int32_t column = 0; column < 16; ++column)
            ASSERT_TRUE(base.SetCell(column, row, (column + row) % 16));
    // Reading starts only after the last write, so a write that spoiled the other half of its byte
    // is caught. Neighbouring columns hold different codes: in row 1, column 14 holds 15 and
    // column 15 wraps to 0.
    for (int32_t row = 0; row < N; ++row)
        for (int32_t column = 0; column < 16; ++column)
            EXPECT_EQ(base.GetCell(column, row), (column + row) % 16) << N << " " << column << " " << row;

    // Anything outside the matrix or the 4-bit range writes nothing.
    BGroupOutputRouting<N> before = routing;
    // The entries step just past each limit in turn: column, row, then value. The last one uses
    // indexes so large that multiplying them up to an offset would overflow 32 bits, so the range
    // check has to come before the arithmetic.
    const std::tuple<int32_t, int32_t, int32_t> refused[] = {
        {-1, 0, 1}, {16, 0, 1}, {0, -1, 1}, {0, N, 1}, {0, 0, 16}, {0, 0, -1}, {1 << 30, 1 << 30, 1}};
    for (const auto& [column, row, value] : refused) {
        EXPECT_FALSE(base.SetCell(column, row, value));
        // For the entries outside the matrix, 0 is the answer for a cell that does not exist. The
        // two entries with a bad value name the real cell (0, 0), which reads 0 because the
        // pattern stored (0 + 0) % 16 there.
        EXPECT_EQ(base.GetCell(column, row), 0u);
    }
    // Comparing the raw rows catches a stray write to any cell, not only to the ones read back
    // above.
    EXPECT_EQ(std::memcmp(before.rows, routing.rows, sizeof routing.rows), 0);
    EXPECT_EQ(base.GetRow(N), 0u);
    EXPECT_FALSE(base.SetRow(-1, 1));

    base.Clear();
    for (int32_t row = 0; row < N; ++row)
        EXPECT_EQ(base.GetRow(row), 0u);
}

// The sequence runs from 0 to 15, so N + 1 gives widths 1 to 16. A failed ASSERT returns only from
// its own CheckRouting call, and the remaining widths still run.
template <int... N>
void CheckAllRoutings(std::integer_sequence<int, N...>)
{
    (CheckRouting<N + 1>(), ...);
}

TEST(GroupOutputRouting, EveryWidthKeepsItsCellsAndRefusesOutsideWrites)
{
    CheckAllRoutings(std::make_integer_sequence<int, 16>{});
}

TEST(GroupOutputRouting, CellsSitInNibblesOfLittleEndianRows)
{
    BGroupOutputRouting<2> routing;
    routing.rows[0][1] = 0x05;  // low half of byte 1 = column 2
    // Column 3 is the high half of byte 1, so storing 9 must turn 0x05 into 0x95 and keep the 5 of
    // column 2.
    ASSERT_TRUE(routing.SetCell(3, 0, 9));
    EXPECT_EQ(routing.rows[0][1], 0x95);
    EXPECT_EQ(routing.GetCell(3, 0), 9);
    EXPECT_EQ(routing.GetCell(2, 0), 5);

    routing.Clear();
    // Column c takes bits 4c to 4c + 3 of the row value: 6 in column 3 gives 6 << 12 = 0x6000, and
    // 4 in column 2 then adds 4 << 8 = 0x400.
    routing.SetCell(3, 0, 6);
    EXPECT_EQ(routing.GetRow(0), 0x6000u);
    routing.SetCell(2, 0, 4);
    EXPECT_EQ(routing.GetRow(0), 0x6400u);
    EXPECT_EQ(routing.GetRow(1), 0u);

    // The lowest nibble is column 0 and the highest, bits 60 to 63, is column 15, so this value
    // sets both ends of the row at once.
    ASSERT_TRUE(routing.SetRow(1, 0xF000000000000001ull));
    EXPECT_EQ(routing.GetCell(0, 1), 1);
    EXPECT_EQ(routing.GetCell(15, 1), 15);
}

// ---------------------------------------------------------------- groups

class GroupZoneTest : public WithSamplePools {};

using patch_test::PutPooledSound;

TEST_F(GroupZoneTest, NewGroupHasItsDefaults)
{
    auto group = std::make_unique<BGroup>();
    EXPECT_EQ(group->GetChunkId(), 4);
    EXPECT_EQ(group->GetVersion(), 149);
    EXPECT_TRUE(group->IsStructured());
    EXPECT_EQ(group->GetEngine(), nullptr);
    EXPECT_EQ(group->stackLink, nullptr);

    EXPECT_EQ(group->name, "default group");
    ASSERT_EQ(group->modulationScripts.size(), 1u);
    // The default script is compared as exact text, so its CRLF line ends and the three dots
    // before the line break are part of the expected value.
    EXPECT_EQ(group->modulationScripts[0],
              "on modulate\r\n    $out := $in * (1.0 - (1.0 - $signal) * ...\r\n         $intensity)\r\nend on\r\n");
    for (int64_t index : group->indexes)
        EXPECT_EQ(index, -1);

    EXPECT_FLOAT_EQ(group->volume, 0.5f);
    EXPECT_FLOAT_EQ(group->pan, 0.0f);
    EXPECT_FLOAT_EQ(group->tune, 1.0f);
    EXPECT_EQ(group->midiChannel, -1);
    EXPECT_EQ(group->output, -1);
    EXPECT_EQ(group->keyTracking, 1);
    EXPECT_EQ(group->reverse, 0);
    EXPECT_EQ(group->releaseTrigger, 0);
    EXPECT_EQ(group->releaseTriggerNoteMonophonic, 1);
    EXPECT_EQ(group->voiceGroup, -1);
    EXPECT_EQ(group->interpQuality, 0);
    EXPECT_EQ(group->fxIdxAmpSplitPoint, 6);
    EXPECT_EQ(group->storedVersion, 149);
    EXPECT_EQ(group->sourceMode.sourceMode, BParSrcMode::kSampler);
    for (const BParStartCriteria& criteria : group->startCriteria)
        EXPECT_EQ(criteria.kind, BParStartCriteria::kAlways);

    // The capacity is fixed at 16 before any storage exists; a new group has allocated nothing for
    // its automation.
    EXPECT_EQ(group->automation.GetCapacity(), 16);
    EXPECT_FALSE(group->automation.IsAllocated());
    // GetOutputRouting takes a channel count, not a zero-based index: it returns the matrix with
    // that many rows, so the loop starts at 1.
    for (int32_t channels = 1; channels <= 16; ++channels)
        for (int32_t row = 0; row < channels; ++row)
            EXPECT_EQ(group->GetOutputRouting(channels)->GetRow(row), 0u);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(group->insertEffects.Get(i), nullptr);
        EXPECT_EQ(group->effectInstances[i].object, nullptr);
    }
    for (int32_t i = 0; i < 48; ++i)
        EXPECT_EQ(group->modulatorInstances[i].object, nullptr);
    EXPECT_EQ(group->zoneCount, 0);
    EXPECT_EQ(group->currentZoneIndex, -1);
}

TEST_F(GroupZoneTest, OutsideIndexesNameNothing)
{
    auto group = std::make_unique<BGroup>();
    // The rows sit on both sides of each limit. Valid indexes are 1 to 16 for routing, 0 to 3 for
    // start criteria, 0 to 47 for modulators, 0 to 7 for effects, 0 to 63 for dynamics values and
    // 0 to 11 for run indexes. Outside its range a getter must return null.
    const struct {
        int32_t index;
        bool routing, criteria, modulator, effect, dynamics, runIndex;
    } cases[] = {
        {-1, false, false, false, false, false, false}, {0, false, true, true, true, true, true},
        {1, true, true, true, true, true, true},         {3, true, true, true, true, true, true},
        {4, true, false, true, true, true, true},        {7, true, false, true, true, true, true},
        {8, true, false, true, false, true, true},       {11, true, false, true, false, true, true},
        {12, true, false, true, false, true, false},     {16, true, false, true, false, true, false},
        {17, false, false, true, false, true, false},    {47, false, false, true, false, true, false},
        {48, false, false, false, false, true, false},   {63, false, false, false, false, true, false},
        {64, false, false, false, false, false, false},  {1 << 30, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(group->GetOutputRouting(c.index) != nullptr, c.routing) << c.index;
        EXPECT_EQ(group->GetStartCriteria(c.index) != nullptr, c.criteria) << c.index;
        EXPECT_EQ(group->GetModulatorInstance(c.index) != nullptr, c.modulator) << c.index;
        EXPECT_EQ(group->GetEffectInstance(c.index) != nullptr, c.effect) << c.index;
        EXPECT_EQ(group->GetDynamicsValue(c.index) != nullptr, c.dynamics) << c.index;
        EXPECT_EQ(group->GetIndex(c.index) != nullptr, c.runIndex) << c.index;
    }
    EXPECT_EQ(group->GetOutputRouting(5)->GetRowCount(), 5);
}

TEST_F(GroupZoneTest, GroupGivesEverythingItHoldsBackToThePool)
{
    // The figure is taken before the group exists, so whatever the group itself takes from the
    // pool has to come back too.
    const uint64_t before = EngineUsed();
    int live = 0;
    {
        auto group = std::make_unique<BGroup>();
        // First and last slots are filled (0 and 47 here, 7, 15 and 31 below), so a release loop
        // that stops one short leaves something behind.
        PutPooledSound(group->modulatorInstances[0], &live);
        PutPooledSound(group->modulatorInstances[47], &live);
        PutPooledSound(group->effectInstances[7], &live);
        PutPooledSound(group->machineInstance, &live);
        ASSERT_NE(group->insertEffects.ResetSlot(0), nullptr);
        ASSERT_NE(group->internalModulators.ResetSlot(15), nullptr);
        ASSERT_NE(group->externalModulators.ResetSlot(31), nullptr);
        group->automation.Resize(3);
        // Only the four pooled sounds count in `live`. The parameter slots and the automation are
        // covered by the pool figure alone.
        ASSERT_EQ(live, 4);
        EXPECT_GT(EngineUsed(), before);
    }
    EXPECT_EQ(live, 0);
    EXPECT_EQ(EngineUsed(), before);
}

TEST_F(GroupZoneTest, ResetRestoresSettingsButKeepsEditStateAndZoneCount)
{
    auto group = std::make_unique<BGroup>();
    int live = 0;
    group->name = "strings";
    group->volume = 2.0f;
    group->midiChannel = 3;
    group->output = 1024 + 2;
    group->reverse = 1;
    group->fxIdxAmpSplitPoint = 0;
    // Row 1 is the second channel of the two-row matrix, so Reset has to clear more than the first
    // row.
    group->outRouting2.SetCell(0, 1, 4);
    group->insertEffects.ResetSlot(2);
    PutPooledSound(group->effectInstances[2], &live);
    group->internalModulators.ResetSlot(0);
    group->automation.Resize(1);
    group->startCriteria[1].kind = BParStartCriteria::kOnKey;
    group->sourceMode.sourceMode = BParSrcMode::kDFD;
    // From here to zoneCount the fields must survive Reset: they describe how the group is being
    // edited and what it contains, not how it sounds. The id must survive as well.
    group->selectedForEdit = 1;
    group->groupPurged = 1;
    group->jembaloCellColor = 7;
    group->zoneCount = 5;
    const uint64_t id = group->id;

    group->Reset();

    EXPECT_EQ(group->name, "default group");
    EXPECT_FLOAT_EQ(group->volume, 0.5f);
    EXPECT_EQ(group->midiChannel, -1);
    EXPECT_EQ(group->output, -1);
    EXPECT_EQ(group->reverse, 0);
    EXPECT_EQ(group->fxIdxAmpSplitPoint, 6);
    EXPECT_EQ(group->outRouting2.GetCell(0, 1), 0);
    EXPECT_EQ(group->insertEffects.Get(2), nullptr);
    EXPECT_EQ(group->effectInstances[2].object, nullptr);
    // The running effect sound is destroyed by Reset itself, while the group is still alive, and
    // not just when the group goes away.
    EXPECT_EQ(live, 0);
    EXPECT_EQ(group->internalModulators.Get(0), nullptr);
    EXPECT_EQ(group->automation.GetCount(), 0);
    EXPECT_EQ(group->startCriteria[1].kind, BParStartCriteria::kAlways);
    EXPECT_EQ(group->sourceMode.sourceMode, BParSrcMode::kSampler);
    EXPECT_EQ(group->selectedForEdit, 1);
    EXPECT_EQ(group->groupPurged, 1);
    EXPECT_EQ(group->jembaloCellColor, 7);
    EXPECT_EQ(group->zoneCount, 5);
    EXPECT_EQ(group->id, id);
}

// ---------------------------------------------------------------- zones

TEST_F(GroupZoneTest, NewZoneHasNoSampleAndNoGroup)
{
    auto zone = std::make_unique<BZone>();
    EXPECT_EQ(zone->GetChunkId(), 44);
    EXPECT_EQ(zone->GetVersion(), 154);
    EXPECT_TRUE(zone->IsStructured());
    EXPECT_EQ(zone->storedVersion, 154);
    EXPECT_EQ(zone->groupIndex, -1);
    EXPECT_FALSE(zone->HasSample());
    EXPECT_EQ(zone->sampleIndex, -1);
    EXPECT_FALSE(zone->HasExtraPaths());
    EXPECT_EQ(zone->quickBrowse.value, 0u);
    EXPECT_EQ(zone->loops.GetLoopCount(), 0);
    for (int32_t i = 0; i < BZone::kLevelEnvelopes; ++i) {
        const BZoneLevelEnv* envelope = zone->GetLevelEnvelope(i);
        ASSERT_NE(envelope, nullptr);
        EXPECT_EQ(envelope->points, nullptr);
        // 255 is the value of an envelope without a target, as the HasTarget check on the next
        // line confirms.
        EXPECT_EQ(envelope->envelopeByte, 255);
        EXPECT_FALSE(envelope->HasTarget());
    }
    // Level envelopes exist for indexes 0 to 15 and sample buffers for 0 and 1; one step outside
    // gives null.
    EXPECT_EQ(zone->GetLevelEnvelope(-1), nullptr);
    EXPECT_EQ(zone->GetLevelEnvelope(16), nullptr);
    EXPECT_NE(zone->GetSampleBuffer(1), nullptr);
    EXPECT_EQ(zone->GetSampleBuffer(2), nullptr);
}

TEST_F(GroupZoneTest, GroupsAndZonesShareOneIdCounter)
{
    auto group = std::make_unique<BGroup>();
    auto zone = std::make_unique<BZone>();
    auto second = std::make_unique<BGroup>();
    // The exact steps of one hold because each construction takes a single number and nothing else
    // asks for one in between. Creating another numbered object among these three would break the
    // expectations.
    EXPECT_GE(group->id, 1u);
    EXPECT_EQ(zone->id, group->id + 1);
    EXPECT_EQ(second->id, zone->id + 1);

    // Objects made on several threads at once never share a number.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    // The outer vector gets its full size before the threads start and each thread appends only to
    // its own entry, so no lock is needed.
    std::vector<std::vector<uint64_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < kPerThread; ++i)
                seen[t].push_back(ov::scrivo::data::nextUniqueId());
        });
    // The lists may be read only after the joins, since a running thread could still be appending
    // to its own.
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint64_t> all;
    for (const auto& numbers : seen)
        all.insert(numbers.begin(), numbers.end());
    // The set drops repeated numbers, so one number handed out twice would leave fewer than 4 x
    // 200 = 800 entries.
    EXPECT_EQ(all.size(), size_t{kThreads * kPerThread});
    // The smallest number from the threads still exceeds the last object's id: the counter carries
    // on and does not restart for each thread.
    EXPECT_GT(*all.begin(), second->id);
}

TEST_F(GroupZoneTest, ZoneJoinsAndLeavesItsSamplesUsers)
{
    // The pool items are declared before the zones, so they are destroyed after them. A zone
    // unlinks itself from its sample's user list on destruction and needs that item to be still
    // alive.
    BSamplePoolItem first(BPath(), 0);
    BSamplePoolItem second(BPath(), 0);
    {
        BZone zone;
        zone.SetSample(&first);
        zone.SetSample(&first);  // already its sample: linked once
        EXPECT_EQ(first.users.GetCount(), 1);
        ASSERT_NE(first.users.First(), nullptr);
        EXPECT_EQ(first.users.First()->user, &zone);

        // Changing the sample must leave the old user list as well as join the new one, or the
        // first item would go on listing a zone that no longer uses it.
        zone.SetSample(&second);
        EXPECT_EQ(first.users.GetCount(), 0);
        EXPECT_EQ(second.users.GetCount(), 1);
        EXPECT_EQ(zone.GetSample(), &second);

        BZone other;
        other.SetSample(&second);
        EXPECT_EQ(second.users.GetCount(), 2);
    }
    // Destroyed zones leave no dangling user behind.
    EXPECT_EQ(second.users.GetCount(), 0);

    BZone zone;
    zone.SetSample(&first);
    zone.SetSample(nullptr);
    EXPECT_FALSE(zone.HasSample());
    EXPECT_EQ(first.users.GetCount(), 0);
}

TEST_F(GroupZoneTest, ZoneGivesEnvelopePointsAndPathsBack)
{
    const uint64_t before = EngineUsed();
    {
        BZone zone;
        const BZoneEnvPoint points[3] = {{0, 0.0f, 0.0f}, {10, 1.0f, 0.0f}, {20, 0.5f, 0.0f}};
        ASSERT_TRUE(zone.GetLevelEnvelope(15)->SetPoints(points, 3));
        zone.GetExtraPaths().push_back(std::make_unique<BPath>());
        zone.GetExtraPaths().push_back(std::make_unique<BPath>());
        EXPECT_TRUE(zone.HasExtraPaths());
        EXPECT_GT(EngineUsed(), before);
    }
    EXPECT_EQ(EngineUsed(), before);
}

// ---------------------------------------------------------------- insert buses

// The fixture puts the processing-thread count back.
using InsertBusTest = EngineTest;

TEST_F(InsertBusTest, AttachNamesTheBusAndSizesItsThreadBuffers)
{
    // The thread count must be set before Attach, which makes one buffer per processing thread at
    // that moment.
    BAppSettings::Get().SetProcessingThreadCount(3);
    // The accepted indexes are -1, 0 to 15 and 20. The name shows the index plus one, so 20
    // becomes "Bus 21" and -1 becomes "Bus 0". Index -1 is also the case that starts at half
    // volume.
    const struct {
        int32_t index;
        const char* name;
        float volume;
    } cases[] = {{-1, "Bus 0", 0.5f}, {20, "Bus 21", 1.0f}, {0, "Bus 1", 1.0f}, {15, "Bus 16", 1.0f}};
    for (const auto& c : cases) {
        BInsertBus bus;
        EXPECT_EQ(bus.GetIndex(), -1);
        EXPECT_EQ(bus.enabled, 1);
        auto* owner = reinterpret_cast<BProgram*>(0x1000);  // only its address is kept
        ASSERT_TRUE(bus.Attach(owner, c.index));
        EXPECT_EQ(bus.GetOwner(), owner);
        EXPECT_EQ(bus.GetIndex(), c.index);
        EXPECT_EQ(bus.name, c.name);
        EXPECT_FLOAT_EQ(bus.volume, c.volume);
        EXPECT_FLOAT_EQ(bus.currentVolume, c.volume);
        EXPECT_FLOAT_EQ(bus.pan, 0.0f);
        EXPECT_EQ(bus.output, -1);
        EXPECT_EQ(bus.lastRenderedThread, -1);
        ASSERT_EQ(bus.threadBuffers.GetCount(), 3);
        // The channel count comes with the bus's routing; storage follows it.
        for (int32_t t = 0; t < 3; ++t)
            EXPECT_EQ(bus.threadBuffers[t].frames, 1024);
    }
    // A refused Attach must leave the bus as it was, with no index and no thread buffers.
    for (int32_t index : {-2, 16, 19, 21, 1 << 30}) {
        BInsertBus bus;
        EXPECT_FALSE(bus.Attach(nullptr, index)) << index;
        EXPECT_EQ(bus.GetIndex(), -1);
        EXPECT_EQ(bus.threadBuffers.GetCount(), 0);
    }
}

TEST_F(InsertBusTest, BusGivesItsBuffersAndEffectsBack)
{
    const uint64_t before = EngineUsed();
    int live = 0;
    {
        BInsertBus bus;
        ASSERT_TRUE(bus.Attach(nullptr, 4));
        bus.effects.ResetSlot(7);
        PutPooledSound(bus.effectInstances[0], &live);
        // Pending effect instances belong to the bus as much as the current ones, so both arrays
        // must be emptied on destruction.
        PutPooledSound(bus.pendingEffectInstances[7], &live);
        bus.delayBuffer.SetChannelCount(2);
        EXPECT_GT(EngineUsed(), before);
    }
    EXPECT_EQ(live, 0);
    EXPECT_EQ(EngineUsed(), before);
}

TEST_F(InsertBusTest, MainSectionAcceptsOnlyItsStoredVersions)
{
    BInsertBus bus;
    // C++ has no arrays of length zero, so one byte is declared and a length of 0 is passed.
    // Accepted versions therefore have to manage without reading anything.
    const uint8_t none[1] = {};
    for (uint16_t version : {1, 16, 17}) {
        OV::GP::MemoryStream in;
        ASSERT_TRUE(in.openConstBuffer(none, 0));
        EXPECT_NO_THROW(bus.ReadMainSection(in, version, nullptr)) << version;
    }
    // These lie next to the accepted 1, 16 and 17 or at the ends of the 16-bit range, so a plain
    // "not newer than 17" test would let some of them through.
    for (uint16_t version : {0, 2, 15, 18, 0xFFFF}) {
        OV::GP::MemoryStream in;
        ASSERT_TRUE(in.openConstBuffer(none, 0));
        EXPECT_THROW(bus.ReadMainSection(in, version, nullptr), SER::BUnknownVersion) << version;
    }
    OV::GP::MemoryStream out;
    ASSERT_TRUE(out.open(OV::GP::kModeUpdate, 16, 1.5f));
    bus.WriteMainSection(out, nullptr);
    // The section has no content of its own, so the write position stays at 0.
    EXPECT_EQ(out.memory().position(), 0u);
}

// ---------------------------------------------------------------- quick-browse record

TEST(QuickBrowseRecord, RoundTripsAndRefusesShortOrForeignData)
{
    QuickBrowseData data;
    EXPECT_EQ(data.GetChunkId(), 78);
    EXPECT_EQ(data.GetVersion(), 1);
    data.value = 0xA1B2C3D4;
    OV::GP::MemoryStream out;
    ASSERT_TRUE(out.open(OV::GP::kModeUpdate, 4, 1.5f));
    data.Write(out, nullptr);
    // The record is just its 32-bit value, with no id, version or length in front.
    ASSERT_EQ(out.memory().position(), 4u);

    QuickBrowseData back;
    {
        OV::GP::MemoryStream in;
        ASSERT_TRUE(in.openConstBuffer(out.memory().data(), 4));
        back.Read(in, 1, nullptr);
        EXPECT_EQ(back.value, 0xA1B2C3D4u);
    }
    // A different value is put in first, so the checks below can tell that a failed read left the
    // record unchanged.
    back.value = 7;
    {
        OV::GP::MemoryStream in;
        // One byte short of the four needed: the read must throw before it stores a partly read
        // value.
        ASSERT_TRUE(in.openConstBuffer(out.memory().data(), 3));
        EXPECT_THROW(back.Read(in, 1, nullptr), SER::BStreamBadRead);
        EXPECT_EQ(back.value, 7u);
    }
    {
        OV::GP::MemoryStream in;
        // The data is complete this time, so the version number alone causes the refusal.
        ASSERT_TRUE(in.openConstBuffer(out.memory().data(), 4));
        EXPECT_THROW(back.Read(in, 2, nullptr), SER::BUnknownVersion);
        EXPECT_EQ(back.value, 7u);
    }
}

} // namespace
