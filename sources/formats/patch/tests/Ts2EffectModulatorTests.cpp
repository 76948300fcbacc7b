// Effects and modulators of the older text patch: the readers' value rules
// as tables of lists, and whole patches written here, loaded through the
// program's load entry and heard through the host's render entry.

#include "formats/patch/Ts2EffectReaders.h"
#include "formats/patch/Ts2ModulatorReaders.h"

#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/HostedPatchTest.h"
#include "formats/patch/tests/Ts2PatchTestSupport.h"
#include "formats/patch/tests/Ts2WholePatchTest.h"

#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ts2_fx_test {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Lists own their texts here; the readers see pointers into them.
struct OwnedList {
    // The list points into these strings, so an OwnedList has to stay where it was built for as
    // long as a reader uses it. TargetLists therefore holds its own behind unique_ptr.
    std::vector<std::string> texts;
    Ts2AttrList list;
    OwnedList(int32_t number, const Pairs& pairs)
    {
        // Names and values lie alternately, two strings to a pair. The pointers are taken in a
        // second loop, after the last push_back, because a growing vector would move the strings
        // and with them the characters of short ones.
        texts.reserve(pairs.size() * 2);
        for (const auto& [n, v] : pairs) {
            texts.push_back(n);
            texts.push_back(v);
        }
        for (size_t i = 0; i < texts.size(); i += 2)
            list.Add(texts[i].c_str(), texts[i + 1].c_str());
        // For a kind list this is the effect or modulator kind the reader goes by; slot, target
        // and modulator lists pass 0.
        list.number = number;
    }
};

// Besides being the starting point of a read, a fresh slot supplies the expected value wherever a
// test says "the default stays", so no default is written out as a number here.
BParFX FreshSlot()
{
    BParFX slot;
    slot.SetDefaults();
    return slot;
}

// The slot after reading one kind list with an empty slot list.
BParFX ReadKind(int32_t kind, const Pairs& pairs, int32_t* count = nullptr)
{
    BParFX slot = FreshSlot();
    OwnedList slotList(0, {});
    OwnedList kindList(kind, pairs);
    // The return value is the number of pairs the reader took, over both lists. The slot list is
    // empty here, so `count` speaks for the kind list alone.
    const int32_t n = ReadTs2EffectSlot(slot, slotList.list, kindList.list, Ts2EffectContext{});
    if (count != nullptr)
        *count = n;
    return slot;
}

// Every row reads one kind list into a fresh slot and looks at one field. Rows come in groups
// around a version limit: the same pair under an older version is converted and under a newer one
// is taken as it is, and an older list without the pair must leave the default unconverted.
TEST(Ts2EffectReading, OlderVersionsConvertOnlyTheValuesTheyHold)
{
    using F = BParFXFilter;
    struct Row {
        const char* what;
        int32_t kind;
        Pairs pairs;
        // A plain function pointer, so the lambdas below must not capture anything.
        float (*field)(const BParFX&);
        float expected;
    };
    auto threshold = [](const BParFX& s) { return s.compressor.values[BParFXCompressor::Threshold]; };
    auto inGain = [](const BParFX& s) { return s.limiter.values[BParFXLimiter::InGain]; };
    auto gain1 = [](const BParFX& s) { return s.filter.values[F::Gain1]; };
    auto shape = [](const BParFX& s) { return s.shaper.values[BParFXShaper::Saturate]; };
    auto lfe = [](const BParFX& s) { return s.surroundPanner.values[BParFXSurroundPanner::LFE]; };
    auto offsetX = [](const BParFX& s) { return s.surroundPanner.values[BParFXSurroundPanner::XShift]; };
    auto release = [](const BParFX& s) { return s.limiter.values[BParFXLimiter::Release]; };
    // Read from a fresh slot, since converting a default that was never in the file is the mistake
    // the "no threshold", "no gain" and "no LFE level" rows are there to catch.
    const float defaultThreshold = FreshSlot().compressor.values[BParFXCompressor::Threshold];
    const float defaultGain1 = FreshSlot().filter.values[F::Gain1];
    const float defaultLfe = FreshSlot().surroundPanner.values[BParFXSurroundPanner::LFE];
    // The digits after the point of a version are hexadecimal, so 0.6f comes just before 0.70.
    // Levels convert by ln(x) * 8.65617: a gain of 1 gives 0 dB and 0.5 gives -6 dB. The logarithm
    // of 0 is minus infinity and that of -1 is NaN; neither is stored, and the default stays.
    // Shape and panner offset are doubled instead, 0.3 to 0.6 and 0.25 to 0.5.
    const Row rows[] = {
        {"old threshold in dB", kTs2KindCompressor, {{"threshold", "0.5"}, {"version", "0.6f"}}, threshold,
         std::log(0.5f) * 8.65617f},
        {"current threshold", kTs2KindCompressor, {{"threshold", "0.5"}, {"version", "0.70"}}, threshold, 0.5f},
        {"old, no threshold", kTs2KindCompressor, {{"version", "0.6f"}}, threshold, defaultThreshold},
        {"old threshold 0 has no level", kTs2KindCompressor, {{"threshold", "0"}, {"version", "0.6f"}}, threshold,
         defaultThreshold},
        {"old input gain", kTs2KindLimiter, {{"inGain", "2"}, {"version", "0.5f"}}, inGain, std::log(2.0f) * 8.65617f},
        {"current input gain", kTs2KindLimiter, {{"inGain", "2"}, {"version", "0.60"}}, inGain, 2.0f},
        {"release as read", kTs2KindLimiter, {{"rlsTime", "33"}, {"version", "0.5f"}}, release, 33.0f},
        {"old EQ gain", kTs2KindFilter, {{"gain_1", "1"}, {"type", "eq2band"}, {"version", "0.70"}}, gain1, 0.0f},
        {"current EQ gain", kTs2KindFilter, {{"gain_1", "1"}, {"type", "eq2band"}, {"version", "0.80"}}, gain1, 1.0f},
        {"old EQ, no gain", kTs2KindFilter, {{"type", "eq2band"}, {"version", "0.70"}}, gain1, defaultGain1},
        {"old EQ gain -1", kTs2KindFilter, {{"gain_1", "-1"}, {"type", "eq1band"}, {"version", "0.70"}}, gain1,
         defaultGain1},
        {"no EQ, gain as read", kTs2KindFilter, {{"gain_1", "2"}, {"type", "lp2pole"}, {"version", "0.70"}}, gain1,
         2.0f},
        {"old shape doubled", kTs2KindShaper, {{"shape", "0.3"}, {"version", "0.60"}}, shape, 0.6f},
        {"current shape", kTs2KindShaper, {{"shape", "0.3"}, {"version", "0.70"}}, shape, 0.3f},
        {"old LFE level", kTs2KindSurroundPanner, {{"lfeVolume", "1"}, {"version", "0.60"}}, lfe, 0.0f},
        {"old, no LFE level", kTs2KindSurroundPanner, {{"version", "0.60"}}, lfe, defaultLfe},
        {"old offset doubled", kTs2KindSurroundPanner, {{"offsetX", "0.25"}, {"version", "0.60"}}, offsetX, 0.5f},
        {"current offset", kTs2KindSurroundPanner, {{"offsetX", "0.25"}, {"version", "0.70"}}, offsetX, 0.25f},
        {"NaN keeps the default", kTs2KindCompressor, {{"threshold", "nan"}}, threshold, defaultThreshold},
        {"inf keeps the default", kTs2KindCompressor, {{"threshold", "inf"}, {"version", "0.6f"}}, threshold,
         defaultThreshold},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const BParFX slot = ReadKind(r.kind, r.pairs);
        const float got = r.field(slot);
        // An unguarded ln(0) or a parsed "nan" would show up here under its own message.
        EXPECT_TRUE(std::isfinite(got));
        EXPECT_NEAR(got, r.expected, 1e-5f);
    }
    // The factor is 6 / ln 2, which makes one halving 6 dB, slightly off the 6.02 dB that 20 *
    // log10 gives. Replacing it by the usual 8.68589 would move the expected values of the rows
    // above.
    EXPECT_NEAR(std::log(0.5f) * 8.65617f, -6.0f, 1e-4f);
}

