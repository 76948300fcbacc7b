/*
 * Turns the name and value lists of a text patch into the engine's own objects, from the rack down
 * to single samples. DispatchTs2Object is the way in: it finds the destination from the object
 * code, the parser's open section and its current indices, then hands the list to a reader. The
 * readers walk their list with Ts2PairScan and hold values whose meaning depends on the version
 * until the walk has ended. Order matters: a zone's parameters come before its sample, which
 * checks their version, the sample before the slices, which need its length, and
 * ConvertTs2ProgramValues after the whole program.
 */
#include "formats/patch/Ts2ObjectReaders.h"

#include "formats/patch/LegacyKeyReaders.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ParameterNameRegistry.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParScript.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/parblocks/BParStartCriteria.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BDyxMorphGroup.h"
#include "engine/patch/BDyxMorphMap.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSampleInfo.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ZoneSampleLoad.h"
#include "engine/processing/DFDStream.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LegacyValueConversions.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/Ts2EffectReaders.h"
#include "formats/patch/Ts2ModulatorReaders.h"
#include "formats/serialization/ResolveMissingFile.h"
#include "gp/LogChannel.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// C atoi: blanks, a sign, digits up to the first other character.
int64_t Ts2Atoi(const char* text)
{
    // Null gives 0, and so does a text without leading digits: "abc" gives 0, "12abc" gives 12 and
    // " -7" gives -7.
    if (text == nullptr)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // The digits gather in an unsigned number because overflow there is defined to wrap, while
    // overflow of a signed number is undefined behaviour. The sign is applied once, at the end.
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<uint64_t>(*text - '0'); // wraps as the 32-bit field would
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

// The size includes the terminating zero, so at most 127 characters of a version text reach the
// parser.
constexpr size_t kVersionBuffer = 128;

} // namespace

// Rewrites the path in place. A library or factory placeholder is replaced first, and what is then
// still relative is set against the patch's folder, so the two steps cannot change places.
// Normalising comes last because the joined path may hold parts to be tidied.
void ResolveTs2StoredPath(BPath& path, int32_t libraryId, int32_t libraryKey, const BPath& patchFolder)
{
    // A placeholder whose folder is not found stays as it is.
    if (path.GetType() == BPath::kTypeLibrary)
        path = path.ResolveAgainstLibrary(libraryId, libraryKey);
    else if (path.GetType() == BPath::kTypeFactory)
        path = path.ResolveAgainstCommonFiles();
    path.MakeAbsolute(patchFolder);
    path.Normalize();
}

// Takes the library id and key from the program, the key being the upper 16 bits of
// libraryProductId: 0x01590000 gives 0x0159. Both fields must therefore be settled before a path
// of that program is resolved. Without a program both are 0.
void ResolveTs2StoredPath(BPath& path, const BProgram* program, const BPath& patchFolder)
{
    ResolveTs2StoredPath(path, program != nullptr ? static_cast<int32_t>(program->libraryID) : 0,
                         program != nullptr ? static_cast<int32_t>(program->libraryProductId >> 16) : 0, patchFolder);
}

// --- Value kinds

uint16_t ReadTs2VersionText(const char* text)
{
    // 0 means "no version" to the callers: Ts2PairScan::Version leaves its field alone on it. Null
    // and a text without a point both end here, so "144" gives 0.
    if (text == nullptr)
        return 0;
    char buffer[kVersionBuffer];
    // A longer text is cut: the buffer is all the format ever provided.
    std::snprintf(buffer, sizeof buffer, "%s", text);
    // Searched in the cut copy, the same text the parser gets, so a point beyond the cut does not
    // count.
    const char* point = std::strchr(buffer, '.');
    if (point == nullptr)
        return 0;
    return ParseLegacyVersion(buffer);
}

// Refuses null, infinities and NaN, and leaves `out` untouched then. A text without a number is
// not refused: strtod gives 0 for it, so "abc" is read as 0.0. Trailing characters are ignored.
bool ReadTs2Real(const char* text, double& out)
{
    if (text == nullptr)
        return false;
    const double v = std::strtod(text, nullptr);
    if (!std::isfinite(v))
        return false;
    out = v;
    return true;
}

// The comparison is exact: "Yes", "1" and "true" are all false, as is null.
bool ReadTs2Flag(const char* text) { return text != nullptr && std::strcmp(text, "yes") == 0; }

// Finds an output by its shape instead of its number. The upper half of the reference is a channel
// count, the lower half says how many outputs of that count to pass over. With outputs of 2, 2, 6
// and 2 channels, 0x00020002 asks for the third 2-channel output and gives index 3, and 0x00060000
// gives index 2.
int32_t ResolveTs2OutputReference(const BOutputConfiguration& outputs, uint32_t reference)
{
    const int32_t channels = static_cast<int32_t>(reference >> 16);
    int32_t occurrence = static_cast<int32_t>(reference & 0xFFFF);
    for (int32_t i = 0; i < BOutputConfiguration::kOutputCount; ++i) {
        const int32_t n = outputs.partitions[i].numChannels;
        // An output without channels ends the list, so partitions behind it are not reached. It
        // also means that a reference with channel count 0 matches nothing and falls through to
        // output 0.
        if (n == 0)
            break;
        // The count goes down on matching outputs alone: the decrement stands behind the && and is
        // not evaluated for another channel count.
        if (n == channels && occurrence-- == 0)
            return i;
    }
    // A reference that fits no output goes to the first one, so the caller gets an index it can
    // use in every case.
    return 0;
}

// --- The pass walk

void Ts2PairScan::BeginPass()
{
    // The start position is kept so that EndPass can tell whether the pass took anything. The flag
    // is cleared because a Choice in the pass before may have closed that pass early.
    passStart_ = pos_;
    passEnded_ = false;
}

void Ts2PairScan::EndPass()
{
    // A pass that took nothing steps over one pair. Without this an unknown name, or a choice with
    // an unknown word, would stay at the front and the walk would never end. The pair stepped over
    // is not added to consumed_, so the count a reader returns shows pairs that were taken.
    if (pos_ == passStart_ && !Done())
        ++pos_;
}

// Looks at the current pair alone and never searches ahead. A reader that names its keys in the
// order of the file takes many pairs in one pass, and pairs in another order are reached in later
// passes, so the order costs time but loses nothing.
const char* Ts2PairScan::Take(const char* name)
{
    if (passEnded_ || Done())
        return nullptr;
    const Ts2Attr& pair = list_.attrs[pos_];
    if (pair.name == nullptr || std::strcmp(pair.name, name) != 0)
        return nullptr;
    ++pos_;
    ++consumed_;
    // A null value comes back as an empty text, because null is the answer for "not taken".
    // Callers can therefore test the result against null alone.
    return pair.value != nullptr ? pair.value : "";
}

// Takes a pair whose name begins with the prefix and has at least one character after it. `rest`
// is set to the part behind the prefix, inside the pair's own name, and stays untouched when
// nothing is taken.
const char* Ts2PairScan::TakePrefixed(const char* prefix, const char*& rest)
{
    if (passEnded_ || Done())
        return nullptr;
    const Ts2Attr& pair = list_.attrs[pos_];
    const size_t length = std::strlen(prefix);
    if (pair.name == nullptr || std::strncmp(pair.name, prefix, length) != 0 || pair.name[length] == '\0')
        return nullptr;
    rest = pair.name + length;
    ++pos_;
    ++consumed_;
    return pair.value != nullptr ? pair.value : "";
}

// Takes names such as "t12", which with the prefix "t" give number 12. The whole rest must be
// digits, so "t", "t1x" and "t-1" are left for another call or for EndPass to step over.
const char* Ts2PairScan::TakeNumbered(const char* prefix, int32_t& number)
{
    if (passEnded_ || Done())
        return nullptr;
    const char* name = list_.attrs[pos_].name;
    const size_t length = std::strlen(prefix);
    if (name == nullptr || std::strncmp(name, prefix, length) != 0)
        return nullptr;
    const char* digits = name + length;
    const size_t count = std::strspn(digits, "0123456789");
    // Nine digits at most keep the number within 32 bits, 999999999 being the largest. The test
    // comes before anything is taken, so a refused name does not move the position.
    if (count == 0 || count > 9 || digits[count] != '\0')
        return nullptr;
    // The checks above guarantee at least one character behind the prefix, so TakePrefixed takes
    // the pair and sets `rest` before it is read.
    const char* rest = nullptr;
    const char* value = TakePrefixed(prefix, rest);
    number = static_cast<int32_t>(std::strtol(rest, nullptr, 10));
    return value;
}

