// Structure edits of a hosted instrument while it plays: groups and zones
// removed, a modulator target added across the selected groups, zones moved
// between groups and outputs deleted. Each group plays a sine of its own
// frequency over the whole keyboard, so what is left of it is heard by
// frequency in the host's output.

#include "engine/editing/BankEntrySwap.h"
#include "engine/editing/GroupModulatorEdits.h"
#include "engine/editing/GroupRemoval.h"
#include "engine/editing/ModulationTargetEdits.h"
#include "engine/editing/OutputDeletion.h"
#include "engine/editing/ZoneMoves.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/RenderingThread.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BProgramContainer.h"
#include "gp/MessageBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <string>
#include <vector>

namespace structure_edits_test {

using sample_signals::Signal;

constexpr double kSilentDb = -80.0;
constexpr int32_t kPitchTarget = 6;  // in octaves
constexpr int32_t kVolumeTarget = 2;

class StructureEdits : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages_.emplace_back(text);
            lockedWhileAsked_ = rack_->GetProcessingLocks().IsSlotLocked(0);
            return answer_;
        });
    }
    void TearDown() override
    {
        OV::GP::setMessageBoxHandler(nullptr);
        HostedGroupTest::TearDown();
    }

    static double FrequencyOf(int32_t group) { return 300.0 + 200.0 * group; }

    // `count` groups named "g0".., each a stereo zone of its own sine over the
    // whole keyboard; `zoneless` groups after them hold no zone.
    void MakeGroups(int32_t count, int32_t zoneless = 0)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddUnityGroups(count + zoneless));
        for (int32_t g = 0; g < count + zoneless; ++g) {
            BGroup& group = *program_->GetGroup(g);
            group.name = "g" + std::to_string(g);
            if (g >= count)
                continue;
            ASSERT_NE(engine_test::AddSampleZone(*program_,
                                                 NewSample(sample_signals::Sine(88200, 44100.0, FrequencyOf(g), 0.2)),
                                                 0, 127, g),
                      nullptr);
            group.sampleChannelCount = 2;
        }
        program_->RebuildKeyZoneTable();
    }

    std::vector<std::string> GroupNames() const
    {
        std::vector<std::string> names;
        for (int32_t g = 0; g < program_->GetGroupCount(); ++g)
            names.push_back(program_->GetGroup(g)->name);
        return names;
    }

    // Key 60 struck and released within the first buffer of `length`, then
    // a chord held from frame 3000 to 12000 (as the edits happen); the left
    // channel.
    std::vector<float> HeldChord(uint32_t length, const std::function<void(int32_t)>& during = {})
    {
        return Play({{1, 0x90, 60, 100}, {2, 0x80, 60, 0}, {3000, 0x90, 60, 100}, {3000, 0x90, 67, 90},
                     {12000, 0x80, 60, 0}, {12000, 0x80, 67, 0}},
                    20000, int32_t(length), during)[0];
    }

    // The level of group g's sine (or its octave) while key 60 alone is held,
    // measured after the attack.
    double LevelOf(int32_t group, double ratio = 1.0)
    {
        const std::vector<float> out =
            Play({{0, 0x90, 60, 100}, {6000, 0x80, 60, 0}}, 12000, 441)[0];
        return sample_signals::ToneLevelDb(out, FrequencyOf(group) * ratio, 1000, 4410, rate_);
    }

    std::vector<std::string> messages_;
    int32_t answer_ = OV::GP::kButtonOK;
    bool lockedWhileAsked_ = false;
};

// "Delete selected group(s)" and the removal of one group by index, each
// row from four groups (g3 without zones) with a current group and a
// selection; what stays, which group is current and whether the user was asked.
TEST_F(StructureEdits, RemovedGroupsLeaveTheCurrentGroupAndAskOnlyForZones)
{
    struct Row {
        const char* what;
        std::vector<int> selected;
        int32_t current;
        int32_t groupArgument;
        int32_t answer;
        std::vector<std::string> left;
        std::string currentAfter;
        bool asked;
    };
    const Row rows[] = {
        {"all selected", {1, 1, 1, 1}, 2, -1, OV::GP::kButtonOK, {"g2"}, "g2", true},
        {"two selected", {1, 0, 1, 0}, 1, -1, OV::GP::kButtonOK, {"g3"}, "g3", true},
        {"empty unselected by index", {0, 1, 0, 0}, 3, 3, OV::GP::kButtonOK, {"g0", "g1", "g2"}, "g0", false},
        {"empty group before the current", {0, 0, 0, 0}, 2, 3, OV::GP::kButtonOK, {"g0", "g1", "g2"}, "g2", false},
        {"cancelled", {1, 1, 0, 0}, 0, -1, OV::GP::kButtonCancel, {"g0", "g1", "g2", "g3"}, "g0", true},
        {"past the end", {0, 0, 0, 0}, 0, 4, OV::GP::kButtonOK, {"g0", "g1", "g2", "g3"}, "g0", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(MakeGroups(3, 1));
        for (int32_t g = 0; g < 4; ++g)
            program_->GetGroup(g)->selectedForEdit = uint8_t(row.selected[size_t(g)]);
        program_->activeGroupIdx = row.current;
        messages_.clear();
        answer_ = row.answer;
        RemoveGroups(*rack_, 0, false, row.groupArgument);
        EXPECT_EQ(GroupNames(), row.left);
        EXPECT_EQ(program_->GetGroup(program_->activeGroupIdx)->name, row.currentAfter);
        EXPECT_EQ(messages_.size(), row.asked ? 1u : 0u);
        if (row.asked) {
            EXPECT_EQ(messages_[0], kRemoveGroupsQuestion);
        }
        EXPECT_FALSE(lockedWhileAsked_);
        int32_t zones = 0;
        for (const std::string& name : row.left)
            zones += name != "g3" ? 1 : 0;
        EXPECT_EQ(program_->GetZoneCount(), zones);
        for (int32_t z = 0; z < program_->GetZoneCount(); ++z)
            EXPECT_EQ(program_->GetGroup(program_->GetZone(z)->groupIndex)->zoneCount, 1);
    }
    // The only group stays; its zone still goes.
    ASSERT_NO_FATAL_FAILURE(MakeGroups(1));
    RemoveGroups(*rack_, 0, true, 0);
    EXPECT_EQ(program_->GetGroupCount(), 1);
    EXPECT_EQ(program_->GetZoneCount(), 0);
}

// The groups go while a chord sounds through them, in buffers of every
// length; afterwards only the current group's sine is heard, and a Cancel
// leaves the render as it was sample for sample.
TEST_F(StructureEdits, RemovalDuringAHeldChordSilencesOnlyTheRemovedGroups)
{
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeGroups(3));
        const std::vector<float> untouched = HeldChord(length);
        for (BGroup* group : program_->GetGroups())
            group->selectedForEdit = 1;
        answer_ = OV::GP::kButtonCancel;
        EXPECT_EQ(HeldChord(length, [&](int32_t at) {
                      if (at <= 6000 && at + int32_t(length) > 6000)
                          RemoveGroups(*rack_, 0, false, -1);
                  }),
                  untouched);
        ASSERT_EQ(program_->GetGroupCount(), 3);

        answer_ = OV::GP::kButtonOK;
        program_->activeGroupIdx = 1;
        HeldChord(length, [&](int32_t at) {
            if (at <= 6000 && at + int32_t(length) > 6000) {
                EXPECT_EQ(RemoveGroups(*rack_, 0, false, -1), 2);
            }
        });
        ASSERT_EQ(GroupNames(), std::vector<std::string>{"g1"});
        EXPECT_GT(LevelOf(1), -30.0);
        EXPECT_LT(LevelOf(0), kSilentDb);
        EXPECT_LT(LevelOf(2), kSilentDb);
    }
}

