/*
 * Turns the name and value pairs of version-1 patch elements into fields of programs, groups,
 * zones, loops, source modes, start criteria, voice groups, automation and samples. Each reader
 * walks its list in file order and wraps every pair in a small matcher that writes a field only
 * when the key fits, so a later pair of the same key replaces an earlier one. Values that depend
 * on the version, or on another pair, are finished after the walk, when the order of the pairs no
 * longer matters. The program reader also writes to the rack slot, and the sample reader works on
 * the program and zone the parser currently points at, so those must be in place first.
 */
#include "formats/patch/Ts1ObjectReaders.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ParameterNameRegistry.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/parblocks/BParStartCriteria.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ZoneSampleLoad.h"
#include "formats/patch/LegacyKeyReaders.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LegacyValueConversions.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/Ts2ObjectReaders.h"
#include "formats/serialization/ResolveMissingFile.h"
#include "gp/LogChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// One pair against the keys of a reader.
class Ts1Pair {
public:
    // Holds views of the attribute's strings and owns nothing, so a pair must not outlive its
    // list. A null name becomes an empty one, which matches none of the keys.
    explicit Ts1Pair(const Ts2Attr& attr) : name_(attr.name != nullptr ? attr.name : ""), value_(attr.value) {}

    bool Is(const char* key) const { return name_ == key; }
    // Searching backwards from position 0 compares only the start of the name instead of looking
    // through all of it.
    bool StartsWith(const char* prefix) const { return name_.rfind(prefix, 0) == 0; }
    std::string_view Name() const { return name_; }
    const char* Value() const { return value_ != nullptr ? value_ : ""; }

    // The field's width, as the format stores it (atoi, saturated to 32 bits).
    template <typename T> bool Int(const char* key, T& field) const
    {
        if (!Is(key))
            return false;
        // The cast narrows without a check, so "300" in an 8-bit field becomes 44; callers that
        // must refuse such values read into a wider local first. The result tells that the key
        // matched, whatever the value was, and counts as 1 in the readers that add it up.
        field = static_cast<T>(ParseLegacyIndex(Value()));
        return true;
    }
    // Only finite values are stored; true when one was.
    bool Real(const char* key, float& field) const
    {
        if (!Is(key))
            return false;
        double v = 0.0;
        if (!ReadTs2Real(Value(), v) || std::fabs(v) > std::numeric_limits<float>::max()) {
            // Passing data() as a C string works because the view always spans a whole terminated
            // string.
            LogLegacyDrop("not a finite number", name_.data(), Value());
            return false;
        }
        field = static_cast<float>(v);
        return true;
    }
    template <typename T> bool Flag(const char* key, T& field) const
    {
        if (!Is(key))
            return false;
        field = ReadTs2Flag(Value()) ? 1 : 0;
        return true;
    }

private:
    std::string_view name_;
    const char* value_;
};

bool Ts1InRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

} // namespace

// --- Program