TEST(Ts2EffectReading, KindsSlotsAndChoices)
{
    // The slot's own pairs, its kind and the counts.
    {
        BParFX slot = FreshSlot();
        // outLevel stands here twice: both pairs are counted and the later one wins.
        OwnedList slotList(0, {{"bypass", "yes"}, {"outLevel", "0.25"}, {"outLevel", "0.5"}, {"version", "0.50"}});
        OwnedList kindList(kTs2KindCompressor, {{"ratio", "0.5"}, {"attack", "10"}, {"release", "20"},
                                                {"model", "pro"}, {"version", "0.70"}});
        // Four pairs of the slot and five of the kind make 9; version and the repeated outLevel
        // count like the others.
        EXPECT_EQ(ReadTs2EffectSlot(slot, slotList.list, kindList.list, {}), 9);
        EXPECT_EQ(slot.effectType, BParFX::kCompressor);
        EXPECT_TRUE(slot.bypassed);
        EXPECT_FLOAT_EQ(slot.outputLevel, 0.5f);
        EXPECT_EQ(slot.compressor.mode, 2);
        EXPECT_FLOAT_EQ(slot.compressor.values[BParFXCompressor::Attack], 10.0f);
    }
    {
        BParFX slot = FreshSlot();
        OwnedList slotList(0, {{"bypass", "YES"}, {"gain", "0.1"}});
        OwnedList kindList(47, {{"gain", "0.1"}});
        // Of three pairs one is counted. "YES" does not bypass, because the word is matched with
        // its case, and a kind list numbered 47 leaves the slot without an effect.
        EXPECT_EQ(ReadTs2EffectSlot(slot, slotList.list, kindList.list, {}), 1);
        EXPECT_FALSE(slot.bypassed);
        EXPECT_EQ(slot.effectType, BParFX::kNone);
    }
    int32_t count = 0;
    // Choice words are matched with their case as well: "Lp2pole" is not "lp2pole", so the type
    // stays at its default and the pair is not counted.
    EXPECT_EQ(ReadKind(kTs2KindFilter, {{"type", "Lp2pole"}}, &count).filter.filterType,
              FreshSlot().filter.filterType);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ReadKind(kTs2KindFilter, {{"type", "ladder"}}).filter.filterType, 17);
    // An unknown distortion type likewise leaves type 0 and a count of 0.
    EXPECT_EQ(ReadKind(kTs2KindDistortion, {{"type", "fuzz"}}, &count).distortion.type, 0);
    EXPECT_EQ(count, 0);
    EXPECT_FLOAT_EQ(ReadKind(kTs2KindGainer, {{"gain", "0.7"}}).gainer.values[BParFXGainer::Gain], 0.7f);
    // The option runs opposite to the word in the file: it is on in a fresh chimer and
    // "polyphonic" set to yes turns it off.
    EXPECT_TRUE(ReadKind(kTs2KindChimer, {}).chimer.option578);
    EXPECT_FALSE(ReadKind(kTs2KindChimer, {{"polyphonic", "yes"}}).chimer.option578);
    // A note value does two things at once, switching the sync on and giving its unit. A note
    // value of 0 means no sync, as the check further down shows.
    const BParFX synced = ReadKind(kTs2KindDelay, {{"noteValue_time", "0.25"}});
    EXPECT_TRUE(synced.delay.timeSync.synced);
    EXPECT_FLOAT_EQ(synced.delay.timeSync.unit, 0.25f);
    EXPECT_FALSE(ReadKind(kTs2KindDelay, {{"noteValue_time", "0"}}).delay.timeSync.synced);
    // The reverb's "filter" pair fills Damping; the check on Size makes sure that it did not land
    // in a neighbouring value.
    const BParFX reverb = ReadKind(kTs2KindReverb, {{"filter", "0.1"}});
    EXPECT_FLOAT_EQ(reverb.reverb.values[BParFXReverb::Damping], 0.1f);
    EXPECT_FLOAT_EQ(reverb.reverb.values[BParFXReverb::Size], FreshSlot().reverb.values[BParFXReverb::Size]);
    // The number in the name is the index itself, counted from 0.
    EXPECT_FLOAT_EQ(ReadKind(kTs2KindSendLevels, {{"level_7", "0.3"}}).sendLevels.values[7], 0.3f);
}

TEST(Ts2EffectReading, ConvolutionBlockSizeLatencyAndImpulsePath)
{
    struct Row {
        Pairs pairs;
        int32_t blockSize;
        bool bypassLatency;
    };
    // An explicit bypassLatencyCompensation decides in any version. Without one, lists from 0.60
    // on, and lists that name no version, get true and older ones false. A block size of -1
    // becomes 256 up to 0.6f and 0 from 0.70, 4096 is cut to 1024, and 512 passes unchanged.
    const Row rows[] = {
        {{{"version", "0.60"}}, 0, true},
        {{{"version", "0.5f"}}, 0, false},
        {{{"bypassLatencyCompensation", "no"}, {"version", "0.60"}}, 0, false},
        {{{"bypassLatencyCompensation", "yes"}, {"version", "0.5f"}}, 0, true},
        {{{"convolutionBlockSize", "-1"}, {"version", "0.6f"}}, 256, true},
        {{{"convolutionBlockSize", "-1"}, {"version", "0.70"}}, 0, true},
        {{{"convolutionBlockSize", "4096"}}, 1024, true},
        {{{"convolutionBlockSize", "512"}}, 512, true},
    };
    for (const Row& r : rows) {
        const BParFX slot = ReadKind(kTs2KindIRC, r.pairs);
        EXPECT_EQ(slot.irc.option655, r.blockSize);
        EXPECT_EQ(slot.irc.option651, r.bypassLatency);
    }
    // Relative responses join the patch folder, parent steps removed.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "ts2fx-irc";
    Ts2EffectContext context;
    // GetFolder drops the file name, so relative responses start from root/patches.
    context.patchFolder = BPath::FromFileSystemPath(root / "patches" / "a.qzi").GetFolder();
    // The context is captured by reference, so the library number set further down applies to the
    // later calls of this same lambda.
    auto path = [&](const char* stored) {
        BParFX slot = FreshSlot();
        OwnedList slotList(0, {});
        OwnedList kindList(kTs2KindIRC, {{"irFile", stored}});
        ReadTs2EffectSlot(slot, slotList.list, kindList.list, context);
        return slot.irc.impulseResponse;
    };
    // One parent step from root/patches leads to root, hence root/ir/hall.wav. The test creates no
    // such file; what counts is how the path is put together.
    EXPECT_EQ(path("../ir/hall.wav").ToString(), BPath::FromFileSystemPath(root / "ir" / "hall.wav").ToString());
    // An empty entry must give an empty path and not the patch folder itself.
    EXPECT_TRUE(path("").IsEmpty());
    EXPECT_TRUE(ReadKind(kTs2KindIRC, {}).irc.impulseResponse.IsEmpty());

    // Each placeholder leads into its own folder.
    testing_support::TempFolder library;
    testing_support::TempFolder common;
    // The provider is registered as a raw pointer that outlasts this scope, so its destructor
    // takes the registration back. Declared after the two temporary folders, it is destroyed
    // before them.
    struct Provider : BPathFolderProvider {
        BPath library;
        BPath common;
        // Answers to this one number only, so <LIBRARY> can resolve only if the reader passes on
        // the libraryId of its context.
        BPath GetLibraryFolder(int32_t id, int32_t) const override { return id == 0x1234 ? library : BPath(); }
        BPath GetCommonFilesFolder() const override { return common; }
        ~Provider() override { BPath::SetFolderProvider(nullptr); }
    } provider;
    provider.library = BPath::FromFileSystemPath(library.path(), true);
    provider.common = BPath::FromFileSystemPath(common.path(), true);
    BPath::SetFolderProvider(&provider);
    context.libraryId = 0x1234;
    // The two placeholders have separate temporary folders, so a mix-up of the two cannot pass.
    EXPECT_EQ(path("<FACTORY>/ir/hall.wav").ToFileSystemPath(), common.path() / "ir" / "hall.wav");
    EXPECT_EQ(path("<LIBRARY>/ir/hall.wav").ToFileSystemPath(), library.path() / "ir" / "hall.wav");
}

TEST(Ts2EffectReading, SurroundSpeakersFromTheListOrTheLayout)
{
    using P = BParFXSurroundPanner;
    // A presetSpeakerSetup of -1 makes the speakers of the list count. Their numbers need two
    // digits: "spk_2_x" comes after "spk_02_x" and would overwrite its 0.25 with 0.75 if it were
    // accepted.
    const BParFX listed = ReadKind(kTs2KindSurroundPanner, {{"presetSpeakerSetup", "-1"},
                                                            {"numSpk", "3"},
                                                            {"spk_02_x", "0.25"},
                                                            {"spk_2_x", "0.75"},
                                                            {"spk_03_flags", "0"},
                                                            {"spk_03_role", "2"},
                                                            {"numSrc", "2"}});
    EXPECT_EQ(listed.surroundPanner.speakerCount, 3);
    EXPECT_FLOAT_EQ(listed.surroundPanner.speakers[2].x, 0.25f);
    // The flag ends up set although spk_03_flags is 0; the role that follows it in the list is 2.
    EXPECT_TRUE(listed.surroundPanner.speakers[3].flag);
    EXPECT_EQ(listed.surroundPanner.pointCount, 2);
    // Without a setup the default layout replaces what the list held.
    const BParFX layout = ReadKind(kTs2KindSurroundPanner, {{"numSpk", "3"}, {"spk_02_x", "0.25"}});
    // Compared with a fresh slot, as the 3 from numSpk must not survive the default layout.
    EXPECT_EQ(layout.surroundPanner.speakerCount, FreshSlot().surroundPanner.speakerCount);
    EXPECT_EQ(layout.surroundPanner.layoutNumber, P::kDefaultLayout);
    // Counts past the 16 entries are refused.
    const BParFX hostile = ReadKind(kTs2KindSurroundPanner,
                                    {{"presetSpeakerSetup", "-1"}, {"numSpk", "17"}, {"numSrc", "-1"}});
    // 17 is one more than the table holds. It is dropped as a whole, not cut down to 16, so the
    // fresh slot's count stays.
    EXPECT_EQ(hostile.surroundPanner.speakerCount, FreshSlot().surroundPanner.speakerCount);
    // For the source count the test asks only that -1 leaves something usable as a bound over the
    // table.
    EXPECT_GE(hostile.surroundPanner.pointCount, 0);
    EXPECT_LE(hostile.surroundPanner.pointCount, P::kMaxSpeakers);
}