// Selected zones go except user zones; the selection is cleared either way.
TEST_F(StructureEdits, DeletingSelectedZonesKeepsUserZonesAndClearsTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroups(3));
    ASSERT_NE(engine_test::AddSampleZone(*program_, NewSample(sample_signals::Sine(88200, 44100.0, 2000.0, 0.2)), 0,
                                         127, 0),
              nullptr);
    program_->RebuildKeyZoneTable();
    program_->GetZone(0)->selected = 1;
    program_->GetZone(2)->selected = 1;
    program_->GetZone(3)->selected = 1;
    program_->GetZone(3)->userZone = 1;
    EXPECT_EQ(DeleteSelectedZones(*rack_, 0), 2);
    ASSERT_EQ(program_->GetZoneCount(), 2);
    EXPECT_EQ(program_->GetZone(0)->groupIndex, 1);
    EXPECT_EQ(program_->GetZone(1)->userZone, 1);
    for (int32_t z = 0; z < 2; ++z)
        EXPECT_EQ(program_->GetZone(z)->selected, 0) << z;
    EXPECT_EQ(program_->GetGroup(0)->zoneCount, 1);
    EXPECT_EQ(program_->GetGroup(2)->zoneCount, 0);
    EXPECT_LT(LevelOf(0), kSilentDb);
    EXPECT_LT(LevelOf(2), kSilentDb);
    EXPECT_GT(LevelOf(1), -30.0);

    program_->GetZone(0)->sampleMissing = 1;
    program_->GetZone(1)->sampleMissing = 1;
    EXPECT_EQ(RemoveZonesWithMissingSamples(*rack_, 0), 1);
    ASSERT_EQ(program_->GetZoneCount(), 1);
    EXPECT_EQ(program_->GetZone(0)->userZone, 1);
}

class ModulatorTargetEdits : public StructureEdits {
protected:
    // Groups 0..3 each with an envelope held at 1 (volume target at no
    // intensity) in slot `slots[g]`, all of one modulation id; groups 0..2
    // selected, group 3 not.
    void MakeEnvelopes()
    {
        ASSERT_NO_FATAL_FAILURE(MakeGroups(4));
        const int32_t slots[] = {0, 3, 5, 0};
        for (int32_t g = 0; g < 4; ++g) {
            BGroup& group = *program_->GetGroup(g);
            group.selectedForEdit = g < 3 ? 1 : 0;
            BParInternalMod* block = group.internalModulators.ResetSlot(slots[g]);
            ASSERT_NE(block, nullptr);
            block->modulatorKind = BParInternalMod::kEnvelope;
            block->env.envelopeType = BParEnv::kAHDSR;
            float* values = block->env.ahdsr.values;
            values[BParEnv_AHDSR::Attack] = 0.0f;
            values[BParEnv_AHDSR::Hold] = 0.0f;
            values[BParEnv_AHDSR::Decay] = 0.0f;
            values[BParEnv_AHDSR::Sustain] = 1.0f;
            values[BParEnv_AHDSR::Release] = 10.0f;
            block->assignments[0].targetKind = kVolumeTarget;
            block->assignments[0].intensity = 0.0f;
            block->assignmentCount = 1;
            block->modulationId = 4;
            group.RebuildModulation(true, true, false, true);
            envelopes_[g] = block;
        }
        // Another modulation of a higher id, in the unselected group.
        BParInternalMod* other = program_->GetGroup(3)->internalModulators.ResetSlot(7);
        ASSERT_NE(other, nullptr);
        other->modulatorKind = BParInternalMod::kLFO;
        other->assignments[0].targetKind = kVolumeTarget;
        other->assignmentCount = 1;
        other->modulationId = 9;
        program_->GetGroup(3)->RebuildModulation(true, true, false, true);
    }

    std::vector<int32_t> Counts() const
    {
        std::vector<int32_t> counts;
        for (const BParInternalMod* m : envelopes_)
            counts.push_back(m->assignmentCount);
        return counts;
    }

    BParInternalMod* envelopes_[4] = {};
};