void ReadV1ProgramParameters(BProgram& p, BBank& rack, int32_t programIndex, const Ts2AttrList& list, uint16_t version,
                             bool channelLocked)
{
    bool muted = false;
    bool soloed = false;
    bool panGiven = false;
    int32_t midiChannel = 0;
    bool midiGiven = false;
    int32_t output = 0;
    for (const Ts2Attr& attr : list.attrs) {
        const Ts1Pair a(attr);
        // None of the keys below begins with one of these prefixes, so the skip merely spares the
        // comparisons.
        if (a.StartsWith("tsPlayerKnobLabel_") || a.StartsWith("userDataFloat_") || a.StartsWith("userDataString_"))
            continue;
        a.Int("uiInfo.m_iRows", p.jembaloNumRowsVisible);
        a.Int("uiInfo.m_iCols", p.jembaloNumColumnsVisible);
        if (a.Is("muteMode")) {
            const std::string_view word = a.Value();
            if (word == "mute" || word == "mute_above_mute")
                muted = true;
            else if (word == "solo" || word == "solo_above_mute")
                soloed = true;
        }
        if (a.Int("midiChannel", midiChannel))
            midiGiven = true;
        a.Int("output", output);
        a.Int("transpose", p.transpose);
        a.Real("masterVolume", p.volume);
        // Accumulated with |= because every later pair that is not the pan returns false and would
        // otherwise clear it.
        panGiven |= a.Real("masterPan", p.pan);
        a.Real("masterTune", p.tune);
        a.Int("lowVelocity", p.lowVelocity);
        a.Int("highVelocity", p.highVelocity);
        a.Int("lowKey", p.lowKey);
        a.Int("highKey", p.highKey);
        a.Int("fingerPrint", p.libraryProductId);
        a.Int("activeGroupIdx", p.activeGroupIdx);
    }
    // From version 0x0060 on the stored number is the reference itself. Earlier ones are mapped: 5
    // becomes 0x20005, 70 becomes 0x10006 and a negative output counts as 0. A stored pan of 0.25
    // becomes -0.5 in the same step.
    uint32_t reference = static_cast<uint32_t>(output);
    if (version < 0x0060) {
        // Older programs stored the pan as 0..1; only a stored pan is converted.
        if (panGiven)
            p.pan = p.pan * 2.0f - 1.0f;
        const int32_t n = std::max(output, 0);
        reference = n < 64 ? 0x20000u + static_cast<uint32_t>(n) : 0x10000u + static_cast<uint32_t>(n - 64);
    }
    p.cc7MaxVolume = 12;
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    // The program's own fields are already filled here. What follows belongs to the slot, so it is
    // skipped when the slot has no container or when several programs share it, lest one program
    // reset the channel, mute and output of the rest.
    BProgramContainer* container = rack.GetSlot(slot);
    if (container == nullptr || container->GetProgramCount() > 1)
        return;
    // The slot keeps its present channel when the list had none, when the caller locked it, or
    // when the number is outside 0 to 64.
    if (midiGiven && !channelLocked) {
        // The channel later indexes the port tables.
        if (Ts1InRange(midiChannel, 0, 64))
            rack.slotNumbers[slot] = static_cast<uint16_t>(midiChannel);
        else
            LogLegacyDrop("MIDI channel out of range", "midiChannel", std::to_string(midiChannel).c_str());
    }
    // Both flags are written even without a muteMode pair, which clears whatever the slot had
    // before.
    rack.slotFlags[slot][BBank::kSlotMute] = muted ? 1 : 0;
    rack.slotFlags[slot][BBank::kSlotSolo] = soloed ? 1 : 0;
    container->ResolveOutputReference(rack, reference);
    RouteSlotToItsOutput(rack, *container);
}

// --- Group

void ReadV1GroupParameters(BGroup& g, const Ts2AttrList& list, uint16_t version)
{
    // Channel and voice group are read into 32-bit locals so the range check sees the full number;
    // narrowed to 16 bits first, 65537 would pass as channel 1. They start from the group's
    // present values, so a missing pair writes the same value back.
    int32_t midiChannel = g.midiChannel;
    int32_t voiceGroup = g.voiceGroup;
    bool panGiven = false;
    for (const Ts2Attr& attr : list.attrs) {
        const Ts1Pair a(attr);
        ReadLegacyGroupKeys(a, g, panGiven);
        a.Flag("m_bMuted", g.muted);
        a.Flag("m_bSolo", g.soloed);
        a.Real("tune", g.tune);
        a.Int("midiChannel", midiChannel);
        a.Int("voiceGroup", voiceGroup);
    }
    // Both later index tables: -1 (none) .. 64 channels, -1 .. the program's voice groups.
    if (Ts1InRange(midiChannel, -1, 64))
        g.midiChannel = static_cast<int16_t>(midiChannel);
    else
        LogLegacyDrop("MIDI channel out of range", "midiChannel", std::to_string(midiChannel).c_str());
    if (Ts1InRange(voiceGroup, -1, BProgram::kVoiceLimitCount - 1))
        g.voiceGroup = voiceGroup;
    else
        LogLegacyDrop("voice group out of range", "voiceGroup", std::to_string(voiceGroup).c_str());
    // Older groups stored the pan as 0..1; only a stored pan is converted.
    if (version < 0x0070 && panGiven)
        g.pan = g.pan * 2.0f - 1.0f;
    // A group with release trigger on needs a counter of at least 1, so zero and negative values
    // are raised.
    if (g.releaseTrigger != 0 && g.rlsTrigCounter <= 0)
        g.rlsTrigCounter = 1;
}