// --- Modulators

Ts2Targets TargetLists(const std::vector<Pairs>& lists, std::vector<std::unique_ptr<OwnedList>>& keep)
{
    // The returned lists share the text pointers of the OwnedLists in `keep`, so the caller has to
    // hold on to `keep` for as long as it uses the targets.
    Ts2Targets out;
    for (const Pairs& p : lists) {
        // Held by pointer because `keep` grows with each list; stored by value, the earlier
        // entries would move and their texts with them.
        keep.push_back(std::make_unique<OwnedList>(0, p));
        out.push_back(std::make_unique<Ts2AttrList>(keep.back()->list));
    }
    return out;
}

TEST(Ts2ModulatorReading, TargetsTablesAndCurves)
{
    // Declared before the targets, and so destroyed after them.
    std::vector<std::unique_ptr<OwnedList>> keep;
    BParInternalMod mod;
    mod.SetDefaults();
    // Five lists with one case apiece: a table with gaps and an index past its end, a curve, an
    // unknown target with a descending table, an index outside the assignment table, and no index
    // at all. The third and fourth carry the indices 2 and 16 on purpose, out of order and out of
    // range.
    const Ts2Targets targets = TargetLists(
        {{{"index", "1"}, {"target", "volume"}, {"intensity", "-0.5"}, {"t0", "0"}, {"t4", "1"}, {"t200", "0.3"}},
         {{"index", "3"}, {"target", "pitch"}, {"x2", "0.5"}, {"curveActive", "no"}},
         {{"index", "2"}, {"target", "no such target"}, {"t4", "1"}, {"t0", "0"}},
         {{"index", "16"}, {"target", "pan"}},
         {{"target", "pan"}}},
        keep);
    ReadTs2ModTargets(mod, targets);
    const BModAssignment& one = mod.assignments[1];
    EXPECT_EQ(one.targetKind, 2);
    EXPECT_FLOAT_EQ(one.intensity, -0.5f);
    // A written intensity leaves a flag behind, so that it can be told from one that is merely the
    // default.
    EXPECT_NE(one.flags & BModAssignment::kFlagDefaultIntensityGiven, 0);
    ASSERT_TRUE(one.usesTable && one.table != nullptr);
    const auto* table = static_cast<const BModTable*>(one.table.get());
    // Points t0 = 0 and t4 = 1 leave a gap of four steps, which is filled in a straight line: (1 -
    // 0) / 4 = 0.25 a step.
    const float filled[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(table->values[i], filled[i]) << i;
    // t200 lies past the 128 entries and is written to the last one, 127.
    EXPECT_FLOAT_EQ(table->values[127], 0.3f);
    const BModAssignment& three = mod.assignments[3];
    ASSERT_TRUE(!three.usesTable && three.curve != nullptr);
    const auto* curve = static_cast<const BModCurve*>(three.curve.get());
    // x2 alone makes three points, since the count is the highest index plus one.
    EXPECT_EQ(curve->pointCount, 3);
    EXPECT_FLOAT_EQ(curve->points[2].x, 0.5f);
    EXPECT_EQ(curve->active, 0);
    // Descending indices fill nothing; an unknown target keeps its kind.
    const auto* descending = static_cast<const BModTable*>(mod.assignments[2].table.get());
    // The table is created even though the target name is unknown; the two written entries hold,
    // in whatever order they came.
    ASSERT_NE(descending, nullptr);
    EXPECT_FLOAT_EQ(descending->values[4], 1.0f);
    EXPECT_FLOAT_EQ(descending->values[0], 0.0f);
    EXPECT_EQ(mod.assignments[2].targetKind, 0);
    // The count follows the last list with an index of the table.
    EXPECT_EQ(mod.assignmentCount, 3);
    // The last list names pan but has no index. It is skipped and not taken for entry 0, which
    // would then have a kind other than 0. The count above is 3 and not 4 for a similar reason:
    // index 2 was the last valid one read, though index 3 is in use.
    EXPECT_EQ(mod.assignments[0].targetKind, 0);
}

// One internal modulator to read. The modulator and its kind element carry separate versions, and
// each version triggers conversions of its own: `modVersion` goes to the modulator's list, while
// the version of the kind stands among `kindPairs`.
struct IntModCase {
    const char* what;
    const char* modVersion;
    int32_t kind;
    Pairs kindPairs;
    Pairs modPairs;
    const char* target;
    const char* intensity;
};

BParInternalMod ReadIntMod(const IntModCase& c)
{
    std::vector<std::unique_ptr<OwnedList>> keep;
    BParInternalMod mod;
    mod.SetDefaults();
    // Exactly one target, at index 0, so the callers look at assignments[0].
    const Ts2Targets targets =
        TargetLists({{{"index", "0"}, {"target", c.target}, {"intensity", c.intensity}}}, keep);
    Pairs modPairs = c.modPairs;
    modPairs.emplace_back("version", c.modVersion);
    OwnedList list(0, modPairs);
    OwnedList kind(c.kind, c.kindPairs);
    // Targets and kind are passed as pointers, the modulator's own list by reference; they are the
    // three levels of the element in the file.
    ReadTs2IntMod(mod, &targets, list.list, &kind.list);
    return mod;
}

TEST(Ts2ModulatorReading, OlderInternalModulatorsAreConverted)
{
    constexpr uint8_t kInv = BModAssignment::kFlagInverted;
    // Both versions are old here. The frequency is taken from the modulator's own pairs, the sine
    // gets a phase of 0.5, and the negative intensity is split into its amount, 0.5, and the
    // inverted flag.
    const BParInternalMod oldSine = ReadIntMod({"old sine", "0.7f", kTs2KindLFO,
                                                {{"type", "sine"}, {"version", "0.5f"}},
                                                {{"frequency", "3"}}, "volume", "-0.5"});
    EXPECT_EQ(oldSine.modulatorKind, BParInternalMod::kLFO);
    EXPECT_FLOAT_EQ(oldSine.lfo.values[BParLFO::Freq], 3.0f);
    EXPECT_FLOAT_EQ(oldSine.lfo.values[BParLFO::Phase], 0.5f);
    EXPECT_TRUE(oldSine.lfo.option673);
    EXPECT_FLOAT_EQ(oldSine.assignments[0].intensity, 0.5f);
    EXPECT_EQ(oldSine.assignments[0].flags & kInv, kInv);
    // Older modulators are named after their kind and targets.
    EXPECT_EQ(oldSine.name, "LFO_SINE");
    EXPECT_EQ(oldSine.assignmentNames[0], "LFO_SINE_VOLUME");

    // Only the LFO is old in this case. An old rectangle toggles the inverted flag and leaves the
    // intensity alone, so a positive 0.5 comes out inverted.
    const BParInternalMod rectangle = ReadIntMod({"rectangle", "1.0", kTs2KindLFO,
                                                  {{"type", "rectangle"}, {"version", "0.5f"}}, {}, "volume", "0.5"});
    EXPECT_EQ(rectangle.assignments[0].flags & kInv, kInv);
    EXPECT_FLOAT_EQ(rectangle.assignments[0].intensity, 0.5f);
    // The sign rule of an older modulator decides after the toggle.
    const BParInternalMod rectangleOld = ReadIntMod({"rectangle old", "0.7f", kTs2KindLFO,
                                                     {{"type", "rectangle"}, {"version", "0.5f"}}, {}, "volume", "0.5"});
    // With an old modulator as well, the flag is set anew from the sign of the intensity: 0.5 is
    // positive, so the toggle made for the rectangle is gone. Running the two rules the other way
    // round would leave the flag set.
    EXPECT_EQ(rectangleOld.assignments[0].flags & kInv, 0);

    // The counterpart with nothing old: the LFO's own frequency 2 wins over the 9 on the
    // modulator, the given name is kept, and a negative intensity stays negative without a flag.
    const BParInternalMod current = ReadIntMod({"current", "1.0", kTs2KindLFO,
                                                {{"type", "triangle"}, {"frequency", "2"}, {"version", "0.72"}},
                                                {{"frequency", "9"}, {"name", "Wobble"}}, "volume", "-0.5"});
    EXPECT_EQ(current.lfo.waveform, BParLFO::kTriangle);
    EXPECT_EQ(current.name, "Wobble");
    EXPECT_EQ(current.assignmentNames[0], ""); // as read: the target named none
    EXPECT_FLOAT_EQ(current.lfo.values[BParLFO::Freq], 2.0f);
    EXPECT_FLOAT_EQ(current.assignments[0].intensity, -0.5f);

    const BParInternalMod dbd = ReadIntMod({"dbd", "0.6f", kTs2KindEnvelope, {{"type", "dbd"}, {"attack", "10"}}, {},
                                            "pitch", "0.9"});
    // An old dbd envelope on the pitch keeps a third of its amount: 0.9 becomes 0.3. The limit
    // lies between modulator versions 0.6f and 0.70, as the next case shows with the full 0.9.
    EXPECT_NEAR(dbd.assignments[0].intensity, 0.9f * 0.33333334f, 1e-6f);
    EXPECT_EQ(dbd.name, "ENV_DBD");
    EXPECT_EQ(dbd.assignmentNames[0], "ENV_DBD_PITCH");
    EXPECT_FLOAT_EQ(dbd.env.ahdsr.values[BParEnv_AHDSR::Attack], 10.0f);
    const BParInternalMod dbdCurrent = ReadIntMod({"dbd current", "0.70", kTs2KindEnvelope, {{"type", "dbd"}}, {},
                                                   "pitch", "0.9"});
    EXPECT_FLOAT_EQ(dbdCurrent.assignments[0].intensity, 0.9f);

    const BParInternalMod follower = ReadIntMod({"follower", "1.0", kTs2KindEnvFollow,
                                                 {{"adaptionSpeed", "2"}, {"version", "0.50"}}, {}, "volume", "1"});
    // The old adaption speed is converted too: 2 is read as 6.
    EXPECT_NEAR(follower.envFollower.values[BParEnvF::Adapt], 6.0f, 1e-4f);
    // An Arpegg element gives a step modulator, whose rate comes from the modulator's frequency.
    // Its 40 steps are not expected back as such; the count merely has to fit the step table, so
    // that loops over it stay inside.
    const BParInternalMod stepOld = ReadIntMod({"steps", "1.0", kTs2KindArpegg,
                                                {{"numSteps", "40"}, {"step_3", "0.5"}, {"version", "0.70"}},
                                                {{"frequency", "4"}}, "volume", "1"});
    EXPECT_EQ(stepOld.modulatorKind, BParInternalMod::kStepModulator);
    EXPECT_FLOAT_EQ(stepOld.arp.rate, 4.0f);
    EXPECT_FLOAT_EQ(stepOld.arp.steps[3], 0.5f);
    EXPECT_GE(stepOld.arp.stepCount, 0);
    EXPECT_LE(stepOld.arp.stepCount, BParArp::kMaxSteps);
}

TEST(Ts2ModulatorReading, OlderExternalSources)
{
    struct Row {
        const char* version;
        Pairs pairs;
        const char* target;
        int32_t initial;
        int32_t controller;
        uint16_t smoothing;
        const char* name; // older sources are named after the source and the first target
    };
    // The old initial value is a percentage for velocity: 50 of 127 is 63.5, stored as 63, while
    // the 1.2 source keeps its 50. A value of -1 becomes 0 for the velocity on a send level but
    // stays -1 for the pitch bend. A delay of 12.7 loses its fraction. Controller 300 is kept in
    // eight bits: 300 - 256 = 44. The name "kept?" gives way to the built one, whereas the zenvMod
    // source keeps "Zone".
    const Row rows[] = {
        {"0.ff", {{"source", "velocity"}, {"initialValue", "50"}}, "volume", 63, 0, 0, "VEL_VOLUME"},
        {"0.ff", {{"source", "velocity"}, {"initialValue", "-1"}}, "sendLevelReverb", 0, 0, 0, nullptr},
        {"0.ff", {{"source", "pitchBend"}, {"initialValue", "-1"}}, "pitch", -1, 0, 0, "PB_PITCH"},
        {"0.ff", {{"source", "velocity"}, {"delay", "12.7"}, {"name", "kept?"}}, "volume", -1, 0, 12, "VEL_VOLUME"},
        {"1.2", {{"source", "midiCC"}, {"ccNumber", "300"}, {"initialValue", "50"}, {"name", "Mod wheel"}}, "volume",
         50, 44, 0, "Mod wheel"},
        {"0.ff", {{"type", "zenvMod"}, {"name", "Zone"}}, "volume", -1, 0, 0, "Zone"},
    };
    for (const Row& r : rows) {
        std::vector<std::unique_ptr<OwnedList>> keep;
        BParExternalMod mod;
        mod.SetDefaults();
        mod.ResetSource();
        const Ts2Targets targets = TargetLists({{{"index", "0"}, {"target", r.target}}}, keep);
        Pairs pairs = r.pairs;
        // The version goes in last, behind the pairs of the row, so the result must not depend on
        // the reader meeting it first.
        pairs.emplace_back("version", r.version);
        OwnedList list(0, pairs);
        ReadTs2ExtMod(mod, &targets, list.list);
        EXPECT_EQ(mod.storedValue, r.initial) << r.target;
        EXPECT_EQ(mod.controllerNumber, r.controller);
        EXPECT_EQ(mod.assignments[0].option699, r.smoothing);
        // A null name means that the row makes no statement about it.
        if (r.name != nullptr) {
            EXPECT_EQ(mod.name, r.name);
        }
        // Reading must not leave the label marked as out of date, even when the name was built by
        // the reader.
        EXPECT_FALSE(mod.labelDirty);
    }
}

// --- Whole patches

using ts2_whole_patch::FxEffect;
using ts2_whole_patch::FxPatch;
using ts2_whole_patch::FxPv;
using ts2_whole_patch::kFxToneRate;
using ts2_whole_patch::Ts2LegacyEffectsHeard;

TEST_F(Ts2LegacyEffectsHeard, EffectsLandInTheirChainsAndAreRefusedOutsideThem)
{
    FxPatch p;
    // Slot 0 holds an effect that belongs here, slot 1 a delay, which is a send type, and slot 9
    // lies outside the eight slots of a chain.
    p.groupInsert = FxEffect(0, FxPv("outLevel", "0.5"), "<Filter type=\"lp2pole\" version=\"0.92\">" +
                                                             FxPv("cutoff", "0.1") + "</Filter>") +
                    FxEffect(1, "", "<Delay version=\"0.50\">" + FxPv("time", "250") + "</Delay>") +
                    FxEffect(9, "", "<Gainer version=\"0.50\">" + FxPv("gain", "0.5") + "</Gainer>");
    p.programInsert = FxEffect(2, "", "<LoFi version=\"0.70\">" + FxPv("bits", "0.25") + "</LoFi>");
    // The mirror case for the send chain: the reverb fits and the compressor is an insert type
    // that must be refused.
    p.programSend = FxEffect(0, "", "<Reverb version=\"0.50\">" + FxPv("roomsize", "0.4") + "</Reverb>") +
                    FxEffect(1, "", "<Compressor version=\"0.70\">" + FxPv("ratio", "0.5") + "</Compressor>");
    // A table written in the source itself belongs to its first target.
    p.extMods = "<Ts2_ExtMod index=\"0\" version=\"1.2\"><Targets><Target index=\"0\">" + FxPv("target", "pan") +
                "<ModTable version=\"1.0\">" + FxPv("t0", "0.25") + "</ModTable></Target></Targets>" +
                FxPv("source", "velocity") + "</Ts2_ExtMod>\n" +
                "<Ts2_ExtMod index=\"1\" version=\"1.2\"><Targets><Target index=\"0\">" + FxPv("target", "volume") +
                "</Target></Targets>" + FxPv("source", "midiCC") + FxPv("ccNumber", "11") +
                "<ModCurve version=\"1.0\">" + FxPv("y1", "0.5") + "</ModCurve></Ts2_ExtMod>\n";
    WritePatch("chains.qzi", p);
    // Refused effects do not fail the load; the patch opens with the remaining ones.
    ASSERT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf("chains.qzi"), true, false, false, false, false, nullptr),
              kLoadOk);
    BProgram* program = engine_->GetProgram(0);
    ASSERT_NE(program, nullptr);
    BGroup* group = program->GetGroup(0);
    ASSERT_NE(group, nullptr);
    // Asserted before use, because a missing slot gives a null pointer and the checks below go
    // through it.
    ASSERT_NE(group->insertEffects[0], nullptr);
    EXPECT_EQ(group->insertEffects[0]->effectType, BParFX::kFilter);
    EXPECT_EQ(group->insertEffects[0]->filter.filterType, 6);
    EXPECT_FLOAT_EQ(group->insertEffects[0]->filter.values[BParFXFilter::Cutoff], 0.1f);
    EXPECT_FLOAT_EQ(group->insertEffects[0]->outputLevel, 0.5f);
    // A send type has no place in a group chain.
    EXPECT_FALSE(group->insertEffects.IsPresent(1));
    ASSERT_NE(program->GetMainBus().effects[2], nullptr);
    EXPECT_EQ(program->GetMainBus().effects[2]->effectType, BParFX::kLoFi);
    ASSERT_NE(program->sendEffects[0], nullptr);
    EXPECT_EQ(program->sendEffects[0]->effectType, BParFX::kReverb);
    EXPECT_FLOAT_EQ(program->sendEffects[0]->reverb.values[BParFXReverb::Size], 0.4f);
    EXPECT_FALSE(program->sendEffects.IsPresent(1));
    // This source wrote its table inside the target; the next one wrote its curve beside the
    // targets, directly in the source. Both have to end up on assignments[0].
    const BParExternalMod* velocity = group->externalModulators[0];
    ASSERT_NE(velocity, nullptr);
    EXPECT_EQ(velocity->sourceKind, BParExternalMod::kVelocity);
    ASSERT_NE(velocity->assignments[0].table, nullptr);
    EXPECT_FLOAT_EQ(static_cast<const BModTable*>(velocity->assignments[0].table.get())->values[0], 0.25f);
    const BParExternalMod* controller = group->externalModulators[1];
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->controllerNumber, 11);
    EXPECT_EQ(controller->assignments[0].targetKind, 2);
    ASSERT_NE(controller->assignments[0].curve, nullptr);
    // y1 is the highest point written, so the curve has two.
    EXPECT_EQ(static_cast<const BModCurve*>(controller->assignments[0].curve.get())->pointCount, 2);
}

