#include "script/SystemScriptGenerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = SystemScriptCriterion::Kind;

SystemScriptTexts Generate(const SystemScriptSettings& settings)
{
    SystemScriptTexts scripts;
    EXPECT_FALSE(GenerateSystemScripts(settings, scripts, false));
    return scripts;
}

SystemScriptCriterion KeyCriterion(int32_t low, int32_t high)
{
    SystemScriptCriterion c;
    c.kind = Kind::kOnKey;
    c.keyLow = low;
    c.keyHigh = high;
    return c;
}

SystemScriptGroupSettings GroupWith(std::vector<SystemScriptCriterion> criteria)
{
    SystemScriptGroupSettings group;
    for (size_t i = 0; i < criteria.size(); ++i)
        group.criteria[i] = criteria[i];
    return group;
}

const std::string kPedalScript =
    "on controller\n"
    "\n"
    "\t{damping pedal:}\n"
    "USE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n"
    "\tif(%CC_TOUCHED[64] > 0)\n"
    "\t\tif(%CC[64] < 64)\n"
    "\t\t\tnote_off(by_marks($MARK_28))\n"
    "\t\tend if\n"
    "\tend if\n"
    "END_USE_CODE\n"
    "end on\n\n\n"
    "on release\n"
    "USE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n"
    "\tset_event_mark($EVENT_ID, $MARK_28)\n"
    "\tif(%CC[64] >= 64)\n"
    "\t\tignore_event($EVENT_ID)\n"
    "\t\tcc_delivery_request(64)\n"
    "\t\texit\n"
    "\tend if\n"
    "END_USE_CODE\n"
    "end on\n\n\n";

TEST(SystemScriptGenerator, BareInstrumentGetsPedalCodeAndAnEmptyGroupStartBlock)
{
    const SystemScriptTexts scripts = Generate({});
    EXPECT_EQ(scripts[0].text, kPedalScript);
    EXPECT_EQ(scripts[1].text, "");
    EXPECT_EQ(scripts[2].text,
              "on init\n"
              "\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_GROUP_START)\n"
              "\n"
              "END_USE_CODE\n"
              "end on\n\n\n"
              "on note\n"
              "\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_GROUP_START)\n"
              "\n"
              "\t{1. check group start criteria:}\n"
              "\n"
              "END_USE_CODE\n"
              "end on\n\n\n");
}

TEST(SystemScriptGenerator, ControllerOnlyPedalAndTransposeDownAnOctave)
{
    SystemScriptSettings settings;
    settings.cc64Mode = 3;
    settings.transpose = -12;
    settings.useStdCC_7_10 = true;
    settings.cc7MaxVolume = -6;
    settings.useStdCC_120_123 = true;
    const SystemScriptTexts scripts = Generate(settings);
    EXPECT_EQ(scripts[0].text,
              "on init\n"
              "SET_CONDITION(NO_SYS_SCRIPT_PEDAL)\n"
              "\n"
              "end on\n\n\n"
              "on note\n"
              "\n"
              "\tchange_note($EVENT_ID, $EVENT_NOTE - 12)\n"
              "\n"
              "end on\n\n\n" +
                  kPedalScript);
    EXPECT_EQ(scripts[1].text, "");
    const std::string controller =
        "on controller\n"
        "\t{use std. CC7 / CC10 controllers for volume and pan:}\n"
        "\tselect($CC_NUM)\n"
        "\t\tcase 7\n"
        "\t\t\t_set_engine_par($ENGINE_PAR_VOLUME, %CC[7] * 3937, -1, -1, -1)\n"
        "\t\tcase 10\n"
        "\t\t\t_set_engine_par($ENGINE_PAR_PAN, %CC[10] * 7874, -1, -1, -1)\n"
        "\tend select\n"
        "\t{use std. CC120 / CC123 controllers for all notes / sounds off:}\n"
        "\tselect($CC_NUM)\n"
        "\t\tcase 120\n"
        "\t\t\tfade_out($ALL_EVENTS,10000,1)\n"
        "\t\t\tnote_off($ALL_EVENTS)\n"
        "\t\tcase 123\n"
        "\t\t\tnote_off($ALL_EVENTS)\n"
        "\tend select\n"
        "end on\n\n\n";
    ASSERT_GE(scripts[2].text.size(), controller.size());
    EXPECT_EQ(scripts[2].text.substr(scripts[2].text.size() - controller.size()), controller);
}