// A text that is not a number is still a taken pair and gives 0; `out` is left alone only when the
// name does not match.
bool Ts2PairScan::Int(const char* name, int64_t& out)
{
    const char* v = Take(name);
    if (v == nullptr)
        return false;
    out = Ts2Atoi(v);
    return true;
}

// Narrowing cannot produce an infinity here, because the double overload refuses sizes beyond the
// float range.
bool Ts2PairScan::Real(const char* name, float& field)
{
    double v = 0.0;
    if (!Real(name, v))
        return false;
    field = static_cast<float>(v);
    return true;
}

// False has two meanings: the name did not match, or the pair was taken but its number was
// refused. In both the field keeps its value, so a flag set on true, as the readers do for the
// tune, means that a usable number was read.
bool Ts2PairScan::Real(const char* name, double& field)
{
    const char* v = Take(name);
    if (v == nullptr)
        return false;
    double value = 0.0;
    // The limit is the float range even for a double field, because the float overload narrows
    // what comes from here. 1e39, for example, is finite as a double but is dropped and logged.
    if (!ReadTs2Real(v, value) || std::fabs(value) > std::numeric_limits<float>::max()) {
        LogLegacyDrop("not a finite number", name, v);
        return false;
    }
    field = value;
    return true;
}

// Writes 0 or 1 and nothing else, so a value other than "yes" actively clears the field instead of
// keeping it.
bool Ts2PairScan::Flag(const char* name, uint8_t& field)
{
    const char* v = Take(name);
    if (v == nullptr)
        return false;
    field = ReadTs2Flag(v) ? 1 : 0;
    return true;
}

bool Ts2PairScan::Flag(const char* name, bool& field)
{
    uint8_t f = 0;
    if (!Flag(name, f))
        return false;
    field = f != 0;
    return true;
}

// Read with strtoull, not Ts2Atoi, so that the full unsigned 64-bit range fits. A number beyond it
// becomes the largest value instead of wrapping.
bool Ts2PairScan::Counter(const char* name, uint64_t& field)
{
    const char* v = Take(name);
    if (v == nullptr)
        return false;
    field = std::strtoull(v, nullptr, 10);
    return true;
}

bool Ts2PairScan::Text(const char* name, std::string& field)
{
    const char* v = Take(name);
    if (v == nullptr)
        return false;
    field = v;
    return true;
}

// Maps a word to its code and closes the pass on a match: no other call takes a pair until the
// next BeginPass. An unknown word is neither taken nor counted and leaves the field as it was. The
// pair then stays at the front until EndPass steps over it.
bool Ts2PairScan::Choice(const char* name, const Word* words, size_t count, int32_t& field)
{
    if (passEnded_ || Done())
        return false;
    const Ts2Attr& pair = list_.attrs[pos_];
    if (pair.name == nullptr || pair.value == nullptr || std::strcmp(pair.name, name) != 0)
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(pair.value, words[i].text) == 0) {
            field = words[i].code;
            ++pos_;
            ++consumed_;
            // Further calls in this pass see the flag and return at once, so the pair after a
            // choice is met from the top of the reader's list again.
            passEnded_ = true;
            return true;
        }
    }
    return false;
}

// True means that a version pair was taken, not that the field changed. Readers that compare
// versions do so after the walk, because this pair may stand anywhere in the list.
bool Ts2PairScan::Version(uint16_t& field)
{
    const char* v = Take("version");
    if (v == nullptr)
        return false;
    // Of two version pairs in a row the second one counts. Both are taken here, so neither is met
    // again as a separate version.
    if (!Done() && list_.attrs[pos_].name != nullptr && std::strcmp(list_.attrs[pos_].name, "version") == 0)
        v = Take("version");
    // A version text that gives 0 must not replace the field, which then keeps the value the
    // reader started with.
    if (const uint16_t version = ReadTs2VersionText(v); version != 0)
        field = version;
    return true;
}

// --- Program

int32_t ReadTs2ProgramParameters(BProgram& p, const Ts2AttrList& list, uint16_t& version, const BPath& patchFolder)
{
    static const Ts2PairScan::Word kCc64[] = {{"cc64_mode_sustain_plus_controller", 0},
                                              {"cc64_mode_sustain_without_controller", 1},
                                              {"cc64_mode_controller_only", 3}};
    // Held outside the program because its unit depends on the version, which may come later in
    // the list. A stored 1.0 means a ratio of 2.0 from version 0x0070 on, and a ratio of 1.0
    // before it.
    float tune = 0.0f;
    bool tuneGiven = false;
    int32_t cc7 = 0;
    bool wallpaperGiven = false;
    std::string wallpaper, credits, author, url;
    // A wider copy of the id: it may still move into the product id during the walk, and the
    // program's field takes the packed form afterwards.
    int64_t libraryId = p.libraryID;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Real("numBytesSamplesTotal", p.numBytesSamplesTotal);
        s.Any("useGroupMIDIChannel");
        s.Int("transpose", p.transpose);
        s.Real("volume", p.volume);
        s.Real("pan", p.pan);
        if (s.Real("tune", tune))
            tuneGiven = true;
        s.Int("lowVelocity", p.lowVelocity);
        s.Int("highVelocity", p.highVelocity);
        s.Int("lowKey", p.lowKey);
        s.Int("highKey", p.highKey);
        s.Int("defaultKeyKeySwitch", p.defaultKeyKeySwitch);
        s.Int("dfdChannelPreloadSize", p.dfdChannelPreloadSize);
        s.Int("libraryID", libraryId);
        s.Int("loadingFlags", p.loadingFlags);
        // With this flag the number read as libraryID belongs in the upper half of the product id.
        // The test runs in every pass, so it does not matter whether the flag or the id comes
        // first: while the upper half is still 0 a later pass tries again. An id of 345 gives a
        // product id of 0x01590000 and leaves 0 for the library id.
        if ((p.loadingFlags & 0x10) != 0 && (p.libraryProductId >> 16) == 0) {
            p.libraryProductId = static_cast<uint32_t>(libraryId & 0xFFFF) << 16;
            libraryId = 0;
        }
        s.Flag("groupSolo", p.groupSolo);
        s.Choice("cc64Mode", kCc64, std::size(kCc64), p.cc64Mode);
        s.Flag("useStdCC_7_10", p.useStdCC_7_10);
        s.Flag("useStdCC_120_123", p.useStdCC_120_123);
        s.Int("cc7MaxVolume", cc7);
        s.Flag("autoLoadMode", p.autoLoadMode);
        // Writes the same field as useStdCC_7_10 above, so when a list holds both names the later
        // pair decides.
        s.Flag("createStdCCAutObj", p.useStdCC_7_10);
        s.Int("activeGroupIdx", p.activeGroupIdx);
        s.Int("scriptIdxEdited", p.scriptIdxEdited);
        s.Flag("ifxBeingEdited", p.ifxBeingEdited);
        s.Int("idxIFXBeingEdited", p.idxIFXBeingEdited);
        s.Flag("sfxBeingEdited", p.sfxBeingEdited);
        s.Flag("mapEditListMode", p.mapEditListMode);
        s.Any("mapEditAutoSelectGroups");
        s.Flag("mapEditLocked", p.mapEditLocked);
        s.Int("idxSFXBeingEdited", p.idxSFXBeingEdited);
        s.Flag("routersOpenSource", p.routersOpenSource);
        s.Flag("routersOpenAmp", p.routersOpenAmp);
        s.Flag("upDownMixOpenGroup", p.upDownMixOpenGroup);
        s.Flag("editorOpenMap", p.editorOpenMap);
        s.Flag("editorOpenSample", p.editorOpenSample);
        s.Flag("editorOpenGroup", p.editorOpenGroup);
        s.Flag("editorOpenScript", p.editorOpenScript);
        s.Flag("editorOpenProp", p.editorOpenProp);
        s.Flag("mapEditSelGroupsOnly", p.mapEditSelGroupsOnly);
        s.Flag("ifxVisible", p.ifxVisible);
        s.Flag("sfxVisible", p.sfxVisible);
        s.Flag("modVisible", p.modVisible);
        s.Int("masterZoneIdx", p.masterZoneIdx);
        s.Int("jembaloNumRowsVisible", p.jembaloNumRowsVisible);
        s.Int("jembaloNumColumnsVisible", p.jembaloNumColumnsVisible);
        s.Flag("jembaloIRCVisible", p.jembaloIRCVisible);
        s.Int("perfViewScriptIdx", p.perfViewScriptIdx);
        s.Int("zurIconIdx", p.zurIconIdx);
        s.Text("instrumentCredits", credits);
        s.Text("instrumentAuthor", author);
        s.Text("instrumentURL", url);
        s.Int("instrumentZur1", p.instrumentZur1);
        s.Int("instrumentZur2", p.instrumentZur2);
        s.Int("instrumentZur3", p.instrumentZur3);
        if (s.Text("wallpaperFile", wallpaper))
            wallpaperGiven = true;
        s.Version(version);
    });
    // The local starts at 0, so a list without this pair sets the program's value to 0 instead of
    // keeping the old one. The credit, author and URL texts below behave the same way and become
    // empty.
    p.cc7MaxVolume = cc7;
    // From 0x0070 on the tune is stored in octaves. Without a tune the
    // program keeps its own: a ratio of 0 would silence it.
    if (tuneGiven)
        p.tune = version >= 0x0070 ? std::exp2(tune) : tune;
    p.instrumentCredits = credits;
    p.instrumentAuthor = author;
    p.instrumentURL = url;
    // The decimal digits of the id are its hexadecimal nibbles.
    const uint32_t id = static_cast<uint32_t>(libraryId);
    // 345 becomes 3 * 0x100 + 4 * 0x10 + 5 = 0x345, and 1234 becomes 0x1234. The thousands are not
    // reduced to one digit: 12345 puts 12 in front and gives 0xC345.
    p.libraryID = (id / 1000) * 0x1000 + (id / 100 % 10) * 0x100 + (id / 10 % 10) * 0x10 + id % 10;
    // Set after the walk, so the value the file holds cannot clear it.
    p.loadingFlags |= 0x20;
    // Resolved with the packed id, the one the installed libraries and the samples use.
    p.wallpaperFile = BPath();
    // The path was emptied just above, so a list without a wallpaper, or with an empty text,
    // leaves the program without one and not with that of an earlier load.
    if (wallpaperGiven && !wallpaper.empty() && p.wallpaperFile.SetFromStoredString(BPoolString(wallpaper.c_str())))
        ResolveTs2StoredPath(p.wallpaperFile, &p, patchFolder);
    return consumed;
}

