/*
 * Tests the modulator blocks themselves: their defaults, copying, ownership of assignment shapes,
 * conversion of old LFO phases, slot arrays and the limits checked on writing. The tests change
 * fields directly and then call the one operation under test, such as SetDefaults, a copy or a
 * write. Ownership is followed with a shape class that keeps a shared count of living objects, so
 * a leak in one test would upset the counts of later ones. Internal blocks are complete after
 * SetDefaults, while external blocks also need their source reset.
 */
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParameterArraySer.h"
#include "engine/parblocks/tests/ChunkTestStream.h"

#include "formats/serialization/BSerError.h"
#include "gp/IStorage.h"
#include "gp/MemoryStream.h"
#include "memory/BPoolMem.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A shape that counts how many of its kind are alive.
class CountedShape : public BModTransformation
{
public:
    // Counts objects made through the default constructor, while the destructor counts down for
    // each object. The remaining overrides do nothing, so the count depends on lifetime alone.
    CountedShape() { ++alive; }
    ~CountedShape() override { --alive; }
    void Reset() override {}
    bool IsTable() const override { return false; }
    void Write(OV::GP::Stream&) const override {}
    void Read(OV::GP::Stream&) override {}
    bool ReadIfChanged(OV::GP::Stream&) override { return false; }

    // Shared by all tests in this file and not reset between them. The exact counts expected below
    // hold only if earlier tests have released their shapes.
    static inline int alive = 0;
};

std::unique_ptr<BParInternalMod> MakeInternal()
{
    auto block = std::make_unique<BParInternalMod>();
    block->SetDefaults();
    return block;
}

using chunk_test::ExpectWrite;

// Each row ties a field to a parameter id, so a field filled from the wrong descriptor fails even
// when the descriptor table itself is right.
TEST(BParInternalMod, ResetGivesTheDescriptorDefaults)
{
    auto mod = MakeInternal();
    struct Row
    {
        const char* name;
        float value;
        int32_t id;
        float expected;
    };
    const Row rows[] = {
        {"Fade In", mod->lfo.values[BParLFO::FadeIn], 449, 0},
        {"Freq", mod->lfo.values[BParLFO::Freq], 464, 1},
        {"PW", mod->lfo.values[BParLFO::PW], 465, 0.5f},
        {"Phase", mod->lfo.values[BParLFO::Phase], 450, 0},
        {"Sine", mod->lfo.values[BParLFO::Sine], 451, 0},
        {"Rand", mod->lfo.values[BParLFO::Rand], 455, 0},
        {"Sustain", mod->env.ahdsr.values[BParEnv_AHDSR::Sustain], 437, 0.25f},
        {"Attack", mod->env.ahdsr.values[BParEnv_AHDSR::Attack], 434, 1},
        {"Hold", mod->env.ahdsr.values[BParEnv_AHDSR::Hold], 435, 0},
        {"Decay", mod->env.ahdsr.values[BParEnv_AHDSR::Decay], 436, 750},
        {"Release", mod->env.ahdsr.values[BParEnv_AHDSR::Release], 438, 1050},
        {"Curve", mod->env.ahdsr.values[BParEnv_AHDSR::Curve], 433, -0.332f},
        {"Break", mod->env.dbd.values[BParEnv_DBD::Break], 442, -1},
        {"Decay 1", mod->env.dbd.values[BParEnv_DBD::Decay1], 441, 250},
        {"Decay 2", mod->env.dbd.values[BParEnv_DBD::Decay2], 443, 750},
        {"Follower Attack", mod->envFollower.values[BParEnvF::Attack], 458, 25},
        {"Follower Decay", mod->envFollower.values[BParEnvF::Decay], 459, 750},
        {"Follower Gain", mod->envFollower.values[BParEnvF::Gain], 460, 0},
        {"Follower Adapt", mod->envFollower.values[BParEnvF::Adapt], 461, -12},
        {"Glide Speed", mod->glide.values[BParGlide::Speed], 446, 250},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The literal is compared with a small tolerance, while the field must equal the
        // descriptor's value exactly, because it should be that same number. A failure of the
        // first check alone points to a changed default, not to the reset.
        EXPECT_FLOAT_EQ(GetParameterDefault(row.id), row.expected);
        EXPECT_EQ(row.value, GetParameterDefault(row.id));
    }
}