TEST_F(Ts2LegacyEffectsHeard, TheFilterOfAnOldGroupSoundsAsTheOneBuiltDirectly)
{
    FxPatch p;
    p.groupInsert = FxEffect(0, "", "<Filter type=\"lp2pole\" version=\"0.92\">" + FxPv("cutoff", "0.05") +
                                        FxPv("resonance", "0.0") + "</Filter>");
    WritePatch("filtered.qzi", p);
    WritePatch("plain.qzi", FxPatch{});
    // The reference is made by the current code: the plain patch with a low pass at the same
    // cutoff of 0.05, saved as built.qzi. A fatal failure inside the helper would only leave the
    // helper, so the wrapper is what stops the test here.
    ASSERT_NO_FATAL_FAILURE(SaveWithGroupLowPass("plain.qzi", "built.qzi", 0.05f));
    // 441 divides the 8820 frames evenly, while 17 leaves a shorter last block.
    for (uint32_t block : {17u, 441u}) {
        SCOPED_TRACE(block);
        const std::vector<float> old = Play("filtered.qzi", float(kFxToneRate), block, 8820);
        const std::vector<float> built = Play("built.qzi", float(kFxToneRate), block, 8820);
        const std::vector<float> plain = Play("plain.qzi", float(kFxToneRate), block, 8820);
        // Checked first, as the loop indexes both by the length of one.
        ASSERT_EQ(old.size(), built.size());
        for (size_t i = 0; i < old.size(); ++i)
            ASSERT_FLOAT_EQ(old[i], built[i]) << i;
        // Levels are taken over the second half, behind the attack of the note and the settling of
        // the filter.
        const double ratio = Rms(old, 4410, 8820) / Rms(plain, 4410, 8820);
        RecordProperty("filter_ratio_db_" + std::to_string(block), std::to_string(20.0 * std::log10(ratio)));
        // A ratio of 0.5 is about -6 dB. It proves that the filter is at work, since two
        // unfiltered renders would also match sample for sample.
        EXPECT_LT(ratio, 0.5);
        // Rules out silence, which would make the ratio meaningless.
        EXPECT_GT(Rms(plain, 4410, 8820), 1e-3);
    }
}