// The pitch target reaches the same envelope in every selected group, one
// new id on all of them, and each of those groups is heard an octave up; the
// unselected group keeps its pitch.
TEST_F(ModulatorTargetEdits, ATargetReachesTheSameModulatorOfEverySelectedGroup)
{
    ASSERT_NO_FATAL_FAILURE(MakeEnvelopes());
    HeldChord(441, [&](int32_t at) {
        if (at == 5733) {
            EXPECT_EQ(AddModulatorTarget(*rack_, 0, 1, 3, kPitchTarget, -1), 0);
        }
    });
    EXPECT_EQ(Counts(), (std::vector<int32_t>{2, 2, 2, 1}));
    for (int32_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(envelopes_[g]->assignments[1].targetKind, kPitchTarget);
        EXPECT_EQ(envelopes_[g]->assignments[1].intensity, 1.0f);
        EXPECT_EQ(int8_t(envelopes_[g]->assignments[1].qualifier), -1);
        EXPECT_EQ(envelopes_[g]->modulationId, 10);
        EXPECT_GT(LevelOf(g, 2.0), -30.0);
        EXPECT_LT(LevelOf(g, 1.0), LevelOf(g, 2.0) - 40.0);
    }
    EXPECT_EQ(envelopes_[3]->modulationId, 4);
    EXPECT_GT(LevelOf(3, 1.0), -30.0);
}

// Velocity on the pitch (a group parameter) from group 0 reaches every
// selected group with a free slot, one id on all; struck at full velocity
// each of them sounds an octave up, the unselected group at its pitch. On an
// effect parameter only the groups with the same effect in that slot get it.
TEST_F(ModulatorTargetEdits, AnExternalSourceReachesTheSelectedGroupsThatMatch)
{
    ASSERT_NO_FATAL_FAILURE(MakeEnvelopes());
    // Group 2's external slots are all taken: it is left out.
    for (int32_t s = 0; s < BGroup::kExternalModulators; ++s) {
        BParExternalMod* taken = program_->GetGroup(2)->externalModulators.ResetSlot(s);
        ASSERT_NE(taken, nullptr);
        taken->sourceClass = BParExternalMod::kSource;
        taken->sourceKind = BParExternalMod::kController;
        taken->controllerNumber = 20 + s;
        taken->assignments[0].targetKind = kVolumeTarget;
        taken->assignments[0].intensity = 0.0f;
        taken->assignmentCount = 1;
    }
    program_->GetGroup(2)->RebuildModulation(true, false, false, true);
    HeldChord(33, [&](int32_t at) {
        if (at <= 5000 && at + 33 > 5000) {
            EXPECT_EQ(AssignExternalModulation(*rack_, 0, 0, BParExternalMod::kVelocity, 0, kPitchTarget, -1), 0);
        }
    });
    const auto velocitySlot = [&](int32_t g) {
        for (int32_t s = 0; s < BGroup::kExternalModulators; ++s)
            if (const BParExternalMod* m = program_->GetGroup(g)->externalModulators.Get(s);
                m != nullptr && m->sourceKind == BParExternalMod::kVelocity)
                return s;
        return -1;
    };
    EXPECT_EQ(velocitySlot(0), 0);
    EXPECT_EQ(velocitySlot(1), 0);
    EXPECT_EQ(velocitySlot(2), -1) << "no free slot";
    EXPECT_EQ(velocitySlot(3), -1) << "not selected";
    const BParExternalMod& made = *program_->GetGroup(1)->externalModulators.Get(0);
    EXPECT_EQ(made.modulationId, 10);
    EXPECT_EQ(program_->GetGroup(0)->externalModulators.Get(0)->modulationId, 10);
    EXPECT_EQ(made.assignmentCount, 1);
    EXPECT_EQ(made.assignments[0].targetKind, kPitchTarget);
    EXPECT_EQ(int8_t(made.assignments[0].qualifier), -1);
    EXPECT_EQ(made.assignments[0].intensity, 1.0f);
    const auto levelStruckHard = [&](int32_t g, double ratio) {
        const std::vector<float> out = Play({{0, 0x90, 60, 127}, {6000, 0x80, 60, 0}}, 12000, 441)[0];
        return sample_signals::ToneLevelDb(out, FrequencyOf(g) * ratio, 1000, 4410, rate_);
    };
    for (int32_t g : {0, 1}) {
        SCOPED_TRACE(g);
        EXPECT_GT(levelStruckHard(g, 2.0), -30.0);
        EXPECT_LT(levelStruckHard(g, 1.0), levelStruckHard(g, 2.0) - 40.0);
    }
    EXPECT_GT(levelStruckHard(3, 1.0), -30.0);

    // The cutoff of insert slot 2: groups 0 and 1 hold a filter of one kind, group 3 another.
    program_->GetGroup(3)->selectedForEdit = 1;
    for (int32_t g : {0, 1, 3}) {
        BParFX* filter = program_->GetGroup(g)->insertEffects.ResetSlot(2);
        ASSERT_NE(filter, nullptr);
        filter->effectType = BParFX::kFilter;
        filter->filter.filterType = g < 2 ? 8 : 40;
        program_->GetGroup(g)->RebuildModulation(true, false, false, true);
    }
    EXPECT_EQ(AssignExternalModulation(*rack_, 0, 0, BParExternalMod::kController, 74, 27, 2), 0);
    const auto controllerSlot = [&](int32_t g) {
        for (int32_t s = 0; s < BGroup::kExternalModulators; ++s)
            if (const BParExternalMod* m = program_->GetGroup(g)->externalModulators.Get(s);
                m != nullptr && m->sourceKind == BParExternalMod::kController && m->controllerNumber == 74)
                return s;
        return -1;
    };
    EXPECT_EQ(std::vector<int32_t>({controllerSlot(0), controllerSlot(1), controllerSlot(3)}),
              std::vector<int32_t>({1, 1, -1}));
    EXPECT_EQ(program_->GetGroup(1)->externalModulators.Get(1)->modulationId, 11);
    // Bad sources and targets change nothing.
    for (const auto& [kind, controller, parameter, target] :
         {std::tuple{6, 0, kPitchTarget, -1}, std::tuple{0, 0, kPitchTarget, -1}, std::tuple{14, 0, kPitchTarget, -1},
          std::tuple{4, 128, kPitchTarget, -1}, std::tuple{8, 0, 0, -1}, std::tuple{8, 0, kPitchTarget, -2},
          std::tuple{8, 0, kPitchTarget, 48}}) {
        EXPECT_EQ(AssignExternalModulation(*rack_, 0, 0, kind, controller, parameter, target), -1) << kind;
    }
    EXPECT_EQ(AssignExternalModulation(*rack_, 0, 7, BParExternalMod::kVelocity, 0, kPitchTarget, -1), -1);
    EXPECT_EQ(velocitySlot(3), -1);
}

