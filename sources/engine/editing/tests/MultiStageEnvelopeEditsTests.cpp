// A group's multi-stage envelope read and written as its editor does on a
// hosted rack: the block and the running envelope take a write, the other
// edited groups with that envelope copy it (its tempo sync too), and writes that would store
// what the envelope cannot hold change nothing.

#include "engine/editing/MultiStageEnvelopeEdits.h"
#include "engine/modulation/BEnvelopeZQ3.h"
#include "engine/modulation/tests/MultiStageBlock.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <limits>

namespace multi_stage_envelope_edits_test {

// Each stage's middle number is its time, and the last two numbers are the loop's first and last
// stage: the first test reads back three stages, times[1] as 200, loopStart 0 and loopEnd 1.
const multi_stage_reference::Shape kShape{{{1.0, 100.0, 0.5}, {0.25, 200.0, 0.3}, {0.0, 300.0, 0.7}}, 0, 1};

class MultiStageEnvelopeEdits : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddUnityGroups(2));
        // Both groups hold the same shape in the same slot, so a write aimed at group 0 finds a
        // matching envelope in group 1.
        for (int32_t g = 0; g < 2; ++g) {
            BGroup& group = *program_->GetGroup(g);
            BParInternalMod* block = group.internalModulators.ResetSlot(0);
            ASSERT_NE(block, nullptr);
            multi_stage_reference::MakeVolumeEnvelope(*block, kShape);
            // Sets up the running modulators from the block just filled; the write test later
            // looks for the envelope in modulatorInstances[0].
            group.RebuildModulation(true, true, false, true);
        }
    }

    // Starts from what group 0 holds now and adds a fourth stage, so times, levels and curves need
    // a value at index 3. The EXPECT does not stop a failed read, so call this only while group 0
    // still has a readable envelope.
    BMultiStageEnvelope Edited()
    {
        BMultiStageEnvelope envelope;
        EXPECT_TRUE(GetMultiStageEnvelope(*rack_, 0, 0, 0, envelope));
        envelope.stageCount = 4;
        envelope.times[3] = 50.0f;
        envelope.levels[3] = 0.5f;
        envelope.curves[3] = 0.9f;
        envelope.levels[1] = 0.75f;
        envelope.loopEnd = 2;
        return envelope;
    }
};

TEST_F(MultiStageEnvelopeEdits, AWriteReachesTheBlockTheRunningEnvelopeAndTheOtherEditedGroups)
{
    BMultiStageEnvelope read;
    ASSERT_TRUE(GetMultiStageEnvelope(*rack_, 0, 0, 0, read));
    EXPECT_EQ(read.stageCount, 3);
    EXPECT_FLOAT_EQ(read.times[1], 200.0f);
    EXPECT_EQ(read.loopStart, 0);
    EXPECT_EQ(read.loopEnd, 1);
    EXPECT_FALSE(read.tempoSynced);

    // The write below names group 0 only; group 1 gets it through this selection.
    program_->GetGroup(0)->selectedForEdit = 1;
    program_->GetGroup(1)->selectedForEdit = 1;
    BMultiStageEnvelope synced = Edited();
    synced.tempoSynced = true;
    synced.syncUnit = 0.125f;
    ASSERT_EQ(SetMultiStageEnvelope(*rack_, 0, 0, 0, synced), 0);
    for (int32_t g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        const BParEnv_ZQ3& block = program_->GetGroup(g)->internalModulators.Get(0)->env.zq3;
        // The block keeps the last stage's index, not the count: 4 stages give 3. The loop's end,
        // 2, is kept in stageIndex and, in the running envelope, in sustainIndex.
        EXPECT_EQ(block.lastStage, 3);
        EXPECT_FLOAT_EQ(block.levels[1], 0.75f);
        EXPECT_FLOAT_EQ(block.times[3], 50.0f);
        EXPECT_FLOAT_EQ(block.curves[3], 0.9f);
        EXPECT_EQ(block.stageIndex, 2);
        EXPECT_TRUE(block.gridSync.synced);
        EXPECT_FLOAT_EQ(block.gridSync.unit, 0.125f);
        // The group's running envelope was set from it.
        const auto* running = dynamic_cast<const BEnvelopeZQ3*>(program_->GetGroup(g)->modulatorInstances[0].object);
        // The cast gives null for a modulator of another class, so the test must stop here before
        // reading through it.
        ASSERT_NE(running, nullptr);
        EXPECT_EQ(running->lastIndex, 3);
        EXPECT_EQ(running->sustainIndex, 2);
        EXPECT_FLOAT_EQ(running->stages[1].level, 0.75f);
    }
    ASSERT_TRUE(GetMultiStageEnvelope(*rack_, 0, 1, 0, read));
    EXPECT_TRUE(read.tempoSynced);
    EXPECT_FLOAT_EQ(read.syncUnit, 0.125f);
}