// The volume contour's period, from the autocorrelation of a 1 ms envelope.
double LfoRateOf(const std::vector<float>& x, double rate)
{
    // Whole samples to a step: 44100 / 1000 gives 44, so a step lasts 0.998 ms there and a full 1
    // ms at 48000. A 250 ms period then peaks near lag 251 and reads as 3.98 Hz, which the
    // callers' tolerances have to allow for.
    const size_t hop = size_t(rate / 1000.0);
    // Four periods of a 441 Hz wave, 400 samples at 44100. Over whole periods the wave itself adds
    // no ripple to the envelope.
    const size_t window = size_t(rate / 441.0) * 4;
    std::vector<double> env;
    // The first 100 ms are left out so that the attack does not count. The input must be longer
    // than that plus one window, or there is no envelope to average below.
    for (size_t at = size_t(rate * 0.1); at + window < x.size(); at += hop) {
        double e = 0.0;
        for (size_t i = at; i < at + window; ++i)
            e += double(x[i]) * x[i];
        env.push_back(std::sqrt(e / double(window)));
    }
    double mean = 0.0;
    for (double v : env)
        mean += v;
    mean /= double(env.size());
    // Without removing the mean, the constant part would dominate the sums at any lag and hide the
    // peak.
    for (double& v : env)
        v -= mean;
    size_t best = 0;
    double bestValue = -1e300;
    // Lags 100 to 499 cover rates from 10 down to about 2 Hz. Stopping below 500 also keeps the
    // second period of a 4 Hz contour, near 500, out of the search.
    for (size_t lag = 100; lag < 500 && lag < env.size() / 2; ++lag) {
        double c = 0.0;
        for (size_t i = 0; i + lag < env.size(); ++i)
            c += env[i] * env[i + lag];
        // Longer lags have fewer products to add; dividing by their number makes the lags
        // comparable.
        c /= double(env.size() - lag);
        if (c > bestValue) {
            bestValue = c;
            best = lag;
        }
    }
    // Zero stands for "no lag tried", which happens when the envelope has fewer than 202 steps.
    return best == 0 ? 0.0 : 1000.0 / double(best);
}

// (max - min) / max of the 1 ms envelope after the first 100 ms.
double EnvelopeSwing(const std::vector<float>& x, double rate)
{
    // The same window as in LfoRateOf, so both helpers judge the same envelope.
    const size_t window = size_t(rate / 441.0) * 4;
    double lo = 1e300, hi = 0.0;
    for (size_t at = size_t(rate * 0.1); at + window < x.size(); at += size_t(rate / 1000.0)) {
        double e = 0.0;
        for (size_t i = at; i < at + window; ++i)
            e += double(x[i]) * x[i];
        const double v = std::sqrt(e / double(window));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Silence and input too short for one window give 0, the same as a perfectly steady level. A
    // low swing therefore says nothing about whether there was sound.
    return hi > 0.0 ? (hi - lo) / hi : 0.0;
}

TEST_F(Ts2LegacyEffectsHeard, AnOldLfoMovesTheVolumeAtItsRate)
{
    // The rate stood on the modulator in these files.
    FxPatch p;
    p.intMods = "<Ts2_IntMod index=\"0\" version=\"0.7f\"><Targets><Target index=\"0\">" + FxPv("target", "volume") +
                FxPv("intensity", "0.8") + "</Target></Targets>" + FxPv("frequency", "4") +
                FxPv("retrigger", "yes") + "<LFO type=\"sine\" version=\"0.5f\">" + FxPv("delay", "0") + "</LFO></Ts2_IntMod>\n";
    WritePatch("lfo.qzi", p);
    WritePatch("plain.qzi", FxPatch{});
    // The stored values are checked before the sound, so a wrong rate can be told apart as a
    // reading or a rendering matter.
    ASSERT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf("lfo.qzi"), true, false, false, false, false, nullptr), kLoadOk);
    const BParInternalMod* mod = engine_->GetProgram(0)->GetGroup(0)->internalModulators[0];
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->modulatorKind, BParInternalMod::kLFO);
    EXPECT_FLOAT_EQ(mod->lfo.values[BParLFO::Freq], 4.0f);
    EXPECT_EQ(mod->assignmentCount, 1);
    EXPECT_EQ(mod->name, "LFO_SINE");
    EXPECT_EQ(mod->assignmentNames[0], "LFO_SINE_VOLUME");
    // The rate in Hz must hold at different engine rates and block sizes; neither 33 nor 100
    // divides the render length at 44100 evenly in both cases, so uneven last blocks are covered
    // too.
    for (const float rate : {44100.0f, 48000.0f}) {
        for (uint32_t block : {33u, 100u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block);
            // 1.6 seconds hold six whole periods of 4 Hz, enough for lags of up to half a second.
            const std::vector<float> out = Play("lfo.qzi", rate, block, uint32_t(rate * 1.6f));
            const std::vector<float> plain = Play("plain.qzi", rate, block, uint32_t(rate * 1.6f));
            const double hz = LfoRateOf(out, rate);
            RecordProperty("lfo_hz", std::to_string(hz));
            // 0.08 is 2 percent, wider than the error of a whole lag step: 1000 / 251 is 3.98.
            EXPECT_NEAR(hz, 4.0, 0.08);
            // Without the modulator the level holds still.
            EXPECT_GT(EnvelopeSwing(out, rate), 0.5);
            EXPECT_LT(EnvelopeSwing(plain, rate), 0.05);
        }
    }
}