TEST(BParInternalMod, ResetKeepsTheKindAndSetsFixedValues)
{
    // Fields are moved away from their defaults first, since a reset that skipped one would
    // otherwise go unnoticed.
    auto mod = MakeInternal();
    mod->modulatorKind = BParInternalMod::kLFO;
    mod->lfo.waveform = BParLFO::kRandom;
    mod->lfo.values[BParLFO::Freq] = 9.0f;
    mod->lfo.freqSync.SetUnitCode(5);
    mod->env.envelopeType = BParEnv::kDBD;
    mod->env.zq3.lastStage = 20;
    mod->bypassed = 1;
    mod->storedFlagA = mod->storedFlagB = 1;
    mod->retrigger = mod->trailingFlag = 0;
    mod->arp.steps[3] = 9.0f;
    mod->SetDefaults();

    // The kind is the one changed field here that survives the reset. Code that reuses a block has
    // to set the kind itself if it wants another one.
    EXPECT_EQ(mod->modulatorKind, BParInternalMod::kLFO);
    EXPECT_EQ(mod->lfo.waveform, BParLFO::kSine);
    EXPECT_EQ(mod->lfo.values[BParLFO::Freq], 1.0f);
    EXPECT_EQ(mod->lfo.values[BParLFO::FadeIn], 0.0f);
    EXPECT_TRUE(mod->lfo.option673);
    // Setting unit code 5 above must not outlast the reset, or the default frequency of 1 would be
    // paired with an old sync setting.
    EXPECT_FALSE(mod->lfo.freqSync.synced);
    EXPECT_EQ(mod->sourceIndex, -1);
    EXPECT_EQ(mod->bypassed, 0);
    EXPECT_EQ(mod->storedFlagA, 0);
    EXPECT_EQ(mod->storedFlagB, 0);
    EXPECT_EQ(mod->retrigger, 1);
    EXPECT_EQ(mod->trailingFlag, 1);
    EXPECT_EQ(mod->revision, 129);
    EXPECT_EQ(mod->env.envelopeType, BParEnv::kAHDSR);
    EXPECT_EQ(mod->env.revision, 144);

    const float pattern[] = {0.25f, -0.5f, 0.5f, 0.0f, 0.8f, -0.8f, -0.25f, 0.5f};
    EXPECT_EQ(mod->arp.stepCount, 16);
    // The eight values repeat over the whole array, also past the 16 steps in use. Step 9 takes
    // pattern[9 % 8], which is -0.5, and step 3, overwritten with 9 above, returns to 0.
    for (int32_t i = 0; i < BParArp::kMaxSteps; ++i)
        EXPECT_EQ(mod->arp.steps[i], pattern[i % 8]) << i;
    EXPECT_EQ(mod->arp.rate, 1.0f);

    const BParEnv_ZQ3& zq3 = mod->env.zq3;
    // This is the index of the last stage and not a count, so 2 means that stages 0, 1 and 2 are
    // in use.
    EXPECT_EQ(zq3.lastStage, 2);
    EXPECT_EQ(zq3.stageIndex, 1);
    EXPECT_EQ(zq3.times[0], 250.0f);
    EXPECT_EQ(zq3.levels[0], 1.0f);
    EXPECT_EQ(zq3.curves[0], 0.125f);
    EXPECT_EQ(zq3.times[1], 800.0f);
    EXPECT_EQ(zq3.levels[1], 0.3f);
    EXPECT_EQ(zq3.curves[1], 0.9f);
    EXPECT_EQ(zq3.times[2], 1250.0f);
    EXPECT_EQ(zq3.levels[2], 0.0f);
    EXPECT_EQ(zq3.curves[2], 0.7f);
    EXPECT_FALSE(zq3.gridSync.wholeCounts);
    EXPECT_TRUE(mod->env.ahdsr.attackSync.wholeCounts);
}

