/*
 * Checks the text that GenerateSystemScripts builds from a settings object: three scripts,
 * addressed here by index 0 to 2. Small helpers build criteria and groups, Generate runs the
 * generator in writing mode, and each test compares the result with literal script text. Some
 * tests pin a whole script, others search for a fragment, so spaces, tabs and blank lines in the
 * literals are part of what is checked. Script 0 holds pedal, transpose and slice code, script 1
 * plays release-trigger notes, and script 2 decides which groups may start. Scripts 1 and 2 work
 * together through event parameters that one sets and the other reads, so their literals have to
 * change together.
 */
#include "script/SystemScriptGenerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = SystemScriptCriterion::Kind;

// Runs the generator on empty texts with its last argument false, the mode that writes. The
// expectation does not stop the caller, so a wrong return value is reported while the texts still
// get compared.
SystemScriptTexts Generate(const SystemScriptSettings& settings)
{
    SystemScriptTexts scripts;
    // The result is not a success flag. In the compare-only mode true means the texts differ, and
    // in this writing mode false is expected.
    EXPECT_FALSE(GenerateSystemScripts(settings, scripts, false));
    return scripts;
}

// Leaves the link at its default, which joins to a following criterion with "and". Tests that need
// another link set it on the returned copy.
SystemScriptCriterion KeyCriterion(int32_t low, int32_t high)
{
    SystemScriptCriterion c;
    c.kind = Kind::kOnKey;
    c.keyLow = low;
    c.keyHigh = high;
    return c;
}

// Fills the group's criteria slots from the front and leaves the rest at their default, which
// tests nothing. Position matters, because an empty {} in the list keeps its slot. The loop does
// not check the size, so a caller must not pass more criteria than the group has slots.
SystemScriptGroupSettings GroupWith(std::vector<SystemScriptCriterion> criteria)
{
    SystemScriptGroupSettings group;
    for (size_t i = 0; i < criteria.size(); ++i)
        group.criteria[i] = criteria[i];
    return group;
}

// The pedal part that several tests expect unchanged. A release at CC64 of 64 or more is ignored
// and its event keeps mark 28; when the controller later falls to 63 or less, the marked notes are
// ended. It is a std::string rather than a plain literal so that other expected texts can be
// joined to it with +.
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
    // Default settings have no groups, no transposition and no standard controllers, so this is
    // the smallest output the generator gives.
    const SystemScriptTexts scripts = Generate({});
    EXPECT_EQ(scripts[0].text, kPedalScript);
    // Without release-trigger groups script 1 stays entirely empty, with no callback shells.
    EXPECT_EQ(scripts[1].text, "");
    // Script 2 keeps both callbacks and their condition brackets even with nothing to test. The
    // step number in the script's comment is 1 here because no release or key-select step comes
    // before it.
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
    // This mode sets NO_SYS_SCRIPT_PEDAL in the init callback. The pedal code is still written out
    // in full; the condition makes the script engine skip the bracketed parts.
    settings.cc64Mode = 3;
    // The sign becomes the operator in the script, so -12 has to read "$EVENT_NOTE - 12" and not
    // "+ -12".
    settings.transpose = -12;
    settings.useStdCC_7_10 = true;
    // At -6 dB the factor is 3937, half the 7874 used for pan. A controller at 127 then gives
    // 499999 for volume and 999998 for pan.
    settings.cc7MaxVolume = -6;
    settings.useStdCC_120_123 = true;
    const SystemScriptTexts scripts = Generate(settings);
    // Order is pinned as well: the condition comes first, then the note change, then the pedal
    // callbacks.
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
    // Stops the test if the text is too short. Otherwise the unsigned subtraction below would wrap
    // to a huge start position and substr would throw.
    ASSERT_GE(scripts[2].text.size(), controller.size());
    // Compares only the tail, so the controller callback must be the last thing in script 2. The
    // group start part ahead of it is left to other tests.
    EXPECT_EQ(scripts[2].text.substr(scripts[2].text.size() - controller.size()), controller);
}