// --- Zone and loops

int32_t ReadTs2ZoneParameters(BZone& z, const Ts2AttrList& list)
{
    static const Ts2PairScan::Word kGrid[] = {
        {"grid_mode_none", 0}, {"grid_mode_fixed", 1}, {"grid_mode_auto", 2}};
    // Set before the walk so that a list without the pair ends up with -1 and not with an older
    // value of the zone.
    z.sampleStartModRange = -1;
    int32_t start = 0;
    int32_t end = 0;
    bool panGiven = false; // stored as it is read
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        // Takes its keys from the same scan, so they share the pass with the keys below. Start and
        // end come back in locals because they are fitted together once the whole list is known.
        ReadLegacyZoneKeys(s, z, start, end, panGiven);
        s.Int("sampleStartModRange", z.sampleStartModRange);
        s.Int("morphGroupIdx", z.morphGroupIdx);
        s.Choice("gridMode", kGrid, std::size(kGrid), z.gridMode);
        s.Int("fixedUnitNum", z.fixedUnitNum);
        s.Int("fixedUnitDenom", z.fixedUnitDenom);
        s.Int("measureNum", z.measureNum);
        s.Int("measureDenom", z.measureDenom);
        s.Real("tempoScaling", z.tempoScaling);
        s.Any("propagateToSliceList");
        s.Flag("selected", z.selected);
        s.Int("zoomScaleX", z.zoomScaleX);
        s.Real("zoomScaleY", z.zoomScaleY);
        s.Int("selectedLoopIdx", z.selectedLoopIdx);
        s.Int("zleIdxDisplayed", z.zleIdxDisplayed);
        s.Int("grooveBoxID", z.grooveBoxID);
        s.Int("jembaloMapPos", z.jembaloMapPos);
        s.Int("jembaloMapPosGrabStart", z.jembaloMapPosGrabStart);
        s.Int("curEditorTab", z.curEditorTab);
        // Later steps depend on this field: ReadTs2Sample uses stored sample information from
        // 0x0092 on and derives the bar and tempo itself below 0x0080.
        s.Version(z.storedVersion);
    });
    FitLegacyZoneRanges(z, start, end);
    if (z.curEditorTab == 3)
        z.curEditorTab = 0;
    return consumed;
}

int32_t ReadTs2Loop(BLoop& loop, const Ts2AttrList& list)
{
    static const Ts2PairScan::Word kModes[] = {
        {"oneshot", BLoop::kModeOneShot}, {"until_end", BLoop::kModeUntilEnd}, {"until_release", BLoop::kModeUntilRelease}};
    // The defaults must be in place before the walk: an unknown mode word leaves the field alone,
    // so such a loop plays until the end.
    loop.mode = BLoop::kModeUntilEnd;
    loop.xfadeLength = 0;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        ReadLegacyLoopKeys(s, loop);
        s.Choice("mode", kModes, std::size(kModes), loop.mode);
        s.Version(loop.storedVersion);
    });
    // Runs after the walk because the loop's values can be settled against each other only when
    // all of them have been read.
    SettleLegacyLoop(loop);
    return consumed;
}

int32_t ReadTs2Slices(BZone& zone, const Ts2AttrList& list)
{
    // The positions are checked against the sample's length, so the sample must have been loaded
    // first. Without one no pair is read and the count is 0.
    if (!zone.HasSample())
        return 0;
    struct Read {
        int32_t index;
        int32_t position;
        int32_t flags;
    };
    std::vector<Read> read;
    // Kept between passes, so a value the next entry leaves out repeats the one before it. For
    // index 0, pos 100, flags 1, index 1, pos 200 the entries are (0, 100, 1) and (1, 200, 1). One
    // pass takes one entry as long as the three names keep this order.
    Read held{0, 0, 0};
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        const int32_t before = s.Consumed();
        s.Int("index", held.index);
        s.Int("pos", held.position);
        s.Int("flags", held.flags);
        // A pass of other pairs adds no entry.
        if (s.Consumed() != before)
            read.push_back(held);
    });
    const int64_t length = zone.GetSample()->info.frameCount;
    // The table has as many places as entries were read, so the indices are expected to run from 0
    // without gaps. With three entries an index of 5 is dropped, and a place nobody fills keeps
    // the default entry. Of two entries with the same index the later one stays.
    std::vector<SliceTable::Entry> entries(read.size());
    for (const Read& r : read) {
        // An index outside the table, or a position outside the sample, has no place.
        if (r.index < 0 || r.index >= static_cast<int32_t>(entries.size()) || r.position < 0 || r.position > length) {
            LogLegacyDrop("slice out of range", "index", std::to_string(r.index).c_str());
            continue;
        }
        entries[static_cast<size_t>(r.index)] = {r.position, static_cast<float>(r.position), uint32_t(r.flags)};
    }
    // The frame count has 64 bits, while the table takes 32: it is held to 0..INT32_MAX so that
    // the conversion cannot wrap.
    zone.slices = SliceTable(std::move(entries), static_cast<uint32_t>(std::clamp<int64_t>(length, 0, INT32_MAX)));
    // Follows the assignment above, since the rebuild works on the table the zone now holds.
    zone.RebuildSlices(true);
    return consumed;
}

// --- Groups, source modes, start criteria, voice groups