TEST(BParInternalMod, NoteValueRangesAreSetByConstruction)
{
    // SetDefaults is left out on purpose of the check: the ranges must hold as soon as the block
    // is constructed.
    BParInternalMod mod;
    struct Range
    {
        // A reference into mod, so the rows are valid only while that block lives.
        const BNoteValueSpecialized& value;
        float minimum;
        float maximum;
    };
    const Range ranges[] = {{mod.lfo.freqSync, 0.0105f, 213.1f}, {mod.lfo.fadeInSync, 0, 5000},
        {mod.env.ahdsr.attackSync, 0, 15000}, {mod.env.ahdsr.holdSync, 0, 15000},
        {mod.env.ahdsr.decaySync, 0, 25000}, {mod.env.ahdsr.releaseSync, 0, 25000},
        {mod.env.zq3.gridSync, 0, 40000}, {mod.env.dbd.decay1Sync, 0, 25000},
        {mod.env.dbd.decay2Sync, 0, 25000}, {mod.arp.rateSync, 0.0105f, 213.1f},
        {mod.glide.speedSync, 0, 2500}};
    for (const Range& range : ranges)
    {
        EXPECT_EQ(range.value.minimum, range.minimum);
        EXPECT_EQ(range.value.maximum, range.maximum);
    }
}

TEST(BParInternalMod, OldLfosStartWhereTheirWaveformDidThen)
{
    // Waveform, stored version; the start phase after and whether the entries' sign turned.
    struct Row {
        // All rows start from a phase of 0.25. Before version 0x70 a sine moves on by 0.25 to 0.5
        // and a triangle by 0.5 to 0.75. A rectangle keeps its phase and has its entries inverted
        // instead, and a sawtooth stays as it is. From 0x70 on nothing changes.
        int32_t waveform;
        uint16_t version;
        float phase;
        bool inverted;
    } rows[] = {{BParLFO::kSine, 0x006F, 0.5f, false},      {BParLFO::kTriangle, 0x0050, 0.75f, false},
                {BParLFO::kRectangle, 0x006F, 0.25f, true}, {BParLFO::kSawtooth, 0x0010, 0.25f, false},
                {BParLFO::kSine, 0x0070, 0.25f, false},     {BParLFO::kRectangle, 0x0070, 0.25f, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.waveform << " v" << r.version);
        BParInternalMod mod;
        mod.modulatorKind = BParInternalMod::kLFO;
        mod.lfo.waveform = r.waveform;
        mod.lfo.values[BParLFO::Phase] = 0.25f;
        mod.assignmentCount = 2;
        // Entry 1 starts inverted and entry 0 does not, so the rectangle case shows that the flag
        // is toggled: entry 0 gains it and entry 1 loses it. Setting the flag blindly would pass
        // for entry 0 only.
        mod.assignments[1].flags = BModAssignment::kFlagInverted;
        mod.ConvertLegacyModulatorPhase(r.version);
        EXPECT_FLOAT_EQ(mod.lfo.values[BParLFO::Phase], r.phase);
        EXPECT_EQ(mod.assignments[0].flags, r.inverted ? BModAssignment::kFlagInverted : 0);
        EXPECT_EQ(mod.assignments[1].flags, r.inverted ? 0 : BModAssignment::kFlagInverted);
        // Entries past the count are no one's.
        EXPECT_EQ(mod.assignments[2].flags, 0);
    }
    // Only an LFO has a phase.
    BParInternalMod envelope;
    // The phase and the old version would both call for a closer look in an LFO, but the kind is
    // tested as well, so the value stays at 0.25.
    envelope.modulatorKind = BParInternalMod::kEnvelope;
    envelope.lfo.values[BParLFO::Phase] = 0.25f;
    envelope.ConvertLegacyModulatorPhase(0x0010);
    EXPECT_FLOAT_EQ(envelope.lfo.values[BParLFO::Phase], 0.25f);
}