TEST_F(MultiStageEnvelopeEdits, WritesTheEnvelopeCannotHoldAndMissingEnvelopesChangeNothing)
{
    // Each entry spoils one field of an otherwise storable envelope, so a refusal points to that
    // field. The sync unit is checked even with tempo sync off, as Edited() leaves tempoSynced as
    // it was read.
    const struct {
        const char* what;
        void (*spoil)(BMultiStageEnvelope&);
    } cases[] = {
        {"no stage", [](BMultiStageEnvelope& e) { e.stageCount = 0; }},
        {"33 stages", [](BMultiStageEnvelope& e) { e.stageCount = 33; }},
        {"a negative time", [](BMultiStageEnvelope& e) { e.times[2] = -1.0f; }},
        {"a time not a number", [](BMultiStageEnvelope& e) { e.times[0] = std::numeric_limits<float>::quiet_NaN(); }},
        {"an endless level", [](BMultiStageEnvelope& e) { e.levels[3] = std::numeric_limits<float>::infinity(); }},
        {"a curve not a number", [](BMultiStageEnvelope& e) { e.curves[1] = std::numeric_limits<float>::quiet_NaN(); }},
        {"a sync unit of 0", [](BMultiStageEnvelope& e) { e.syncUnit = 0.0f; }},
        {"an endless sync unit", [](BMultiStageEnvelope& e) { e.syncUnit = std::numeric_limits<float>::infinity(); }},
    };
    for (const auto& c : cases) {
        BMultiStageEnvelope envelope = Edited();
        c.spoil(envelope);
        EXPECT_EQ(SetMultiStageEnvelope(*rack_, 0, 0, 0, envelope), -1) << c.what;
        // Index 2 is the last of the three stages from SetUp(); a stored four-stage write would
        // have made it 3.
        EXPECT_EQ(program_->GetGroup(0)->internalModulators.Get(0)->env.zq3.lastStage, 2) << c.what;
    }
    BMultiStageEnvelope read;
    // Another slot, a missing group or program, another envelope kind.
    EXPECT_FALSE(GetMultiStageEnvelope(*rack_, 0, 0, 1, read));
    EXPECT_FALSE(GetMultiStageEnvelope(*rack_, 0, 0, 16, read));
    EXPECT_FALSE(GetMultiStageEnvelope(*rack_, 0, 5, 0, read));
    EXPECT_FALSE(GetMultiStageEnvelope(*rack_, 7, 0, 0, read));
    // Taken before the kind is changed below, since Edited() reads group 0 and that read then
    // fails.
    const BMultiStageEnvelope edited = Edited();
    EXPECT_EQ(SetMultiStageEnvelope(*rack_, 0, 5, 0, edited), -1);
    // Only the block's kind changes, with no rebuild of the running modulator, so the refusals
    // below follow from the block.
    program_->GetGroup(0)->internalModulators.Get(0)->env.envelopeType = BParEnv::kAHDSR;
    EXPECT_FALSE(GetMultiStageEnvelope(*rack_, 0, 0, 0, read));
    EXPECT_EQ(SetMultiStageEnvelope(*rack_, 0, 0, 0, edited), -1);
}

} // namespace multi_stage_envelope_edits_test