int32_t ReadTs2GroupParameters(BGroup& g, const Ts2AttrList& list, const BOutputConfiguration& outputs)
{
    static const Ts2PairScan::Word kQuality[] = {{"normal", 0}, {"high", 1}, {"ultra", 2}};
    // Held until the walk has ended, because the group's version decides whether it is a ratio or
    // octaves: 1.0 gives 2.0 from 0x0090 on and stays 1.0 before that.
    float tune = 0.0f;
    bool tuneGiven = false;
    // The field's 32 bits: 2147483648 and above read negative, as stored.
    int32_t reference = 0;
    bool panGiven = false; // stored as it is read
    char key[32];
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        ReadLegacyGroupKeys(s, g, panGiven);
        if (s.Real("tune", tune))
            tuneGiven = true;
        s.Int("outputMask", reference);
        s.Int("midiChannel", g.midiChannel);
        s.Int("voiceGroup", g.voiceGroup);
        s.Flag("groupPurged", g.groupPurged);
        // The routing variants keep the group's own routing.
        for (int32_t n = 1; n <= 16; ++n) {
            std::snprintf(key, sizeof key, "outRouting_%d", n);
            s.Any(key);
        }
        s.Int("fxIdxAmpSplitPoint", g.fxIdxAmpSplitPoint);
        s.Flag("selectedInGroupEditor", g.selectedInGroupEditor);
        s.Flag("zonesVisibleInMapListView", g.zonesVisibleInMapListView);
        s.Int("jembaloCellColor", g.jembaloCellColor);
        s.Flag("fxBeingEdited", g.fxBeingEdited);
        s.Int("idxFXBeingEdited", g.idxFXBeingEdited);
        s.Int("grooveBoxID", g.grooveBoxID);
        s.Choice("interpQuality", kQuality, std::size(kQuality), g.interpQuality);
        s.Any("interpQualityOffline");
        s.Flag("muted", g.muted);
        s.Flag("soloed", g.soloed);
        s.Version(g.storedVersion);
    });
    // Before 0x0080 a channel of 0 is turned into -1; from that version on 0 is an ordinary value
    // and is kept. The test waits for the end of the walk because the version pair is the last one
    // looked for.
    if (g.storedVersion < 0x0080 && g.midiChannel == 0)
        g.midiChannel = -1;
    // From 0x0090 on the tune is stored in octaves; without one the group keeps its own.
    if (tuneGiven)
        g.tune = g.storedVersion >= 0x0090 ? std::exp2(tune) : tune;
    // The voice group indexes the program's table later.
    if (g.voiceGroup < -1 || g.voiceGroup >= BProgram::kVoiceLimitCount) {
        LogLegacyDrop("voice group out of range", "voiceGroup", std::to_string(g.voiceGroup).c_str());
        g.voiceGroup = -1;
    }
    // A negative reference bypasses the lookup and gives -1. Others are resolved against the
    // outputs as they are at this moment, so the rack's outputs have to be read before the groups
    // that refer to them.
    g.output = reference < 0 ? -1 : ResolveTs2OutputReference(outputs, static_cast<uint32_t>(reference));
    return consumed;
}

int32_t ReadTs2PlaybackMode(BParSrcMode& m, const Ts2AttrList& list)
{
    static const Ts2PairScan::Word kTypes[] = {{"tone_machine", 1},   {"time_machine", 3},   {"streaming", 4},
                                               {"slice_machine", 5},  {"time_machine2", 6},  {"sp1200_machine", 7},
                                               {"mpc60_machine", 8}};
    uint8_t retrigger = 0;
    bool formantGiven = false;
    // Starts at 0, so a list without a version is treated as the oldest kind and goes through both
    // conversions below.
    uint16_t version = 0;
    int32_t sp1200 = m.option534;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Choice("type", kTypes, std::size(kTypes), m.sourceMode);
        ReadLegacySourceModeKeys(s, m, retrigger, formantGiven);
        s.Flag("legato", m.legato);
        s.Int("sp1200Filter", sp1200);
        s.Flag("zoneLockedSpeed", m.speedLock);
        s.Version(version);
    });
    m.option534 = sp1200;
    // Before 0x0090 the value comes from the retrigger key, which replaces whatever a legato pair
    // has set. Without a retrigger pair the local is still 0 and legato is off.
    if (version < 0x0090)
        m.legato = retrigger != 0;
    // Both conditions are needed: a shift the list did not hold is not an old ratio, and
    // converting it would change the mode's own value.
    if (version < 0x0100 && formantGiven) {
        // A ratio of 0 or below has no octave value: the shift stays neutral.
        m.formantShift = LegacyFormantOctaves(m.formantShift);
    }
    return consumed;
}

// Values go straight into the criteria, whose arrays have a fixed order: keys holds the lowest and
// highest key, controller holds the controller number followed by its lowest and highest value. An
// unknown word for the mode or the link leaves that field as it was.
int32_t ReadTs2StartCriteria(BParStartCriteria& c, const Ts2AttrList& list)
{
    static const Ts2PairScan::Word kModes[] = {{"on_key", 1},       {"on_controller", 2}, {"cycle_round_robin", 3},
                                               {"cycle_random", 4}, {"slice_trigger", 5}};
    static const Ts2PairScan::Word kLinks[] = {{"and", 0}, {"and_not", 1}, {"or", 2}};
    uint16_t version = 0;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Choice("mode", kModes, std::size(kModes), c.kind);
        s.Int("key_min", c.keys[0]);
        s.Int("key_max", c.keys[1]);
        s.Int("controller", c.controller[0]);
        s.Int("cc_min", c.controller[1]);
        s.Int("cc_max", c.controller[2]);
        s.Int("cycleClass", c.roundRobinValue);
        s.Int("sliceZoneIdx", c.slice[0]);
        s.Int("sliceZoneSliceIdx", c.slice[1]);
        s.Flag("sequencerOnly", c.sliceSwitch);
        s.Choice("nextCriteria", kLinks, std::size(kLinks), c.link);
        s.Version(version);
    });
    return consumed;
}

int32_t ReadTs2VoiceGroup(BVoiceLimit& v, const Ts2AttrList& list)
{
    static const Ts2PairScan::Word kModes[] = {
        {"kill_any", 0}, {"kill_oldest", 1}, {"kill_newest", 2}, {"kill_highest", 3}, {"kill_lowest", 4}};
    std::string name;
    // The mode passes through a 32-bit local because Choice writes an int32_t while the member is
    // 16 bits wide. The voice count is read with 64 bits so that the clamp sees the number itself
    // and not a wrapped one.
    int32_t mode = v.mode;
    int64_t voices = v.maxNumVoices;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Text("name", name);
        s.Choice("mode", kModes, std::size(kModes), mode);
        s.Flag("preferReleased", v.preferReleased);
        s.Int("maxNumVoices", voices);
        s.Int("msFadeTime", v.msFadeTime);
        s.Int("exclusionGroup", v.exclusionGroup);
        s.Version(v.storedVersion);
    });
    // The count sizes the voice pool: it is held to the pool's limit.
    v.maxNumVoices = ClampLegacyVoiceCount(voices);
    v.mode = static_cast<uint16_t>(mode);
    // An empty or absent name keeps the one the voice group already has.
    if (!name.empty())
        v.name = name;
    return consumed;
}

// --- Automation

int32_t ReadTs2AutomationObject(BAutomationObject& a, int32_t programIndex, int32_t groupIndex,
                                const Ts2AttrList& list)
{
    static const Ts2PairScan::Word kModes[] = {{"unknown", 0}, {"midi_ctrl", 1}, {"host_par", 2}};
    // The owner comes from the caller and not from the list. A group index of -1 marks a record
    // that belongs to no group, which also decides the generic index below.
    a.programIndex = programIndex;
    a.groupIndex = groupIndex;
    uint8_t sendInInsertChain = 0;
    std::string tag;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Version(a.storedVersion);
        s.Choice("adressMode", kModes, std::size(kModes), a.kind);
        s.Flag("softTakeOver", a.softTakeOver);
        s.Flag("programSendFXIsInInsertChain", sendInInsertChain);
        s.Int("adress", a.number);
        if (s.Text("parTag", tag))
            a.parameterId = LookupParameterId(tag);
        s.Int("objIdx", a.slot);
        s.Real("rangeFrom", a.rangeMin);
        s.Real("rangeTo", a.rangeMax);
    });
    // Older files kept the tune's range in a third of today's span around its middle.
    if (a.storedVersion < 0x0070 && a.parameterId == 413) {
        // Shrinks both ends of the range towards 0.5. A full range of 0 to 1 becomes about 0.333
        // to 0.667, and 0.5 stays where it is.
        for (float* r : {&a.rangeMin, &a.rangeMax})
            *r = *r >= 0.5f ? 0.5f + (*r - 0.5f) * 0.33333334f : 0.5f - (0.5f - *r) * 0.33333334f;
    }
    // The generic index follows from the owner and the parameter id. A group's record gets 0;
    // otherwise ids 19 to 322 get 1, ids 325 to 409 get 1 or 0 by the insert chain flag, and the
    // rest, 323 and 324 among them, get -1. It runs after the walk because the flag and the
    // parameter name may come in either order.
    const int32_t id = a.parameterId;
    if (groupIndex >= 0)
        a.genericIndex = 0;
    else if (id >= 19 && id <= 322)
        a.genericIndex = 1;
    else if (id >= 325 && id <= 409)
        a.genericIndex = sendInInsertChain != 0 ? 1 : 0;
    else
        a.genericIndex = -1;
    a.toggleMode = BAutomationObject::ToggleModeFor(id);
    return consumed;
}