TEST(BParModBase, ResetClearsAssignmentsAndDeletesShapes)
{
    auto mod = MakeInternal();
    BModAssignment& entry = mod->assignments[2];
    entry.targetKind = 27;
    entry.intensity = 0.3f;
    // The entry owns both shapes, whichever one usesTable selects. The reset therefore has to
    // delete the unselected curve too, which a count of 0 afterwards proves.
    entry.table = std::make_unique<CountedShape>();
    entry.curve = std::make_unique<CountedShape>();
    entry.usesTable = true;
    mod->assignmentCount = 3;
    mod->assignmentNames[2] = "Cutoff";
    mod->name = "LFO 1";
    mod->entrySelector = 2;
    ASSERT_EQ(CountedShape::alive, 2);

    mod->SetDefaults();
    EXPECT_EQ(CountedShape::alive, 0);
    EXPECT_EQ(mod->name, "<none>");
    EXPECT_EQ(mod->assignmentCount, 0);
    EXPECT_EQ(mod->entrySelector, 0xFFFF);
    // Runs over the full list and not just the three entries that were counted, because the count
    // is 0 by now and says nothing about what the entries hold.
    for (int32_t i = 0; i < BParModBase::kMaxAssignments; ++i)
    {
        const BModAssignment& a = mod->assignments[i];
        EXPECT_EQ(mod->assignmentNames[i], "<none>");
        EXPECT_EQ(a.targetKind, 0);
        EXPECT_EQ(a.qualifier, 255);
        EXPECT_EQ(a.flags, 0);
        EXPECT_EQ(a.option699, 0);
        EXPECT_EQ(a.intensity, 1.0f);
        EXPECT_EQ(a.shapeReference, 0xFFFF);
        EXPECT_EQ(a.unstoredValue, 0xFFFF);
        EXPECT_FALSE(a.storedFlag);
        // With usesTable false and no shapes left there is no current shape, so callers have to
        // expect null from a freshly reset entry.
        EXPECT_EQ(a.CurrentShape(), nullptr);
        EXPECT_FALSE(a.usesTable);
    }
}

TEST(BParModBase, AssignmentCopiesKeepTheirOwnShapes)
{
    BParInternalMod source;
    source.SetDefaults();
    source.name = "Env";
    source.assignmentCount = 20;  // damaged: more than the list holds
    source.assignments[0].targetKind = 2;
    source.assignments[0].intensity = -0.5f;
    source.assignments[0].usesTable = true;
    source.assignments[0].table = std::make_unique<CountedShape>();
    source.assignmentNames[0] = "Volume";

    BParInternalMod target;
    target.SetDefaults();
    // The target gets a curve of its own, so that the test can tell whether assignment replaces,
    // deletes or keeps what the target already owns.
    target.assignments[0].curve = std::make_unique<CountedShape>();
    BModTransformation* ownCurve = target.assignments[0].curve.get();
    ASSERT_EQ(CountedShape::alive, 2);

    target = source;
    EXPECT_EQ(target.name, "Env");
    // The count is limited to the list size while copying: 20 becomes 16. The source keeps its
    // damaged value, so each copy has to limit it again.
    EXPECT_EQ(target.assignmentCount, 16);
    EXPECT_EQ(target.assignments[0].targetKind, 2);
    EXPECT_EQ(target.assignments[0].intensity, -0.5f);
    // The flag is copied although the table is not. After a copy an entry can therefore select a
    // table that does not exist, and the pointer has to be checked before use.
    EXPECT_TRUE(target.assignments[0].usesTable);
    EXPECT_EQ(target.assignments[0].table, nullptr);
    EXPECT_EQ(target.assignments[0].curve.get(), ownCurve);
    // Still the source's table and the target's curve. A higher count would mean that a shape was
    // cloned, a lower one that the target's curve was deleted.
    EXPECT_EQ(CountedShape::alive, 2);

    // A copy owns no shapes of its source, so each is deleted exactly once.
    {
        // The inner scope ends the copy's life before the count is checked again. Had it taken
        // over the source's table pointer, its destructor would have lowered the count to 1.
        BParInternalMod copy(source);
        EXPECT_EQ(copy.assignments[0].table, nullptr);
        EXPECT_EQ(copy.assignmentNames[0], "Volume");
        EXPECT_EQ(copy.assignmentCount, 16);
    }
    EXPECT_EQ(CountedShape::alive, 2);

    // The names are separate strings.
    source.assignmentNames[0] = "Pan";
    source.name = "changed";
    EXPECT_EQ(target.assignmentNames[0], "Volume");
    EXPECT_EQ(target.name, "Env");
}