TEST(SystemScriptGenerator, ElevenReleaseTriggerGroupsBreakTheListAfterTheTenth)
{
    SystemScriptSettings settings;
    settings.groups.resize(11);
    for (auto& group : settings.groups)
        group.releaseTrigger = true;
    const SystemScriptTexts scripts = Generate(settings);
    const std::string declaration =
        "\tdeclare %rlsTrigGroups_0[11] := (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, ...\n"
        "\t\t\t\t\t10)\n";
    EXPECT_EQ(scripts[0].text, kPedalScript);
    EXPECT_EQ(scripts[1].text,
              "on init\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n"
              "\tdeclare $counter\n"
              "\tdeclare $eventID\n" +
                  declaration +
                  "END_USE_CODE\n"
                  "end on\n\n\n"
                  "on release\n"
                  "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n"
                  "USE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n"
                  "\tif(%CC[64] >= 64) {damping pedal down?}\n"
                  "\t\texit {then don't trigger the rls group!}\n"
                  "\tend if\n"
                  "END_USE_CODE\n"
                  "\n"
                  "\t$counter := 0\n"
                  "\twhile($counter < num_elements(%GROUPS_AFFECTED))\n"
                  "\t\tif((search(%rlsTrigGroups_0, %GROUPS_AFFECTED[$counter]) >= 0))\n"
                  "\t\t\t$eventID := play_note($EVENT_NOTE, $EVENT_VELOCITY, 0, 0)\n"
                  "\t\t\t_will_never_terminate($eventID)\n"
                  "\t\t\tset_event_par($eventID, $OV_SYS_EVENT_PAR_3, 1)\n"
                  "\t\t\texit\n"
                  "\t\tend if\n"
                  "\t\tinc($counter)\n"
                  "\tend while\n"
                  "END_USE_CODE\n"
                  "\n"
                  "end on\n\n\n");
    EXPECT_EQ(scripts[2].text,
              "on init\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n"
              "\tdeclare $counter\n" +
                  declaration +
                  "END_USE_CODE\n"
                  "\n"
                  "USE_CODE_IF_NOT(NO_SYS_SCRIPT_GROUP_START)\n"
                  "\n"
                  "END_USE_CODE\n"
                  "end on\n\n\n"
                  "on note\n"
                  "\n"
                  "\t{1. release triggering:}\n"
                  "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n"
                  "\tif(get_event_par($EVENT_ID,$OV_SYS_EVENT_PAR_3) > 0) {came from rls. trigg?}\n"
                  "\t\tdisallow_group($ALL_GROUPS)\n"
                  "\t\t$counter := 0\n"
                  "\t\twhile($counter < num_elements(%rlsTrigGroups_0))\n"
                  "\t\t\tallow_group(%rlsTrigGroups_0[$counter])\n"
                  "\t\t\tinc($counter)\n"
                  "\t\tend while\n"
                  "\telse\n"
                  "\t\t_reset_rls_trig_counter($EVENT_NOTE)\n"
                  "\t\t$counter := 0\n"
                  "\t\twhile($counter < num_elements(%rlsTrigGroups_0))\n"
                  "\t\t\tdisallow_group(%rlsTrigGroups_0[$counter])\n"
                  "\t\t\tinc($counter)\n"
                  "\t\tend while\n"
                  "\tend if\n"
                  "END_USE_CODE\n"
                  "\n"
                  "USE_CODE_IF_NOT(NO_SYS_SCRIPT_GROUP_START)\n"
                  "\n"
                  "\t{2. check group start criteria:}\n"
                  "\n"
                  "END_USE_CODE\n"
                  "end on\n\n\n");
}

TEST(SystemScriptGenerator, GroupsWithTheSameKeyRangeShareOneBlock)
{
    SystemScriptSettings settings;
    settings.defaultKeyKeySwitch = 30;
    settings.groups = {GroupWith({KeyCriterion(24, 35)}), GroupWith({KeyCriterion(24, 35)}),
                       GroupWith({KeyCriterion(36, 47)})};
    const SystemScriptTexts scripts = Generate(settings);
    EXPECT_EQ(scripts[2].text,
              "on init\n"
              "\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_GROUP_START)\n"
              "\tdeclare $keySelectRange_0 := 1\n"
              "\tdeclare $keySelectRange_1 := 0\n"
              "\n"
              "END_USE_CODE\n"
              "end on\n\n\n"
              "on note\n"
              "\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_GROUP_START)\n"
              "\n"
              "\t{1. setup key select:}\n"
              "\tif(in_range($EVENT_NOTE, 24, 47))\n"
              "\t\t$keySelectRange_0 := 0\n"
              "\t\t$keySelectRange_1 := 0\n"
              "\t\t\tif(in_range($EVENT_NOTE, 24, 35))\n"
              "\t\t\t\t$keySelectRange_0 := 1\n"
              "\t\t\tend if\n"
              "\t\t\tif(in_range($EVENT_NOTE, 36, 47))\n"
              "\t\t\t\t$keySelectRange_1 := 1\n"
              "\t\t\tend if\n"
              "\tend if\n"
              "\n"
              "\t{2. check group start criteria:}\n"
              "\tif(not (($keySelectRange_0 = 1)\t\t\t\t\t\t))\n"
              "\t\t\tdisallow_group(0)\n"
              "\t\t\tdisallow_group(1)\n"
              "\tend if\n"
              "\tif(not (($keySelectRange_1 = 1)\t\t\t\t\t\t))\n"
              "\t\t\tdisallow_group(2)\n"
              "\tend if\n"
              "\n"
              "END_USE_CODE\n"
              "end on\n\n\n");
}

TEST(SystemScriptGenerator, EachRandomCriterionTestsItsOwnNumber)
{
    SystemScriptCriterion random;
    random.kind = Kind::kRandom;
    SystemScriptSettings settings;
    settings.groups = {GroupWith({random}), GroupWith({random}), GroupWith({random})};
    const SystemScriptTexts scripts = Generate(settings);
    EXPECT_EQ(scripts[2].text,
              "on init\n"
              "\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_GROUP_START)\n"
              "\tdeclare const $numRandom := 3\n"
              "\tdeclare $curIdxRandom\n"
              "\n"
              "END_USE_CODE\n"
              "end on\n\n\n"
              "on note\n"
              "\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_GROUP_START)\n"
              "\n"
              "\t{1. check group start criteria:}\n"
              "\t$curIdxRandom := random(0, $numRandom - 1)\n"
              "\tif(not (($curIdxRandom = 0)\t\t\t\t\t\t))\n"
              "\t\t\tdisallow_group(0)\n"
              "\tend if\n"
              "\tif(not (($curIdxRandom = 1)\t\t\t\t\t\t))\n"
              "\t\t\tdisallow_group(1)\n"
              "\tend if\n"
              "\tif(not (($curIdxRandom = 2)\t\t\t\t\t\t))\n"
              "\t\t\tdisallow_group(2)\n"
              "\tend if\n"
              "\n"
              "END_USE_CODE\n"
              "end on\n\n\n");
}

}  // namespace