// A new LFO on a parameter of the envelope in slot 0 of group 0: each
// selected group's copy of that envelope (same id and type, in its own slot)
// becomes the target; the new LFOs share one id and take the first free slot.
TEST_F(ModulatorTargetEdits, ANewModulatorOnAModulatorFindsEachGroupsCopyOfIt)
{
    ASSERT_NO_FATAL_FAILURE(MakeEnvelopes());
    constexpr int32_t kModulatorParameter = 21;
    EXPECT_EQ(AssignInternalModulator(*rack_, 0, 0, BParInternalMod::kLFO, 2, kModulatorParameter, 0), 0);
    const int32_t freeSlots[] = {1, 0, 0};
    const int32_t targets[] = {0, 3, 5};
    for (int32_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        const BParInternalMod* lfo = program_->GetGroup(g)->internalModulators.Get(freeSlots[g]);
        ASSERT_NE(lfo, nullptr);
        EXPECT_EQ(lfo->modulatorKind, BParInternalMod::kLFO);
        EXPECT_EQ(lfo->lfo.waveform, 2);
        EXPECT_EQ(lfo->modulationId, 10);
        ASSERT_EQ(lfo->assignmentCount, 1);
        EXPECT_EQ(lfo->assignments[0].targetKind, kModulatorParameter);
        EXPECT_EQ(lfo->assignments[0].qualifier, targets[g]);
    }
    EXPECT_EQ(program_->GetGroup(3)->internalModulators.Get(1), nullptr) << "not selected";
    // An envelope on the pitch: every selected group, at its first free slot.
    EXPECT_EQ(AssignInternalModulator(*rack_, 0, 1, BParInternalMod::kEnvelope, BParEnv::kAHDSR, kPitchTarget, -1), 0);
    EXPECT_EQ(program_->GetGroup(0)->internalModulators.Get(2)->modulatorKind, BParInternalMod::kEnvelope);
    EXPECT_EQ(program_->GetGroup(1)->internalModulators.Get(1)->modulationId, 11);
    EXPECT_EQ(program_->GetGroup(2)->internalModulators.Get(1)->env.envelopeType, BParEnv::kAHDSR);
    for (int32_t kind : {0, 6, -1})
        EXPECT_EQ(AssignInternalModulator(*rack_, 0, 0, kind, 0, kPitchTarget, -1), -1) << kind;
}

// A full modulator in any group refuses the edit in all of them; so do an
// empty slot and a modulator without target. Effect targets reach only the
// groups with the same effect in that slot.
TEST_F(ModulatorTargetEdits, AFullModulatorAnywhereChangesNoGroup)
{
    ASSERT_NO_FATAL_FAILURE(MakeEnvelopes());
    BParInternalMod& full = *envelopes_[2];
    for (int32_t a = 1; a < BParModBase::kMaxAssignments; ++a) {
        full.assignments[a].targetKind = kVolumeTarget;
        full.assignments[a].intensity = 0.0f;
    }
    full.assignmentCount = BParModBase::kMaxAssignments;
    const std::vector<int32_t> before = Counts();
    struct Row {
        int32_t group, slot, parameter, target;
    };
    for (const Row& row : {Row{0, 0, kPitchTarget, -1}, Row{2, 5, kPitchTarget, -1}, Row{0, 1, kPitchTarget, -1},
                           Row{0, 16, kPitchTarget, -1}, Row{0, -1, kPitchTarget, -1}, Row{4, 0, kPitchTarget, -1},
                           Row{0, 0, 0, -1}}) {
        SCOPED_TRACE(testing::Message() << row.group << "/" << row.slot << "/" << row.parameter);
        EXPECT_EQ(AddModulatorTarget(*rack_, 0, row.group, row.slot, row.parameter, row.target), -1);
        EXPECT_EQ(Counts(), before);
        EXPECT_EQ(envelopes_[0]->modulationId, 4);
    }

    // The cutoff of insert slot 2 (parameter 27) with a filter of one kind in
    // groups 0 and 1, of another in group 2: group 2 is left out.
    full.assignmentCount = 1;
    for (int32_t g = 0; g < 3; ++g) {
        BParFX* filter = program_->GetGroup(g)->insertEffects.ResetSlot(2);
        ASSERT_NE(filter, nullptr);
        filter->effectType = BParFX::kFilter;
        filter->filter.filterType = g < 2 ? 8 : 40;
        program_->GetGroup(g)->RebuildModulation(true, false, false, true);
    }
    EXPECT_EQ(AddModulatorTarget(*rack_, 0, 0, 0, 27, 2), 0);
    EXPECT_EQ(Counts(), (std::vector<int32_t>{2, 2, 1, 1}));
    EXPECT_EQ(envelopes_[1]->assignments[1].qualifier, 2);
}