TEST(BParInternalMod, CopyTakesTheKindBlocksWithTheirNoteValues)
{
    BParInternalMod source;
    source.SetDefaults();
    source.modulatorKind = BParInternalMod::kGlide;
    source.sourceIndex = 4;
    source.glide.mode = BParGlide::kTime;
    float speed = source.glide.values[BParGlide::Speed];
    // The default speed of 250 goes in together with the new unit code. The next statement sets
    // the live value to 3, so the copy must carry two different numbers: 3 as the value and 250 as
    // freeValue.
    source.glide.speedSync.ChangeUnitCode(12, speed);
    source.glide.values[BParGlide::Speed] = 3.0f;
    source.lfo.fadeInSync.freeValue = 77.0f;

    const BParInternalMod copy(source);
    EXPECT_EQ(copy.modulatorKind, BParInternalMod::kGlide);
    EXPECT_EQ(copy.sourceIndex, 4);
    EXPECT_EQ(copy.glide.mode, BParGlide::kTime);
    EXPECT_EQ(copy.glide.values[BParGlide::Speed], 3.0f);
    EXPECT_EQ(copy.glide.speedSync.GetUnitCode(), 12);
    EXPECT_EQ(copy.glide.speedSync.freeValue, 250.0f);
    EXPECT_EQ(copy.lfo.fadeInSync.freeValue, 77.0f);
    // The range set by construction has to be in place in a copy as well, not just in a block made
    // by the default constructor.
    EXPECT_EQ(copy.glide.speedSync.maximum, 2500.0f);
}

TEST(BParExternalMod, SlotFillingResetsAssignmentsAndSource)
{
    BPoolMemInstance<PMThreadSync::None> pool;
    BParameterArraySer<BParExternalMod, 32> slots(&pool);
    EXPECT_EQ(slots.GetChunkId(), 60);

    // Index 31 is the last of the 32 slots. The array's ResetSlot resets the source as well as the
    // assignments, so no separate ResetSource call is needed here.
    BParExternalMod* block = slots.ResetSlot(31);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(slots.IsPresent(31));  // no target yet: not stored
    EXPECT_EQ(block->name, "<none>");
    EXPECT_EQ(block->entrySelector, 0xFFFF);
    EXPECT_EQ(block->sourceClass, 0);
    EXPECT_EQ(block->storedBytes[0], 0);
    EXPECT_EQ(block->storedBytes[1], 0);
    EXPECT_EQ(block->unstoredByte, 1);
    EXPECT_EQ(block->storedValue, -1);
    EXPECT_EQ(block->sourceKind, 0);
    EXPECT_EQ(block->controllerNumber, 0);
    EXPECT_EQ(block->scriptValueIndex, 0);
    EXPECT_EQ(block->kindOperand, 0);
    EXPECT_EQ(block->unstoredValues[0], 0xFFFF);
    EXPECT_EQ(block->unstoredValues[1], 0xFFFF);
    EXPECT_EQ(block->unstoredBytes[0], 2);
    EXPECT_EQ(block->unstoredBytes[1], 1);

    // The block's own reset leaves the source alone.
    block->sourceClass = BParExternalMod::kSource;
    block->sourceKind = BParExternalMod::kController;
    block->controllerNumber = 74;
    block->assignmentCount = 1;
    // Only the assignments go back to their defaults. The controller kind and number 74 stay,
    // which is why filling a slot has to do more than call SetDefaults.
    block->SetDefaults();
    EXPECT_EQ(block->assignmentCount, 0);
    EXPECT_EQ(block->sourceKind, BParExternalMod::kController);
    EXPECT_EQ(block->controllerNumber, 74);

    // Filling the slot again resets the source too, without allocating.
    const uint64_t used = pool.GetUsedBytes();
    // The same address and an unchanged pool size show that the existing block is reused. Pointers
    // to a slot's block thus remain valid when the slot is filled again, but its contents do not.
    EXPECT_EQ(slots.ResetSlot(31), block);
    EXPECT_EQ(pool.GetUsedBytes(), used);
    EXPECT_EQ(block->sourceKind, 0);
}

