/*
 * Turns the group settings of an instrument into the text of three scripts. One scan over the
 * groups first collects the lists, key ranges and counts; the writers then append to the callback
 * sections of each script, so the order of the writer calls is the order in which the code runs.
 * The scripts talk to each other through event parameters: the first two tag the notes they start,
 * and the third reads the tags to allow or disallow groups. Group numbers in the texts are
 * positions in the settings vector, so the texts go stale when groups are reordered.
 */
#include "script/SystemScriptGenerator.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string_view>
#include <utility>

namespace {

using std::to_string;

// Arrays of the language hold at most this many entries, so long lists of
// release-trigger groups spread over several arrays.
constexpr size_t kSysScriptArrayLimit = 1000000;

// Criteria of kinds the generator does not know write nothing, like "none".
int32_t EffectiveKind(const SystemScriptCriterion& criterion)
{
    // The range check relies on the kinds being numbered without a gap from kNone to
    // kSliceTrigger: 6 or -1 becomes kNone.
    return criterion.kind >= SystemScriptCriterion::kNone && criterion.kind <= SystemScriptCriterion::kSliceTrigger
        ? criterion.kind
        : SystemScriptCriterion::kNone;
}

// Both ends belong to the range. Low and high are taken from the criterion as they are, without
// sorting or clamping.
struct SysScriptKeyRange {
    int32_t low;
    int32_t high;
};

// Everything the texts need that one scan over the groups finds.
struct SysScriptScan {
    std::vector<int32_t> releaseGroups;
    // A subset of releaseGroups, in the same ascending order. Equal sizes therefore mean equal
    // lists, which WriteReleaseTriggers relies on.
    std::vector<int32_t> noteMonoGroups;
    std::vector<int32_t> beatGroups;
    // Distinct key ranges in order of first appearance, and each one's number.
    std::vector<SysScriptKeyRange> keyRanges;
    std::map<std::pair<int32_t, int32_t>, int32_t> keyRangeNumbers;
    int32_t roundRobinCount = 0;
    int32_t randomCount = 0;