// An assignment taken out of group 1's envelope goes from the same envelope
// of every selected group, heard back at the pitch; only the edited group's
// with the one-group flag. The last one takes its modulator along, and with
// it what aimed at that modulator.
TEST_F(ModulatorTargetEdits, ARemovedTargetLeavesTheSameModulatorOfEverySelectedGroup)
{
    ASSERT_NO_FATAL_FAILURE(MakeEnvelopes());
    ASSERT_EQ(AddModulatorTarget(*rack_, 0, 1, 3, kPitchTarget, -1), 0);
    HeldChord(441, [&](int32_t at) {
        if (at == 5733) {
            EXPECT_EQ(RemoveModulationAssignment(*rack_, 0, 1, 3, 1, false), 0);
        }
    });
    EXPECT_EQ(Counts(), (std::vector<int32_t>{1, 1, 1, 1}));
    for (int32_t g = 0; g < 4; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(envelopes_[g]->assignments[0].targetKind, kVolumeTarget);
        EXPECT_GT(LevelOf(g, 1.0), -30.0) << "at its pitch again";
    }

    ASSERT_EQ(AddModulatorTarget(*rack_, 0, 1, 3, kPitchTarget, -1), 0);
    EXPECT_EQ(RemoveModulationAssignment(*rack_, 0, 1, 3, 0, true), 0);
    EXPECT_EQ(Counts(), (std::vector<int32_t>{2, 1, 2, 1}));
    EXPECT_EQ(envelopes_[1]->assignments[0].targetKind, kPitchTarget) << "the volume entry dropped, pitch moved up";

    // An LFO on group 0's envelope's attack (a parameter of slot 0).
    BParInternalMod* lfo = program_->GetGroup(0)->internalModulators.ResetSlot(9);
    ASSERT_NE(lfo, nullptr);
    lfo->modulatorKind = BParInternalMod::kLFO;
    lfo->assignments[0].targetKind = 174;
    lfo->assignments[0].qualifier = 0;
    lfo->assignments[1].targetKind = kVolumeTarget;
    lfo->assignments[1].qualifier = 0xFF;
    lfo->assignmentCount = 2;
    EXPECT_EQ(RemoveModulationAssignment(*rack_, 0, 0, 0, -1, true), 0);
    EXPECT_EQ(program_->GetGroup(0)->internalModulators.Get(0), nullptr);
    ASSERT_EQ(lfo->assignmentCount, 1) << "nothing left to modulate on the removed envelope";
    EXPECT_EQ(lfo->assignments[0].targetKind, kVolumeTarget);
    EXPECT_NE(program_->GetGroup(2)->internalModulators.Get(5), nullptr) << "one group only";

    struct Row {
        int32_t group, slot, assignment;
    };
    for (const Row& row : {Row{1, 3, 1}, Row{1, 3, -2}, Row{1, 4, 0}, Row{1, 16, 0}, Row{1, -1, 0}, Row{7, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << row.group << "/" << row.slot << "/" << row.assignment);
        EXPECT_EQ(RemoveModulationAssignment(*rack_, 0, row.group, row.slot, row.assignment, false), -1);
    }
    EXPECT_EQ(envelopes_[1]->assignmentCount, 1);
}

// Velocity's external entry taken out as a whole, in the selected groups.
TEST_F(ModulatorTargetEdits, ARemovedExternalEntryLeavesEverySelectedGroup)
{
    ASSERT_NO_FATAL_FAILURE(MakeEnvelopes());
    ASSERT_EQ(AssignExternalModulation(*rack_, 0, 0, BParExternalMod::kVelocity, 0, kPitchTarget, -1), 0);
    const auto velocityEntries = [&] {
        std::vector<int32_t> entries;
        for (int32_t g = 0; g < 4; ++g)
            entries.push_back(program_->GetGroup(g)->externalModulators.Get(0) != nullptr &&
                              program_->GetGroup(g)->externalModulators.Get(0)->HasAssignedTarget());
        return entries;
    };
    ASSERT_EQ(velocityEntries(), (std::vector<int32_t>{1, 1, 1, 0}));
    EXPECT_EQ(RemoveExternalModulation(*rack_, 0, 2, 0, -1, false), 0);
    EXPECT_EQ(velocityEntries(), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(RemoveExternalModulation(*rack_, 0, 2, 0, -1, false), -1) << "nothing left there";
    EXPECT_EQ(RemoveExternalModulation(*rack_, 0, 2, 32, -1, false), -1);
}

// The edits while another thread renders a held chord through the host: the
// audio thread never meets a freed zone, group or module (ASan, TSan).
TEST_F(ModulatorTargetEdits, EditsWhileAnotherThreadRendersLeaveNothingFreedInReach)
{
    ASSERT_NO_FATAL_FAILURE(MakeEnvelopes());
    for (int32_t copy = 0; copy < 3; ++copy)
        for (int32_t g = 0; g < 3; ++g)
            ASSERT_NE(engine_test::AddSampleZone(
                          *program_, NewSample(sample_signals::Sine(88200, 44100.0, FrequencyOf(g), 0.1)), 0, 127, g),
                      nullptr);
    program_->RebuildKeyZoneTable();
    rack_->DeselectZones(0);
    NoteOn(0);
    NoteOn(3, 64);
    engine_test::RenderingThread audio(*host_, 33);
    for (int32_t round = 0; round < 4; ++round) {
        EXPECT_EQ(AddModulatorTarget(*rack_, 0, 0, 0, kPitchTarget, -1), 0);
        audio.WaitForBlocks(2);
        EXPECT_EQ(RemoveModulationAssignment(*rack_, 0, 0, 0, 1, false), 0);
        audio.WaitForBlocks(2);
        EXPECT_EQ(AssignExternalModulation(*rack_, 0, 0, BParExternalMod::kVelocity, 0, kVolumeTarget, -1), 0);
        audio.WaitForBlocks(2);
        EXPECT_EQ(AssignInternalModulator(*rack_, 0, 0, BParInternalMod::kLFO, 0, kVolumeTarget, -1), 0);
        audio.WaitForBlocks(2);
        EXPECT_EQ(MoveZoneToGroup(*rack_, 0, program_->GetZoneCount() - 1, 0), 0);
        audio.WaitForBlocks(2);
        program_->GetZone(program_->GetZoneCount() - 1)->selected = 1;
        EXPECT_EQ(DeleteSelectedZones(*rack_, 0), 1);
        audio.WaitForBlocks(2);
    }
    program_->GetGroup(3)->selectedForEdit = 1;
    program_->activeGroupIdx = 0;
    EXPECT_EQ(RemoveGroups(*rack_, 0, true, -1), 3);
    audio.WaitForBlocks(4);
    audio.Stop();
    EXPECT_EQ(GroupNames(), std::vector<std::string>{"g0"});
}

TEST_F(StructureEdits, AZoneMovesOnlyIntoAGroupOfItsWidthOrAnEmptyOne)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroups(3, 1));
    program_->GetGroup(2)->sampleChannelCount = 4;
    // A mono group plays like a stereo one.
    program_->GetGroup(1)->sampleChannelCount = 1;
    EXPECT_EQ(MoveZoneToGroup(*rack_, 0, 0, 2), -1);
    EXPECT_EQ(program_->GetZone(0)->groupIndex, 0);
    for (const auto& [zone, group] : {std::pair{0, -1}, {0, 4}, {-1, 1}, {3, 1}, {0, 1000}}) {
        EXPECT_EQ(MoveZoneToGroup(*rack_, 0, zone, group), -1) << zone << "/" << group;
    }

    EXPECT_EQ(MoveZoneToGroup(*rack_, 0, 0, 3), 0);
    EXPECT_EQ(program_->GetZone(0)->groupIndex, 3);
    EXPECT_EQ(program_->GetGroup(3)->sampleChannelCount, 2);
    EXPECT_EQ(program_->GetGroup(3)->zoneCount, 1);
    EXPECT_EQ(program_->GetGroup(0)->sampleChannelCount, 0);
    EXPECT_EQ(program_->GetGroup(0)->zoneCount, 0);
    EXPECT_EQ(MoveZoneToGroup(*rack_, 0, 0, 1), 0);
    EXPECT_EQ(program_->GetGroup(1)->zoneCount, 2);
    EXPECT_EQ(program_->GetGroup(3)->sampleChannelCount, 0);

    // Group 1 now plays both sines; muted, neither sounds.
    EXPECT_GT(LevelOf(0), -30.0);
    program_->GetGroup(1)->muted = 1;
    program_->UpdateGroupSoloState();
    EXPECT_LT(LevelOf(0), kSilentDb);
    EXPECT_LT(LevelOf(1), kSilentDb);
    EXPECT_GT(LevelOf(2), -30.0);
}