namespace {

// A new record at the end of `records`: kept only when it names a known
// parameter and repeats no earlier record.
void AppendTs2Assignment(BHeapArray<BAutomationObject>& records, BModelServices* engine, int32_t programIndex,
                         int32_t groupIndex, const Ts2AttrList& list, int32_t capacity)
{
    // The count before growing is also the index of the new record and the size to return to when
    // the record is not kept.
    const int32_t count = records.GetCount();
    // A capacity of 0 means no limit, which is what program and slot records are called with;
    // group records pass the group's own capacity.
    if (capacity > 0 && count >= capacity) {
        LogLegacyDrop("assignment list full", "AutObj", std::to_string(count).c_str());
        return;
    }
    // Success is checked twice, by the result and by the new count, because the next line indexes
    // the added place.
    if (records.SetCount(count + 1) != 0 || records.GetCount() != count + 1)
        return;
    BAutomationObject& record = records[count];
    // Starts from defaults, since the list may leave out any field and the comparison below needs
    // defined values.
    record = BAutomationObject();
    ReadTs2AutomationObject(record, programIndex, groupIndex, list);
    record.engine = engine;
    bool keep = record.parameterId != 0;
    // Compares with the earlier records alone, not with the new one itself, and stops at the first
    // match. The first of two equal assignments therefore stays.
    for (int32_t i = 0; keep && i < count; ++i)
        keep = !BAutomationObject::IsSameAssignment(records[i], record);
    if (!keep)
        records.SetCount(count);
}

} // namespace

// --- Rack, slots and outputs

int32_t ReadTs2BankParameters(BBank& rack, const Ts2AttrList& list)
{
    float ignoredVolume = 0.0f;
    float ignoredTune = 0.0f;
    // A flat copy of the paged display order, where slot n is at page n / kSlotsPerRackPage and
    // column n % kSlotsPerRackPage. It starts with the rack's present order, so a slot without a
    // reorderIdx pair keeps its place.
    int32_t order[BBank::kSlotCount];
    for (int32_t n = 0; n < BBank::kSlotCount; ++n)
        order[n] = rack.displayOrder[n / BBank::kSlotsPerRackPage][n % BBank::kSlotsPerRackPage];
    char key[64];
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Flag("loadPurged", rack.loadPurged);
        s.Flag("showMultiScript", rack.showMultiScript);
        s.Any("libraryID");
        s.Any("loadingFlags");
        s.Real("masterVolume", ignoredVolume);
        s.Real("masterTune", ignoredTune);
        // The names carry the slot number in three digits, such as "solo_slot007". Slots in rising
        // order are taken in one pass; another order needs more passes and gives the same result.
        for (int32_t n = 0; n < BBank::kSlotCount; ++n) {
            // Read with 64 bits so that the range test sees the real number: 65537 is refused
            // here, while in the 16-bit field it would pass as 1.
            int64_t channel = 0;
            std::snprintf(key, sizeof key, "midiChannel_slot%03d", n);
            // The channel indexes the port tables later: outside them it is dropped.
            if (s.Int(key, channel)) {
                if (channel >= 0 && channel <= 64)
                    rack.slotNumbers[n] = static_cast<uint16_t>(channel);
                else
                    LogLegacyDrop("slot MIDI channel out of range", key, std::to_string(channel).c_str());
            }
            std::snprintf(key, sizeof key, "solo_slot%03d", n);
            s.Flag(key, rack.slotFlags[n][BBank::kSlotSolo]);
            std::snprintf(key, sizeof key, "mute_slot%03d", n);
            s.Flag(key, rack.slotFlags[n][BBank::kSlotMute]);
            // At most four levels per slot are looked for, even if the rack has more sends, and
            // the first condition keeps the index inside the array when it has fewer.
            for (int32_t a = 0; a < BBank::kAuxSendCount && a < 4; ++a) {
                std::snprintf(key, sizeof key, "auxSendLevel%d_slot%03d", a, n);
                s.Real(key, rack.slotSendLevels[n][a]);
            }
            std::snprintf(key, sizeof key, "reorderIdx_%03d", n);
            s.Int(key, order[n]);
        }
        s.Any("origSubDir");
        s.Any("origSaveMode");
        s.Any("origAbsolutePaths");
        s.Any("origCompressedSamples");
    });
    // The rack plays at the application's levels, not at the file's.
    rack.masterVolume[0] = rack.masterVolume[1] = BAppSettings::Get().GetMasterVolumeGain();
    rack.masterTune = BAppSettings::Get().GetMasterTuneRatio();
    for (int32_t n = 0; n < BBank::kSlotCount; ++n)
        rack.displayOrder[n / BBank::kSlotsPerRackPage][n % BBank::kSlotsPerRackPage] = order[n];
    // Repeated or foreign numbers take the unused ones.
    rack.NormaliseReorderTables();
    return consumed;
}

int32_t ReadTs2ContainerParameters(BProgramContainer& slot, const BBank& rack, const Ts2AttrList& list,
                                   bool awaitingParameters)
{
    // Parameters are applied only while the slot is waiting for them. Otherwise the slot stays
    // untouched and the full pair count is returned, so the list passes for completely read. The
    // dispatcher clears the waiting state after the first list.
    if (!awaitingParameters)
        return static_cast<int32_t>(list.attrs.size());
    uint32_t reference = 0;
    int16_t playingEntry = int16_t(slot.GetPlayingEntry());
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Int("output", slot.outputId);
        s.Flag("loadPurged", slot.loadPurged);
        s.Flag("tableOpen", slot.tableOpen);
        s.Flag("smallRackUnit", slot.smallRackUnit);
        s.Flag("auxSendsVisible", slot.auxSendsVisible);
        s.Any("libraryID");
        s.Any("loadingFlags");
        s.Int("curProgramChangeNum", playingEntry);
        s.Int("outputMask", reference);
        s.Real("volume", slot.volume);
        s.Real("pan", slot.pan);
        s.Any("origSubDir");
        s.Any("origSaveMode");
        s.Any("origAbsolutePaths");
        s.Any("origCompressedSamples");
        s.Any("hasBeenSaved");
    });
    slot.SetPlayingEntry(playingEntry);
    // Without an outputMask pair the reference is 0, which gives output 0. As with groups, the
    // rack's outputs must already stand.
    slot.outputIndex = ResolveTs2OutputReference(rack.GetOutputConfiguration(), reference);
    return consumed;
}

int32_t ReadTs2OutputMapping(BBank& rack, const Ts2AttrList& list)
{
    BOutputConfiguration& outputs = rack.GetOutputConfiguration();
    char key[32];
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        for (int32_t n = 0; n < BOutputConfiguration::kOutputCount; ++n) {
            std::snprintf(key, sizeof key, "physOutMapping_%d", n);
            s.Int(key, outputs.channelMap[n]);
        }
    });
    return consumed;
}

int32_t ReadTs2Output(BOutputConfiguration::OutputPartition& output, const Ts2AttrList& list)
{
    using Output = BOutputConfiguration::OutputPartition;
    std::string name;
    // Both numbers are read with 64 bits although the fields have 16, so the range tests below
    // work on what the text says. 65537 as an aux index would otherwise arrive as 1.
    int64_t channels = output.numChannels;
    int64_t aux = output.auxIdx;
    float volume = output.volume;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Text("name", name);
        s.Int("numChannels", channels);
        s.Int("auxIdx", aux);
        s.Real("volume", volume);
        s.Version(output.storedVersion);
    });
    // An output carries at most 16 channels: a larger count would break the channel budget.
    if (channels < 0 || channels > Output::kMaxChannels) {
        LogLegacyDrop("output channel count out of range", "numChannels", std::to_string(channels).c_str());
        // 20 channels become 16 and -2 become 0, so the output is kept with a count it can carry.
        channels = std::clamp<int64_t>(channels, 0, Output::kMaxChannels);
    }
    // The text's number is wider than the field: one it cannot hold would wrap
    // into another number, so it names no aux output. Within the field the
    // number is kept, as the binary form keeps it.
    if (aux < std::numeric_limits<int16_t>::min() || aux > std::numeric_limits<int16_t>::max()) {
        LogLegacyDrop("aux index out of range", "auxIdx", std::to_string(aux).c_str());
        aux = -1;
    }
    output.numChannels = static_cast<int16_t>(channels);
    output.auxIdx = static_cast<int16_t>(aux);
    output.volume = volume;
    // An absent name empties the output's name, unlike a voice group's, which is kept.
    output.name = name;
    return consumed;
}