    // at() throws for a range the scan has not seen. That cannot happen while the scan and
    // CriterionTexts both choose by EffectiveKind and get the same groups.
    int32_t KeyRangeNumber(int32_t low, int32_t high) const { return keyRangeNumbers.at({low, high}); }
};

SysScriptScan ScanSystemScriptGroups(const SystemScriptSettings& settings)
{
    SysScriptScan scan;
    for (size_t g = 0; g < settings.groups.size(); ++g) {
        const SystemScriptGroupSettings& group = settings.groups[g];
        const auto index = static_cast<int32_t>(g);
        if (group.releaseTrigger) {
            scan.releaseGroups.push_back(index);
            if (group.releaseTriggerNoteMonophonic)
                scan.noteMonoGroups.push_back(index);
        }
        if (group.internalTriggerBeatMachine)
            scan.beatGroups.push_back(index);
        for (const SystemScriptCriterion& criterion : group.criteria) {
            switch (EffectiveKind(criterion)) {
            case SystemScriptCriterion::kOnKey:
                // The number is the list size before the push, so it equals the position in
                // keyRanges, and a known range is not added again. Ranges 36-47, 48-59 and 36-47
                // get the numbers 0, 1 and 0.
                if (scan.keyRangeNumbers.try_emplace({criterion.keyLow, criterion.keyHigh},
                                                     static_cast<int32_t>(scan.keyRanges.size())).second)
                    scan.keyRanges.push_back({criterion.keyLow, criterion.keyHigh});
                break;
            // The cycle is as long as the highest position plus one: positions 0, 1 and 3 give 4
            // steps, though no group tests step 2. INT32_MAX is kept as it is, since adding one
            // would overflow.
            case SystemScriptCriterion::kRoundRobin:
                // At least one cycle, so that a negative position from a bad file
                // still declares the counter that its test reads.
                scan.roundRobinCount = std::max({scan.roundRobinCount, int32_t{1},
                                                 criterion.cyclePosition < INT32_MAX ? criterion.cyclePosition + 1 : INT32_MAX});
                break;
            // Must agree with the numbers CriterionTexts hands out, one for each random criterion.
            // SameCriterion keeps groups with random criteria out of shared blocks, so none of
            // them is skipped there.
            case SystemScriptCriterion::kRandom:
                ++scan.randomCount;
                break;
            default:
                break;
            }
        }
    }
    return scan;
}

// The group indexes split into arrays of at most kSysScriptArrayLimit entries.
std::vector<std::vector<int32_t>> SplitGroupArrays(const std::vector<int32_t>& groups)
{
    std::vector<std::vector<int32_t>> arrays;
    // An empty list gives no arrays at all. 2500000 groups would give two full arrays and one of
    // 500000.
    for (size_t start = 0; start < groups.size(); start += kSysScriptArrayLimit) {
        const size_t end = std::min(groups.size(), start + kSysScriptArrayLimit);
        arrays.emplace_back(groups.begin() + static_cast<std::ptrdiff_t>(start),
                            groups.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return arrays;
}

// Groups 2 and 5 under the name rlsTrigGroups become "declare %rlsTrigGroups_0[2] := (2, 5)". The
// number after the underscore counts the arrays from 0, and SearchTests and the loops of script 3
// build the same names.
void AppendGroupArrayDeclarations(std::string& out, std::string_view name, const std::vector<std::vector<int32_t>>& arrays)
{
    for (size_t k = 0; k < arrays.size(); ++k) {
        const std::vector<int32_t>& entries = arrays[k];
        out += "\tdeclare %";
        out += name;
        // Appended piece by piece: g++ 12 warns wrongly about "_" + a temporary at -O2.
        out += '_';
        out += to_string(k);
        out += '[';
        out += to_string(entries.size());
        out += "] := (";
        // After every tenth entry the list goes on in a new line; the "..." before the break tells
        // the script language that the statement continues.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i > 0)
                out += i % 10 == 0 ? ", ...\n\t\t\t\t\t" : ", ";
            out += to_string(entries[i]);
        }
        out += ")\n";
    }
}

// Builds one condition that holds if any of the arrays contains the group at $counter. The
// surrounding script must declare $counter and the arrays. With an arrayCount of 0 the text is
// empty and would leave an empty if(), so callers ask only for lists that have entries.
std::string SearchTests(std::string_view name, size_t arrayCount)
{
    std::string out;
    for (size_t k = 0; k < arrayCount; ++k) {
        if (k > 0)
            out += " or ...\n\t\t\t\t";
        out += "(search(%";
        out += name;
        out += '_';
        out += to_string(k);
        out += ", %GROUPS_AFFECTED[$counter]) >= 0)";
    }
    return out;
}

// The sections of one script, in callback order.
struct SysScriptSections {
    std::string init;
    std::string note;
    std::string controller;
    std::string release;

    // Sections hold bodies without header or end line; both are added here. A callback with an
    // empty body is dropped, so an instrument without release-trigger groups gets an empty second
    // script.
    std::string Assemble() const
    {
        std::string out;
        const std::pair<const char*, const std::string*> callbacks[] = {
            {"on init\n", &init}, {"on note\n", &note}, {"on controller\n", &controller}, {"on release\n", &release}};
        for (const auto& [header, section] : callbacks) {
            if (section->empty())
                continue;
            out += header;
            out += *section;
            out += "end on\n\n\n";
        }
        return out;
    }
};

void WritePedal(const SystemScriptSettings& settings, const SysScriptScan& scan, SysScriptSections& script1)
{
    // The pedal code below is written in every mode. Above 2 this condition makes the
    // USE_CODE_IF_NOT blocks drop out when the script is compiled, so it has to come first in the
    // init callback.
    if (settings.cc64Mode > 2)
        script1.init += "SET_CONDITION(NO_SYS_SCRIPT_PEDAL)\n\n";
    // A key released while CC 64 is at 64 or more keeps sounding: the event gets a mark and its
    // release is ignored. The controller code then ends all marked events once the value is 63 or
    // less. The exit also skips what WriteBeatSlices appends to this callback, so a held pedal
    // keeps a slice sequence going.
    script1.release +=
        "USE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n\tset_event_mark($EVENT_ID, $MARK_28)\n\tif(%CC[64] >= 64)\n"
        "\t\tignore_event($EVENT_ID)\n\t\tcc_delivery_request(64)\n\t\texit\n\tend if\nEND_USE_CODE\n";
    script1.controller += "\n\t{damping pedal:}\n";
    script1.controller +=
        "USE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n\tif(%CC_TOUCHED[64] > 0)\n\t\tif(%CC[64] < 64)\n"
        "\t\t\tnote_off(by_marks($MARK_28))\n";
    // WriteBeatSlices declares this variable under the same condition. Written without
    // beat-machine groups, the line would name an undeclared variable.
    if (!scan.beatGroups.empty())
        script1.controller += "\t\t$stopSliceSeq := 1\n";
    script1.controller += "\t\tend if\n\tend if\nEND_USE_CODE\n";
}

// Script 2 plays a new note when a key is released and tags it with event parameter 3. Script 3
// sees the tag and lets only the release groups play it, while it keeps those groups silent for
// ordinary notes. Both scripts need the arrays, as each declares its own variables.
void WriteReleaseTriggers(const SysScriptScan& scan, SysScriptSections& script2, SysScriptSections& script3)
{
    if (scan.releaseGroups.empty())
        return;
    const auto releaseArrays = SplitGroupArrays(scan.releaseGroups);
    const bool noteMono = !scan.noteMonoGroups.empty();
    // Comparing sizes is enough because the monophonic groups are a subset of the release groups.
    // When all are monophonic, the second set of arrays and its search would repeat the first, so
    // both are left out.
    const bool allNoteMono = scan.noteMonoGroups.size() == scan.releaseGroups.size();
    const auto noteMonoArrays = SplitGroupArrays(scan.noteMonoGroups);

    script2.init += "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n\tdeclare $counter\n\tdeclare $eventID\n";
    script3.init += "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n\tdeclare $counter\n";
    AppendGroupArrayDeclarations(script2.init, "rlsTrigGroups", releaseArrays);
    AppendGroupArrayDeclarations(script3.init, "rlsTrigGroups", releaseArrays);
    if (noteMono) {
        if (!allNoteMono)
            AppendGroupArrayDeclarations(script2.init, "rlsTrigGroupsNoteMono", noteMonoArrays);
        // Holds the last release note of each of the 128 keys, -1 for none. Striking the key again
        // fades that note out and clears the entry, so release notes of one key do not pile up.
        script2.init += "\tdeclare %noteMonoEventID[128] := (-1)\n";
        script2.note +=
            "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n\tif(%noteMonoEventID[$EVENT_NOTE] >= 0)\n"
            "\t\tfade_out(%noteMonoEventID[$EVENT_NOTE], 10000, 1)\n\t\t%noteMonoEventID[$EVENT_NOTE] := -1\n"
            "\tend if\nEND_USE_CODE\n";
    }
    script2.init += "END_USE_CODE\n";
    script3.init += "END_USE_CODE\n";

    // With the pedal down the key still sounds, so no release note may start yet. The check has
    // its own condition inside the release-trigger block and drops out together with the pedal
    // code.
    script2.release +=
        "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\nUSE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n"
        "\tif(%CC[64] >= 64) {damping pedal down?}\n\t\texit {then don't trigger the rls group!}\n\tend if\n"
        "END_USE_CODE\n\n";
    script2.release += "\t$counter := 0\n\twhile($counter < num_elements(%GROUPS_AFFECTED))\n\t\tif(";
    script2.release += SearchTests("rlsTrigGroups", releaseArrays.size());
    script2.release += ")\n";
    script2.release +=
        "\t\t\t$eventID := play_note($EVENT_NOTE, $EVENT_VELOCITY, 0, 0)\n\t\t\t_will_never_terminate($eventID)\n"
        "\t\t\tset_event_par($eventID, $OV_SYS_EVENT_PAR_3, 1)\n";
    if (noteMono) {
        if (allNoteMono) {
            script2.release += "\t\t\t%noteMonoEventID[$EVENT_NOTE] := $eventID\n";
        } else {
            script2.release += "\t\t\tif(";
            script2.release += SearchTests("rlsTrigGroupsNoteMono", noteMonoArrays.size());
            script2.release += ")\n\t\t\t\t%noteMonoEventID[$EVENT_NOTE] := $eventID\n\t\t\tend if\n";
        }
    }
    // Leaving at the first match starts a single release note per released key, however many
    // release groups it affects. Script 3 allows all of them for that one note.
    script2.release += "\t\t\texit\n\t\tend if\n\t\tinc($counter)\n\tend while\n";
    script2.release += "END_USE_CODE\n\n";

    script3.note += "\n\t{1. release triggering:}\n";
    script3.note +=
        "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n"
        "\tif(get_event_par($EVENT_ID,$OV_SYS_EVENT_PAR_3) > 0) {came from rls. trigg?}\n"
        "\t\tdisallow_group($ALL_GROUPS)\n";
    // The disallow of all groups written above must run before these loops; after them it would
    // silence the release groups again. Each array gets a loop of its own.
    for (size_t k = 0; k < releaseArrays.size(); ++k) {
        const std::string array = "%rlsTrigGroups_" + to_string(k);
        script3.note += "\t\t$counter := 0\n\t\twhile($counter < num_elements(" + array + "))\n\t\t\tallow_group(" + array +
                        "[$counter])\n\t\t\tinc($counter)\n\t\tend while\n";
    }
    script3.note += "\telse\n";
    for (size_t k = 0; k < releaseArrays.size(); ++k) {
        const std::string array = "%rlsTrigGroups_" + to_string(k);
        script3.note += "\t\t_reset_rls_trig_counter($EVENT_NOTE)\n\t\t$counter := 0\n\t\twhile($counter < num_elements(" +
                        array + "))\n\t\t\tdisallow_group(" + array + "[$counter])\n\t\t\tinc($counter)\n\t\tend while\n";
    }
    script3.note += "\tend if\nEND_USE_CODE\n";
}

// Criteria that test the same thing the same way share one block.
bool SameCriterion(const SystemScriptCriterion& a, const SystemScriptCriterion& b)
{
    // Only the fields that the kind reads are compared, so leftover values in the others do not
    // split a block. The link is not compared here; SameGroupCriteria does that where it matters.
    const int32_t kind = EffectiveKind(a);
    if (kind != EffectiveKind(b))
        return false;
    switch (kind) {
    case SystemScriptCriterion::kOnKey:
        return a.keyLow == b.keyLow && a.keyHigh == b.keyHigh;
    case SystemScriptCriterion::kOnController:
        return a.controller == b.controller && a.controllerLow == b.controllerLow && a.controllerHigh == b.controllerHigh;
    case SystemScriptCriterion::kRoundRobin:
        return a.cyclePosition == b.cyclePosition;
    case SystemScriptCriterion::kRandom:
        // Each random criterion owns its own value of the dice.
        return false;
    case SystemScriptCriterion::kSliceTrigger:
        return a.zoneIndex == b.zoneIndex && a.sliceIndex == b.sliceIndex && a.sequenceOnly == b.sequenceOnly;
    default:
        return true;
    }
}

// The text of each criterion, empty where it tests nothing. Set as one so
// that links join written criteria only.
using SysScriptCriterionTexts = std::array<std::string, SystemScriptGroupSettings::kCriteria>;

// randomNumber runs on from group to group, so each random criterion tests for a different value.
// Three of them test for 0, 1 and 2, the values that the draw from 0 to $numRandom - 1 can give.
SysScriptCriterionTexts CriterionTexts(const SystemScriptGroupSettings& group, const SysScriptScan& scan, int32_t& randomNumber)
{
    const bool beat = !scan.beatGroups.empty();
    // Script 1 starts its slices with note -1 and velocity -1. While beat-machine groups exist,
    // the added check makes such notes fail the test, so slices do not sound in other groups that
    // have these criteria.
    const std::string close = beat ? "and ($EVENT_NOTE >= 0 and $EVENT_VELOCITY >= 0))" : ")";
    SysScriptCriterionTexts texts;
    for (size_t i = 0; i < texts.size(); ++i) {
        const SystemScriptCriterion& c = group.criteria[i];
        std::string& text = texts[i];
        switch (EffectiveKind(c)) {
        case SystemScriptCriterion::kOnKey:
            text = "($keySelectRange_" + to_string(scan.KeyRangeNumber(c.keyLow, c.keyHigh)) + " = 1" + close;
            break;
        case SystemScriptCriterion::kOnController:
            text = "(in_range(%CC[" + to_string(c.controller) + "], " + to_string(c.controllerLow) + ", " +
                   to_string(c.controllerHigh) + ")" + close;
            break;
        case SystemScriptCriterion::kRoundRobin:
            text = "($curIdxRoundRobin = " + to_string(c.cyclePosition) + close;
            break;
        case SystemScriptCriterion::kRandom:
            text = "($curIdxRandom = " + to_string(randomNumber++) + close;
            break;
        case SystemScriptCriterion::kSliceTrigger: {
            // Script 1 tags a slice note with its group and slice number, each plus 1000; the
            // offset keeps number 0 apart from a parameter that is 0. Here a zoneIndex of 3 and a
            // sliceIndex of 0 ask for the values 1003 and 1000.
            const std::string slice = "get_event_par($EVENT_ID,$OV_SYS_EVENT_PAR_1) = (" + to_string(c.zoneIndex) +
                                      " + 1000) and get_event_par($EVENT_ID,$OV_SYS_EVENT_PAR_2) = (" +
                                      to_string(c.sliceIndex) + " + 1000)";
            // With sequenceOnly just the tagged slice passes. Otherwise notes from 0 up pass as
            // well, so the group can also be played by keys.
            text = c.sequenceOnly ? "(" + slice + ")" : "($EVENT_NOTE >= 0 or (" + slice + "))";
            break;
        }
        // Only "none" gets here. In first place it still has to keep slice notes out of a group
        // without criteria. WritesTest repeats this rule and must change with it.
        default:
            if (i == 0 && beat)
                text = "($EVENT_NOTE >= 0 and $EVENT_VELOCITY >= 0)";
            break;
        }
    }
    return texts;
}

// Index of the next criterion after i that writes text, or kCriteria.
size_t NextWritten(const SysScriptCriterionTexts& texts, size_t i)
{
    for (size_t j = i + 1; j < texts.size(); ++j)
        if (!texts[j].empty())
            return j;
    return texts.size();
}

// Whether criterion i of a group writes a test: kind "none" does so only in
// first place, and only while beat-machine groups need their note check.
bool WritesTest(const SystemScriptGroupSettings& group, size_t i, bool beat)
{
    return EffectiveKind(group.criteria[i]) != SystemScriptCriterion::kNone || (i == 0 && beat);
}

// Groups that agree here share one if block in WriteGroupStart, so a difference missed here would
// give a group the wrong start conditions.
bool SameGroupCriteria(const SystemScriptGroupSettings& a, const SystemScriptGroupSettings& b, bool beat)
{
    for (size_t i = 0; i < a.criteria.size(); ++i)
        if (!SameCriterion(a.criteria[i], b.criteria[i]))
            return false;
    // A link counts only where it joins two written tests; equal kinds put
    // those at the same places in both groups.
    for (size_t i = 0; i < a.criteria.size(); ++i) {
        // In a group with a key criterion followed by three of kind "none" no link is written, so
        // two such groups match even if their links differ.
        if (!WritesTest(a, i, beat))
            continue;
        bool followed = false;
        for (size_t j = i + 1; j < a.criteria.size(); ++j)
            followed = followed || WritesTest(a, j, beat);
        if (followed && a.criteria[i].link != b.criteria[i].link)
            return false;
    }
    return true;
}

// Link values outside the enum read as a plain "and". The "..." continues the condition on the
// next line.
const char* LinkText(int32_t link)
{
    switch (link) {
    case SystemScriptCriterion::kAndNotNext:
        return " and not ...\n";
    case SystemScriptCriterion::kOrNext:
        return " or ...\n";
    default:
        return " and ...\n";
    }
}

// Writes into script 3 a block for each distinct set of criteria; it disallows the groups of that
// set unless the criteria hold. The state the criteria read, such as key selection, cycle position
// and random value, is updated earlier in the same callback, so a note is judged by values that
// already include it.
void WriteGroupStart(const SystemScriptSettings& settings, const SysScriptScan& scan, SysScriptSections& script3)
{
    // Only numbers the headings inside the script. The release-trigger part, if written, has
    // already used 1.
    int32_t section = scan.releaseGroups.empty() ? 1 : 2;
    script3.init += "\nUSE_CODE_IF_NOT(NO_SYS_SCRIPT_GROUP_START)\n";
    script3.note += "\nUSE_CODE_IF_NOT(NO_SYS_SCRIPT_GROUP_START)\n";

    if (!scan.keyRanges.empty()) {
        // Start values beyond both ends of the note range 0 to 127, so the first range replaces
        // them. Ranges 24-30 and 36-40 give an outer test from 24 to 40: key 50 leaves the
        // selection as it was, while key 33 clears it without selecting a range.
        int32_t lowest = 128;
        int32_t highest = -1;
        for (size_t i = 0; i < scan.keyRanges.size(); ++i) {
            const SysScriptKeyRange& range = scan.keyRanges[i];
            const bool selected = range.low <= settings.defaultKeyKeySwitch && settings.defaultKeyKeySwitch <= range.high;
            script3.init += "\tdeclare $keySelectRange_" + to_string(i) + " := " + (selected ? "1" : "0") + "\n";
            lowest = std::min(lowest, range.low);
            highest = std::max(highest, range.high);
        }
        script3.note += "\n\t{" + to_string(section) + ". setup key select:}\n";
        script3.note += "\tif(in_range($EVENT_NOTE, " + to_string(lowest) + ", " + to_string(highest) + "))\n";
        // All flags are cleared before any is set. In one loop, a note in two overlapping ranges
        // would still end with both set, but this order keeps clearing and selecting apart.
        for (size_t i = 0; i < scan.keyRanges.size(); ++i)
            script3.note += "\t\t$keySelectRange_" + to_string(i) + " := 0\n";
        for (size_t i = 0; i < scan.keyRanges.size(); ++i) {
            const SysScriptKeyRange& range = scan.keyRanges[i];
            script3.note += "\t\t\tif(in_range($EVENT_NOTE, " + to_string(range.low) + ", " + to_string(range.high) +
                            "))\n\t\t\t\t$keySelectRange_" + to_string(i) + " := 1\n\t\t\tend if\n";
        }
        script3.note += "\tend if\n";
        ++section;
    }
    script3.note += "\n\t{" + to_string(section) + ". check group start criteria:}\n";

    // The index starts at -1, so the first note raises it to 0. With 4 steps it runs 0, 1, 2, 3
    // and then 4 mod 4, which is 0 again. Notes tagged by script 2 do not advance it, so a release
    // note uses the step of the latest ordinary note.
    if (scan.roundRobinCount > 0) {
        script3.init += "\tdeclare const $numRoundRobin := " + to_string(scan.roundRobinCount) + "\n";
        script3.init += "\tdeclare $curIdxRoundRobin := -1\n";
        script3.note +=
            "\tif(get_event_par($EVENT_ID,$OV_SYS_EVENT_PAR_3) = 0) {only inc if this did NOT come from rls. trigg!}\n"
            "\t\tinc($curIdxRoundRobin)\n\t\t$curIdxRoundRobin := $curIdxRoundRobin mod $numRoundRobin\n\tend if\n\n";
    }
    // One draw per note serves all groups. As every random criterion has its own number, exactly
    // one of them holds for a note.
    if (scan.randomCount > 0) {
        script3.init += "\tdeclare const $numRandom := " + to_string(scan.randomCount) + "\n";
        script3.init += "\tdeclare $curIdxRandom\n";
        script3.note += "\t$curIdxRandom := random(0, $numRandom - 1)\n";
    }

    const bool beat = !scan.beatGroups.empty();
    const std::vector<SystemScriptGroupSettings>& groups = settings.groups;
    // One mark per group, however many groups there are.
    std::vector<bool> marked(groups.size(), false);
    int32_t randomNumber = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        const SystemScriptGroupSettings& group = groups[g];
        const bool testsNothing = std::all_of(group.criteria.begin(), group.criteria.end(), [](const auto& c) {
            return EffectiveKind(c) == SystemScriptCriterion::kNone;
        });
        // A marked group already stands in the block of an earlier one. A group without criteria
        // needs a block only while beat-machine groups exist, to shut out their slice notes.
        if (!marked[g] && !(testsNothing && !beat)) {
            const SysScriptCriterionTexts texts = CriterionTexts(group, scan, randomNumber);
            script3.note += "\tif(not (";
            for (size_t i = 0; i < texts.size(); ++i) {
                if (i > 0)
                    script3.note += "\t\t";
                script3.note += texts[i];
                // A link is written only if a later criterion has text, and it is the link of the
                // criterion before the gap. For key, none, random, none the key's link joins the
                // key and random tests.
                if (!texts[i].empty() && NextWritten(texts, i) < texts.size())
                    script3.note += LinkText(group.criteria[i].link);
            }
            script3.note += "))\n\t\t\tdisallow_group(" + to_string(g) + ")\n";
            // Starting after g is enough: earlier groups have been compared with this one already.
            for (size_t other = g + 1; other < groups.size(); ++other) {
                if (marked[other] || !SameGroupCriteria(group, groups[other], beat))
                    continue;
                marked[other] = true;
                script3.note += "\t\t\tdisallow_group(" + to_string(other) + ")\n";
            }
            script3.note += "\tend if\n";
        }
        // Has to follow the criteria blocks. Any block that disallows this group belongs to the
        // group itself or to an earlier one, so the allow for its own slices comes last and wins.
        if (group.internalTriggerBeatMachine) {
            // Keys never play the group whole; the notes of its own slice
            // sequence (script 1) each play one slice of it.
            script3.note += "\n\n\tdisallow_group(" + to_string(g) + ") {internal-trigger beatmachine group!}\n";
            script3.note += "\tif(get_event_par($EVENT_ID,$OV_SYS_EVENT_PAR_1) = (" + to_string(g) +
                            " + 1000))\n\t\tallow_group(" + to_string(g) + ") {one of its slices}\n\tend if\n";
        }
    }

    script3.init += "\nEND_USE_CODE\n";
    script3.note += "\nEND_USE_CODE\n";
}

void WriteStandardControllers(const SystemScriptSettings& settings, SysScriptSections& script3)
{
    if (settings.useStdCC_7_10) {
        // Scales CC 7 to the volume parameter: 127 gives 127 * 4956 = 629412 at 0 dB and 999998 at
        // 12 dB. Settings other than the four cases below keep the factor of 0 dB.
        int32_t factor = 4956;
        switch (settings.cc7MaxVolume) {
        case -12: factor = 3113; break;
        case -6: factor = 3937; break;
        case 6: factor = 6243; break;
        case 12: factor = 7874; break;
        default: break;
        }
        script3.controller +=
            "\t{use std. CC7 / CC10 controllers for volume and pan:}\n\tselect($CC_NUM)\n\t\tcase 7\n"
            "\t\t\t_set_engine_par($ENGINE_PAR_VOLUME, %CC[7] * " + to_string(factor) + ", -1, -1, -1)\n"
            "\t\tcase 10\n\t\t\t_set_engine_par($ENGINE_PAR_PAN, %CC[10] * 7874, -1, -1, -1)\n\tend select\n";
    }
    if (settings.useStdCC_120_123) {
        script3.controller +=
            "\t{use std. CC120 / CC123 controllers for all notes / sounds off:}\n\tselect($CC_NUM)\n\t\tcase 120\n"
            "\t\t\tfade_out($ALL_EVENTS,10000,1)\n\t\t\tnote_off($ALL_EVENTS)\n\t\tcase 123\n"
            "\t\t\tnote_off($ALL_EVENTS)\n\tend select\n";
    }
}

// Script 1 plays the slices of a beat-machine group one after another as separate notes, waiting
// for the length of each. The polyphonic variables exist per note, so several sequences can run at
// once, while $stopSliceSeq is shared because the pedal code in the controller callback sets it.
void WriteBeatSlices(const SysScriptScan& scan, SysScriptSections& script1)
{
    if (scan.beatGroups.empty())
        return;
    script1.init +=
        "\tdeclare polyphonic $groupIdx\n\tdeclare polyphonic $counter\n\tdeclare $eventID\n\tdeclare $stopSliceSeq\n"
        "\tdeclare polyphonic $sliceIdx\n\tdeclare polyphonic $loopIdx\n\tdeclare polyphonic $loopCount\n"
        "\tdeclare $loopValid\n";
    script1.note +=
        "\t$counter := 0\n\twhile($counter < num_elements(%GROUPS_AFFECTED))\n\t\t$groupIdx := %GROUPS_AFFECTED[$counter]\n";
    for (const int32_t g : scan.beatGroups) {
        script1.note += "\t\tif($groupIdx = " + to_string(g) + ")\n";
        script1.note +=
            "\t\t\tif($sliceIdx > 0)\n\t\t\t\texit\n\t\t\tend if\n\t\t\t$sliceIdx := 0\n\t\t\t$loopIdx := 0\n"
            "\t\t\t$loopCount := -1\n"
            "\t\t\twhile($sliceIdx >= 0 and $sliceIdx < _num_slices($groupIdx) and $stopSliceSeq = 0)\n"
            "\t\t\t\t$loopValid := _slice_idx_loop_start($groupIdx, $loopIdx)\n\t\t\t\tif($loopCount < 0)\n"
            "\t\t\t\t\t$loopCount := _slice_loop_count($groupIdx, $loopIdx)\n\t\t\t\tend if\n";
        // Moves on to the next loop that has a start, up to index 7. A $loopCount of -1 means that
        // the count has not been read yet.
        script1.note +=
            "\t\t\t\twhile($loopValid < 0 and $loopIdx < 7)\n\t\t\t\t\tinc($loopIdx)\n"
            "\t\t\t\t\t$loopValid := _slice_idx_loop_start($groupIdx, $loopIdx)\n\t\t\t\t\tif($loopCount < 0)\n"
            "\t\t\t\t\t\t$loopCount := _slice_loop_count($groupIdx, $loopIdx)\n\t\t\t\t\tend if\n\t\t\t\tend while\n";
        // Note and velocity -1 mark the event as a slice for the tests in script 3, and the two
        // parameters say which slice it is. With a loop from 2 to 4 and a count of 2, the slices
        // run 0, 1, 2, 3, 2, 3, 2, 3 and then go on.
        script1.note +=
            "\t\t\t\t$eventID := play_note(-1, -1, 0, _slice_length($groupIdx, $sliceIdx))\n"
            "\t\t\t\tset_event_par($eventID, $OV_SYS_EVENT_PAR_1, 1000 + " + to_string(g) + ")\n"
            "\t\t\t\tset_event_par($eventID, $OV_SYS_EVENT_PAR_2, 1000 + $sliceIdx)\n"
            "\t\t\t\twait(_slice_length($groupIdx, $sliceIdx))\n\t\t\t\tinc($sliceIdx)\n"
            "\t\t\t\tif($loopValid >= 0 and ...\n"
            "\t\t\t\t\t\t\t\t$sliceIdx >= _slice_idx_loop_end($groupIdx, $loopIdx) and ...\n"
            "\t\t\t\t\t\t\t\t$sliceIdx <= _num_slices($groupIdx))\n"
            "\t\t\t\t\t$sliceIdx := _slice_idx_loop_start($groupIdx, $loopIdx)\n";
        // The count falls with each jump back, and at 0 the next loop takes over. A loop whose
        // count is 0 from the start is not counted down and repeats until the sequence is stopped.
        script1.note +=
            "\t\t\t\t\tif($loopCount > 0)\n\t\t\t\t\t\tdec($loopCount)\n\t\t\t\t\t\tif($loopCount = 0)\n"
            "\t\t\t\t\t\t\tinc($loopIdx)\n\t\t\t\t\t\t\t$loopCount := -1\n\t\t\t\t\t\tend if\n\t\t\t\t\tend if\n"
            "\t\t\t\tend if\n\t\t\tend while\n\t\t\t$stopSliceSeq := 0\n";
        script1.note += "\t\tend if\n";
        // Ends the sequence of the released note. The increment after the wait turns -1000 into
        // -999, which still fails the test for 0 or more.
        script1.release += "\t$sliceIdx := -1000\n";
    }
    script1.note += "\t\tinc($counter)\n\tend while\n";
}

void WriteTranspose(const SystemScriptSettings& settings, SysScriptSections& script1)
{
    // The sign picks the operator, so -12 is written as "- 12", and 0 writes nothing. Widening to
    // 64 bits before negating keeps INT32_MIN from overflowing.
    if (settings.transpose > 0)
        script1.note += "\n\tchange_note($EVENT_ID, $EVENT_NOTE + " + to_string(settings.transpose) + ")\n\n";
    else if (settings.transpose < 0)
        script1.note += "\n\tchange_note($EVENT_ID, $EVENT_NOTE - " + to_string(-int64_t{settings.transpose}) + ")\n\n";
}

}  // namespace

bool GenerateSystemScripts(const SystemScriptSettings& settings, SystemScriptTexts& scripts, bool compareOnly)
{
    // The flags are set in compareOnly mode too, before anything is compared.
    for (SystemScriptText& script : scripts)
        script.updatePending = true;

    const SysScriptScan scan = ScanSystemScriptGroups(settings);
    SysScriptSections script1;
    SysScriptSections script2;
    SysScriptSections script3;
    // The release-trigger part has to come before the group start part in script 3. It allows
    // every release group for a tagged note, which would undo the criteria if it ran after them.
    WritePedal(settings, scan, script1);
    WriteReleaseTriggers(scan, script2, script3);
    WriteGroupStart(settings, scan, script3);
    WriteStandardControllers(settings, script3);
    WriteBeatSlices(scan, script1);
    WriteTranspose(settings, script1);

    std::array<std::string, 3> texts = {script1.Assemble(), script2.Assemble(), script3.Assemble()};
    if (compareOnly) {
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i] != scripts[i].text)
                return true;
        return false;
    }
    for (size_t i = 0; i < texts.size(); ++i)
        scripts[i].text = std::move(texts[i]);
    return false;
}