// A group not yet told its width, as an instrument read from a file has it,
// moves its zones at their samples' width: a mono zone into a stereo group,
// not into a 4-channel one, and an empty group takes the sample's channels.
TEST_F(StructureEdits, AZoneOfAGroupWithoutAKnownWidthMovesAtItsSamplesWidth)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroups(3, 1));
    for (int32_t g : {0, 1}) program_->GetGroup(g)->sampleChannelCount = 0;
    program_->GetGroup(2)->sampleChannelCount = 4;
    EXPECT_EQ(MoveZoneToGroup(*rack_, 0, 0, 2), -1);
    EXPECT_EQ(program_->GetZone(0)->groupIndex, 0);
    EXPECT_EQ(MoveZoneToGroup(*rack_, 0, 0, 3), 0);
    EXPECT_EQ(program_->GetGroup(3)->sampleChannelCount, 1) << "the mono sample's";
    program_->GetGroup(1)->sampleChannelCount = 2;
    EXPECT_EQ(MoveZoneToGroup(*rack_, 0, 1, 3), 0) << "a mono group plays like a stereo one";
    EXPECT_EQ(program_->GetGroup(3)->zoneCount, 2);
    EXPECT_GT(LevelOf(0), -30.0);
    EXPECT_GT(LevelOf(1), -30.0);
    program_->GetGroup(3)->muted = 1;
    program_->UpdateGroupSoloState();
    EXPECT_LT(LevelOf(0), kSilentDb);
    EXPECT_LT(LevelOf(1), kSilentDb);
    EXPECT_GT(LevelOf(2), -30.0);
}

// Zones moved into groups added while another thread renders a held chord:
// the audio thread never walks a group list being grown (TSan).
TEST_F(StructureEdits, GroupsAddedAndZonesMovedWhileAnotherThreadRendersNeverRace)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroups(3));
    for (int32_t g = 0; g < 3; ++g) program_->GetGroup(g)->sampleChannelCount = 0;
    NoteOn(0);
    NoteOn(1, 64);
    engine_test::RenderingThread audio(*host_, 33);
    for (int32_t round = 0; round < 6; ++round) {
        const int32_t added = AddEmptyGroup(*rack_, 0, "New Group");
        EXPECT_EQ(added, 3 + round);
        audio.WaitForBlocks(2);
        EXPECT_EQ(MoveZoneToGroup(*rack_, 0, round % 3, added), 0);
        audio.WaitForBlocks(2);
    }
    audio.Stop();
    EXPECT_EQ(program_->GetGroupCount(), 9);
    EXPECT_EQ(program_->GetGroup(8)->name, "New Group");
    EXPECT_EQ(program_->GetGroup(8)->zoneCount, 1);
}

// A group whose zones are all deleted forgets their channel count: a zone of
// another width then moves into it and is heard through it.
TEST_F(StructureEdits, AGroupEmptiedByADeletionTakesAZoneOfAnotherWidth)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroups(3));
    program_->GetGroup(2)->sampleChannelCount = 4;
    for (int32_t z = 0; z < program_->GetZoneCount(); ++z)
        program_->GetZone(z)->selected = z == 2 ? 1 : 0;
    ASSERT_EQ(DeleteSelectedZones(*rack_, 0), 1);
    EXPECT_EQ(program_->GetGroup(2)->sampleChannelCount, 0);

    ASSERT_EQ(MoveZoneToGroup(*rack_, 0, 0, 2), 0);
    EXPECT_EQ(program_->GetGroup(2)->sampleChannelCount, 2);
    EXPECT_GT(LevelOf(0), -30.0);
    program_->GetGroup(2)->muted = 1;
    program_->UpdateGroupSoloState();
    EXPECT_LT(LevelOf(0), kSilentDb);
    EXPECT_GT(LevelOf(1), -30.0);

    // The only group, removed, stays without its zones and forgets them too.
    ASSERT_NO_FATAL_FAILURE(MakeGroups(1));
    program_->GetGroup(0)->sampleChannelCount = 4;
    EXPECT_EQ(RemoveGroups(*rack_, 0, true, 0), 0);
    ASSERT_EQ(program_->GetGroupCount(), 1);
    EXPECT_EQ(program_->GetGroup(0)->zoneCount, 0);
    EXPECT_EQ(program_->GetGroup(0)->sampleChannelCount, 0);
}

