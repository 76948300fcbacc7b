// The group list through a hosted rack: a deleted group leaves the others
// sounding as before, a tempo change rebuilds what follows the tempo, and the
// scripts' per-group arrays keep their values across a resize.

#include "engine/modulation/BLfoBase.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "script/BScriptParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace group_list_heard {

using sample_signals::Signal;

class GroupListHeard : public engine_test::HostedGroupTest {
protected:
    // Four groups on their own key ranges, each with its own sample and
    // level; group 1 also sends to bus 2.
    void MakeFourGroups()
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddUnityGroups(4));
        for (int32_t g = 0; g < 4; ++g) {
            const auto low = int16_t(32 * g);
            BZone* zone = AddSampleZoneOf(g, sample_signals::MakeSignal(20000, 0.2 + 0.15 * g), low, int16_t(low + 31));
            ASSERT_NE(zone, nullptr);
            program_->GetGroup(g)->volume = 0.5f + 0.1f * float(g);
        }
        program_->GetGroup(1)->output = 1024 + 2;
        program_->UpdateBusUseMask();
        program_->RebuildKeyZoneTable();
    }

    BZone* AddSampleZoneOf(int32_t group, const Signal& signal, int16_t low, int16_t high)
    {
        return engine_test::AddSampleZone(*program_, NewSample(signal), low, high, group);
    }

    // Notes of groups 0, 2 and 3 (keys 10, 70 and 100), one of them ended in
    // the buffer that starts it.
    Signal PlayOthers(int32_t hostFrames)
    {
        return Play({{0, 0x90, 10, 100},
                     {5, 0x90, 70, 90},
                     {hostFrames + 3, 0x90, 100, 110},
                     {hostFrames + 9, 0x80, 100, 0},
                     {3000, 0x80, 10, 0},
                     {3000, 0x80, 70, 0}},
                    6000, hostFrames);
    }
};

TEST_F(GroupListHeard, DeletingGroupOneLeavesTheOtherGroupsSoundingBitForBit)
{
    for (const int32_t length : {17, 441}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeFourGroups());
        const Signal before = PlayOthers(length);
        double energy = 0.0;
        for (const float x : before[0])
            energy += double(x) * double(x);
        ASSERT_GT(energy, 1.0);
        engine_test::ReleaseZoneSamples(program_);

        ASSERT_NO_FATAL_FAILURE(MakeFourGroups());
        BGroup* moved[] = {program_->GetGroup(2), program_->GetGroup(3)};
        EXPECT_EQ(rack_->DeleteGroupZones(0, 1), 1);
        {
            BEngine::EditLock lock(*rack_, 0);
            ASSERT_TRUE(program_->DeleteGroup(1));
        }
        ASSERT_EQ(program_->GetGroupCount(), 3);
        EXPECT_EQ(program_->GetGroup(1), moved[0]);
        EXPECT_EQ(program_->GetGroup(2), moved[1]);
        ASSERT_EQ(program_->GetZoneCount(), 3);
        for (int32_t z = 0; z < 3; ++z)
            EXPECT_EQ(program_->GetZone(z)->groupIndex, z);
        EXPECT_EQ(program_->busUseTable, 0u);

        const Signal after = PlayOthers(length);
        ASSERT_EQ(after[0].size(), before[0].size());
        for (size_t c = 0; c < 2; ++c)
            for (size_t f = 0; f < before[c].size(); ++f)
                ASSERT_EQ(after[c][f], before[c][f]) << "channel " << c << " frame " << f;
        // Group 1's keys find no zone any more.
        const Signal silent = Play({{0, 0x90, 40, 100}}, 2000, length);
        for (const float x : silent[0])
            ASSERT_EQ(x, 0.0f);
        engine_test::ReleaseZoneSamples(program_);
    }
}

TEST_F(GroupListHeard, BadGroupsDeleteNoZones)
{
    ASSERT_NO_FATAL_FAILURE(MakeFourGroups());
    for (const auto& [programIndex, group] : {std::pair{0, -1}, {0, 4}, {1, 0}, {-1, 0}})
        EXPECT_EQ(rack_->DeleteGroupZones(programIndex, group), -1) << programIndex << "/" << group;
    EXPECT_EQ(program_->GetZoneCount(), 4);
}