// --- Zone and loops

void ReadV1ZoneParameters(BZone& z, const Ts2AttrList& list, uint16_t version)
{
    z.sampleStartModRange = -1;
    // Start and end are gathered apart and fitted together after the walk, since either may come
    // first in the list.
    int32_t start = 0;
    int32_t end = 0;
    bool panGiven = false;
    for (const Ts2Attr& attr : list.attrs) {
        const Ts1Pair a(attr);
        ReadLegacyZoneKeys(a, z, start, end, panGiven);
    }
    // A stored pan of 0.5 becomes 0, the centre. Without a pan pair the zone's value is already on
    // the new scale and must not be converted.
    if (version < 0x0070 && panGiven)
        z.zonePan = z.zonePan * 2.0f - 1.0f;
    FitLegacyZoneRanges(z, start, end);
}

void ReadV1Loop(BLoop& loop, const Ts2AttrList& list, uint16_t /*version*/)
{
    // These defaults are set before the walk, so a missing or unknown mode word leaves the loop
    // running until the end.
    loop.mode = BLoop::kModeUntilEnd;
    loop.xfadeLength = 0;
    for (const Ts2Attr& attr : list.attrs) {
        const Ts1Pair a(attr);
        ReadLegacyLoopKeys(a, loop);
        if (a.Is("mode")) {
            const std::string_view word = a.Value();
            if (word == "oneshot")
                loop.mode = BLoop::kModeOneShot;
            else if (word == "until_end")
                loop.mode = BLoop::kModeUntilEnd;
            else if (word == "until_release")
                loop.mode = BLoop::kModeUntilRelease;
        }
    }
    SettleLegacyLoop(loop);
    loop.count = std::max(loop.count, 0);
    // Written as a negated comparison so that NaN is caught too, along with zero and negative
    // tunes.
    if (!(loop.tune > 0.0f))
        loop.tune = 1.0f;
}

// --- Source mode, start criteria, voice groups

namespace {

// The code is left alone when the word is unknown, so the caller's present source mode survives.
bool Ts1SourceModeWord(std::string_view word, int32_t& code)
{
    static constexpr struct {
        const char* word;
        int32_t code;
    } kTypes[] = {{"tone_machine", 1},  {"time_machine", 3},  {"streaming", 4},    {"slice_machine", 5},
                  {"time_machine2", 6}, {"sp1200_machine", 7}, {"mpc60_machine", 8}};
    for (const auto& t : kTypes)
        if (word == t.word) {
            code = t.code;
            return true;
        }
    return false;
}

} // namespace