// A bank's occupied entry 3 and empty entry 7 change places: the instrument
// answers as entry 7 with its assignments, and the bank lists it there.
TEST_F(StructureEdits, SwappedBankEntriesTakeTheirAssignmentsAlong)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroups(1));
    BProgramContainer& slot = *rack_->GetRack()->GetSlot(0);
    slot.slotKind = BProgramContainer::kKindBank;
    BProgram* third = rack_->GetRack()->CreateProgram(3);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(third->AddGroup(), 0);
    ASSERT_TRUE(rack_->AddAutomation(3, -1, 0, -1, 411, BAutomationObject::kKindMidiController, 7, false));
    ASSERT_TRUE(rack_->AddAutomation(3, 0, 0, -1, 411, BAutomationObject::kKindMidiController, 8, false));
    const std::vector<uint16_t> listed = slot.GetBankEntries();
    ASSERT_EQ(listed, (std::vector<uint16_t>{0, 3}));

    for (const auto& [mode, x, y] : {std::tuple{0, 3, 7}, {2, 3, 7}, {1, 3, 3}, {1, 3, 128}, {1, -1, 3}, {1, 5, 7}})
        SwapBankEntries(*rack_, 0, mode, x, y);
    ASSERT_EQ(slot.GetProgram(3), third);
    SwapBankEntries(*rack_, 64, 1, 3, 7);
    SwapBankEntries(*rack_, 1, 1, 3, 7);

    SwapBankEntries(*rack_, 0, kSwapBankEntries, 7, 3);
    EXPECT_EQ(slot.GetProgram(3), nullptr);
    ASSERT_EQ(slot.GetProgram(7), third);
    EXPECT_EQ(third->GetProgramIndex(), 7);
    EXPECT_EQ(slot.GetBankEntries(), (std::vector<uint16_t>{0, 7}));
    ASSERT_EQ(third->GetAutomation().GetCount(), 1);
    EXPECT_EQ(third->GetAutomation()[0].programIndex, 7);
    ASSERT_EQ(third->GetGroup(0)->automation.GetCount(), 1);
    EXPECT_EQ(third->GetGroup(0)->automation[0].programIndex, 7);
    EXPECT_EQ(slot.GetProgram(0), program_);
    EXPECT_EQ(program_->GetProgramIndex(), 0);
}

class OutputDeletionTest : public StructureEdits {
protected:
    BOutputConfiguration& Outputs() { return rack_->GetRack()->GetOutputConfiguration(); }

    void SetOutputs(const std::vector<std::pair<int16_t, int16_t>>& channelsAndAux)
    {
        BOutputConfiguration& outputs = Outputs();
        for (int32_t o = 0; o < BOutputConfiguration::kOutputCount; ++o) {
            const bool used = o < int32_t(channelsAndAux.size());
            outputs.partitions[o].numChannels = used ? channelsAndAux[size_t(o)].first : 0;
            outputs.partitions[o].auxIdx = used ? channelsAndAux[size_t(o)].second : -1;
            outputs.partitions[o].name = "out " + std::to_string(o);
        }
        // The used outputs' channels in order, the rest unassigned.
        int32_t channels = 0;
        for (const auto& [count, aux] : channelsAndAux)
            channels += count;
        for (int32_t c = 0; c < BOutputConfiguration::kOutputCount; ++c)
            outputs.channelMap[c] = c < channels ? c : BOutputConfiguration::kOutputCount;
    }
};

TEST_F(OutputDeletionTest, TheChannelMapClosesAndTheLastRegularOutputStays)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroups(1));
    SetOutputs({{2, -1}, {2, -1}, {6, -1}});
    EXPECT_EQ(GetFreeOutputChannelCount(*rack_), 118);

    SetOutputs({{2, -1}, {2, -1}});
    ASSERT_TRUE(DeleteOutput(*rack_, 1));
    EXPECT_EQ(Outputs().GetUsedOutputCount(), 1);
    EXPECT_EQ(Outputs().channelMap[0], 0);
    EXPECT_EQ(Outputs().channelMap[1], 1);
    for (int32_t i = 2; i < BOutputConfiguration::kOutputCount; ++i)
        ASSERT_EQ(Outputs().channelMap[i], 128) << i;
    EXPECT_TRUE(messages_.empty());

    // Output 0 goes: output 1 takes its place with its name.
    SetOutputs({{2, -1}, {4, -1}, {2, -1}});
    ASSERT_TRUE(DeleteOutput(*rack_, 0));
    EXPECT_EQ(Outputs().partitions[0].numChannels, 4);
    EXPECT_EQ(Outputs().partitions[0].name, "out 1");
    EXPECT_EQ(Outputs().partitions[1].name, "out 2");
    EXPECT_EQ(Outputs().channelMap[0], 2);
    EXPECT_EQ(Outputs().channelMap[5], 7);
    EXPECT_EQ(Outputs().channelMap[6], 128);

    for (const int32_t output : {0, 1, -1, 2, 128}) {
        SCOPED_TRACE(output);
        SetOutputs({{2, -1}, {2, 0}});
        messages_.clear();
        EXPECT_FALSE(DeleteOutput(*rack_, output));
        EXPECT_EQ(Outputs().GetUsedOutputCount(), 2);
        EXPECT_EQ(Outputs().partitions[1].auxIdx, 0);
        EXPECT_EQ(messages_, output == 0 || output == 1 ? std::vector<std::string>{kCannotDeleteLastOutput}
                                                        : std::vector<std::string>{});
    }
    SetOutputs({{2, -1}, {2, -1}});
    for (const int32_t output : {2, 64, 127, 128, -1})
        EXPECT_FALSE(DeleteOutput(*rack_, output)) << output;
    EXPECT_EQ(Outputs().GetUsedOutputCount(), 2);
}

