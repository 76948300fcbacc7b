#pragma once
// The object readers of the second-generation text patch: each takes the
// parameter list of one element and fills the engine object the element
// describes. Pairs may come in any order; unknown names are skipped and a
// later pair of a name wins. Values that are not finite numbers, and
// indices or counts outside their tables, are dropped with a log line.

#include "engine/patch/BOutputConfiguration.h"
#include "formats/files/BPath.h"
#include "formats/patch/Ts2AttrList.h"

#include <cstddef>
#include <cstdint>

class BAutomationObject;
class BBank;
class BDyxMorphGroup;
class BDyxMorphMap;
class BGroup;
class BLoop;
class BParScript;
class BParSrcMode;
class BParStartCriteria;
class BVoiceLimit;
class BProgram;
class BProgramContainer;
class BTs2PatchParser;
class BZone;

// Walks one list in passes: each pass tests the reader's keys in their
// order, taking the pair at the position when it carries the key tested.
// A pass that took nothing skips the pair.
class Ts2PairScan {
public:
    explicit Ts2PairScan(const Ts2AttrList& list) : list_(list) {}

    bool Done() const { return pos_ >= list_.attrs.size(); }
    void BeginPass();
    void EndPass();
    // Pairs taken so far.
    int32_t Consumed() const { return consumed_; }
    // The whole list, pass by pass: `keys` offers each of the element's keys
    // to the pair at the position. The pairs taken.
    template <typename Keys> static int32_t Walk(const Ts2AttrList& list, Keys&& keys)
    {
        Ts2PairScan s(list);
        while (!s.Done()) {
            s.BeginPass();
            keys(s);
            s.EndPass();
        }
        return s.Consumed();
    }

    // The value when the pair at the position is named `name`; it is taken.
    const char* Take(const char* name);
    // The value when the pair at the position is named `prefix` and then only
    // decimal digits (nine at most), their number in `number`; it is taken.
    const char* TakeNumbered(const char* prefix, int32_t& number);
    // The value when the pair at the position is named `prefix` and more,
    // the more in `rest`; it is taken.
    const char* TakePrefixed(const char* prefix, const char*& rest);
    bool Any(const char* name) { return Take(name) != nullptr; }
    bool Int(const char* name, int64_t& out);
    template <typename T> bool Int(const char* name, T& field)
    {
        int64_t v;
        if (!Int(name, v))
            return false;
        field = static_cast<T>(v); // the field's width, as the format stores it
        return true;
    }
    // Only finite values are stored.
    bool Real(const char* name, float& field);
    bool Real(const char* name, double& field);
    bool Flag(const char* name, uint8_t& field);
    bool Flag(const char* name, bool& field);
    bool Counter(const char* name, uint64_t& field);
    bool Text(const char* name, std::string& field);
    struct Word {
        const char* text;
        int32_t code;
    };
    // A listed word stores its code and ends the pass; any other word is left
    // untaken, so the pair is skipped.
    bool Choice(const char* name, const Word* words, size_t count, int32_t& field);
    // "version": the value, or the one of a directly following second pair,
    // read as a version into `field` (unchanged for 0 or a malformed value).
    bool Version(uint16_t& field);

private:
    const Ts2AttrList& list_;
    size_t pos_ = 0;
    size_t passStart_ = 0;
    bool passEnded_ = false;
    int32_t consumed_ = 0;
};

// The element's version text into a 16-bit version: 0 when it cannot be read
// or both numbers are 0. Only the first 127 characters are looked at.
uint16_t ReadTs2VersionText(const char* text);
// C atof over a text, with non-finite results refused.
bool ReadTs2Real(const char* text, double& out);
// Yes exactly when the text is "yes".
bool ReadTs2Flag(const char* text);
// The output a reference names (channel count << 16 | occurrence), 0 when none.
int32_t ResolveTs2OutputReference(const BOutputConfiguration& outputs, uint32_t reference);
// A stored path made real: a library placeholder leads into the installed
// library (id and key), the factory placeholder into the common files, any
// other path is taken against the patch folder; parent elements are folded.
// The second form takes the instrument's library.
void ResolveTs2StoredPath(BPath& path, int32_t libraryId, int32_t libraryKey, const BPath& patchFolder);
void ResolveTs2StoredPath(BPath& path, const BProgram* program, const BPath& patchFolder);

// --- Readers: each answers the number of pairs it took.
// `programVersion` comes in with the element's version and may be replaced
// by the list's own; `patchFolder` roots a relative wallpaper.
int32_t ReadTs2ProgramParameters(BProgram& program, const Ts2AttrList& list, uint16_t& programVersion,
                                 const BPath& patchFolder);
int32_t ReadTs2ZoneParameters(BZone& zone, const Ts2AttrList& list);
// The group's output reference resolves against `outputs`.
int32_t ReadTs2GroupParameters(BGroup& group, const Ts2AttrList& list, const BOutputConfiguration& outputs);
int32_t ReadTs2PlaybackMode(BParSrcMode& mode, const Ts2AttrList& list);
int32_t ReadTs2StartCriteria(BParStartCriteria& criteria, const Ts2AttrList& list);
int32_t ReadTs2VoiceGroup(BVoiceLimit& limit, const Ts2AttrList& list);
// One assignment of a slot, program (group below 0) or group.
int32_t ReadTs2AutomationObject(BAutomationObject& record, int32_t programIndex, int32_t groupIndex,
                                const Ts2AttrList& list);
int32_t ReadTs2Loop(BLoop& loop, const Ts2AttrList& list);
// The joined list of a zone's slices; nothing without a sample.
int32_t ReadTs2Slices(BZone& zone, const Ts2AttrList& list);
int32_t ReadTs2BankParameters(BBank& rack, const Ts2AttrList& list);
int32_t ReadTs2ContainerParameters(BProgramContainer& slot, const BBank& rack, const Ts2AttrList& list,
                                   bool awaitingParameters);
int32_t ReadTs2OutputMapping(BBank& rack, const Ts2AttrList& list);
int32_t ReadTs2Output(BOutputConfiguration::OutputPartition& output, const Ts2AttrList& list);

// The joined list of a zone's sixteen envelopes; nothing without a sample.
int32_t ReadTs2ZoneEnvelopes(BZone& zone, const Ts2AttrList& list);
// One script slot of an instrument or of the rack.
int32_t ReadTs2Script(BParScript& slot, const Ts2AttrList& list);
// A morph layer or a morph map just appended to the instrument's list.
int32_t ReadTs2MorphGroup(BDyxMorphGroup& group, const Ts2AttrList& list);
int32_t ReadTs2MorphMap(BDyxMorphMap& map, const Ts2AttrList& list);

// The zone's sample: a ZoneSampleLoad result, 1 when the file is not found.
// In a scan it only lists the file (missing or existing, as the scan asks).
int32_t ReadTs2Sample(BTs2PatchParser& parser, const Ts2AttrList& list);

// The conversions of older values once the whole program is read: effect
// modulation amounts, step modulators, Lo-Fi rates, release-trigger envelopes.
void ConvertTs2ProgramValues(BProgram& program, float sampleRate);

// The dispatcher every parser starts with: the current section tells which
// object a list belongs to.
void DispatchTs2Object(BTs2PatchParser& parser, int32_t code, const Ts2AttrList& list, const Ts2AttrList* second,
                       const Ts2Targets* targets);