// --- Sample

namespace {

// Sample width in bits for a stored format number. 0 stands for an unknown number, and
// ReadTs2Sample then leaves the stored information aside.
int32_t Ts2BitsOfFormat(int32_t format)
{
    switch (format) {
    case 0:
    case 4:
    case 7:
    case 8: return 32;
    case 1:
    case 21: return 8;
    case 2:
    case 5: return 16;
    case 3:
    case 6: return 24;
    default: return 0;
    }
}

// The last-write time in seconds; the container's for a path into one.
bool Ts2FileSeconds(const BPath& path, int64_t& seconds)
{
    int64_t ns = 0;
    // False is returned when neither the path nor a container around it has a time. `seconds` is
    // not written then, and the caller treats the stored sample information as out of date.
    if (!path.GetFileTime(ns, 2)) {
        BPath container;
        BPath inner;
        if (!path.SplitContainerPath(container, inner) || !container.GetFileTime(ns, 2))
            return false;
    }
    seconds = ns / 1000000000;
    return true;
}

// The size of the file itself, or of the container for a path into one, because stored offsets
// count from the start of that file. A failure gives 0, and the range test of the caller then
// refuses any sample with data.
uint64_t Ts2FileSize(const BPath& path)
{
    std::filesystem::path fs;
    BPath container;
    BPath inner;
    if (!path.ToFileSystemPath(fs) && (!path.SplitContainerPath(container, inner) || !container.ToFileSystemPath(fs)))
        return 0;
    std::error_code error;
    // The overload with an error code does not throw when the file is missing or unreadable.
    const uintmax_t size = std::filesystem::file_size(fs, error);
    return error ? 0 : static_cast<uint64_t>(size);
}

} // namespace

// Reads the list completely before anything is decided, because a scan needs just the path while a
// load needs nearly all the values. Unlike the other readers it returns a load status and not a
// pair count, which the dispatcher tests for an abort by the user.
int32_t ReadTs2Sample(BTs2PatchParser& parser, const Ts2AttrList& list)
{
    // Both may be null: a scan can run without an engine, and a path is then resolved with library
    // id 0.
    BProgram* program = parser.engine != nullptr ? FaceOf(parser.engine)->GetProgram(parser.currentProgram) : nullptr;
    BZone* zone = program != nullptr ? program->GetZone(parser.currentZone) : nullptr;
    std::string file;
    std::string storedName;
    uint64_t storedTime = 0;
    uint8_t isVolatile = 0;
    uint8_t purged = 0;
    int32_t uniqueId = -1;
    uint64_t lastPlayed = 0;
    // The starting values mean "not given" and are chosen to fail the test for `usable` further
    // down. The exception is `expected`, where -1 is accepted and makes the size come from the
    // frame count.
    int64_t format = -1, rate = 0, channels = 0, frames = 0, audioOffset = -1, containerOffset = -1, root = -1,
            expected = -1;
    float tuning = 1.0f;
    uint8_t little = 1;
    Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Text("file_ex2", file);
        s.Text("file_pbn", storedName);
        s.Counter("lastFileModified", storedTime);
        s.Flag("isVolatile", isVolatile);
        s.Flag("purged", purged);
        s.Int("uniqueID", uniqueId);
        s.Counter("lastPlayed", lastPlayed);
        s.Int("sampleDataType", format);
        s.Int("sampleRate", rate);
        s.Int("numChannels", channels);
        s.Int("numFrames", frames);
        s.Int("fileOffsetAudio", audioOffset);
        s.Int("fileOffsetContainer", containerOffset);
        s.Int("rootNote", root);
        s.Real("tuning", tuning);
        s.Flag("littleEndian", little);
        s.Int("expectedDataSize", expected);
    });
    BPath path;
    if (!file.empty() && path.SetFromStoredString(BPoolString(file.c_str())))
        ResolveTs2StoredPath(path, program, parser.patchPath.GetFolder());
    if (parser.scanOnly) {
        // The comparison selects both kinds of scan: with collectMissing set it inserts paths that
        // do not exist, without it paths that do. A scan ends here and changes no zone.
        if (parser.scanList != nullptr && !path.IsEmpty() && path.Exists() != parser.collectMissing)
            parser.scanList->Insert(path);
        return 0;
    }
    if (zone == nullptr)
        return ZoneSampleLoad::kZoneSampleNone;
    // Set before the file is looked for, so the zone keeps its id and purge state even when the
    // sample cannot be found.
    zone->uniqueID = uniqueId;
    zone->lastPlayed = lastPlayed;
    zone->purged = zone->purgeMark = purged;
    const BPath found = ResolveMissingFile(path, GetSharedMissingFileTable());
    if (found.IsEmpty())
        return ZoneSampleLoad::kZoneSampleNone;
    int64_t fileSeconds = 0;
    const bool timeKnown = Ts2FileSeconds(found, fileSeconds);
    // Every value must have been stored, and the zone's version must be new enough, before the
    // sample's description is taken from the patch.
    const bool usable = zone->storedVersion >= 0x0092 && format != -1 && rate >= 1 && channels >= 1 &&
                        audioOffset >= 0 && containerOffset >= 0 && root >= 0 && expected >= -1 && frames >= 0;
    // The file counts as unchanged when its time is within 7 seconds of the stored one, in either
    // direction: a difference of 7 passes, 8 does not.
    const bool fresh = timeKnown && std::llabs(fileSeconds - static_cast<int64_t>(storedTime)) <= 7;
    BSampleInfo info;
    bool useInfo = false;
    if (usable && fresh) {
        const int32_t bits = Ts2BitsOfFormat(static_cast<int32_t>(format));
        // Without a stored size it is frames times bytes per frame: 48000 frames of 16 bits in 2
        // channels give 48000 * 2 * 2 = 192000.
        const int64_t size = expected >= 0 ? expected : frames * (bits / 8) * channels;
        // Stored positions are trusted only while they lie within the file.
        const uint64_t fileSize = Ts2FileSize(found);
        // The offset is tested first because the sizes are unsigned: fileSize - audioOffset would
        // wrap to a huge number for an offset beyond the end. With a file of 1000 bytes and an
        // offset of 44, a size of 956 still fits and 957 does not.
        if (bits > 0 && size >= 0 && static_cast<uint64_t>(audioOffset) <= fileSize &&
            static_cast<uint64_t>(size) <= fileSize - static_cast<uint64_t>(audioOffset) &&
            static_cast<uint64_t>(containerOffset) <= fileSize) {
            info.valid = 1;
            info.formatCode = static_cast<int32_t>(format);
            info.sampleRate = static_cast<int32_t>(rate);
            info.channelCount = static_cast<int32_t>(channels);
            info.frameCount = frames;
            info.dataOffset = audioOffset;
            info.headerOffset = containerOffset;
            info.rootKey = static_cast<int32_t>(root);
            info.tuneFactor = tuning;
            // The patch stores the opposite sense. Without the pair `little` is 1, so the data is
            // taken as little-endian.
            info.bigEndian = little != 0 ? 0 : 1;
            info.dataLength = size;
            // Comes after the fields above because it works on the filled description.
            DFDStream::ComputeStartPosition(info, bits, info.channelCount, frames);
            useInfo = true;
        } else {
            LogLegacyDrop("stored sample information beyond the file", "fileOffsetAudio", file.c_str());
        }
    }
    // A zone is loaded purged when the patch says so, or when samples are loaded in the
    // background. The second case does not touch zone->purged, which keeps the file's value.
    const bool purge = purged != 0 || BAppSettings::Get().loadSamplesInBackground;
    const int32_t status =
        LoadZoneSample(parser.engine, program, *zone, found, purge, true, useInfo ? &info : nullptr, nullptr, true);
    // Stands before the early return so that the description's block offsets are released whether
    // or not the load gave the zone a sample. It must not move above the load, which is handed a
    // pointer to `info`.
    info.ReleaseBlockOffsets();
    if (!zone->HasSample())
        return status;
    if (zone->storedVersion < 0x0080) {
        // Zones this old get a bar of 4/4 and a tempo worked out from the sample's length,
        // replacing what the parameters have set.
        zone->measureNum = 4;
        zone->measureDenom = 4;
        zone->tempoScaling = 1.0f;
        const BSamplePoolItem* sample = zone->GetSample();
        const double seconds = sample->info.sampleRate > 0
                                   ? double(sample->info.frameCount) / double(sample->info.sampleRate)
                                   : 0.0;
        // A 4/4 bar lasting the whole sample has 240 / seconds beats per minute, and the scaling
        // doubles until that reaches 70. A sample of 8 seconds gives 30, then 60, then 120, so the
        // scaling ends at 4; one of 2 seconds gives 120 and stays at 1. The condition keeps a
        // sample without length or rate out of the division.
        if (seconds > 0.0)
            while (240.0 / seconds * zone->tempoScaling < 70.0)
                zone->tempoScaling *= 2.0f;
    }
    return status;
}