class OutputDeletionHeardTest : public OutputDeletionTest {
protected:
    void ExpectHeardAfterDeletion(int32_t output, int32_t deleted, int32_t heard, int32_t heardOn)
    {
        host_.reset();
        host_ = std::make_unique<OV::AB::InterfaceBase>(0, 8);
        rack_ = new BInstrument(host_.get());
        host_->setInstrument(rack_);
        rack_->SetSampleRate(44100.0f);
        rack_->SetVoiceCapacity(16);
        ASSERT_EQ(rack_->Prepare(), 0);
        ASSERT_EQ(rack_->PrepareRender(), 0);
        program_ = rack_->GetRack()->CreateProgram(0);
        ASSERT_NE(program_, nullptr);
        ASSERT_EQ(program_->AddGroup(), 0);
        engine_test::MakeUnityPath(*rack_, *program_);
        ASSERT_NE(engine_test::AddSampleZone(*program_, NewSample(sample_signals::Sine(88200, 44100.0, 500.0, 0.2))),
                  nullptr);
        program_->RebuildKeyZoneTable();
        ASSERT_TRUE(host_->open());
        // The host's outputs follow the section as it is when they are asked for.
        SetOutputs({{2, -1}, {2, -1}, {2, -1}, {2, -1}});
        host_->setChannelCounts(0, 8);
        ASSERT_TRUE(rack_->SetProgramOutputChannel(0, output));

        // The level of the sine on each of the four outputs' left channels.
        auto levels = [&](uint32_t length, const std::function<void(int32_t)>& during) {
            std::vector<std::vector<float>> lefts(4);
            for (int32_t done = 0; done < 12000; done += int32_t(length)) {
                if (during)
                    during(done);
                if (done == 0)
                    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(5, 0, 0x90, 60, 100));
                // Struck again after the edit, off and on in one buffer.
                if (done <= 4000 && done + int32_t(length) > 4000) {
                    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
                    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(length - 1, 0, 0x90, 60, 100));
                }
                EXPECT_TRUE(host_->renderBuffer(length));
                for (size_t b = 0; b < 4; ++b) {
                    const auto& buses = rack_->getOutputBuses();
                    const float* data = b < buses.size() ? buses.at(b)->getChannel(0) : nullptr;
                    if (data != nullptr)
                        lefts[b].insert(lefts[b].end(), data, data + length);
                    else
                        lefts[b].insert(lefts[b].end(), length, 0.0f);
                }
            }
            host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
            for (int32_t b = 0; b < 40; ++b)
                EXPECT_TRUE(host_->renderBuffer(441));
            std::vector<double> db;
            for (const std::vector<float>& left : lefts)
                db.push_back(sample_signals::ToneLevelDb(left, 500.0, 8000, 4000, 44100.0));
            return db;
        };
        const std::vector<double> before = levels(441, {});
        for (size_t b = 0; b < 4; ++b)
            EXPECT_EQ(before[b] > -30.0, int32_t(b) == output) << b << ": " << before[b];

        const std::vector<double> after = levels(33, [&](int32_t done) {
            if (done == 3003) {
                ASSERT_TRUE(DeleteOutput(*rack_, deleted));
            }
        });
        EXPECT_EQ(rack_->GetSlotOutput(0), heard);
        EXPECT_EQ(Outputs().GetUsedOutputCount(), 3);
        for (size_t b = 0; b < 4; ++b)
            EXPECT_EQ(after[b] > -30.0, int32_t(b) == heardOn) << b << ": " << after[b];
    }
};

// A modulator's panel renames and removes it in every selected group that
// holds its copy (same id and type, in a slot of its own); the unselected
// group keeps its envelope and the other modulation. The removal while a
// chord is held leaves the chord sounding.
TEST_F(ModulatorTargetEdits, RenameAndRemovalReachEachSelectedGroupsCopyOfTheModulator)
{
    ASSERT_NO_FATAL_FAILURE(MakeEnvelopes());
    EXPECT_TRUE(SetGroupModulatorName(*rack_, 0, 1, 3, "Swell"));
    for (int32_t g = 0; g < 4; ++g)
        EXPECT_EQ(envelopes_[g]->name, g < 3 ? "Swell" : BParModBase::kNoneName) << g;
    EXPECT_EQ(GetGroupModulatorName(*rack_, 0, 2, 5), "Swell");
    EXPECT_FALSE(SetGroupModulatorName(*rack_, 0, 1, 4, "nothing there"));

    EXPECT_TRUE(SetGroupModulatorRowsShown(*rack_, 0, 1, 3, true));
    EXPECT_TRUE(IsGroupModulatorRowsShown(*rack_, 0, 1, 3));
    EXPECT_FALSE(IsGroupModulatorRowsShown(*rack_, 0, 0, 0)) << "the flag is the panel's own";

    const double before = LevelOf(1);
    int32_t removed = -1;
    HeldChord(441, [&](int32_t at) {
        if (at == 5733) removed = RemoveGroupModulator(*rack_, 0, 1, 3);
    });
    EXPECT_EQ(removed, 3);
    const int32_t slots[] = {0, 3, 5, 0};
    for (int32_t g = 0; g < 4; ++g)
        EXPECT_EQ(program_->GetGroup(g)->internalModulators.Get(slots[g]) != nullptr, g == 3) << g;
    EXPECT_NE(program_->GetGroup(3)->internalModulators.Get(7), nullptr);
    EXPECT_EQ(LevelOf(1), before) << "its volume envelope held the level where it is";
    EXPECT_EQ(RemoveGroupModulator(*rack_, 0, 1, 3), 0) << "nothing left to remove";
}

// An instrument on one of four stereo outputs (on host outputs 1|2 to 7|8)
// is heard on that output's host outputs; an output goes while it plays (a
// note-off and note-on share a buffer after it) and the instrument is heard
// where its output moved, and nowhere else: one behind the deleted output
// follows its output down, one on it goes to the output before it (the first
// output's successor when the first goes), and every output keeps the host
// outputs it played on.
TEST_F(OutputDeletionHeardTest, AnInstrumentIsHeardWhereItsOutputMovedWhenAnOutputGoes)
{
    struct Case {
        int32_t output;
        int32_t deleted;
        int32_t heard;
        int32_t heardOn; // the pair of host outputs
    };
    for (const Case c : {Case{3, 2, 2, 3}, Case{2, 2, 1, 1}, Case{0, 0, 0, 1}, Case{1, 0, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << "on " << c.output << ", deleting " << c.deleted);
        ASSERT_NO_FATAL_FAILURE(ExpectHeardAfterDeletion(c.output, c.deleted, c.heard, c.heardOn));
    }
}

} // namespace structure_edits_test