// A multi-stage envelope on the volume between its loop points: up to full
// level in 100 ms, down to 0.1 in 100 ms and round again while the key is
// held; with the loop start at the loop end it holds there. A loop end
// beyond the 32 stages keeps the block's own.
TEST_F(Ts2LegacyEffectsHeard, AMultiStageEnvelopeLoopsBetweenItsLoopPoints)
{
    // The files differ in their two loop points alone: stage 0 rises to 1, stage 1 falls to 0.1,
    // stage 2 ends at 0, with 100 ms for each.
    const auto write = [this](const char* file, const char* loopStart, const char* loopEnd) {
        FxPatch p;
        p.intMods = "<Ts2_IntMod index=\"0\" version=\"1.0\"><Targets><Target index=\"0\">" +
                    FxPv("target", "volume") + FxPv("intensity", "1") + "</Target></Targets>" +
                    FxPv("retrigger", "yes") + "<Envelope type=\"zq3\" version=\"0.90\">" + FxPv("level0", "1") + FxPv("time0", "100") +
                    FxPv("level1", "0.1") + FxPv("time1", "100") + FxPv("level2", "0") + FxPv("time2", "100") +
                    FxPv("loopStart", loopStart) + FxPv("loopEnd", loopEnd) + FxPv("releaseEnd", "2") +
                    "</Envelope></Ts2_IntMod>\n";
        WritePatch(file, p);
    };
    // From the loop end the envelope goes on with the stage after the loop start.
    write("looped.qzi", "-1", "1");
    // Start and end are the same stage, so the envelope stays at that stage's level, 0.1, instead
    // of going round.
    write("held.qzi", "1", "1");
    write("beyond.qzi", "0", "40");
    ASSERT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf("beyond.qzi"), true, false, false, false, false, nullptr), kLoadOk);
    // The loop start of 0 and the release end of 2 were accepted beside the refused loop end of
    // 40, so one bad number does not discard its neighbours.
    const BParEnv_ZQ3& beyond = engine_->GetProgram(0)->GetGroup(0)->internalModulators[0]->env.zq3;
    EXPECT_EQ(beyond.value, 0);
    EXPECT_EQ(beyond.stageIndex, 1); // the block's own
    EXPECT_EQ(beyond.lastStage, 2);
    constexpr float rate = 44100.0f;
    for (uint32_t block : {17u, 441u}) {
        SCOPED_TRACE(block);
        const std::vector<float> looped = Play("looped.qzi", rate, block, uint32_t(rate * 1.6f));
        const std::vector<float> held = Play("held.qzi", rate, block, uint32_t(rate * 1.6f));
        // 26460 frames are 0.6 s at 44100. The first rise and fall take 200 ms, and EnvelopeSwing
        // leaves out just 100 ms by itself, so uncut input would show that fall as a swing of the
        // held envelope too.
        const std::vector<float> lateLooped(looped.begin() + 26460, looped.end());
        const std::vector<float> lateHeld(held.begin() + 26460, held.end());
        EXPECT_GT(EnvelopeSwing(lateLooped, rate), 0.5);
        EXPECT_LT(EnvelopeSwing(lateHeld, rate), 0.05);
        // With a loop start of -1 the round consists of stages 0 and 1: 100 + 100 ms, or 5 Hz.
        EXPECT_NEAR(LfoRateOf(looped, rate), 5.0, 0.2);
    }
}

TEST_F(Ts2LegacyEffectsHeard, HostileIndicesAndNumbersAreSkipped)
{
    FxPatch p;
    // Slots 8 and -1 lie one step outside either end of the chain. The compressor in slot 0 is
    // valid and carries numbers that are not: an old threshold of -24, which has no logarithm, an
    // infinite attack and an output level that is no number.
    p.groupInsert = FxEffect(8, "", "<LoFi version=\"0.70\">" + FxPv("bits", "0.5") + "</LoFi>") +
                    FxEffect(-1, "", "<LoFi version=\"0.70\">" + FxPv("bits", "0.5") + "</LoFi>") +
                    FxEffect(0, FxPv("outLevel", "nan"), "<Compressor version=\"0.6f\">" + FxPv("threshold", "-24") +
                                                           FxPv("attack", "inf") + "</Compressor>");
    // The first modulator has an index past the table. The second has a valid index, but its
    // target, 300, has none, and its frequency is no number.
    p.intMods = "<Ts2_IntMod index=\"16\" version=\"1.0\"><Targets><Target index=\"0\">" + FxPv("target", "volume") +
                "</Target></Targets>" + FxPv("bypass", "no") + "<LFO type=\"sine\" version=\"1.0\">" +
                FxPv("frequency", "3") + "</LFO></Ts2_IntMod>\n" +
                "<Ts2_IntMod index=\"1\" version=\"1.0\"><Targets><Target index=\"300\">" + FxPv("target", "volume") +
                "</Target></Targets>" + FxPv("bypass", "no") + "<LFO type=\"sine\" version=\"1.0\">" +
                FxPv("frequency", "nan") + "</LFO></Ts2_IntMod>\n";
    p.extMods = "<Ts2_ExtMod index=\"32\" version=\"1.2\"><Targets><Target index=\"0\">" + FxPv("target", "volume") +
                "</Target></Targets>" + FxPv("source", "velocity") + "</Ts2_ExtMod>\n";
    WritePatch("hostile.qzi", p);
    // A second instrument in slot 128 stands by to show that the bad indices of one patch do not
    // reach another program.
    ASSERT_NE(AddOneZoneInstrument(*engine_, 128, "tone.wav"), nullptr);
    ASSERT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf("hostile.qzi"), true, false, false, false, false, nullptr),
              kLoadOk);
    ASSERT_NE(engine_->GetProgram(128), nullptr);
    BGroup* group = engine_->GetProgram(0)->GetGroup(0);
    ASSERT_NE(group, nullptr);
    const BParFX* compressor = group->insertEffects[0];
    ASSERT_NE(compressor, nullptr);
    EXPECT_EQ(compressor->effectType, BParFX::kCompressor);
    // No finite level from ln(-24): the reset's threshold stays.
    EXPECT_FLOAT_EQ(compressor->compressor.values[BParFXCompressor::Threshold],
                    FreshSlot().compressor.values[BParFXCompressor::Threshold]);
    // The infinite attack is dropped in the same way, leaving the value of a fresh slot.
    EXPECT_FLOAT_EQ(compressor->compressor.values[BParFXCompressor::Attack],
                    FreshSlot().compressor.values[BParFXCompressor::Attack]);
    EXPECT_TRUE(std::isfinite(compressor->outputLevel));
    // Neither Lo-Fi may turn up in another slot, as it would if a bad index were wrapped or
    // clamped.
    for (int s = 1; s < 8; ++s)
        EXPECT_FALSE(group->insertEffects.IsPresent(s)) << s;
    // The modulator whose only target had no entry has nothing to move.
    const BParInternalMod* lfo = group->internalModulators[1];
    // The slot may be empty or hold a modulator without targets. Both are accepted, but a
    // modulator that exists must have a finite rate.
    if (lfo != nullptr) {
        EXPECT_EQ(lfo->assignmentCount, 0);
        EXPECT_TRUE(std::isfinite(lfo->lfo.values[BParLFO::Freq]));
    }
    // The only external source had index 32, so the whole table has to be empty.
    for (int i = 0; i < BGroup::kExternalModulators; ++i)
        EXPECT_FALSE(group->externalModulators.IsPresent(i)) << i;
    // It plays.
    OpenWithPatch("hostile.qzi", float(kFxToneRate));
    // Note on, key 60 at velocity 100, posted before rendering so that the first block contains
    // it.
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    const std::vector<float> out = RenderLeft(100, 4400);
    // A single NaN or infinity would spoil everything summed after it, so each sample is checked
    // and not only the level.
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(Rms(out, 2200, 4400), 1e-3);
}