// Returns how many type pairs held a known word; 0 tells the caller that the list set no source
// mode.
int32_t ReadV1PlaybackMode(BParSrcMode& m, const Ts2AttrList& list, uint16_t version, float sampleRate)
{
    m.speedSync.synced = false;
    // Retrigger counts as on unless a pair says otherwise, which makes legato off by default at
    // the end.
    uint8_t retrigger = 1;
    bool formantGiven = false;
    int32_t types = 0;
    for (const Ts2Attr& attr : list.attrs) {
        const Ts1Pair a(attr);
        ReadLegacySourceModeKeys(a, m, retrigger, formantGiven);
        if (a.Is("type") && Ts1SourceModeWord(a.Value(), m.sourceMode))
            ++types;
    }
    // Old versions gave the grain in samples: 441 at a rate of 44100 becomes 10 milliseconds. It
    // has to happen before the range check below, and an unknown rate of 0 skips it to avoid the
    // division.
    if (version < 0x0060 && sampleRate > 0.0f)
        m.grain = m.grain * 1000.0f / sampleRate;
    if (formantGiven)
        m.formantShift = LegacyFormantOctaves(m.formantShift);
    if (version < 0x0070 && m.sourceMode == 3)
        m.smooth *= 0.99f;
    // A grain outside 0.3 to 100 is replaced by 6, not moved to the nearest limit, so 150 gives 6
    // as well. NaN fails both comparisons and also ends up as 6.
    if (!(m.grain <= 100.0f && m.grain >= 0.3f))
        m.grain = 6.0f;
    m.legato = retrigger == 0;
    return types;
}

// Returns how many pairs were taken, which lets the caller tell an empty criterion from a filled
// one.
int32_t ReadV1StartCriteria(BParStartCriteria& c, const Ts2AttrList& list, uint16_t version)
{
    int32_t taken = 0;
    for (const Ts2Attr& attr : list.attrs) {
        const Ts1Pair a(attr);
        // Remembered so the end of the pass can tell whether this pair was taken. In versions
        // before 0x0060 a single key 60 thereby gives the range 60 to 60.
        const int32_t before = taken;
        if (version >= 0x0060) {
            taken += a.Int("key_min", c.keys[0]);
            taken += a.Int("key_max", c.keys[1]);
        } else if (a.Int("key", c.keys[0])) {
            ++taken;
        }
        taken += a.Int("controller", c.controller[0]);
        taken += a.Int("cc_min", c.controller[1]);
        taken += a.Int("cc_max", c.controller[2]);
        taken += a.Int("cycleClass", c.roundRobinValue);
        taken += a.Int("sliceZoneIdx", c.slice[0]);
        taken += a.Int("sliceZoneSliceIdx", c.slice[1]);
        taken += a.Flag("sequencerOnly", c.sliceSwitch);
        if (a.Is("nextCriteria")) {
            const std::string_view w = a.Value();
            // An unknown word yields -1, which neither changes the link nor counts as taken.
            const int32_t link = w == "and" ? 0 : w == "and_not" ? 1 : w == "or" ? 2 : -1;
            if (link >= 0) {
                c.link = link;
                ++taken;
            }
        }
        if (a.Is("mode")) {
            const std::string_view w = a.Value();
            const int32_t kind = w == "on_key" ? 1 : w == "on_controller" ? 2 : w == "cycle_round_robin" ? 3
                                 : w == "cycle_random"                  ? 4 : w == "slice_trigger" ? 5 : -1;
            if (kind >= 0) {
                c.kind = kind;
                ++taken;
            }
        }
        // One key of old versions stands for both ends of the range.
        if (version < 0x0060 && taken != before)
            c.keys[1] = c.keys[0];
    }
    return taken;
}

int32_t ReadV1VoiceGroup(BVoiceLimit& v, const Ts2AttrList& list, uint16_t version)
{
    // The name is held back so that an empty one does not replace the present name, though its
    // pair still counts as taken.
    std::string name;
    // Kept in 64 bits until the clamp after the walk, which also runs on the present value when no
    // pair gave a number.
    int64_t voices = v.maxNumVoices;
    int32_t taken = 0;
    for (const Ts2Attr& attr : list.attrs) {
        const Ts1Pair a(attr);
        taken += a.Int("maxNumVoices", voices);
        taken += a.Flag("preferReleased", v.preferReleased);
        if (a.Is("name")) {
            name = a.Value();
            ++taken;
        }
        taken += a.Int("msFadeTime", v.msFadeTime);
        taken += a.Int("exclusionGroup", v.exclusionGroup);
        if (a.Is("mode")) {
            static constexpr const char* kModes[] = {"kill_any", "kill_oldest", "kill_newest", "kill_highest",
                                                     "kill_lowest"};
            for (int32_t i = 0; i < 5; ++i)
                if (std::string_view(a.Value()) == kModes[i]) {
                    // The position in the table is the mode code, so its order is fixed. Before
                    // version 0x0060 "kill_any" is stored as 1, the code of "kill_oldest".
                    v.mode = static_cast<uint16_t>(i == 0 && version < 0x0060 ? 1 : i);
                    ++taken;
                }
        }
    }
    v.maxNumVoices = ClampLegacyVoiceCount(voices);
    if (!name.empty())
        v.name = name;
    return taken;
}

