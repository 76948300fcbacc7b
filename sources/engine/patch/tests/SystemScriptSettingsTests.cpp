/*
 * Fills a program with three groups, has ReadSystemScriptSettings turn it into a settings
 * structure and hands that to GenerateSystemScripts. The carried-over values are checked first,
 * then pieces of the generated text, so a failure shows which of the two stages went wrong.
 */
#include "engine/parblocks/BParSrcMode.h"
#include "engine/parblocks/BParStartCriteria.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/SystemScriptSettings.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using SystemScriptSettingsTest = EngineTest;
using patch_test::PooledProgram;

TEST_F(SystemScriptSettingsTest, InstrumentAndGroupSettingsReachTheGenerator)
{
    PooledProgram held;
    BProgram& program = *held.program;
    program.cc64Mode = 3;
    program.defaultKeyKeySwitch = 30;
    program.useStdCC_7_10 = 0;
    program.cc7MaxVolume = 6;
    program.useStdCC_120_123 = 1;
    program.transpose = -12;
    // The later GetGroup calls and the disallow_group texts rely on the indices 0, 1 and 2
    // asserted here.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(program.AddGroup(), i);

    BGroup& release = *program.GetGroup(0);
    release.releaseTrigger = 1;
    release.releaseTriggerNoteMonophonic = 0;
    // Slots 1 and 3 are filled and slot 2 is left alone, so each criterion has to keep its index
    // instead of being packed together.
    BParStartCriteria& onController = release.startCriteria[1];
    onController.kind = BParStartCriteria::kOnController;
    // The three entries come out as separate fields: controller number 11, then the range 20 to
    // 90.
    onController.controller[0] = 11;
    onController.controller[1] = 20;
    onController.controller[2] = 90;
    onController.link = BParStartCriteria::kOr;
    BParStartCriteria& slice = release.startCriteria[3];
    slice.kind = BParStartCriteria::kSliceTrigger;
    slice.keys[0] = 36;
    slice.keys[1] = 48;
    slice.slice[0] = 5;
    slice.slice[1] = 9;
    // Comes out under another name, sequenceOnly, as roundRobinValue does as cyclePosition.
    slice.sliceSwitch = true;
    slice.roundRobinValue = 2;

    // Beat-machine groups: the stored switch is inverted, so false plays slices itself.
    program.GetGroup(1)->sourceMode.sourceMode = BParSrcMode::kBeatMachine;
    program.GetGroup(1)->sourceMode.internalTrigger = false;
    program.GetGroup(2)->sourceMode.sourceMode = BParSrcMode::kBeatMachine;
    program.GetGroup(2)->sourceMode.internalTrigger = true;

    const SystemScriptSettings settings = ReadSystemScriptSettings(program);
    EXPECT_EQ(settings.cc64Mode, 3);
    EXPECT_EQ(settings.defaultKeyKeySwitch, 30);
    EXPECT_FALSE(settings.useStdCC_7_10);
    EXPECT_EQ(settings.cc7MaxVolume, 6);
    EXPECT_TRUE(settings.useStdCC_120_123);
    EXPECT_EQ(settings.transpose, -12);
    // Fatal on a mismatch, because the checks below index groups 0 to 2.
    ASSERT_EQ(settings.groups.size(), 3u);

    const SystemScriptGroupSettings& first = settings.groups[0];
    EXPECT_TRUE(first.releaseTrigger);
    EXPECT_FALSE(first.releaseTriggerNoteMonophonic);
    EXPECT_FALSE(first.internalTriggerBeatMachine);
    const SystemScriptCriterion& controller = first.criteria[1];
    EXPECT_EQ(controller.kind, SystemScriptCriterion::kOnController);
    EXPECT_EQ(controller.controller, 11);
    EXPECT_EQ(controller.controllerLow, 20);
    EXPECT_EQ(controller.controllerHigh, 90);
    EXPECT_EQ(controller.link, SystemScriptCriterion::kOrNext);
    const SystemScriptCriterion& sliceOut = first.criteria[3];
    EXPECT_EQ(sliceOut.kind, SystemScriptCriterion::kSliceTrigger);
    EXPECT_EQ(sliceOut.keyLow, 36);
    EXPECT_EQ(sliceOut.keyHigh, 48);
    EXPECT_EQ(sliceOut.zoneIndex, 5);
    EXPECT_EQ(sliceOut.sliceIndex, 9);
    EXPECT_TRUE(sliceOut.sequenceOnly);
    EXPECT_EQ(sliceOut.cyclePosition, 2);
    EXPECT_TRUE(settings.groups[1].internalTriggerBeatMachine);
    EXPECT_FALSE(settings.groups[2].internalTriggerBeatMachine);

    SystemScriptTexts scripts;
    GenerateSystemScripts(settings, scripts, false);
    // Position 0 means that the text begins with these lines and does not merely contain them.
    EXPECT_EQ(scripts[0].text.find("on init\nSET_CONDITION(NO_SYS_SCRIPT_PEDAL)\n\n"), 0u);
    // The transposition of -12 appears as a subtraction, so a played note 60 would become 48.
    EXPECT_NE(scripts[0].text.find("\n\tchange_note($EVENT_ID, $EVENT_NOTE - 12)\n\n"), std::string::npos);
    // releaseTrigger was set on group 0 alone, hence a list with the single entry 0.
    EXPECT_NE(scripts[1].text.find("\tdeclare %rlsTrigGroups_0[1] := (0)\n"), std::string::npos);
    EXPECT_NE(scripts[2].text.find("\n\n\tdisallow_group(1) {internal-trigger beatmachine group!}\n"), std::string::npos);
    // Group 2 has its internal trigger off in the settings, so no line may disallow it.
    EXPECT_EQ(scripts[2].text.find("disallow_group(2) {"), std::string::npos);
}

}  // namespace