TEST_F(Ts2LegacyEffectsHeard, AModulatorPresetKeepsTheTargetsOfItsSlot)
{
    // The patch gives slot 0 a target with an intensity and a table, which are what must outlive
    // the preset.
    FxPatch p;
    p.intMods = "<Ts2_IntMod index=\"0\" version=\"1.0\"><Targets><Target index=\"0\">" + FxPv("target", "volume") +
                FxPv("intensity", "0.3") + "<ModTable version=\"1.0\">" + FxPv("t0", "0.5") +
                "</ModTable></Target></Targets>" + FxPv("bypass", "no") + "<LFO type=\"sine\" version=\"1.0\">" +
                FxPv("frequency", "2") + "</LFO></Ts2_IntMod>\n";
    WritePatch("lfo.qzi", p);
    ASSERT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf("lfo.qzi"), true, false, false, false, false, nullptr), kLoadOk);
    // Differs from the slot on all counts: another index, another target, another waveform and
    // another rate. Whatever is found afterwards can be traced to one side.
    const std::string preset = "<?xml version=\"1.0\"?>\n<Ts2_Preset version=\"1.0\"><Ts2_IntMod index=\"5\" "
                               "version=\"1.0\"><Targets><Target index=\"0\">" + FxPv("target", "pitch") +
                               "</Target></Targets>" + FxPv("bypass", "no") +
                               "<LFO type=\"triangle\" version=\"1.0\">" + FxPv("frequency", "7") +
                               "</LFO></Ts2_IntMod></Ts2_Preset>";
    Ts2FileOptions options;
    options.kind = 3;
    options.magic = 0x10874353;
    folder_.write("lfo.qzp", Ts2PatchFileBytes(preset, options));
    BTs2PatchParser parser(engine_.get());
    ASSERT_EQ(LoadTs2Preset(parser, PathOf("lfo.qzp"), 0, 0, 0, 2), 0);
    const BGroup& group = *engine_->GetProgram(0)->GetGroup(0);
    const BParInternalMod* mod = group.internalModulators[0];
    ASSERT_NE(mod, nullptr);
    // Waveform and rate come from the preset.
    EXPECT_EQ(mod->lfo.waveform, BParLFO::kTriangle);
    EXPECT_FLOAT_EQ(mod->lfo.values[BParLFO::Freq], 7.0f);
    // The assignment is still the patch's: kind 2 is the volume, and the pitch from the preset
    // does not appear, neither in its place nor as a second one.
    ASSERT_EQ(mod->assignmentCount, 1);
    EXPECT_EQ(mod->assignments[0].targetKind, 2);
    EXPECT_FLOAT_EQ(mod->assignments[0].intensity, 0.3f);
    ASSERT_NE(mod->assignments[0].table, nullptr);
    EXPECT_FLOAT_EQ(static_cast<const BModTable*>(mod->assignments[0].table.get())->values[0], 0.5f);
    // The index 5 inside the preset does not choose the slot; the slot given to the load call
    // does.
    EXPECT_EQ(group.internalModulators[5], nullptr);
}

// --- Conversions of older values once a program is read

class Ts2LoadConversions : public hosted_patch_test::HostedPatchTest<> {
protected:
    // Gives null if the program or one of its groups could not be made, or if a group did not get
    // the expected number. Callers must check before using the groups 0 to 2.
    BProgram* ThreeGroups()
    {
        BProgram* program = engine_->GetRack()->CreateProgram(0);
        if (program == nullptr)
            return nullptr;
        for (int g = 0; g < 3; ++g)
            if (program->AddGroup() != g)
                return nullptr;
        return program;
    }
};

TEST_F(Ts2LoadConversions, SendLevelsOfTheGroupsBecomeOneEffectOrOnePerGroup)
{
    enum Change { kNone, kOneDiffers, kOneModulates };
    // Equal levels can be served by one effect on the instrument. Levels that differ, or equal
    // levels of which one is modulated, need an effect in each group.
    for (const Change change : {kNone, kOneDiffers, kOneModulates}) {
        SCOPED_TRACE(int(change));
        // A new engine for each pass, since the conversion writes into the chains and the next
        // pass must find them empty. Pointers from the pass before are invalid from here on.
        engine_ = std::make_unique<BInstrument>(nullptr);
        BProgram* program = ThreeGroups();
        ASSERT_NE(program, nullptr);
        for (int g = 0; g < 3; ++g)
            program->GetGroup(g)->sendLevels.values[4] = 0.5f;
        // A difference of 0.01 in one group is already enough to rule out the shared effect.
        if (change == kOneDiffers)
            program->GetGroup(2)->sendLevels.values[4] = 0.51f;
        if (change == kOneModulates) {
            // The levels themselves stay equal in this case; only a source in group 1 aimed at
            // target kind 107 sets that group apart.
            BParExternalMod* mod = program->GetGroup(1)->externalModulators.ResetSlot(0);
            ASSERT_NE(mod, nullptr);
            mod->sourceClass = BParExternalMod::kSource;
            mod->sourceKind = BParExternalMod::kVelocity;
            mod->assignments[0].targetKind = 107;
            mod->assignmentCount = 1;
        }
        program->ConvertLegacySendLevels();
        const BParFX* instrument = program->GetMainBus().effects[7];
        if (change == kNone) {
            ASSERT_NE(instrument, nullptr);
            EXPECT_EQ(instrument->effectType, BParFX::kSendLevels);
            EXPECT_FLOAT_EQ(instrument->sendLevels.values[4], 0.5f);
            // With the shared effect in place the groups must have none, or the levels would apply
            // twice.
            for (int g = 0; g < 3; ++g)
                EXPECT_FALSE(program->GetGroup(g)->insertEffects.IsPresent(7));
            continue;
        }
        EXPECT_FALSE(program->GetMainBus().effects.IsPresent(7));
        for (int g = 0; g < 3; ++g) {
            const BParFX* fx = program->GetGroup(g)->insertEffects[7];
            ASSERT_NE(fx, nullptr);
            EXPECT_EQ(fx->effectType, BParFX::kSendLevels);
            // Compared with the group's own level, so 0.51 has to stay with group 2 and 0.5 with
            // the others.
            EXPECT_FLOAT_EQ(fx->sendLevels.values[4], program->GetGroup(g)->sendLevels.values[4]);
        }
    }
}