// A tempo change rebuilds the synced modulation from its block: the group's
// LFO takes a block value changed since its last rebuild only once the tempo
// moved by more than 0.001 BPM.
TEST_F(GroupListHeard, OnlyATempoChangeOfMoreThanAThousandthBpmRebuildsSyncedModulation)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f, Open::kAtHostRate));
    ASSERT_NE(AddZone(sample_signals::Constant(4000, 0.5f)), nullptr);
    BParInternalMod* block = Group().internalModulators.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->modulatorKind = BParInternalMod::kLFO;
    block->lfo.freqSync.SetUnitCode(BNoteValue::kQuarterCode);
    block->lfo.values[BParLFO::Freq] = 1.0f;
    block->assignments[0].targetKind = 2;
    block->assignments[0].intensity = 0.5f;
    block->assignmentCount = 1;
    Group().RebuildModulation(true, true, false, true);
    auto* lfo = dynamic_cast<BLfoBase*>(Group().modulatorInstances[0].object);
    ASSERT_NE(lfo, nullptr);

    const auto tempoAfterBuffer = [&](float bpm) {
        host_->getMasterClock()->changeTempo(bpm);
        EXPECT_TRUE(host_->renderBuffer(33));
        return rack_->GetTempoBpm();
    };
    ASSERT_EQ(tempoAfterBuffer(120.0f), 120.0f);
    EXPECT_TRUE(rack_->FollowTempoChange());
    EXPECT_EQ(lfo->tempoRate.value, 1.0f);

    block->lfo.values[BParLFO::Freq] = 2.0f;
    ASSERT_NE(tempoAfterBuffer(120.0005f), 120.0f);
    EXPECT_FALSE(rack_->FollowTempoChange());
    EXPECT_EQ(lfo->tempoRate.value, 1.0f) << "a change of 0.0005 BPM rebuilt the group";

    tempoAfterBuffer(120.01f);
    EXPECT_TRUE(rack_->FollowTempoChange());
    ASSERT_EQ(Group().modulatorInstances[0].object, lfo);
    EXPECT_EQ(lfo->tempoRate.value, 2.0f);
    // Once applied, the same tempo asks for nothing more.
    EXPECT_FALSE(rack_->FollowTempoChange());
}

// The scripts' per-group arrays follow the group count and keep the values
// of the groups both sizes have, through the audio thread and under the
// slot's lock alike.
TEST_F(GroupListHeard, ScriptGroupArraysKeepTheFirstValuesThroughAResize)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    for (int32_t slot : {0, 3}) {
        BParScript& params = *program_->GetScriptSlot(slot);
        params.text = "on init\nend on\n";
        params.applyPending = true;
    }
    rack_->RecompileScripts(0, false);
    BScriptParser* scripts[] = {program_->GetScriptEngine(0), program_->GetScriptEngine(3)};
    ASSERT_NE(scripts[0], nullptr);
    ASSERT_NE(scripts[1], nullptr);

    const auto values = [](const BScriptParser& script) {
        const int32_t* array = script.GetGroupsAffected();
        return std::vector<int32_t>(array, array + script.GetGroupsAffectedCapacity());
    };
    for (int32_t g = 1; g < 4; ++g)
        ASSERT_EQ(program_->AddGroup(), g);
    program_->ResizeScriptGroupArrays(true);
    for (BScriptParser* script : scripts) {
        ASSERT_EQ(script->GetGroupsAffectedCapacity(), 4);
        EXPECT_EQ(values(*script), (std::vector<int32_t>{0, 0, 0, 0}));
        auto* array = const_cast<int32_t*>(script->GetGroupsAffected());
        for (int32_t g = 0; g < 4; ++g)
            array[g] = 10 * (script == scripts[0] ? 1 : 2) + g;
    }

    for (const bool onAudioThread : {false, true}) {
        SCOPED_TRACE(onAudioThread);
        {
            BEngine::EditLock lock(*rack_, 0);
            ASSERT_TRUE(program_->DeleteGroup(3));
            ASSERT_TRUE(program_->DeleteGroup(2));
        }
        program_->ResizeScriptGroupArrays(onAudioThread);
        EXPECT_EQ(values(*scripts[0]), (std::vector<int32_t>{10, 11}));
        EXPECT_EQ(values(*scripts[1]), (std::vector<int32_t>{20, 21}));
        for (int32_t g = 2; g < 5; ++g)
            ASSERT_EQ(program_->AddGroup(), g);
        program_->ResizeScriptGroupArrays(onAudioThread);
        EXPECT_EQ(values(*scripts[0]), (std::vector<int32_t>{10, 11, 0, 0, 0}));
        EXPECT_EQ(values(*scripts[1]), (std::vector<int32_t>{20, 21, 0, 0, 0}));
        // An unchanged count hands out nothing new.
        const int32_t* kept = scripts[0]->GetGroupsAffected();
        program_->ResizeScriptGroupArrays(onAudioThread);
        EXPECT_EQ(scripts[0]->GetGroupsAffected(), kept);
        {
            BEngine::EditLock lock(*rack_, 0);
            ASSERT_TRUE(program_->DeleteGroup(4));
        }
    }
}

} // namespace group_list_heard