// --- Automation

void ReadV1AutomationObject(BAutomationObject& a, const Ts2AttrList& list, int32_t programIndex, int32_t groupIndex)
{
    a.kind = BAutomationObject::kKindMidiController;
    a.programIndex = programIndex;
    a.groupIndex = groupIndex;
    // Both candidates are collected separately, so the slot implied by the target wins over modIdx
    // in whichever order the pairs come.
    int32_t modIndex = -1;
    int32_t ruleIndex = -1;
    for (const Ts2Attr& attr : list.attrs) {
        const Ts1Pair p(attr);
        if (p.Is("type")) {
            const std::string_view word = p.Value();
            if (word == "midiController")
                a.kind = BAutomationObject::kKindMidiController;
            else if (word == "hostAutomation")
                a.kind = BAutomationObject::kKindHostAutomation;
        }
        if (p.Is("targetTag")) {
            a.parameterId = LookupParameterId(p.Value());
            // Send returns and the parameters of one send name their effect slot.
            static constexpr struct {
                const char* tag;
                int32_t slot;
            } kReturns[] = {{"fl_return", 2}, {"ch_return", 1}, {"ph_return", 3}, {"rv_return", 4}, {"dl_return", 0}};
            for (const auto& r : kReturns)
                if (std::string_view(p.Value()) == r.tag)
                    ruleIndex = r.slot;
            static constexpr struct {
                int32_t first;
                int32_t last;
                int32_t slot;
            } kRanges[] = {{287, 321, 7}, {333, 335, 1}, {338, 342, 2}, {345, 348, 3}, {355, 359, 4}, {396, 399, 0}};
            // Runs after the tag table, so a range hit replaces the slot found by tag. Id 340 lies
            // in 338 to 342 and gives slot 2; id 336 lies in no range and changes nothing.
            for (const auto& r : kRanges)
                if (a.parameterId >= r.first && a.parameterId <= r.last)
                    ruleIndex = r.slot;
        }
        p.Int("midiCC", a.number);
        p.Int("modIdx", modIndex);
        p.Flag("softTakeOver", a.softTakeOver);
    }
    a.slot = ruleIndex >= 0 ? ruleIndex : modIndex;
    const int32_t id = a.parameterId;
    // An object of a group gets 0 whatever its parameter. Otherwise the id decides: 100 gives 1,
    // 330 gives 0, and 323, 324 or anything outside 19 to 409 gives -1.
    if (groupIndex >= 0)
        a.genericIndex = 0;
    else if (id >= 19 && id <= 322)
        a.genericIndex = 1;
    else if (id >= 325 && id <= 409)
        a.genericIndex = 0;
    else
        a.genericIndex = -1;
    a.toggleMode = BAutomationObject::ToggleModeFor(id);
}

// --- Sample

BPath ReadV1SamplePath(const Ts2AttrList& list, const BPath& folder)
{
    BPath path;
    for (const Ts2Attr& attr : list.attrs) {
        const Ts1Pair a(attr);
        if (a.Is("file"))
            path.SetFromStoredString(BPoolString(a.Value()));
        else if (a.Is("file_ex"))
            path.SetFromPersistentText(a.Value(), true);
        else if (a.Is("file_ex2"))
            path.SetFromPersistentText(a.Value(), false);
    }
    // Leaves before the path is joined to the folder, so callers can still recognise by IsEmpty
    // that no file was named.
    if (path.IsEmpty())
        return path;
    if (!path.IsAbsolute())
        path.MakeAbsolute(folder);
    path.Normalize();
    return path;
}