// --- After the program

void ConvertTs2ProgramValues(BProgram& program, float sampleRate)
{
    // Runs over a program whose groups have all been read. The groups are converted first, then
    // the program's own values, and the effect references are linked last, when the effects they
    // point to have their final form. A step modulator that cannot be converted is logged and the
    // rest goes on.
    for (int32_t g = 0; g < program.GetGroupCount(); ++g) {
        BGroup& group = *program.GetGroup(g);
        group.ConvertLegacyEffectModAmounts(sampleRate);
        if (!group.ConvertLegacyStepModulators())
            LogLegacyDrop("step modulator left as it was", "Arpegg", group.name.c_str());
        group.ConvertLegacyLoFiRate();
        group.FlagReleaseTriggerEnvelopes();
    }
    program.ConvertLegacyLoFiRate();
    program.RelinkLegacyEffectReferences();
}

// --- Dispatch

namespace {

// The targets of a modulator with their names and shapes, taken out of it.
std::unique_ptr<BParModBase> TakeTs2Targets(BParModBase& from)
{
    // Tables and curves are moved and not copied, so the source loses them. The caller must
    // therefore reset or discard that modulator afterwards, as the dispatcher does.
    auto kept = std::make_unique<BParModBase>();
    kept->SetDefaults();
    for (int32_t i = 0; i < BParModBase::kMaxAssignments; ++i) {
        kept->assignments[i].CopyValuesFrom(from.assignments[i]);
        kept->assignments[i].table = std::move(from.assignments[i].table);
        kept->assignments[i].curve = std::move(from.assignments[i].curve);
        kept->assignmentNames[i] = from.assignmentNames[i];
    }
    kept->assignmentCount = from.assignmentCount;
    return kept;
}

void PutTs2Targets(BParModBase& to, BParModBase& kept)
{
    // Goes over all places, not just the used ones, and then sets the count, so targets that came
    // with the preset are replaced completely.
    for (int32_t i = 0; i < BParModBase::kMaxAssignments; ++i) {
        to.assignments[i].CopyValuesFrom(kept.assignments[i]);
        to.assignments[i].table = std::move(kept.assignments[i].table);
        to.assignments[i].curve = std::move(kept.assignments[i].curve);
        to.assignmentNames[i] = kept.assignmentNames[i];
    }
    to.assignmentCount = kept.assignmentCount;
}

// The chain an effect list belongs to, by the section around it; the slot
// index and the type are checked against that chain.
void PlaceTs2Effect(BTs2PatchParser& parser, BBank& rack, BProgram* program, const Ts2AttrList& slotList,
                    const Ts2AttrList& kindList)
{
    using P = BTs2PatchParser;
    const int32_t section = parser.GetTopSection();
    // A preset goes to the slot it is loaded into.
    const int32_t index = parser.targetEffectSlot >= 0 ? parser.targetEffectSlot : slotList.number;
    const int32_t type = Ts2EffectTypeOfKind(kindList.number);
    Ts2EffectContext context;
    context.patchFolder = parser.patchPath.GetFolder();
    BParFX* slot = nullptr;
    // Stays true for the program's insert chain and for outputs, which accept any type. Group
    // inserts accept types up to 36, and sends the range from kPhaser to kGainer.
    bool typeFits = true;
    switch (section) {
    case P::kSectionGroupInsertFX:
        if (BGroup* group = program != nullptr ? program->GetGroup(parser.currentGroup) : nullptr) {
            slot = group->insertEffects.ResetSlot(index);
            typeFits = type <= 36;
        }
        break;
    case P::kSectionProgramInsertFX:
    case P::kSectionProgramSendFX:
        if (program != nullptr) {
            context.libraryId = static_cast<int32_t>(program->libraryID);
            context.libraryKey = static_cast<int32_t>(program->libraryProductId >> 16);
            if (section == P::kSectionProgramInsertFX) {
                slot = program->GetMainBus().effects.ResetSlot(index);
            } else {
                slot = program->sendEffects.ResetSlot(index);
                typeFits = type >= BParFX::kPhaser && type <= BParFX::kGainer;
            }
        }
        break;
    case P::kSectionOutput:
    case P::kSectionOutputsNextPlugin:
        // In a merge the outputs belong to the rack that is already open, so their effects are
        // passed over without a log entry.
        if (parser.merge)
            return;
        if (auto* output = rack.GetOutputConfiguration().GetPartition(parser.outputIndex)) {
            slot = output->GetEffect(index);
            // GetEffect hands out the slot with its present content, so it is cleared here by
            // hand; the other chains get theirs through ResetSlot.
            if (slot != nullptr)
                slot->SetDefaults();
        }
        break;
    default: return;
    }
    // Also reached when the program or group itself does not exist, because the slot then stays
    // null.
    if (slot == nullptr) {
        LogLegacyDrop("effect slot out of range", "Ts2_Effect", std::to_string(index).c_str());
        return;
    }
    ReadTs2EffectSlot(*slot, slotList, kindList, context);
    // The effect is read first and cleared afterwards when its type does not belong here. The slot
    // ends up with its defaults; what it held before the load is gone in either case.
    if (!typeFits) {
        LogLegacyDrop("effect type not allowed in this chain", "Ts2_Effect", std::to_string(type).c_str());
        slot->SetDefaults();
    }
}

// A script slot of the instrument or, outside a merge, of the rack. A preset
// goes to the slot it is loaded into and keeps the slot's editor open or shut.
void PlaceTs2Script(BTs2PatchParser& parser, BBank& rack, BProgram* program, const Ts2AttrList& list)
{
    using P = BTs2PatchParser;
    const bool preset = parser.targetEffectSlot >= 0;
    const int32_t index = preset ? parser.targetEffectSlot : list.number;
    BParScript* slot = nullptr;
    // The section on top is the script section for both owners, so the one around it tells whether
    // the script belongs to the instrument or to the rack.
    switch (parser.GetOuterSection()) {
    case P::kSectionProgram:
        if (program == nullptr)
            return;
        slot = program->GetScriptSlots().GetStored(index);
        break;
    case P::kSectionBank:
        if (parser.merge)
            return;
        slot = rack.GetScriptSlots().GetStored(index);
        break;
    default: return;
    }
    if (slot == nullptr) {
        LogLegacyDrop("script slot out of range", "Script", std::to_string(index).c_str());
        return;
    }
    // Must be remembered before ReadTs2Script, which may write the flag. It is put back for a
    // preset only; a script of a whole patch brings its own state.
    const bool editorOpen = slot->storedFlagC;
    ReadTs2Script(*slot, list);
    if (preset)
        slot->storedFlagC = editorOpen;
}

} // namespace