TEST(BParInternalMod, SlotArrayHoldsSixteen)
{
    BPoolMemInstance<PMThreadSync::None> pool;
    {
        // The inner scope destroys the array before the pool's usage is checked, while the pool
        // itself is still there to be asked.
        BParameterArraySer<BParInternalMod, 16> slots(&pool);
        EXPECT_EQ(slots.GetChunkId(), 59);
        // Valid indices run from 0 to 15. One past the end gives null and not an exception, so the
        // caller has to test the result.
        EXPECT_EQ(slots.ResetSlot(16), nullptr);
        BParInternalMod* block = slots.ResetSlot(15);
        ASSERT_NE(block, nullptr);
        // Blocks taken from the pool must start on a 64-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
        EXPECT_EQ(block->modulatorKind, BParInternalMod::kNone);
        EXPECT_EQ(block->lfo.values[BParLFO::PW], 0.5f);
        // The shape is a separate object owned by a block inside the pool. Giving back the pool's
        // memory would not delete it; the block's destructor has to run.
        block->assignments[0].table = std::make_unique<CountedShape>();
    }
    EXPECT_EQ(CountedShape::alive, 0);
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
}

TEST(BParModBlocks, WritingOutOfRangeValuesFails)
{
    struct Case
    {
        std::string name;
        // Each change is handed both blocks but alters one of them, and the external flag picks
        // the block that is written. The two must agree, or the case tests an untouched block.
        std::function<void(BParInternalMod&, BParExternalMod&)> change;
        bool external;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"kind 6", [](BParInternalMod& m, BParExternalMod&) { m.modulatorKind = 6; }, false, true},
        {"kind 7", [](BParInternalMod& m, BParExternalMod&) { m.modulatorKind = 7; }, false, false},
        {"kind -1", [](BParInternalMod& m, BParExternalMod&) { m.modulatorKind = -1; }, false, false},
        {"class 2", [](BParInternalMod&, BParExternalMod& e) { e.sourceClass = 2; }, true, true},
        {"class 3", [](BParInternalMod&, BParExternalMod& e) { e.sourceClass = 3; }, true, false},
        {"source velocity", [](BParInternalMod&, BParExternalMod& e) { e.sourceClass = 1; e.sourceKind = 8; },
            true, true},
        {"source 6", [](BParInternalMod&, BParExternalMod& e) { e.sourceClass = 1; e.sourceKind = 6; }, true,
            false},
        {"source 14", [](BParInternalMod&, BParExternalMod& e) { e.sourceClass = 1; e.sourceKind = 14; }, true,
            false},
        // The kind is stored for class 1 only.
        {"class 2 kind 6", [](BParInternalMod&, BParExternalMod& e) { e.sourceClass = 2; e.sourceKind = 6; },
            true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BParInternalMod internal;
        internal.SetDefaults();
        BParExternalMod* slot = nullptr;
        // Starts from a null pointer, so the call has to supply the block. It takes null where
        // DestroyBlock below also takes null, and the two calls must stay matched.
        BParExternalMod::ResetSlot(&slot, 0, nullptr);
        ASSERT_NE(slot, nullptr);
        c.change(internal, *slot);
        if (c.external)
            ExpectWrite(*slot, c.accepted);
        else
            ExpectWrite(internal, c.accepted);
        parblocks::DestroyBlock(slot, nullptr);
    }
}