TEST_F(Ts2LoadConversions, TheSendLevelsNeverTakeTheSlotOfAnEffectFromTheFile)
{
    // Slots the file filled on the instrument's chain, where the levels go and what the chain holds after.
    struct Row {
        // The texts count slots from 1, the numbers beside them from 0: "slot 8" is index 7.
        const char* what;
        std::vector<int32_t> filled;
        // The levels go to the free slot nearest the end of the chain: 7 in an empty chain, 6 if 7
        // is taken, 4 if 5 to 7 are. In a full chain there is no place, written as -1.
        int32_t levelsSlot;
    } rows[] = {{"empty chain", {}, 7}, {"an effect in slot 8", {7}, 6}, {"slots 6 to 8", {5, 6, 7}, 4},
                {"a full chain", {0, 1, 2, 3, 4, 5, 6, 7}, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        engine_ = std::make_unique<BInstrument>(nullptr);
        BProgram* program = ThreeGroups();
        ASSERT_NE(program, nullptr);
        auto& chain = program->GetMainBus().effects;
        for (int32_t slot : r.filled) {
            BParFX* fx = chain.ResetSlot(slot);
            ASSERT_NE(fx, nullptr);
            fx->effectType = BParFX::kStereoSpread;
            // The spread of 0.25 serves as a mark: it shows that the effect was left alone, not
            // replaced by another of the same type.
            fx->stereoSpread.values[BParFXStereoSpread::Spread] = 0.25f;
        }
        // The same level in all groups, which is the case that asks for an effect on the
        // instrument's chain.
        for (int g = 0; g < 3; ++g)
            program->GetGroup(g)->sendLevels.values[4] = 0.5f;
        program->ConvertLegacySendLevels();
        for (int32_t slot : r.filled) {
            ASSERT_NE(chain.Get(slot), nullptr) << slot;
            EXPECT_EQ(chain.Get(slot)->effectType, BParFX::kStereoSpread) << slot;
            EXPECT_FLOAT_EQ(chain.Get(slot)->stereoSpread.values[BParFXStereoSpread::Spread], 0.25f) << slot;
        }
        int32_t levels = -1;
        // Searches the whole chain instead of looking at the expected slot, so a second Send
        // Levels effect is noticed as well.
        for (int32_t s = 0; s < 8; ++s)
            if (const BParFX* fx = chain.Get(s); fx != nullptr && fx->effectType == BParFX::kSendLevels) {
                EXPECT_EQ(levels, -1) << "one Send Levels effect";
                levels = s;
                EXPECT_FLOAT_EQ(fx->sendLevels.values[4], 0.5f);
            }
        // For the full chain this expects -1: nothing was pushed out to make room.
        EXPECT_EQ(levels, r.levelsSlot);
    }
}

TEST_F(Ts2LoadConversions, EffectModulationLoFiRatesAndStepModulators)
{
    BProgram* program = ThreeGroups();
    ASSERT_NE(program, nullptr);
    BGroup& group = *program->GetGroup(0);
    BParFX* lofi = group.insertEffects.ResetSlot(2);
    ASSERT_NE(lofi, nullptr);
    lofi->effectType = BParFX::kLoFi;
    // The bits enter the conversion of the modulation amounts below, so they are set before it
    // runs.
    lofi->lofi.values[BParFXLoFi::Bits] = 0.25f;
    BParFX* unity = group.insertEffects.ResetSlot(3);
    ASSERT_NE(unity, nullptr);
    unity->effectType = BParFX::kLoFi;
    unity->lofi.values[BParFXLoFi::SampleRate] = 1.0f;
    // An old source on the Lo-Fi's bits, a current one on the same, one on a
    // slot of another kind.
    struct Source {
        uint16_t revision;
        int32_t kind;
        uint8_t slot;
        float expected;
    };
    // The first row is old and aims at the Lo-Fi in slot 2, whose bits are 0.25: 0.8 * (1 - 0.25)
    // = 0.6. Revision 0x90 is no longer converted, and slot 4 holds no effect, so both keep 0.8.
    // Kind 86 is halved to 0.4, although its qualifier, 200, is no slot of the chain.
    const Source sources[] = {{0x80, 92, 2, 0.6f}, {0x90, 92, 2, 0.8f}, {0x80, 92, 4, 0.8f}, {0x80, 86, 200, 0.4f}};
    for (int i = 0; i < 4; ++i) {
        BParExternalMod* mod = group.externalModulators.ResetSlot(i);
        ASSERT_NE(mod, nullptr);
        mod->sourceClass = BParExternalMod::kSource;
        mod->sourceKind = BParExternalMod::kVelocity;
        mod->revision = sources[i].revision;
        mod->assignments[0].targetKind = sources[i].kind;
        mod->assignments[0].qualifier = sources[i].slot;
        mod->assignments[0].intensity = 0.8f;
        mod->assignmentCount = 1;
    }
    // Runs before the Lo-Fi's sample rate is changed and converted below, so the amounts are
    // worked out from the values set above.
    group.ConvertLegacyEffectModAmounts(48000.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(group.externalModulators[i]->assignments[0].intensity, sources[i].expected) << i;

    // The stored share stays; it is read against 16 kHz at any engine rate.
    lofi->lofi.values[BParFXLoFi::SampleRate] = 0.5f;
    group.ConvertLegacyLoFiRate();
    EXPECT_FLOAT_EQ(lofi->lofi.values[BParFXLoFi::SampleRate], 0.5f);
    // 16000 / 48000 is a third, and 16000 / 96000 a sixth, of the stored 0.5.
    EXPECT_FLOAT_EQ(lofi->lofi.RateShareAt(48000.0f), 0.5f / 3.0f);
    EXPECT_FLOAT_EQ(lofi->lofi.RateShareAt(96000.0f), 0.5f / 6.0f);
    // A group's Lo-Fi at a full share is left out of this and stays at 1, while the one on the
    // instrument's chain below, also at 1.0, does become a third.
    EXPECT_FLOAT_EQ(unity->lofi.RateShareAt(48000.0f), 1.0f);
    BParFX* instrumentLofi = program->GetMainBus().effects.ResetSlot(0);
    ASSERT_NE(instrumentLofi, nullptr);
    instrumentLofi->effectType = BParFX::kLoFi;
    instrumentLofi->lofi.values[BParFXLoFi::SampleRate] = 1.0f;
    program->ConvertLegacyLoFiRate();
    EXPECT_FLOAT_EQ(instrumentLofi->lofi.RateShareAt(48000.0f), 1.0f / 3.0f);
    // At 8000 Hz the share would be 16000 / 8000 = 2; it is held at 1.
    EXPECT_FLOAT_EQ(instrumentLofi->lofi.RateShareAt(8000.0f), 1.0f);

    // Old step modulators on the pitch: with one target the intensity
    // modulation aimed at them changes sign; with two nothing changes.
    for (const int targets : {1, 2}) {
        SCOPED_TRACE(targets);
        // The number of targets also picks the group, so the two passes use groups 1 and 2 and do
        // not see each other's modulators.
        BGroup& g = *program->GetGroup(targets);
        BParInternalMod* step = g.internalModulators.ResetSlot(0);
        BParInternalMod* lfo = g.internalModulators.ResetSlot(1);
        ASSERT_TRUE(step != nullptr && lfo != nullptr);
        step->modulatorKind = BParInternalMod::kStepModulator;
        step->arp.revision = 0x60;
        step->assignments[0].targetKind = 6;
        // Filled in both passes, but with a count of 1 it lies beyond the used entries and must
        // not be taken into account.
        step->assignments[1].targetKind = 2;
        step->assignmentCount = targets;
        lfo->modulatorKind = BParInternalMod::kLFO;
        // Kind 21 with qualifier 0 aims at the intensity of the modulator in slot 0, the step
        // modulator.
        lfo->assignments[0].targetKind = 21;
        lfo->assignments[0].qualifier = 0;
        lfo->assignments[0].intensity = 0.5f;
        lfo->assignmentCount = 1;
        // The return value tells whether anything was changed, so it must be false for two
        // targets.
        EXPECT_EQ(g.ConvertLegacyStepModulators(), targets == 1);
        EXPECT_FLOAT_EQ(lfo->assignments[0].intensity, targets == 1 ? -0.5f : 0.5f);
    }
}

// Value changes per second of a held signal: the Lo-Fi's hold rate.
double HoldRateOf(const std::vector<float>& x, double rate, size_t from)
{
    // Two neighbouring holds of equal value count as one, so the signal has to move from hold to
    // hold. `x` must be longer than `from` + 1, as the divisor is the number of neighbours
    // compared.
    size_t changes = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
        if (x[i] != x[i - 1])
            ++changes;
    return double(changes) * rate / double(x.size() - from - 1);
}

TEST_F(Ts2LegacyEffectsHeard, AnOldLoFiHoldsAtTheSameRateAtEverySampleRate)
{
    // A share of 16 kHz in the older files: 0.5 holds each value for 1/8000 s
    // at whatever rate the instrument is opened.
    FxPatch p;
    // Full bits and no noise leave the hold as the only thing that makes steps in the output.
    p.groupInsert = FxEffect(0, "", "<LoFi version=\"0.70\">" + FxPv("downSample", "0.5") + FxPv("bits", "1") +
                                        FxPv("noiseLevel", "0") + "</LoFi>");
    WritePatch("lofi.qzi", p);
    for (const float rate : {44100.0f, 96000.0f}) {
        for (uint32_t block : {17u, 441u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block);
            const std::vector<float> out = Play("lofi.qzi", rate, block, uint32_t(rate * 0.2f));
            // The first 50 ms are left out, which leaves 150 ms to count in.
            const double hold = HoldRateOf(out, rate, size_t(rate * 0.05f));
            RecordProperty("hold_hz", std::to_string(hold));
            // 1/8000 s a value, and the frame the effect takes it in.
            const double frames = double(rate) / 8000.0 + 1.0;
            // Rate divided by hold rate is the length of one value in frames: 44100 / 8000 + 1 =
            // 6.51 and 96000 / 8000 + 1 = 13. The comparison is made in frames because of that one
            // extra frame, which would shift the rate in Hz differently at each engine rate.
            EXPECT_NEAR(double(rate) / hold, frames, frames * 0.02);
        }
    }

    // Opened at 44.1 kHz and saved in today's format, it holds at the same
    // rate when opened again at 96 kHz.
    OpenWithPatch("lofi.qzi", 44100.0f);
    Save(*rack_, "saved.qzi", 0, 0);
    // Closes the instance that was saved, so that what follows can come only from saved.qzi.
    host_.reset();
    // 96000 comes first, the rate the file was not saved at. A share fixed to 44100 on saving
    // would hold for about the same number of frames there, and so at more than twice the rate.
    for (const float rate : {96000.0f, 44100.0f}) {
        SCOPED_TRACE(testing::Message() << "saved, " << rate << " Hz");
        const std::vector<float> out = Play("saved.qzi", rate, 100, uint32_t(rate * 0.2f));
        const double hold = HoldRateOf(out, rate, size_t(rate * 0.05f));
        const double frames = double(rate) / 8000.0 + 1.0;
        EXPECT_NEAR(double(rate) / hold, frames, frames * 0.02);
    }
}

} // namespace ts2_fx_test