void DispatchTs2Object(BTs2PatchParser& parser, int32_t code, const Ts2AttrList& list, const Ts2AttrList* second,
                       const Ts2Targets* targets)
{
    using P = BTs2PatchParser;
    // Handled before the checks below because a scan needs the sample paths, and may run without
    // an engine.
    if (code == kTs2ObjectSample) {
        const int32_t status = ReadTs2Sample(parser, list);
        // An abort by the user is passed on through the parser's skip flag; other load results do
        // not stop the reading.
        if (status == ZoneSampleLoad::kZoneSampleUserAbort)
            parser.skip = true;
        return;
    }
    if (parser.scanOnly || parser.engine == nullptr)
        return;
    BBank* rack = FaceOf(parser.engine)->GetRack();
    if (rack == nullptr)
        return;
    BProgram* program = FaceOf(parser.engine)->GetProgram(parser.currentProgram);
    const int32_t section = parser.GetTopSection();
    switch (code) {
    // Several kinds of object use this one code for their parameters, and the section on top of
    // the parser's stack decides which reader gets the list.
    case kTs2ObjectParameters:
        switch (section) {
        case P::kSectionBank:
            if (!parser.merge)
                ReadTs2BankParameters(*rack, list);
            break;
        case P::kSectionContainer:
            if (BProgramContainer* slot = rack->GetSlot(parser.currentContainer))
                ReadTs2ContainerParameters(*slot, *rack, list, parser.containerAwaiting);
            // Cleared even when the slot does not exist, so that a second list in the same
            // container is passed over by ReadTs2ContainerParameters.
            parser.containerAwaiting = false;
            break;
        case P::kSectionOutput:
            if (!parser.merge)
                ReadTs2OutputMapping(*rack, list);
            break;
        case P::kSectionProgram:
            if (program != nullptr)
                ReadTs2ProgramParameters(*program, list, parser.programVersion, parser.patchPath.GetFolder());
            break;
        case P::kSectionGroup:
            if (BGroup* group = program != nullptr ? program->GetGroup(parser.currentGroup) : nullptr)
                ReadTs2GroupParameters(*group, list, rack->GetOutputConfiguration());
            break;
        case P::kSectionZone:
            if (BZone* zone = program != nullptr ? program->GetZone(parser.currentZone) : nullptr)
                ReadTs2ZoneParameters(*zone, list);
            break;
        default: break;
        }
        break;
    case kTs2ObjectLoop:
        if (BZone* zone = program != nullptr ? program->GetZone(parser.currentZone) : nullptr) {
            if (BLoop* loop = zone->loops.GetLoop(list.number))
                ReadTs2Loop(*loop, list);
            else
                LogLegacyDrop("loop index out of range", "Loop", std::to_string(list.number).c_str());
        }
        break;
    case kTs2ObjectSlices:
        if (BZone* zone = program != nullptr ? program->GetZone(parser.currentZone) : nullptr)
            ReadTs2Slices(*zone, list);
        break;
    case kTs2ObjectZoneEnvelopes:
        if (BZone* zone = program != nullptr ? program->GetZone(parser.currentZone) : nullptr)
            ReadTs2ZoneEnvelopes(*zone, list);
        break;
    case kTs2ObjectScript:
        if (section == P::kSectionScripts)
            PlaceTs2Script(parser, *rack, program, list);
        break;
    case kTs2ObjectMorphGroup:
        // Adds a new entry for each list instead of looking up an index, so the order in the file
        // becomes the order in the program. The same holds for the morph maps.
        if (section == P::kSectionMorphGroups && program != nullptr)
            ReadTs2MorphGroup(program->GetMorphGroups().emplace_back(), list);
        break;
    case kTs2ObjectMorphMap:
        if (section == P::kSectionMorphMaps && program != nullptr)
            ReadTs2MorphMap(program->GetMorphMaps().emplace_back(), list);
        break;
    case kTs2ObjectPlaybackMode:
        if (BGroup* group = program != nullptr ? program->GetGroup(parser.currentGroup) : nullptr)
            ReadTs2PlaybackMode(group->sourceMode, list);
        break;
    case kTs2ObjectStartCriteria:
        if (BGroup* group = program != nullptr ? program->GetGroup(parser.currentGroup) : nullptr) {
            if (BParStartCriteria* criteria = group->GetStartCriteria(list.number))
                ReadTs2StartCriteria(*criteria, list);
            else
                LogLegacyDrop("start criteria index out of range", "StartCriteria", std::to_string(list.number).c_str());
        }
        break;
    case kTs2ObjectVoiceGroup:
        // The polyphony section must lie directly in a program; a list of this kind anywhere else
        // is ignored.
        if (section == P::kSectionPolyphony && parser.GetOuterSection() == P::kSectionProgram && program != nullptr) {
            if (BVoiceLimit* limit = program->FindVoiceLimit(list.number))
                ReadTs2VoiceGroup(*limit, list);
            else
                LogLegacyDrop("voice group index out of range", "VoiceGroup", std::to_string(list.number).c_str());
        }
        break;
    case kTs2ObjectAutomation:
        if (section != P::kSectionAutomation)
            break;
        switch (parser.GetOuterSection()) {
        case P::kSectionContainer:
            if (BProgramContainer* slot = rack->GetSlot(parser.currentContainer))
                AppendTs2Assignment(slot->GetAutomation(), &FaceOf(parser.engine)->GetModelServices(),
                                    parser.currentContainer, -1, list, 0);
            break;
        case P::kSectionProgram:
            if (program != nullptr)
                AppendTs2Assignment(program->GetAutomation(), &FaceOf(parser.engine)->GetModelServices(),
                                    parser.currentProgram, -1, list, 0);
            break;
        case P::kSectionGroup:
            if (BGroup* group = program != nullptr ? program->GetGroup(parser.currentGroup) : nullptr)
                AppendTs2Assignment(group->automation, &FaceOf(parser.engine)->GetModelServices(),
                                    parser.currentProgram, parser.currentGroup, list, BGroup::kAutomationCapacity);
            break;
        default: break;
        }
        break;
    case kTs2ObjectEffect:
        if (second != nullptr)
            PlaceTs2Effect(parser, *rack, program, list, *second);
        break;
    case kTs2ObjectIntMod:
        if (BGroup* group = program != nullptr ? program->GetGroup(parser.currentGroup) : nullptr) {
            if (section != P::kSectionIntModulators)
                break;
            const bool preset = parser.targetEffectSlot >= 0;
            const int32_t index = preset ? parser.targetEffectSlot : list.number;
            // A preset changes the modulator, not what it modulates.
            std::unique_ptr<BParModBase> kept;
            // The targets have to be taken out before ResetSlot clears the modulator. They are put
            // back after the reading, so they win over targets in the preset. If the old modulator
            // had none, `kept` stays null and the preset's own targets remain.
            if (const BParInternalMod* old = group->internalModulators[index]; preset && old != nullptr &&
                                                                              old->assignmentCount > 0)
                kept = TakeTs2Targets(*group->internalModulators[index]);
            if (BParInternalMod* mod = group->internalModulators.ResetSlot(index)) {
                ReadTs2IntMod(*mod, targets, list, second);
                if (kept != nullptr)
                    PutTs2Targets(*mod, *kept);
            } else {
                LogLegacyDrop("modulator index out of range", "IntMod", std::to_string(index).c_str());
            }
        }
        break;
    case kTs2ObjectExtMod:
        if (BGroup* group = program != nullptr ? program->GetGroup(parser.currentGroup) : nullptr) {
            if (section != P::kSectionExtModulators)
                break;
            if (BParExternalMod* mod = group->externalModulators.ResetSlot(list.number)) {
                // A table written in the modulator itself belongs to its first target.
                Ts2Targets joined;
                const Ts2Targets* use = targets;
                if (second != nullptr) {
                    // The target lists are copied, because the first one gets further pairs below
                    // and the caller's lists must stay as they are.
                    if (targets != nullptr)
                        for (const auto& t : *targets)
                            joined.push_back(std::make_unique<Ts2AttrList>(*t));
                    // Without any target the table still needs an entry to belong to, so one with
                    // index 0 is made for it.
                    if (joined.empty()) {
                        joined.push_back(std::make_unique<Ts2AttrList>());
                        joined.front()->Add("index", "0");
                    }
                    for (const Ts2Attr& a : second->attrs)
                        joined.front()->attrs.push_back(a);
                    // `joined` is declared outside this block so that it still exists when
                    // ReadTs2ExtMod reads it through `use`.
                    use = &joined;
                }
                ReadTs2ExtMod(*mod, use, list);
            } else {
                LogLegacyDrop("modulator index out of range", "ExtMod", std::to_string(list.number).c_str());
            }
        }
        break;
    case kTs2ObjectOutput:
        // A merge adds to an open rack and leaves its outputs alone, as it does with their effects
        // and the output mapping.
        if (parser.merge)
            break;
        if (auto* output = rack->GetOutputConfiguration().GetPartition(parser.outputIndex))
            ReadTs2Output(*output, list);
        else
            LogLegacyDrop("output index out of range", "Output", std::to_string(parser.outputIndex).c_str());
        break;
    default: break;
    }
}