int32_t ReadV1Sample(BPatchParser& parser, const Ts2AttrList& list)
{
    const BPath path = ReadV1SamplePath(list, parser.patchFolder);
    // While scanning, nothing is loaded. With collectMissing unset the files that exist are
    // listed, with it set those that do not.
    if (parser.scanOnly) {
        if (parser.scanList != nullptr && !path.IsEmpty() && path.Exists() != parser.collectMissing)
            parser.scanList->Insert(path);
        return 0;
    }
    BProgram* program = parser.engine != nullptr ? parser.CurrentProgram() : nullptr;
    BZone* zone = program != nullptr ? program->GetZone(parser.currentZone) : nullptr;
    if (zone == nullptr || path.IsEmpty())
        return ZoneSampleLoad::kZoneSampleNone;
    const BPath found = ResolveMissingFile(path, GetSharedMissingFileTable());
    if (found.IsEmpty())
        return ZoneSampleLoad::kZoneSampleNone;
    const int32_t status =
        LoadZoneSample(parser.engine, program, *zone, found, false, true, nullptr, nullptr, true);
    // The slices need the sample's length, so they are read only once the sample is loaded.
    if (status != 0 || !zone->HasSample())
        return status;

    struct Read {
        int32_t index;
        int32_t position;
        uint32_t flags;
    };
    std::vector<Read> read;
    for (const Ts2Attr& attr : list.attrs) {
        const Ts1Pair a(attr);
        if (!a.StartsWith("slice_"))
            continue;
        // Six is the length of "slice_"; the name cannot be null here because the prefix matched.
        const char* digits = attr.name + 6;
        if (*digits < '0' || *digits > '9')
            continue;
        const char* value = a.Value();
        const char* p = value;
        // Finds the end of the position; after one separating character come the flags. "1200 3"
        // gives position 1200 and flags 3, while "1200" alone gives flags 0.
        while (*p >= '0' && *p <= '9')
            ++p;
        const int32_t flags = *p != '\0' ? ParseLegacyIndex(p + 1) : 0;
        read.push_back({ParseLegacyIndex(digits), ParseLegacyIndex(value), static_cast<uint32_t>(flags)});
    }
    // Without slice pairs the zone's slice table is left as the load made it.
    if (read.empty())
        return 0;
    const int64_t length = zone->GetSample()->info.frameCount;
    // Adds a closing entry at the sample's end unless the last pair already lies there: slices at
    // 0, 1000 and 2500 in a sample of 4000 frames get a fourth entry, index 3, at 4000.
    if (read.back().position < length)
        read.push_back({static_cast<int32_t>(read.size()), static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)), 0});
    // The table has one place per entry read, so indices are expected to run from 0 without gaps.
    // With three pairs and the closing entry, index 5 is dropped by the check below.
    std::vector<SliceTable::Entry> entries(read.size());
    for (const Read& r : read) {
        // An index outside the table, or a position outside the sample, has no place.
        if (r.index < 0 || r.index >= static_cast<int32_t>(entries.size()) || r.position < 0 || r.position > length) {
            LogLegacyDrop("slice out of range", "slice", std::to_string(r.index).c_str());
            continue;
        }
        entries[static_cast<size_t>(r.index)] = {r.position, static_cast<float>(r.position), r.flags};
    }
    // The length is clamped before the cast so that it fits the same 32-bit range as the
    // positions.
    zone->slices = SliceTable(std::move(entries), static_cast<uint32_t>(std::clamp<int64_t>(length, 0, INT32_MAX)));
    // Has to follow the assignment, since it works on the zone's new table.
    zone->RebuildSlices(true);
    return 0;
}