TEST(SystemScriptGenerator, ElevenReleaseTriggerGroupsBreakTheListAfterTheTenth)
{
    SystemScriptSettings settings;
    // Eleven is one more than fits on a row of the array, so the smallest list that has to wrap is
    // tested.
    settings.groups.resize(11);
    for (auto& group : settings.groups)
        group.releaseTrigger = true;
    const SystemScriptTexts scripts = Generate(settings);
    // Ten numbers fill the first row, which ends in "..." to continue the statement, and index 10
    // goes to the second. Scripts 1 and 2 each declare the array, so both expectations use this
    // one string.
    const std::string declaration =
        "\tdeclare %rlsTrigGroups_0[11] := (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, ...\n"
        "\t\t\t\t\t10)\n";
    EXPECT_EQ(scripts[0].text, kPedalScript);
    // On release the script walks the affected groups and plays one note at the first group found
    // in the array. It sets event parameter 3 of that note to 1 and exits, so several matching
    // groups still start a single note.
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
    // Reads the parameter that script 1 set. Above 0, all groups are closed and the release groups
    // reopened; otherwise the release groups are closed for an ordinary note. The release step
    // takes number 1, which moves the group start check to number 2.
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
    // Key 30 lies in 24 to 35, so that range starts as selected and the other as 0. Notes played
    // before any key switch therefore use groups 0 and 1.
    settings.defaultKeyKeySwitch = 30;
    // Three groups but two distinct ranges, so two variables are declared and groups 0 and 1 share
    // the first.
    settings.groups = {GroupWith({KeyCriterion(24, 35)}), GroupWith({KeyCriterion(24, 35)}),
                       GroupWith({KeyCriterion(36, 47)})};
    const SystemScriptTexts scripts = Generate(settings);
    // The outer test spans the lowest to the highest switch key, 24 to 47, so a note outside it
    // leaves the selection alone. Key 40 clears both variables, sets the second and thereby closes
    // groups 0 and 1. The six tabs after the condition come from the three unused criteria slots,
    // two tabs each.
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
    // The three criteria are identical, yet the groups must not share a block, because each one
    // takes the next number: 0, 1 and 2.
    settings.groups = {GroupWith({random}), GroupWith({random}), GroupWith({random})};
    const SystemScriptTexts scripts = Generate(settings);
    // One number from 0 to 2 is drawn ahead of the tests, so all blocks compare the same draw and
    // exactly one of the three groups stays open per note.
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

// The range is inclusive in the generated in_range test. The link matters only when another
// testing criterion follows in the same group.
SystemScriptCriterion ControllerCriterion(int32_t controller, int32_t low, int32_t high, int32_t link = 0)
{
    SystemScriptCriterion c;
    c.kind = Kind::kOnController;
    c.controller = controller;
    c.controllerLow = low;
    c.controllerHigh = high;
    c.link = link;
    return c;
}

// Counts matches by restarting one character after each hit, so overlapping ones count too: "aa"
// occurs twice in "aaa". The fragments used here cannot overlap themselves.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(SystemScriptGenerator, CompareOnlyReportsChangesAndLeavesTheTexts)
{
    SystemScriptSettings settings;
    // Transposition puts a note callback in script 0, which gives the later change of settings
    // something to alter.
    settings.transpose = 7;
    settings.groups = {GroupWith({KeyCriterion(0, 11)})};
    SystemScriptTexts scripts = Generate(settings);
    // A separate copy is needed because the compare call takes the texts by a changeable
    // reference.
    const SystemScriptTexts stored = scripts;
    // Cleared so that a true flag afterwards can only come from the compare call.
    for (auto& script : scripts)
        script.updatePending = false;

    // Same settings, so no difference is reported. The pending flag is nevertheless expected on
    // all three scripts, which means it does not tell whether a text changed.
    EXPECT_FALSE(GenerateSystemScripts(settings, scripts, true));
    for (size_t i = 0; i < scripts.size(); ++i) {
        EXPECT_EQ(scripts[i].text, stored[i].text);
        EXPECT_TRUE(scripts[i].updatePending);
    }

    // Dropping the transposition removes the note callback from script 0. The call must report
    // that and still leave the old texts in place.
    settings.transpose = 0;
    EXPECT_TRUE(GenerateSystemScripts(settings, scripts, true));
    for (size_t i = 0; i < scripts.size(); ++i)
        EXPECT_EQ(scripts[i].text, stored[i].text);

    // Empty texts differ from what the settings would give, so the result is true, but compare
    // mode must not fill them in.
    SystemScriptTexts fresh;
    EXPECT_TRUE(GenerateSystemScripts(settings, fresh, true));
    for (const auto& script : fresh)
        EXPECT_EQ(script.text, "");
}

TEST(SystemScriptGenerator, SettingsShowInTheirLines)
{
    SystemScriptCriterion roundRobin;
    roundRobin.kind = Kind::kRoundRobin;
    // Positions count from 0, so a highest position of 2 gives a cycle of 3.
    roundRobin.cyclePosition = 2;
    SystemScriptCriterion negativeRoundRobin = roundRobin;
    // Adding one to -1 would give a cycle length of 0, which the script uses in a mod. The
    // expected length is 1.
    negativeRoundRobin.cyclePosition = -1;
    SystemScriptCriterion sequenceSlice;
    sequenceSlice.kind = Kind::kSliceTrigger;
    // Zone and slice are compared as 3 + 1000 and 4 + 1000, the form in which the event parameters
    // carry them.
    sequenceSlice.zoneIndex = 3;
    sequenceSlice.sliceIndex = 4;
    sequenceSlice.sequenceOnly = true;
    SystemScriptCriterion keyOrSlice = sequenceSlice;
    // Without the sequence-only flag the slice test is joined by "or" to $EVENT_NOTE >= 0, which
    // any played note passes.
    keyOrSlice.sequenceOnly = false;
    SystemScriptCriterion keyAndNot = KeyCriterion(0, 11);
    keyAndNot.link = SystemScriptCriterion::kAndNotNext;
    SystemScriptCriterion keyOr = KeyCriterion(0, 11);
    keyOr.link = SystemScriptCriterion::kOrNext;
    SystemScriptCriterion unknown;
    // A kind the generator has no test for; it is expected to act like an empty criterion.
    unknown.kind = 9;

    // One table row: settings, the index of the script to look in, and a fragment that must occur
    // somewhere in it. The name is there only for the failure message.
    struct Case {
        const char* name;
        SystemScriptSettings settings;
        size_t script;
        std::string expected;
    };
    // The table below covers five levels with factors of their own. Another value, such as 3,
    // falls back to the 0 dB factor 4956.
    auto volume = [](int32_t dB) {
        SystemScriptSettings s;
        s.useStdCC_7_10 = true;
        s.cc7MaxVolume = dB;
        return s;
    };
    auto withGroups = [](std::vector<SystemScriptGroupSettings> groups) {
        SystemScriptSettings s;
        s.groups = std::move(groups);
        return s;
    };
    SystemScriptSettings up;
    up.transpose = 5;
    // The tabs in the criteria rows show the slot layout: a slot that tests nothing writes two
    // tabs, and a join writes "..." and a new line indented by two. With a gap in the second slot,
    // the third criterion is therefore indented by four tabs and followed by two for the last
    // slot.
    const Case cases[] = {
        {"cc7 -12 dB", volume(-12), 2, "%CC[7] * 3113, -1, -1, -1)"},
        {"cc7 -6 dB", volume(-6), 2, "%CC[7] * 3937, -1, -1, -1)"},
        {"cc7 0 dB", volume(0), 2, "%CC[7] * 4956, -1, -1, -1)"},
        {"cc7 6 dB", volume(6), 2, "%CC[7] * 6243, -1, -1, -1)"},
        {"cc7 12 dB", volume(12), 2, "%CC[7] * 7874, -1, -1, -1)"},
        {"cc7 other dB", volume(3), 2, "%CC[7] * 4956, -1, -1, -1)"},
        {"transpose up", up, 0, "on note\n\n\tchange_note($EVENT_ID, $EVENT_NOTE + 5)\n\nend on\n"},
        {"controller range", withGroups({GroupWith({ControllerCriterion(1, 0, 63)})}), 2,
         "\tif(not ((in_range(%CC[1], 0, 63))\t\t\t\t\t\t))\n\t\t\tdisallow_group(0)\n\tend if\n"},
        {"round robin count", withGroups({GroupWith({roundRobin})}), 2,
         "\tdeclare const $numRoundRobin := 3\n\tdeclare $curIdxRoundRobin := -1\n"},
        {"round robin note", withGroups({GroupWith({roundRobin})}), 2,
         "\t{1. check group start criteria:}\n"
         "\tif(get_event_par($EVENT_ID,$OV_SYS_EVENT_PAR_3) = 0) {only inc if this did NOT come from rls. trigg!}\n"
         "\t\tinc($curIdxRoundRobin)\n\t\t$curIdxRoundRobin := $curIdxRoundRobin mod $numRoundRobin\n\tend if\n\n"
         "\tif(not (($curIdxRoundRobin = 2)\t\t\t\t\t\t))\n"},
        {"round robin before the first cycle", withGroups({GroupWith({negativeRoundRobin})}), 2,
         "\tdeclare const $numRoundRobin := 1\n"},
        {"slice in sequence only", withGroups({GroupWith({sequenceSlice})}), 2,
         "\tif(not ((get_event_par($EVENT_ID,$OV_SYS_EVENT_PAR_1) = (3 + 1000) and "
         "get_event_par($EVENT_ID,$OV_SYS_EVENT_PAR_2) = (4 + 1000))\t\t\t\t\t\t))\n"},
        {"slice or any note", withGroups({GroupWith({keyOrSlice})}), 2,
         "\tif(not (($EVENT_NOTE >= 0 or (get_event_par($EVENT_ID,$OV_SYS_EVENT_PAR_1) = (3 + 1000) and "
         "get_event_par($EVENT_ID,$OV_SYS_EVENT_PAR_2) = (4 + 1000)))\t\t\t\t\t\t))\n"},
        {"and-not link", withGroups({GroupWith({keyAndNot, ControllerCriterion(1, 0, 63)})}), 2,
         "\tif(not (($keySelectRange_0 = 1) and not ...\n\t\t(in_range(%CC[1], 0, 63))\t\t\t\t))\n"},
        {"or link", withGroups({GroupWith({keyOr, ControllerCriterion(1, 64, 127, SystemScriptCriterion::kOrNext)})}), 2,
         "\tif(not (($keySelectRange_0 = 1) or ...\n\t\t(in_range(%CC[1], 64, 127))\t\t\t\t))\n"},
        // A criterion that tests nothing between two that do keeps them joined.
        {"gap between criteria", withGroups({GroupWith({KeyCriterion(0, 11), {}, ControllerCriterion(1, 0, 63)})}), 2,
         "\tif(not (($keySelectRange_0 = 1) and ...\n\t\t\t\t(in_range(%CC[1], 0, 63))\t\t))\n"},
        {"leading none", withGroups({GroupWith({{}, KeyCriterion(0, 11)})}), 2,
         "\tif(not (\t\t($keySelectRange_0 = 1)\t\t\t\t))\n"},
        {"unknown kind tests nothing", withGroups({GroupWith({unknown}), GroupWith({KeyCriterion(0, 11)})}), 2,
         "\t{1. setup key select:}\n\tif(in_range($EVENT_NOTE, 0, 11))\n"},
    };
    for (const Case& c : cases) {
        const SystemScriptTexts scripts = Generate(c.settings);
        // Prints the row's name and the whole script on failure, since the loop would otherwise
        // not show which row failed.
        EXPECT_NE(scripts[c.script].text.find(c.expected), std::string::npos)
            << c.name << "\n" << scripts[c.script].text;
    }
    // A group whose criteria test nothing gets no block.
    const SystemScriptTexts unknownOnly = Generate(withGroups({GroupWith({unknown})}));
    // Searches without a group number, so a block for any group would fail the check.
    EXPECT_EQ(unknownOnly[2].text.find("disallow_group"), std::string::npos);
}

TEST(SystemScriptGenerator, NoteMonophonicReleaseTriggers)
{
    SystemScriptSettings settings;
    settings.groups.resize(3);
    for (auto& group : settings.groups) {
        group.releaseTrigger = true;
        group.releaseTriggerNoteMonophonic = true;
    }
    // A new note on a key fades out the release note remembered for that key and resets the entry
    // to -1. The array also starts at -1, so the >= 0 test skips keys with nothing remembered.
    const std::string noteCode =
        "on note\n"
        "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n"
        "\tif(%noteMonoEventID[$EVENT_NOTE] >= 0)\n"
        "\t\tfade_out(%noteMonoEventID[$EVENT_NOTE], 10000, 1)\n"
        "\t\t%noteMonoEventID[$EVENT_NOTE] := -1\n"
        "\tend if\n"
        "END_USE_CODE\n"
        "end on\n";

    // All of them: no array of their own, every trigger is remembered.
    SystemScriptTexts all = Generate(settings);
    // All three groups are monophonic, so the plain group array already answers the question and
    // only the array of event IDs, one per key, is added.
    EXPECT_NE(all[1].text.find("\tdeclare %rlsTrigGroups_0[3] := (0, 1, 2)\n"
                               "\tdeclare %noteMonoEventID[128] := (-1)\nEND_USE_CODE\n"),
              std::string::npos);
    EXPECT_EQ(all[1].text.find("rlsTrigGroupsNoteMono"), std::string::npos);
    EXPECT_NE(all[1].text.find(noteCode), std::string::npos);
    // The ID has to be stored before the exit that follows the first match, or the next note could
    // not find the voice to fade.
    EXPECT_NE(all[1].text.find("\t\t\tset_event_par($eventID, $OV_SYS_EVENT_PAR_3, 1)\n"
                               "\t\t\t%noteMonoEventID[$EVENT_NOTE] := $eventID\n\t\t\texit\n"),
              std::string::npos);

    // Some of them: their own array, and a test before remembering.
    settings.groups[1].releaseTriggerNoteMonophonic = false;
    SystemScriptTexts some = Generate(settings);
    EXPECT_NE(some[1].text.find("\tdeclare %rlsTrigGroups_0[3] := (0, 1, 2)\n"
                                "\tdeclare %rlsTrigGroupsNoteMono_0[2] := (0, 2)\n"
                                "\tdeclare %noteMonoEventID[128] := (-1)\nEND_USE_CODE\n"),
              std::string::npos);
    EXPECT_NE(some[1].text.find(noteCode), std::string::npos);
    // A match in the plain array no longer means monophonic, so the affected group is looked up in
    // the second array before its event ID is kept.
    EXPECT_NE(some[1].text.find("\t\t\tset_event_par($eventID, $OV_SYS_EVENT_PAR_3, 1)\n"
                                "\t\t\tif((search(%rlsTrigGroupsNoteMono_0, %GROUPS_AFFECTED[$counter]) >= 0))\n"
                                "\t\t\t\t%noteMonoEventID[$EVENT_NOTE] := $eventID\n"
                                "\t\t\tend if\n"
                                "\t\t\texit\n"),
              std::string::npos);
    // Script 3 holds the plain release-trigger arrays only.
    EXPECT_EQ(some[2].text.find("NoteMono"), std::string::npos);
}

TEST(SystemScriptGenerator, InternalTriggerBeatMachineGroupsSequenceTheirSlices)
{
    SystemScriptSettings settings;
    settings.groups.resize(3);
    settings.groups[1].internalTriggerBeatMachine = true;
    // Gives one group a real criterion, so the script shows both the shared default test and a
    // test of its own.
    settings.groups[2].criteria[0] = KeyCriterion(60, 72);
    const SystemScriptTexts scripts = Generate(settings);
    const std::string& s1 = scripts[0].text;
    // Position 0 is required, not just presence: the declarations must open the script.
    EXPECT_EQ(s1.find("on init\n\tdeclare polyphonic $groupIdx\n\tdeclare polyphonic $counter\n"), 0u);
    // The group number is written into the script as a constant, here 1, and the slice code runs
    // only while $sliceIdx is above 0.
    EXPECT_NE(s1.find("on note\n\t$counter := 0\n\twhile($counter < num_elements(%GROUPS_AFFECTED))\n"
                      "\t\t$groupIdx := %GROUPS_AFFECTED[$counter]\n\t\tif($groupIdx = 1)\n\t\t\tif($sliceIdx > 0)\n"),
              std::string::npos);
    // Slice notes carry 1000 + 1 in event parameter 1. Script 2 tests for the same sum further
    // down, which is how it recognises them.
    EXPECT_NE(s1.find("\t\t\t\tset_event_par($eventID, $OV_SYS_EVENT_PAR_1, 1000 + 1)\n"), std::string::npos);
    EXPECT_NE(s1.find("\t\t\t$stopSliceSeq := 0\n\t\tend if\n\t\tinc($counter)\n\tend while\nend on\n"), std::string::npos);
    // The pedal code gains a line that sets the stop flag when the pedal comes up; the note
    // callback above sets it back to 0.
    EXPECT_NE(s1.find("\t\t\tnote_off(by_marks($MARK_28))\n\t\t$stopSliceSeq := 1\n\t\tend if\n"), std::string::npos);
    // The reset value is negative, so the $sliceIdx > 0 test fails until the index is set again.
    EXPECT_NE(s1.find("END_USE_CODE\n\t$sliceIdx := -1000\nend on\n"), std::string::npos);

    // Groups that test nothing still need a note; criteria close with the same check.
    EXPECT_NE(scripts[2].text.find(
                  "\tif(not (($EVENT_NOTE >= 0 and $EVENT_VELOCITY >= 0)\t\t\t\t\t\t))\n"
                  "\t\t\tdisallow_group(0)\n\t\t\tdisallow_group(1)\n\tend if\n"
                  "\n\n\tdisallow_group(1) {internal-trigger beatmachine group!}\n"
                  "\tif(get_event_par($EVENT_ID,$OV_SYS_EVENT_PAR_1) = (1 + 1000))\n"
                  "\t\tallow_group(1) {one of its slices}\n\tend if\n"
                  "\tif(not (($keySelectRange_0 = 1and ($EVENT_NOTE >= 0 and $EVENT_VELOCITY >= 0))\t\t\t\t\t\t))\n"
                  "\t\t\tdisallow_group(2)\n\tend if\n"),
              std::string::npos)
        << scripts[2].text;
}

TEST(SystemScriptGenerator, LinksDecideSharingOnlyWhereTheyJoinCriteria)
{
    SystemScriptCriterion keyAnd = KeyCriterion(0, 11);
    SystemScriptCriterion keyOr = KeyCriterion(0, 11);
    keyOr.link = SystemScriptCriterion::kOrNext;
    SystemScriptSettings settings;
    // Five groups that should give three blocks. Groups 0 and 2 differ only in the link of their
    // last criterion, and groups 3 and 4 only in the link of a sole criterion; neither link joins
    // anything. Group 1 differs in a link that does join, so it stands alone.
    settings.groups = {GroupWith({keyAnd, ControllerCriterion(1, 0, 63)}),
                       GroupWith({keyOr, ControllerCriterion(1, 0, 63)}),
                       GroupWith({keyAnd, ControllerCriterion(1, 0, 63, SystemScriptCriterion::kOrNext)}),
                       GroupWith({keyOr}), GroupWith({keyAnd})};
    const std::string text = Generate(settings)[2].text;
    EXPECT_NE(text.find("\t\t\tdisallow_group(0)\n\t\t\tdisallow_group(2)\n\tend if\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t\tdisallow_group(1)\n\tend if\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t\tdisallow_group(3)\n\t\t\tdisallow_group(4)\n\tend if\n"), std::string::npos) << text;
    // The count shows that no group got an extra block besides the three found above.
    EXPECT_EQ(Occurrences(text, "\tif(not ("), 3u);
}

TEST(SystemScriptGenerator, GroupMarksCoverEveryGroup)
{
    SystemScriptSettings settings;
    // Only two groups far up the list have a criterion, and it is the same one, so they must be
    // matched at high indices as well as at low ones.
    settings.groups.resize(4100);
    settings.groups[4097].criteria[0] = KeyCriterion(60, 60);
    settings.groups[4099].criteria[0] = KeyCriterion(60, 60);
    const std::string text = Generate(settings)[2].text;
    EXPECT_NE(text.find("\t\t\tdisallow_group(4097)\n\t\t\tdisallow_group(4099)\n\tend if\n"), std::string::npos);
    // Group 4099 is covered by the block made for 4097, so it must not be written again when its
    // own turn comes.
    EXPECT_EQ(Occurrences(text, "disallow_group(4099)"), 1u);
    EXPECT_EQ(Occurrences(text, "\tif(not ("), 1u);
}

TEST(SystemScriptGenerator, ReleaseTriggerGroupsSpreadOverArraysOfAMillion)
{
    SystemScriptSettings settings;
    // One array holds at most a million entries, so this count fills it exactly.
    settings.groups.resize(1000000);
    for (auto& group : settings.groups)
        group.releaseTrigger = true;
    // Exactly full: one array, never an empty second one.
    const SystemScriptTexts full = Generate(settings);
    // Matches just the start of the list, which is enough to pin the declared size and the first
    // entries.
    EXPECT_NE(full[1].text.find("\tdeclare %rlsTrigGroups_0[1000000] := (0, 1, 2,"), std::string::npos);
    EXPECT_EQ(full[1].text.find("%rlsTrigGroups_1"), std::string::npos);

    // Group index 1000000 is the first that no longer fits and should become the sole entry of a
    // second array.
    settings.groups.emplace_back().releaseTrigger = true;
    const SystemScriptTexts scripts = Generate(settings);
    EXPECT_NE(scripts[1].text.find(", 999999)\n\tdeclare %rlsTrigGroups_1[1] := (1000000)\nEND_USE_CODE\n"), std::string::npos);
    // An affected group may be in either array, so the release test has to join one search per
    // array with "or".
    EXPECT_NE(scripts[1].text.find("\t\tif((search(%rlsTrigGroups_0, %GROUPS_AFFECTED[$counter]) >= 0) or ...\n"
                                   "\t\t\t\t(search(%rlsTrigGroups_1, %GROUPS_AFFECTED[$counter]) >= 0))\n"),
              std::string::npos);
    // The else branch is written once per array, so its reset line appears twice with two arrays.
    EXPECT_EQ(Occurrences(scripts[2].text, "\t\t_reset_rls_trig_counter($EVENT_NOTE)\n"), 2u);
    // The counter has to return to 0 because the first loop leaves it at that array's size. No
    // second disallow_group($ALL_GROUPS) stands between the loops, as it would close the groups
    // the first loop has just opened.
    EXPECT_NE(scripts[2].text.find("\t\tend while\n\t\t$counter := 0\n\t\twhile($counter < num_elements(%rlsTrigGroups_1))\n"
                                   "\t\t\tallow_group(%rlsTrigGroups_1[$counter])\n"),
              std::string::npos);
}

}  // namespace