TEST(BParModKinds, WritingOutOfRangeValuesFails)
{
    BParInternalMod mod;
    mod.SetDefaults();
    // Each inner block is written as a chunk of its own. An invalid value left behind in one, such
    // as the glide mode, does not affect the writes of the others that follow.
    ExpectWrite(mod.lfo, true);
    mod.lfo.waveform = BParLFO::kMultiDigital;
    ExpectWrite(mod.lfo, true);
    mod.lfo.waveform = 7;
    ExpectWrite(mod.lfo, false);

    mod.glide.mode = 2;
    ExpectWrite(mod.glide, false);

    // A step modulator with a mode other than 0 cannot be written.
    mod.arp.mode = 1;
    ExpectWrite(mod.arp, false);

    mod.env.envelopeType = BParEnv::kDBD;
    ExpectWrite(mod.env, true);
    mod.env.envelopeType = 3;
    ExpectWrite(mod.env, false);

    // The stages up to the last index are written: it must lie within the 32.
    mod.env.zq3.lastStage = 31;
    // Index 31 means all 32 stages are written. The envelope type is still the refused 3 at this
    // point, which does not matter because the stage block is written without its parent.
    ExpectWrite(mod.env.zq3, true);
    mod.env.zq3.lastStage = 32;
    ExpectWrite(mod.env.zq3, false);
    mod.env.zq3.lastStage = -1;
    ExpectWrite(mod.env.zq3, false);
}

TEST(BParModKinds, ChunkIdsAndVersions)
{
    BParInternalMod mod;
    struct Case
    {
        // Points into mod, so the table covers the outer block and its inner blocks without
        // copying any of them.
        SER::BSerializable* block;
        uint16_t chunkId;
        uint16_t version;
        bool structured;
    };
    const Case cases[] = {{&mod, 13, 129, true}, {&mod.env, 7, 144, true}, {&mod.lfo, 8, 114, false},
        {&mod.arp, 9, 129, false}, {&mod.envFollower, 10, 96, false}, {&mod.glide, 11, 81, false},
        {&mod.env.ahdsr, 63, 17, false}, {&mod.env.zq3, 64, 17, false}, {&mod.env.dbd, 65, 18, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.block->GetChunkId(), c.chunkId);
        EXPECT_EQ(c.block->GetVersion(), c.version);
        // The two structured blocks, the modulator and its envelope, are the ones that hold
        // further blocks. The others hold only their own values.
        EXPECT_EQ(c.block->IsStructured(), c.structured);
    }
    BParExternalMod external;
    EXPECT_EQ(external.GetChunkId(), 12);
    EXPECT_EQ(external.GetVersion(), 258);
    // The result is the address of the member itself, so changes made through it reach the
    // modulator. Kinds that have no block give null, which callers must check before use.
    EXPECT_EQ(mod.GetKindBlock(BParInternalMod::kLFO), &mod.lfo);
    EXPECT_EQ(mod.GetKindBlock(BParInternalMod::kEnvelope), &mod.env);
    EXPECT_EQ(mod.GetKindBlock(BParInternalMod::kStepModulator), &mod.arp);
    EXPECT_EQ(mod.GetKindBlock(BParInternalMod::kEnvelopeFollower), &mod.envFollower);
    EXPECT_EQ(mod.GetKindBlock(BParInternalMod::kGlide), &mod.glide);
    EXPECT_EQ(mod.GetKindBlock(BParInternalMod::kNone), nullptr);
    EXPECT_EQ(mod.GetKindBlock(BParInternalMod::kWithoutBlock), nullptr);
}

} // namespace
