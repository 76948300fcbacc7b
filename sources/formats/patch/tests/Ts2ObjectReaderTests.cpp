// The object readers of the older text patch, driven through the load entry
// point with patch texts written here and real WAV files beside them.

#include "formats/patch/Ts2ObjectReaders.h"

#include "engine/patch/BAutomationObject.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/patch/BZone.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParStartCriteria.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/HostedPatchTest.h"
#include "formats/patch/tests/Ts2PatchTestSupport.h"
#include "testing/SineMeasure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// At 44100 Hz the 441 Hz test tone has a period of exactly 100 frames, so whole periods fall on
// whole frames and no rounding drift builds up.
constexpr uint32_t kReaderToneRate = 44100;
// 8000 frames are 80 whole periods, about 0.18 seconds. A loop over the full length therefore
// joins without a click, which the controller test uses to hold a note longer than the file.
constexpr int kReaderToneFrames = 8000;

// Writes one name/value pair in the patch's text form. Nothing is escaped here, so a caller whose
// value needs escaping passes it already escaped, as the script test does with its line breaks.
std::string Pv(const std::string& name, const std::string& value)
{
    return "<V name=\"" + name + "\" value=\"" + value + "\"/>";
}

// The peak of 12000 out of 32767 is about -9 dB of full scale. That leaves headroom below clipping
// and still sits far above the -30 dB floor that ExpectNoteHeardOnlyOn asks for.
int16_t ReaderToneValue(int i) { return int16_t(12000.0 * std::sin(2.0 * M_PI * 441.0 * i / kReaderToneRate)); }

// The variable pieces of one zone element. Apart from the version, the strings hold ready-made XML
// that ReaderZoneXml pastes in unchanged, so a test can write repeated, unordered or out-of-range
// children.
struct ReaderZoneText {
    std::string parameters;
    std::string loops;
    std::string sample;
    std::string version = "1.0";
    std::string slices;
};

// The variable pieces of the single group a program text carries. The group and its playback mode
// have separate versions, because the readers choose their conversions from each one
// independently.
struct ReaderGroupParts {
    std::string version = "1.10";
    std::string parameters;
    std::string start;
    std::string modeVersion = "2.0";
    std::string mode;
};

std::string ReaderGroupText(const ReaderGroupParts& g = {})
{
    // An empty start text gives a self-closed GroupStart, while the other sections are written in
    // any case. Tests that care about one section thus still hand the reader a complete group.
    return "<Ts2_Group index=\"0\" name=\"g\" version=\"" + g.version + "\">\n<Parameters>" + g.parameters +
           "</Parameters>\n<PlayPosOffset version=\"1.0\"/>\n<LoopOffset version=\"1.0\"></LoopOffset>\n" +
           (g.start.empty() ? "<GroupStart/>" : "<GroupStart>" + g.start + "</GroupStart>") + "\n<PlaybackMode version=\"" + g.modeVersion + "\">" + g.mode +
           "</PlaybackMode>\n<GroupInsertFX/>\n<IntModulators/>\n<ExtModulators/>\n</Ts2_Group>\n";
}

std::string ReaderZoneXml(const ReaderZoneText& z)
{
    // Zones are written with index 0 and group 0 alike. Two zones built this way still load as
    // two, in the order of the text, which the missing-sample test relies on when it looks at zone
    // 1.
    return "<Ts2_Zone index=\"0\" groupIdx=\"0\" version=\"" + z.version + "\">\n<Parameters>" + z.parameters +
           "</Parameters>\n" + (z.loops.empty() ? "<Loops/>" : "<Loops>" + z.loops + "</Loops>") + "\n<Sample>" +
           z.sample + "</Sample>\n" + (z.slices.empty() ? "<Slices/>" : "<Slices>" + z.slices + "</Slices>") +
           "\n</Ts2_Zone>\n";
}

// Builds a whole program around one group, which the zones refer to by groupIdx 0. An empty
// automation text leaves the Automation element out altogether, whereas an empty polyphony text
// leaves a self-closed element.
std::string ReaderProgramXml(const std::string& version, const std::string& parameters,
                             const std::vector<ReaderZoneText>& zones, const ReaderGroupParts& group = {},
                             const std::string& polyphony = "", const std::string& automation = "")
{
    std::string zoneText;
    for (const ReaderZoneText& z : zones)
        zoneText += ReaderZoneXml(z);
    return "<Ts2_Program index=\"0\" name=\"Old\" version=\"" + version + "\">\n<Parameters>" + parameters +
           "</Parameters>\n<Scripts/>\n" +
           (automation.empty() ? "" : "<Automation>" + automation + "</Automation>\n") +
           (polyphony.empty() ? "<Polyphony/>" : "<Polyphony>" + polyphony + "</Polyphony>") +
           "\n<ProgramInsertFX/>\n<ProgramSendFX></ProgramSendFX>\n<Groups>\n" + ReaderGroupText(group) + "</Groups>\n<Zones>\n" + zoneText + "</Zones>\n</Ts2_Program>\n";
}

// LoadText puts this in front of the text it is given. Tests that write their file themselves have
// to add it once on their own.
std::string ReaderDecl() { return "<?xml version=\"1.0\"?>\n"; }

// The plain zone most tests start from and then alter. Root key 60 means that note 60 plays the
// file at its recorded pitch, so a render at the file's rate shows the tone at 441 Hz.
ReaderZoneText ReaderToneZone()
{
    ReaderZoneText z;
    z.parameters = Pv("lowKey", "0") + Pv("highKey", "127") + Pv("rootKey", "60");
    z.sample = Pv("file_ex2", "tone.wav");
    return z;
}

class Ts2ObjectReaderFiles : public hosted_patch_test::HostedPatchTest<> {
protected:
    void SetUp() override
    {
        HostedPatchTest::SetUp();
        // The tests look at HasSample and the sample's info right after LoadPatch returns, so the
        // samples have to be loaded within that call and not later.
        BAppSettings::Get().loadSamplesInBackground = false;
        // Written anew for each test, so its modification time is the present one until a test
        // calls SetFileSeconds. Stored sample records are compared with that time.
        folder_.write("tone.wav", Pcm16WavBytes(kReaderToneFrames, 1, kReaderToneRate, [](int i, int) { return ReaderToneValue(i); }));
    }

    // Writes the text as a patch file and loads it into this fixture's engine, giving back the
    // load's result code. Programs use the default slot 0; multis pass slot -1 together with
    // ReaderMultiOptions. Loading under the same file name again overwrites the earlier text.
    int32_t LoadText(const std::string& file, const std::string& text, const Ts2FileOptions& options = {},
                     int32_t slot = 0, bool batch = false)
    {
        folder_.write(file, Ts2PatchFileBytes(ReaderDecl() + text, options));
        return LoadPatch(engine_.get(), slot, -1, PathOf(file), true, false, false, batch, false, nullptr);
    }
    // Gives what the last load left in slot 0, which can be null. Tests check it before use, and
    // the table-driven ones empty the slot first so that an earlier row's program cannot pass for
    // the new one.
    BProgram* Program() { return engine_->GetProgram(0); }

    // A held note's 441 Hz tone on `heardOn` of the first `buses` host buses
    // and at least 60 dB below it on every other.
    void ExpectNoteHeardOnlyOn(size_t buses, size_t heardOn, uint32_t block, float rate)
    {
        // 4410 frames are a tenth of a second at 44100 Hz. The size check that follows must come
        // before any use of left[heardOn], since it leaves the function when that bus was not
        // rendered.
        const std::vector<std::vector<float>> left = RenderNoteOnBuses(buses, block, 4410);
        ASSERT_LT(heardOn, left.size());
        // Measuring from frame 1000 to 4000 keeps the note's onset out of the level. At 44100 Hz
        // the window spans 30 whole periods of the tone.
        const size_t from = 1000;
        const size_t to = 4000;
        const uint32_t hostRate = uint32_t(rate);
        const double heard = testing_support::ToneLevelDb(left[heardOn], hostRate, from, to, 441.0);
        // Without this floor a silent render would make the comparison with the other buses
        // meaningless: 60 dB below nothing says nothing about routing.
        EXPECT_GT(heard, -30.0);
        for (size_t bus = 0; bus < buses; ++bus) {
            ASSERT_EQ(left[bus].size(), left[heardOn].size());
            if (bus != heardOn) {
                EXPECT_LT(testing_support::ToneLevelDb(left[bus], hostRate, from, to, 441.0), heard - 60.0) << "bus " << bus;
            }
        }
    }

    // Sets the file's modification time to a count of seconds since the Unix epoch. The conversion
    // through from_sys is needed because the file clock may count from another epoch. A failure
    // throws and so fails the test.
    void SetFileSeconds(const std::string& file, int64_t seconds)
    {
        namespace fs = std::filesystem;
        const auto when = fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{seconds}});
        fs::last_write_time(folder_.path() / file, when);
    }
};

// --- The shared walk

TEST(Ts2PairScanWalk, UnknownPairsSkipAndTheLaterPairWins)
{
    // Of the three pairs, two are counted as consumed: the unknown name is passed over, and both
    // volume pairs count although the second overwrites the first.
    Ts2AttrList list;
    list.Add("colour", "red");
    list.Add("volume", "0.5");
    list.Add("volume", "0.7");
    BProgram program(nullptr, nullptr);
    uint16_t version = 0x0070;
    EXPECT_EQ(ReadTs2ProgramParameters(program, list, version, BPath()), 2);
    EXPECT_FLOAT_EQ(program.volume, 0.7f);
}

// Flags and versions are checked on the bare readers, without a file. Both are strict about their
// text, and a text that cannot be used must not disturb the value already held.
TEST(Ts2PairScanWalk, ValueKinds)
{
    EXPECT_TRUE(ReadTs2Flag("yes"));
    // A flag is set by the exact lower-case word alone. Other capitals, a trailing blank or the
    // usual spellings of true all read as off.
    for (const char* no : {"Yes", "yes ", "", "1", "true"})
        EXPECT_FALSE(ReadTs2Flag(no)) << no;
    struct Row {
        std::vector<const char*> versions;
        uint16_t expected;
    };
    // The number before the dot becomes the high byte and the digits after it the low byte, read
    // as hexadecimal: "0.70" gives 0x0070 and "2.1" gives 0x0201. A zero version or a text without
    // a dot leaves the preset 0x0055 standing, and the last of several pairs decides.
    const Row rows[] = {
        {{"1.0", "2.1"}, 0x0201}, {{"0.0"}, 0x0055}, {{"12"}, 0x0055}, {{"3.4"}, 0x0304}, {{"0.70"}, 0x0070}};
    for (const Row& row : rows) {
        Ts2AttrList list;
        for (const char* v : row.versions)
            list.Add("version", v);
        BZone zone;
        // An otherwise unused value, so that a version left alone can be told from one that was
        // set to zero.
        zone.storedVersion = 0x0055;
        const int32_t consumed = ReadTs2ZoneParameters(zone, list);
        EXPECT_EQ(zone.storedVersion, row.expected) << row.versions.front();
        // The count includes version pairs whose text had no effect, so consumed means that the
        // name was known, not that a value was stored.
        EXPECT_EQ(consumed, int32_t(row.versions.size()));
    }
    // A version text far longer than the format's buffer is cut, not overrun.
    const std::string longText = "1.2" + std::string(1000, '3');
    // 127 characters and the terminator fill a buffer of 128. The 1003 characters given here must
    // read the same as their first 127.
    EXPECT_EQ(ReadTs2VersionText(longText.c_str()), ParseLegacyVersion(longText.substr(0, 127).c_str()));
}

// A reference packs a channel width in its upper 16 bits and, in its lower 16, a position counted
// from zero among the outputs of that width.
TEST(Ts2PairScanWalk, OutputReferencesCountOutputsOfTheirWidth)
{
    BOutputConfiguration outputs;
    const int16_t widths[] = {2, 1, 2, 6, 0, 2};
    for (int i = 0; i < 6; ++i)
        outputs.partitions[i].numChannels = widths[i];
    // Width 2, position 1: the stereo outputs lie at 0 and 2, so the second is output 2. In the
    // third check, width 6 with position 0 finds the only six-channel output at 3.
    EXPECT_EQ(ResolveTs2OutputReference(outputs, 0x00020001), 2);
    EXPECT_EQ(ResolveTs2OutputReference(outputs, 0x00020000), 0);
    EXPECT_EQ(ResolveTs2OutputReference(outputs, 0x00060000), 3);
    // Visiting stops at the first unused output.
    EXPECT_EQ(ResolveTs2OutputReference(outputs, 0x00020002), 0);
    // There is one mono output, so a second one is not found. The result 0 serves both as the
    // first output's index and as the fallback, so a caller cannot tell the two apart from it.
    EXPECT_EQ(ResolveTs2OutputReference(outputs, 0x00010001), 0);
}

// --- Program parameters

TEST_F(Ts2ObjectReaderFiles, ProgramParametersAsTheVersionReadsThem)
{
    // Each row loads a full program whose version selects how the same pairs are read. The change
    // for tune lies between 0x006f and 0x0070, which the texts "0.6f" and "0.70" straddle.
    struct Row {
        const char* name;
        std::string version;
        std::string parameters;
        float tune;
        uint32_t libraryId;
        uint32_t fingerprint;
        int32_t cc7;
        int32_t cc64;
    };
    // From 0x0070 on tune is in octaves, so 1 gives 2^1 = 2, and an absent tune stays at 1 instead
    // of being converted. A version pair counts even when it follows tune, so the conversion has
    // to wait until the pairs are read. Library id "1234" turns into the digits 0x1234; with
    // loading flags 16 its decimal value 0x04D2 goes to the upper half of libraryProductId
    // instead.
    const Row rows[] = {
        {"tune in octaves", "0.70", Pv("tune", "1"), 2.0f, 0, 0, 0, 0},
        {"tune as it stands", "0.6f", Pv("tune", "1"), 1.0f, 0, 0, 0, 0},
        {"no tune, new", "0.70", "", 1.0f, 0, 0, 0, 0},
        {"no tune, old", "0.6f", "", 1.0f, 0, 0, 0, 0},
        {"version pair wins", "0.6f", Pv("tune", "1") + Pv("version", "0.80"), 2.0f, 0, 0, 0, 0},
        {"library id digits", "0.70", Pv("libraryID", "1234"), 1.0f, 0x1234, 0, 0, 0},
        {"library id to fingerprint", "0.70", Pv("libraryID", "1234") + Pv("loadingFlags", "16"), 1.0f, 0,
         0x04D2u << 16, 0, 0},
        {"cc7 and cc64", "0.70", Pv("cc7MaxVolume", "9") + Pv("cc64Mode", "cc64_mode_controller_only"), 1.0f, 0, 0, 9, 3},
        {"unknown cc64 word", "0.70", Pv("cc64Mode", "cc64_mode_other"), 1.0f, 0, 0, 0, 0},
        {"NaN and inf dropped", "0.70", Pv("volume", "nan") + Pv("tune", "inf") + Pv("pan", "-inf"), 1.0f, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The engine is shared by the rows. Emptying the slot first makes sure that the checks
        // below see this row's program and not the one before it.
        engine_->GetRack()->RemoveProgram(0);
        ASSERT_EQ(LoadText("p.qzi", ReaderProgramXml(row.version, row.parameters, {ReaderToneZone()})), kLoadOk);
        BProgram* p = Program();
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->tune, row.tune);
        EXPECT_EQ(p->libraryID, row.libraryId);
        EXPECT_EQ(p->libraryProductId, row.fingerprint);
        EXPECT_EQ(p->cc7MaxVolume, row.cc7);
        EXPECT_EQ(p->cc64Mode, row.cc64);
        // The row with "nan" and "-inf" has to leave these at usable numbers; the other rows show
        // that an ordinary load does not disturb them either.
        EXPECT_TRUE(std::isfinite(p->volume));
        EXPECT_TRUE(std::isfinite(p->pan));
        // No row stores bit 0x20, as the one stored flags value is 16, which is 0x10. The load
        // itself has to set it.
        EXPECT_NE(p->loadingFlags & 0x20u, 0u);
    }
}

// The same strict flag reading as in the bare reader test, here through a whole load: "Yes" and
// "yes " give 0 and only "yes" gives 1. A text that is absent stays empty.
TEST_F(Ts2ObjectReaderFiles, ProgramFlagsAndTexts)
{
    const std::string parameters = Pv("groupSolo", "Yes") + Pv("useStdCC_7_10", "yes ") + Pv("autoLoadMode", "yes") +
                                   Pv("instrumentAuthor", "someone") + Pv("transpose", "-3") + Pv("volume", "0.25") +
                                   Pv("wallpaperFile", "../art/wall.png");
    ASSERT_EQ(LoadText("p.qzi", ReaderProgramXml("0.70", parameters, {ReaderToneZone()})), kLoadOk);
    BProgram* p = Program();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->groupSolo, 0);
    EXPECT_EQ(p->useStdCC_7_10, 0);
    EXPECT_EQ(p->autoLoadMode, 1);
    EXPECT_EQ(p->instrumentAuthor, "someone");
    EXPECT_EQ(p->instrumentCredits, "");
    EXPECT_EQ(p->transpose, -3);
    EXPECT_FLOAT_EQ(p->volume, 0.25f);
    // Parent elements are folded against the patch folder.
    EXPECT_EQ(p->wallpaperFile.ToFileSystemPath(), (folder_.path().parent_path() / "art" / "wall.png"));
}

// A wallpaper under a library placeholder lies in the installed library the
// program's packed id names.
TEST_F(Ts2ObjectReaderFiles, AWallpaperInTheLibraryIsFoundThere)
{
    // A folder apart from the patch folder, so that a wallpaper resolved against the patch by
    // mistake would give a different path from the expected one.
    testing_support::TempFolder library;
    const BPath libraryFolder = BPath::FromFileSystemPath(library.path(), true);
    BPath stored;
    // Turns the real path into the stored form that has a placeholder in place of the library
    // folder. The patch text then carries that form, and the load has to resolve it again.
    BPath::FromFileSystemPath(library.path() / "art" / "wall.png").ReplacePrefix(libraryFolder, stored, false);
    // Stands in for the installed libraries and knows exactly one, by its packed id 0x1234. Its
    // destructor withdraws the registration, so no pointer to this local object outlives the test,
    // even when an ASSERT leaves early.
    struct Provider : BPathFolderProvider {
        BPath folder;
        BPath GetLibraryFolder(int32_t id, int32_t) const override { return id == 0x1234 ? folder : BPath(); }
        BPath GetCommonFilesFolder() const override { return BPath(); }
        ~Provider() override { BPath::SetFolderProvider(nullptr); }
    } provider;
    provider.folder = libraryFolder;
    BPath::SetFolderProvider(&provider);
    // The id "1235" packs to 0x1235, for which the provider gives an empty path. That row has to
    // end without a file path, while the program itself still loads.
    const struct {
        const char* libraryId;
        std::filesystem::path expected;
    } rows[] = {{"1234", library.path() / "art" / "wall.png"}, {"1235", {}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.libraryId);
        engine_->GetRack()->RemoveProgram(0);
        const std::string parameters = Pv("libraryID", row.libraryId) + Pv("wallpaperFile", stored.ToStoredString());
        ASSERT_EQ(LoadText("w.qzi", ReaderProgramXml("0.70", parameters, {ReaderToneZone()})), kLoadOk);
        ASSERT_NE(Program(), nullptr);
        std::filesystem::path found;
        // A library that is not installed leaves the placeholder unresolved.
        EXPECT_EQ(Program()->wallpaperFile.ToFileSystemPath(found) ? found : std::filesystem::path(), row.expected);
    }
}

// --- Zones, loops and samples

TEST_F(Ts2ObjectReaderFiles, ZoneRangesAndLoopsAreRead)
{
    // Most values are out of range on purpose and must be pulled in, not refused: the zone still
    // loads with its sample. Low key 70 above high key 60 comes out as 60, velocities 0 and 200 as
    // 1 and 127, root key 300 as 127 and sample start -3 as 0.
    ReaderZoneText z;
    z.parameters = Pv("lowKey", "70") + Pv("highKey", "60") + Pv("lowVelocity", "0") + Pv("highVelocity", "200") +
                   Pv("rootKey", "300") + Pv("sampleEnd", "12") + Pv("sampleStart", "-3") +
                   Pv("gridMode", "grid_mode_auto") + Pv("zoomScaleX", "2.7") + Pv("zoomScaleY", "2.7");
    // Loop 0 is complete, loop 1 gives no mode and must get the until-end default, and index 9
    // lies outside the loop table and is skipped.
    z.loops = "<Loop index=\"0\" version=\"1.0\">" + Pv("loopStart", "100") + Pv("loopLength", "2000") +
              Pv("mode", "until_release") + "</Loop><Loop index=\"1\" version=\"1.0\">" + Pv("loopStart", "10") +
              "</Loop><Loop index=\"9\" version=\"1.0\">" + Pv("loopStart", "10") + "</Loop>";
    z.sample = Pv("file_ex2", "tone.wav");
    ASSERT_EQ(LoadText("z.qzi", ReaderProgramXml("0.70", "", {z})), kLoadOk);
    ASSERT_NE(Program(), nullptr);
    ASSERT_EQ(Program()->GetZoneCount(), 1);
    const BZone& zone = *Program()->GetZone(0);
    EXPECT_TRUE(zone.HasSample());
    EXPECT_EQ(zone.lowKey, 60);
    EXPECT_EQ(zone.highKey, 60);
    EXPECT_EQ(zone.lowVelocity, 1);
    EXPECT_EQ(zone.highVelocity, 127);
    EXPECT_EQ(zone.rootKey, 127);
    EXPECT_EQ(zone.sampleStart, 0);
    EXPECT_EQ(zone.sampleEnd, 0);
    EXPECT_EQ(zone.gridMode, 2);
    // Both zoom values were stored as 2.7. The horizontal one is held as a whole number and loses
    // its fraction, the vertical one keeps it.
    EXPECT_EQ(zone.zoomScaleX, 2);
    EXPECT_FLOAT_EQ(zone.zoomScaleY, 2.7f);
    const BLoop* first = zone.loops.GetLoop(0);
    EXPECT_EQ(first->start, 100);
    EXPECT_EQ(first->length, 2000);
    EXPECT_EQ(first->mode, BLoop::kModeUntilRelease);
    EXPECT_EQ(zone.loops.GetLoop(1)->mode, BLoop::kModeUntilEnd);
}

// The slices come in reverse order, so their index attribute and not their place in the text must
// decide where they go.
TEST_F(Ts2ObjectReaderFiles, SlicesArePlacedAtTheirIndices)
{
    ReaderZoneText z = ReaderToneZone();
    z.slices = "<Slice index=\"1\">" + Pv("pos", "1000") + Pv("flags", "1") + "</Slice><Slice index=\"0\">" +
               Pv("pos", "0") + Pv("flags", "0") + "</Slice><Slice index=\"9\">" + Pv("pos", "5") + "</Slice>";
    ASSERT_EQ(LoadText("sl.qzi", ReaderProgramXml("0.70", "", {z})), kLoadOk);
    ASSERT_NE(Program(), nullptr);
    const BZone& zone = *Program()->GetZone(0);
    // Only a lower bound, since the test does not settle what the entry with index 9 does to the
    // count. The two entries checked below need at least two.
    ASSERT_GE(zone.slices.GetCount(), 2);
    EXPECT_EQ(zone.slices.GetEntryFirst(0), 0);
    EXPECT_EQ(zone.slices.GetEntryFirst(1), 1000);
    EXPECT_EQ(zone.slices.GetEntryThird(1) & SliceTable::kSliceMuted, SliceTable::kSliceMuted);
}

// A stored record spares reading the sample file's header, but it may be used only if it still
// describes the file. The rows change one condition at a time: file time, zone version and data
// size.
TEST_F(Ts2ObjectReaderFiles, StoredSampleInformationIsUsedOnlyWhenItFits)
{
    // The stored record claims another rate: the loaded sample shows whose record it plays.
    const std::string stored = Pv("lastFileModified", "1000000") + Pv("sampleDataType", "2") +
                               Pv("sampleRate", "22050") + Pv("numChannels", "1") +
                               Pv("numFrames", std::to_string(kReaderToneFrames)) + Pv("fileOffsetAudio", "44") +
                               Pv("fileOffsetContainer", "0") + Pv("rootNote", "60") + Pv("littleEndian", "yes");
    struct Row {
        const char* name;
        int64_t fileSeconds;
        std::string zoneVersion;
        std::string extra;
        int32_t expectedRate;
    };
    // The file may be up to seven seconds older or newer than the record says; at eight the record
    // is dropped. The zone has to be at least version 0x0092. An expected size of 900000 bytes
    // cannot lie in a file of about 16000, so that record is dropped too.
    const Row rows[] = {
        {"within seven seconds", 1000007, "0.92", "", 22050},
        {"eight seconds off", 1000008, "0.92", "", int32_t(kReaderToneRate)},
        {"seven seconds before", 999993, "0.92", "", 22050},
        {"zone too old", 1000000, "0.91", "", int32_t(kReaderToneRate)},
        {"data past the file's end", 1000000, "0.92", Pv("expectedDataSize", "900000"), int32_t(kReaderToneRate)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine_->GetRack()->RemoveProgram(0);
        // The time has to be set before the load, which compares it with the stored
        // lastFileModified of 1000000.
        SetFileSeconds("tone.wav", row.fileSeconds);
        ReaderZoneText z = ReaderToneZone();
        z.version = row.zoneVersion;
        z.sample += stored + row.extra;
        ASSERT_EQ(LoadText("s.qzi", ReaderProgramXml("0.70", "", {z})), kLoadOk);
        ASSERT_NE(Program(), nullptr);
        ASSERT_EQ(Program()->GetZoneCount(), 1);
        const BZone& zone = *Program()->GetZone(0);
        ASSERT_TRUE(zone.HasSample());
        EXPECT_EQ(zone.GetSample()->info.sampleRate, row.expectedRate);
        EXPECT_EQ(zone.GetSample()->info.frameCount, kReaderToneFrames);
    }
}

// Without "expectedDataSize" the stored record's size is frames x bytes per
// sample x channels; a size the file cannot hold sends the sample to a normal load.
TEST_F(Ts2ObjectReaderFiles, TheStoredRecordsDataSizeFollowsItsFormat)
{
    // 100 frames of 24-bit stereo: 600 bytes of data behind a 44-byte header.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // A minimal PCM header of 44 bytes. The RIFF size leaves out the first 8 of them, hence 36 +
    // 600. One frame is 2 channels of 3 bytes, so the block size is 6 and the byte rate is six
    // times the sample rate.
    std::string wav = "RIFF" + u32(36 + 600) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(kReaderToneRate) +
                      u32(kReaderToneRate * 6) + u16(6) + u16(24) + "data" + u32(600);
    // 200 samples make the 100 stereo frames, each sample three bytes with the lowest first.
    for (int i = 0; i < 200; ++i)
        wav += std::string{char(0), char(i), char(0x10)};
    folder_.write("wide.wav", wav);
    // The file time equals the stored one, so the time check passes in all the rows and the data
    // size is left to decide.
    SetFileSeconds("wide.wav", 1000000);
    const std::string stored = Pv("lastFileModified", "1000000") + Pv("sampleRate", "22050") +
                               Pv("numChannels", "2") + Pv("fileOffsetAudio", "44") + Pv("fileOffsetContainer", "0") +
                               Pv("rootNote", "60") + Pv("littleEndian", "yes");
    // 100 frames x 3 bytes x 2 channels = 600 bytes, which end exactly at the file's 644th byte.
    // With 101 frames the size is 606 and reaches past the end. Data type 9 gives no width to
    // calculate with. The last two rows fall back to the WAV header's rate.
    const struct {
        const char* name;
        std::string pairs;
        int32_t rate;
        int64_t dataLength;
    } rows[] = {
        {"24 bits", Pv("sampleDataType", "3") + Pv("numFrames", "100"), 22050, 600},
        {"24 bits, more frames than the file holds", Pv("sampleDataType", "3") + Pv("numFrames", "101"),
         int32_t(kReaderToneRate), 600},
        {"an unknown format has no width", Pv("sampleDataType", "9") + Pv("numFrames", "100"),
         int32_t(kReaderToneRate), 600},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        engine_->GetRack()->RemoveProgram(0);
        ReaderZoneText z = ReaderToneZone();
        z.version = "0.92";
        z.sample = Pv("file_ex2", "wide.wav") + stored + row.pairs;
        ASSERT_EQ(LoadText("d.qzi", ReaderProgramXml("0.70", "", {z})), kLoadOk);
        ASSERT_NE(Program(), nullptr);
        ASSERT_EQ(Program()->GetZoneCount(), 1);
        const BZone& zone = *Program()->GetZone(0);
        ASSERT_TRUE(zone.HasSample());
        EXPECT_EQ(zone.GetSample()->info.sampleRate, row.rate);
        EXPECT_EQ(zone.GetSample()->info.frameCount, 100);
        EXPECT_EQ(zone.GetSample()->info.dataLength, row.dataLength);
    }
}

TEST_F(Ts2ObjectReaderFiles, AMissingSampleTakesItsReplacementFromTheMissingFileTable)
{
    // 300 frames long, so that the replacement cannot be mistaken for tone.wav with its 8000.
    folder_.write("other.wav", Pcm16WavBytes(300, 1, kReaderToneRate, [](int, int) { return 1000; }));
    struct Row {
        const char* name;
        const char* replacement;
        int32_t zones;
    };
    const Row rows[] = {{"replacement exists", "other.wav", 1}, {"replacement missing", "gone.wav", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine_->GetRack()->RemoveProgram(0);
        // A reference to a table that is shared beyond this test. It is emptied before each row,
        // so that only the row's own entry can apply, and again at the row's end.
        MissingFileTable& table = GetSharedMissingFileTable();
        table.clear();
        // The entry is keyed by the path the patch would look for. It needs both the new path and
        // the changed state to describe a replacement.
        PathMapEntry entry(PathOf("lost.wav"));
        entry.resolvedPath = PathOf(row.replacement);
        entry.state = PathMapEntry::kStateChanged;
        table.emplace(PathOf("lost.wav"), entry);
        ReaderZoneText z = ReaderToneZone();
        z.sample = Pv("file_ex2", "lost.wav");
        // The good zone comes first and the lost one second. Without an existing replacement only
        // the second zone goes; the load still succeeds and the first zone stays.
        ASSERT_EQ(LoadText("m.qzi", ReaderProgramXml("0.70", "", {ReaderToneZone(), z}), {}, 0, true), kLoadOk);
        ASSERT_NE(Program(), nullptr);
        EXPECT_EQ(Program()->GetZoneCount(), 1 + row.zones);
        if (row.zones == 1) {
            EXPECT_EQ(Program()->GetZone(1)->GetSample()->info.frameCount, 300);
        }
        table.clear();
    }
}

// What the old instrument plays equals the same instrument built directly.
TEST_F(Ts2ObjectReaderFiles, TheOldInstrumentSoundsLikeTheOneBuiltDirectly)
{
    ReaderZoneText z;
    z.parameters = Pv("lowKey", "48") + Pv("highKey", "72") + Pv("rootKey", "60") + Pv("zoneVolume", "0.5");
    z.sample = Pv("file_ex2", "tone.wav");
    folder_.write("old.qzi", Ts2PatchFileBytes(ReaderDecl() + ReaderProgramXml("0.70", Pv("volume", "0.5"), {z})));
    // The same settings made directly on the objects: key range 48 to 72 and both volumes at one
    // half. FinishLoad runs after these changes and before the save, so the saved file contains
    // them.
    BInstrument scratch(nullptr);
    BProgram* built = AddOneZoneInstrument(scratch, 0, "tone.wav");
    ASSERT_NE(built, nullptr);
    BZone* zone = built->GetZone(0);
    zone->lowKey = 48;
    zone->highKey = 72;
    zone->zoneVolume = 0.5f;
    built->volume = 0.5f;
    scratch.FinishLoad(-1, false, -1, false);
    Save(scratch, "built.qzi", 0, 0);

    // Opens the patch fresh, holds note 60 at velocity 100 for 4000 frames and drops the host
    // afterwards. No sounding voice or other state is carried from one patch into the next render.
    auto play = [this](const char* file, uint32_t block) {
        OpenWithPatch(file, float(kReaderToneRate));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        std::vector<float> out = RenderLeft(block, 4000);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        host_.reset();
        return out;
    };
    // Two very different block sizes show that the agreement does not hang on how the host divides
    // its calls.
    for (uint32_t block : {17u, 441u}) {
        SCOPED_TRACE(block);
        const std::vector<float> old = play("old.qzi", block);
        const std::vector<float> direct = play("built.qzi", block);
        ASSERT_EQ(old.size(), direct.size());
        // Two silent renders would also be equal. The summed energy shows that there was a note to
        // compare.
        double energy = 0.0;
        for (size_t i = 0; i < old.size(); ++i) {
            ASSERT_FLOAT_EQ(old[i], direct[i]) << i;
            energy += double(old[i]) * old[i];
        }
        EXPECT_GT(energy, 1.0);
    }
}

// --- Groups and their source modes, start criteria and voice groups

TEST_F(Ts2ObjectReaderFiles, GroupParametersAndSourceModes)
{
    // Group version and playback mode version are varied separately, each on both sides of the
    // value where the reading changes.
    struct Row {
        const char* name;
        ReaderGroupParts group;
        float tune;
        int16_t midiChannel;
        int32_t mode;
        bool legato;
        float formantShift;
    };
    auto parts = [](std::string version, std::string parameters, std::string modeVersion, std::string mode) {
        ReaderGroupParts g;
        g.version = std::move(version);
        g.parameters = std::move(parameters);
        g.modeVersion = std::move(modeVersion);
        g.mode = std::move(mode);
        return g;
    };
    // Group tune is in octaves from 0x0090 on, so -1 gives 2^-1 = 0.5. Below 0x0080 a MIDI channel
    // of 0 means none and becomes -1. In a mode below 0x0090, retrigger "yes" turns legato on in
    // spite of the stored "no". Before mode version 1.0 the formant shift is a ratio, so 2 becomes
    // log2(2) = 1 octave.
    const Row rows[] = {
        {"tune in octaves", parts("0.90", Pv("tune", "-1"), "2.0", ""), 0.5f, -1, 0, false, 0.0f},
        {"tune as it stands", parts("0.8f", Pv("tune", "-1"), "2.0", ""), -1.0f, -1, 0, false, 0.0f},
        {"old channel 0 is none", parts("0.7f", Pv("midiChannel", "0"), "2.0", ""), 1.0f, -1, 0, false, 0.0f},
        {"channel 0 kept", parts("0.80", Pv("midiChannel", "0"), "2.0", ""), 1.0f, 0, 0, false, 0.0f},
        {"streaming", parts("0.90", "", "2.0", Pv("type", "streaming")), 1.0f, -1, 4, false, 0.0f},
        {"slice machine", parts("0.90", "", "2.0", Pv("type", "slice_machine")), 1.0f, -1, 5, false, 0.0f},
        {"unknown machine", parts("0.90", "", "2.0", Pv("type", "steam_machine")), 1.0f, -1, 0, false, 0.0f},
        {"old retrigger gives legato", parts("0.90", "", "0.8f", Pv("retrigger", "yes") + Pv("legato", "no")), 1.0f,
         -1, 0, true, 0.0f},
        {"new legato as read", parts("0.90", "", "0.90", Pv("retrigger", "yes") + Pv("legato", "no")), 1.0f, -1, 0,
         false, 0.0f},
        {"formant ratio in octaves", parts("0.90", "", "0.90", Pv("formantShift", "2")), 1.0f, -1, 0, false, 1.0f},
        {"formant from 1.0 as read", parts("0.90", "", "1.0", Pv("formantShift", "2")), 1.0f, -1, 0, false, 2.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine_->GetRack()->RemoveProgram(0);
        ASSERT_EQ(LoadText("g.qzi", ReaderProgramXml("0.70", "", {ReaderToneZone()}, row.group)), kLoadOk);
        ASSERT_NE(Program(), nullptr);
        const BGroup& group = *Program()->GetGroup(0);
        // The row's name decides whether tune is checked: only names that begin with "tune" are. A
        // new row meant to test tune has to follow that.
        if (std::string(row.name).rfind("tune", 0) == 0) {
            EXPECT_FLOAT_EQ(group.tune, row.tune);
        }
        EXPECT_EQ(group.midiChannel, row.midiChannel);
        EXPECT_EQ(group.sourceMode.sourceMode, row.mode);
        EXPECT_EQ(group.sourceMode.legato, row.legato);
        EXPECT_NEAR(group.sourceMode.formantShift, row.formantShift, 1e-5);
    }
}

// A group names its output by reference: none that matches gives output 0,
// a negative one no output of its own.
TEST_F(Ts2ObjectReaderFiles, AGroupsOutputReferenceNamesItsOutput)
{
    // A program file brings no outputs with it, so the rack's own are set up first: stereo, mono,
    // stereo. The fourth is set to zero channels to end the search there, whatever the rack had
    // before.
    BOutputConfiguration& outputs = engine_->GetRack()->GetOutputConfiguration();
    const int16_t widths[] = {2, 1, 2};
    for (size_t i = 0; i < std::size(widths); ++i)
        outputs.partitions[i].numChannels = widths[i];
    outputs.partitions[3].numChannels = 0;
    // 131073 is 0x00020001, the second stereo output, at index 2; 65536 is 0x00010000, the mono
    // one at 1. 2147483648 has the top bit of 32 set and counts as negative. 4295098369 is 2^32 +
    // 131073, so its low 32 bits again name output 2, and -4294836223 leaves the same bits.
    const struct {
        const char* reference;
        int32_t output;
    } rows[] = {{"131073", 2}, {"65536", 1}, {"131074", 0}, {"-1", -1}, {"", 0},
                // The reference is 32 bits wide: larger decimals keep their low 32.
                {"2147483647", 0}, {"2147483648", -1}, {"4294967295", -1}, {"4294967296", 0},
                {"4295098369", 2}, {"-2147483649", 0}, {"-4294836223", 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reference);
        engine_->GetRack()->RemoveProgram(0);
        ReaderGroupParts group;
        // The volume pair keeps the group's parameters from being empty in the row without a
        // reference, where output 0 is expected. A group with no pairs at all goes through its
        // instrument instead, as the listening test further down expects.
        group.parameters = Pv("volume", "0.5");
        if (*row.reference != '\0')
            group.parameters += Pv("outputMask", row.reference);
        ASSERT_EQ(LoadText("go.qzi", ReaderProgramXml("0.70", "", {ReaderToneZone()}, group)), kLoadOk);
        ASSERT_NE(Program(), nullptr);
        EXPECT_EQ(Program()->GetGroup(0)->output, row.output);
    }
}

// Zones older than 0x0080 get the tempo defaults: a bar of 4/4 over the
// sample, its scaling doubled until the bar plays at 70 BPM or more.
TEST_F(Ts2ObjectReaderFiles, OlderZonesGuessTheirTempoFromTheSample)
{
    // Four seconds: 240 / 4 = 60 BPM, doubled once.
    folder_.write("long.wav", Pcm16WavBytes(4 * int(kReaderToneRate), 1, kReaderToneRate,
                                            [](int i, int) { return ReaderToneValue(i); }));
    // The versions lie on either side of 0x0080. Doubling takes 60 BPM to 120, which is past 70,
    // so the guessed scaling stops at 2; the newer zone keeps 1.
    const struct {
        const char* version;
        float scaling;
    } rows[] = {{"0.7f", 2.0f}, {"0.80", 1.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version);
        engine_->GetRack()->RemoveProgram(0);
        ReaderZoneText z = ReaderToneZone();
        z.version = row.version;
        z.sample = Pv("file_ex2", "long.wav");
        ASSERT_EQ(LoadText("t.qzi", ReaderProgramXml("0.70", "", {z})), kLoadOk);
        ASSERT_NE(Program(), nullptr);
        ASSERT_EQ(Program()->GetZoneCount(), 1);
        // The measure reads 4/4 in both rows, so only the scaling tells whether the guess was
        // made.
        const BZone& zone = *Program()->GetZone(0);
        EXPECT_FLOAT_EQ(zone.tempoScaling, row.scaling);
        EXPECT_EQ(zone.measureNum, 4);
        EXPECT_EQ(zone.measureDenom, 4);
    }
}

// Start criteria and voice groups are both fixed tables filled by index. The entries with index 7
// and 500 lie outside them and must be dropped without failing the load.
TEST_F(Ts2ObjectReaderFiles, StartCriteriaAndVoiceGroups)
{
    ReaderGroupParts g;
    g.start = "<StartCriteria index=\"1\" version=\"1.0\">" + Pv("mode", "on_key") + Pv("key_min", "40") +
              Pv("key_max", "50") + Pv("nextCriteria", "or") + "</StartCriteria><StartCriteria index=\"7\" "
              "version=\"1.0\">" + Pv("mode", "on_key") + "</StartCriteria>";
    // The voice count is 2^31, one more than a signed 32-bit number can hold. The test leaves open
    // which value results, but it has to lie between 0 and kMaxVoices.
    const std::string polyphony = "<VoiceGroup index=\"2\" version=\"1.0\">" + Pv("name", "hats") +
                                  Pv("mode", "kill_newest") + Pv("maxNumVoices", "2147483648") +
                                  "</VoiceGroup><VoiceGroup index=\"500\" version=\"1.0\">" + Pv("name", "x") +
                                  "</VoiceGroup>";
    ASSERT_EQ(LoadText("sc.qzi", ReaderProgramXml("0.70", "", {ReaderToneZone()}, g, polyphony)), kLoadOk);
    ASSERT_NE(Program(), nullptr);
    const BParStartCriteria& criteria = Program()->GetGroup(0)->startCriteria[1];
    EXPECT_EQ(criteria.kind, BParStartCriteria::kOnKey);
    EXPECT_EQ(criteria.keys[0], 40);
    EXPECT_EQ(criteria.keys[1], 50);
    EXPECT_EQ(criteria.link, BParStartCriteria::kOr);
    const BVoiceLimit& limit = Program()->GetVoiceLimit(2);
    EXPECT_EQ(limit.name, "hats");
    EXPECT_EQ(limit.mode, 2);
    EXPECT_LE(limit.maxNumVoices, BVoiceLimit::kMaxVoices);
    EXPECT_GE(limit.maxNumVoices, 0);
}

// --- Automation

std::string ReaderAutObj(const std::string& version, const std::string& pairs)
{
    // One automation record. The version goes with each record, so one program can mix records
    // read by the old and the new rules.
    return "<AutObj version=\"" + version + "\">" + pairs + "</AutObj>";
}

// Seven records are written and five remain, in the order of the text: the second copy of the
// volume record and the one with an unknown parameter tag are left out.
TEST_F(Ts2ObjectReaderFiles, AutomationAssignmentsOfTheProgram)
{
    const std::string cc7 = Pv("adressMode", "midi_ctrl") + Pv("adress", "7") + Pv("parTag", "volume") +
                            Pv("softTakeOver", "yes");
    const std::string tune = Pv("adressMode", "midi_ctrl") + Pv("adress", "9") + Pv("parTag", "tune") +
                             Pv("rangeFrom", "0") + Pv("rangeTo", "1");
    const std::string send = Pv("adressMode", "host_par") + Pv("adress", "3") + Pv("parTag", "send_effect_on");
    // The second tune record carries address 10 after 9, and the later pair wins. That puts it on
    // another controller than the first, just as address 4 sets the second send record apart from
    // the one before it.
    const std::string automation = ReaderAutObj("1.0", cc7) + ReaderAutObj("1.0", cc7) + ReaderAutObj("0.6f", tune) +
                                   ReaderAutObj("0.70", tune + Pv("adress", "10")) +
                                   ReaderAutObj("1.0", send + Pv("programSendFXIsInInsertChain", "yes")) +
                                   ReaderAutObj("1.0", send + Pv("adress", "4")) +
                                   ReaderAutObj("1.0", Pv("adressMode", "midi_ctrl") + Pv("parTag", "no_such_thing"));
    ASSERT_EQ(LoadText("a.qzi", ReaderProgramXml("0.70", "", {ReaderToneZone()}, {}, "", automation)), kLoadOk);
    ASSERT_NE(Program(), nullptr);
    BHeapArray<BAutomationObject>& records = Program()->GetAutomation();
    // The repeated record and the one naming no parameter are gone.
    ASSERT_EQ(records.GetCount(), 5);
    const BAutomationObject& first = records[0];
    EXPECT_EQ(first.kind, BAutomationObject::kKindMidiController);
    EXPECT_EQ(first.number, 7);
    EXPECT_EQ(first.parameterId, 411);
    EXPECT_EQ(first.softTakeOver, 1);
    EXPECT_EQ(first.genericIndex, -1);
    EXPECT_EQ(first.groupIndex, -1);
    // A tune range stored before 0x0070 is rescaled: 0 to 1 comes out as one third to two thirds.
    // The next record has the same numbers at version 0.70 and keeps them as they are.
    EXPECT_FLOAT_EQ(records[1].rangeMin, 0.33333331f);
    EXPECT_FLOAT_EQ(records[1].rangeMax, 0.6666667f);
    EXPECT_FLOAT_EQ(records[2].rangeMin, 0.0f);
    EXPECT_FLOAT_EQ(records[2].rangeMax, 1.0f);
    EXPECT_EQ(records[3].kind, BAutomationObject::kKindHostAutomation);
    // The two send records differ in the insert chain flag as well as the address. With the flag
    // set the effect has generic index 1, without it 0.
    EXPECT_EQ(records[3].genericIndex, 1);
    EXPECT_EQ(records[4].genericIndex, 0);
}

// The assignment has to work in sound, not just stand in the table: controller 20 at its lowest
// value must bring a held note down.
TEST_F(Ts2ObjectReaderFiles, TheAssignedControllerMovesTheVolumeInTheRender)
{
    const std::string automation = ReaderAutObj(
        "1.0", Pv("adressMode", "midi_ctrl") + Pv("adress", "20") + Pv("parTag", "volume") + Pv("rangeFrom", "0") +
                   Pv("rangeTo", "1"));
    // The two renders together take 13200 frames, more than the file's 8000. The loop over the
    // whole file keeps the note sounding, so a drop in level comes from the controller and not
    // from the sample's end.
    ReaderZoneText z = ReaderToneZone();
    z.loops = "<Loop index=\"0\" version=\"1.0\">" + Pv("loopStart", "0") + Pv("loopLength", "8000") +
              Pv("mode", "until_release") + "</Loop>";
    folder_.write("cc.qzi", Ts2PatchFileBytes(ReaderDecl() + ReaderProgramXml("0.70", "", {z}, {}, "", automation)));
    OpenWithPatch("cc.qzi", float(kReaderToneRate));
    // Root mean square from a given frame to the end. The render has to be longer than that start,
    // as the sum is divided by the frames that remain.
    auto rms = [](const std::vector<float>& x, size_t from) {
        double e = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            e += double(x[i]) * x[i];
        return std::sqrt(e / double(x.size() - from));
    };
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    const double before = rms(RenderLeft(100, 4400), 2200);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 20, 0));
    // Only the last 2200 of 8800 frames are measured, which gives the volume time to settle after
    // the controller message.
    const double after = rms(RenderLeft(100, 8800), 6600);
    // Shows that the note sounded before the controller moved. Otherwise the ratio below would
    // compare silence with silence.
    EXPECT_GT(before, 1e-3);
    // The bottom of the volume range lies far below the note.
    EXPECT_LT(after, before * 0.05);
}

// --- Hostile files: every element out of its table is skipped or clamped, the
// instrument already in the rack stays.

TEST_F(Ts2ObjectReaderFiles, HostileValuesAreSkippedOrClamped)
{
    // A second instrument in slot 128, away from slot 0 that the rows empty and refill. It is
    // checked after each load to show that a bad file changes nothing beyond its own slot.
    ASSERT_NE(AddOneZoneInstrument(*engine_, 128, "tone.wav"), nullptr);
    struct Row {
        const char* name;
        std::string parameters;
        ReaderGroupParts group;
        std::string zoneParameters;
        std::string loops;
        std::string sample;
    };
    // The group has the default version 1.10, so its tune is in octaves and 1e300 would overflow
    // to infinity if taken over. As a ratio, a formant shift of -4 would have no logarithm and
    // give NaN.
    ReaderGroupParts badGroup;
    badGroup.parameters = Pv("voiceGroup", "100000") + Pv("volume", "nan") + Pv("tune", "1e300");
    badGroup.mode = Pv("grainLength", "inf") + Pv("formantShift", "-4") + Pv("version", std::string(1000, '7'));
    // Each row damages one kind of value, and the expected end is the same for all: the load
    // succeeds, the numbers are finite, the indices fit their tables and the zone has its real
    // sample.
    const Row rows[] = {
        {"long version text", Pv("version", "1." + std::string(1000, 'f')), {}, "", "", ""},
        {"numbers that are no numbers", Pv("volume", "nan") + Pv("pan", "inf") + Pv("numBytesSamplesTotal", "1e999"),
         {}, Pv("zoneVolume", "nan") + Pv("zoneTune", "-inf"), "", ""},
        {"group values out of range", "", badGroup, "", "", ""},
        {"loop index outside", "", {}, "", "<Loop index=\"8\" version=\"1.0\">" + Pv("loopStart", "5") + "</Loop>", ""},
        {"stored offsets past the end", "", {}, "", "",
         Pv("lastFileModified", "0") + Pv("sampleDataType", "2") + Pv("sampleRate", "44100") +
             Pv("numChannels", "1") + Pv("numFrames", "99999999") + Pv("fileOffsetAudio", "4000000000") +
             Pv("fileOffsetContainer", "0") + Pv("rootNote", "60")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine_->GetRack()->RemoveProgram(0);
        ReaderZoneText z = ReaderToneZone();
        // Version 0x0092 is the oldest at which stored sample information is considered, so the
        // row with false offsets gets as far as that reading.
        z.version = "0.92";
        z.parameters += row.zoneParameters;
        z.loops = row.loops;
        z.sample += row.sample;
        ASSERT_EQ(LoadText("h.qzi", ReaderProgramXml("0.70", row.parameters, {z}, row.group)), kLoadOk);
        BProgram* p = Program();
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(std::isfinite(p->volume) && std::isfinite(p->pan) && std::isfinite(p->numBytesSamplesTotal));
        const BGroup& group = *p->GetGroup(0);
        EXPECT_TRUE(std::isfinite(group.volume) && std::isfinite(group.tune));
        EXPECT_TRUE(std::isfinite(group.sourceMode.grain) && std::isfinite(group.sourceMode.formantShift));
        // The file asks for voice group 100000. The result must be -1 or an index into the
        // program's voice limits, because later code may use it to reach into that table.
        EXPECT_GE(group.voiceGroup, -1);
        EXPECT_LT(group.voiceGroup, BProgram::kVoiceLimitCount);
        ASSERT_EQ(p->GetZoneCount(), 1);
        const BZone& zone = *p->GetZone(0);
        EXPECT_TRUE(std::isfinite(zone.zoneVolume) && std::isfinite(zone.zoneTune));
        ASSERT_TRUE(zone.HasSample());
        // One row's stored record claims 99999999 frames. Finding 8000 here shows that the length
        // came from the WAV file.
        EXPECT_EQ(zone.GetSample()->info.frameCount, kReaderToneFrames);
        // The instrument that was there before keeps its zone and sample.
        ASSERT_NE(engine_->GetProgram(128), nullptr);
        EXPECT_TRUE(engine_->GetProgram(128)->GetZone(0)->HasSample());
    }
}

// --- Rack, slots and outputs

std::string ReaderMultiText(const std::string& bankParameters, const std::string& outputs, const std::string& slotParameters,
                            const ReaderGroupParts& group = {})
{
    return "<Ts2_Bank name=\"Stage\" version=\"1.0\">\n<Parameters>" + bankParameters + "</Parameters>\n" + outputs +
           "\n<Slots>\n<Ts2_Container index=\"0\" name=\"s\" type=\"single_program\" version=\"1.0\">\n<Parameters>" +
           slotParameters + "</Parameters>\n<Polyphony/>\n<Programs>\n" +
           ReaderProgramXml("0.70", "", {ReaderToneZone()}, group) + "</Programs>\n</Ts2_Container>\n</Slots>\n</Ts2_Bank>\n";
}

// A multi is marked by other file header values than the defaults used for single programs. The
// tests pass these options whenever the text begins with a bank.
Ts2FileOptions ReaderMultiOptions()
{
    Ts2FileOptions o;
    o.kind = 0;
    o.magic = 0xAB85EF01;
    return o;
}

TEST_F(Ts2ObjectReaderFiles, BankParametersFillTheRack)
{
    // Slot keys need their three digits: "midiChannel_slot7" is not known, so its 9 does not
    // replace the 5 from slot007 although it comes later.
    std::string bank = Pv("masterVolume", "0.5") + Pv("midiChannel_slot007", "5") + Pv("midiChannel_slot7", "9") +
                       Pv("midiChannel_slot003", "300") + Pv("mute_slot002", "yes");
    // One page of 16 positions with two faults: 3 appears twice and 20 is beyond 15. The numbers
    // 14 and 15 are missing from it.
    const int page[16] = {3, 3, 20, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    char key[32];
    for (int i = 0; i < 16; ++i) {
        // Keys 016 to 031 are the second page, which arrives in displayOrder[1].
        std::snprintf(key, sizeof key, "reorderIdx_%03d", 16 + i);
        bank += Pv(key, std::to_string(page[i]));
    }
    // Set before the load, so that the refused channel 300 for slot 3 meets a known value.
    engine_->GetRack()->slotNumbers[3] = 2;
    ASSERT_EQ(LoadText("multi.qzm", ReaderMultiText(bank, "<Outputs/>", ""), ReaderMultiOptions(), -1), kLoadOk);
    BBank& rack = *engine_->GetRack();
    // The master volume comes from the application's settings; the stored 0.5 does not decide it.
    EXPECT_FLOAT_EQ(rack.masterVolume[0], BAppSettings::Get().GetMasterVolumeGain());
    EXPECT_EQ(rack.slotNumbers[7], 5);
    EXPECT_EQ(rack.slotFlags[2][BBank::kSlotMute], 1);
    // A channel beyond the tables is dropped.
    EXPECT_LE(rack.slotNumbers[3], 64);
    // The first 3 keeps its place. The repeated 3 and the 20 give up theirs to the missing numbers
    // in rising order, 14 and then 15, so the page is a complete ordering again.
    const int expected[16] = {3, 14, 15, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rack.displayOrder[1][i], expected[i]) << i;
}

// A multi's script slots are the rack's; a slot beyond the five stored ones
// is dropped.
TEST_F(Ts2ObjectReaderFiles, TheMultisScriptsFillTheRacksScriptSlots)
{
    // Line breaks are written as character references, because XML turns a raw line break inside
    // an attribute into a blank and the script would arrive as a single line.
    const std::string scripts =
        "<Scripts><Script index=\"1\" version=\"1.0\">" + Pv("sourceText", "on init&#010;end on&#010;") +
        Pv("description", "Router") + Pv("bypass", "yes") + "</Script><Script index=\"6\" version=\"1.0\">" +
        Pv("sourceText", "on init&#010;end on&#010;") + "</Script></Scripts>\n";
    ASSERT_EQ(LoadText("multi.qzm", ReaderMultiText("", scripts + "<Outputs/>", ""), ReaderMultiOptions(), -1),
              kLoadOk);
    BParScriptSlots& slots = engine_->GetRack()->GetScriptSlots();
    EXPECT_EQ(std::string(slots.GetStored(1)->text.c_str()), "on init\nend on\n");
    EXPECT_EQ(std::string(slots.GetStored(1)->textA.c_str()), "Router");
    EXPECT_TRUE(slots.GetStored(1)->IsBypassed());
    // The other four slots have to stay empty, which also shows that the script with index 6 was
    // not moved into one of them.
    for (int s : {0, 2, 3, 4})
        EXPECT_TRUE(slots.GetStored(s)->text.IsEmpty()) << s;
    EXPECT_TRUE(slots.Get(6)->text.IsEmpty());
}

TEST_F(Ts2ObjectReaderFiles, OutputsAndTheSlotsOutputReference)
{
    // Two sound outputs and two bad ones: a width of 300 channels with a volume that is no number,
    // and an index of 200 that is outside the table. The good ones must load undisturbed.
    const std::string outputs =
        "<Outputs><Parameters>" + Pv("physOutMapping_0", "0") + Pv("physOutMapping_1", "1") +
        "</Parameters><Output index=\"0\" name=\"main\" version=\"1.0\">" + Pv("numChannels", "2") +
        Pv("auxIdx", "-1") + "</Output><Output index=\"1\" name=\"second\" version=\"1.0\">" +
        Pv("numChannels", "2") + Pv("auxIdx", "-1") + "</Output><Output index=\"2\" name=\"wide\" version=\"1.0\">" +
        Pv("numChannels", "300") + Pv("auxIdx", "-1") + Pv("volume", "nan") +
        "</Output><Output index=\"200\" name=\"far\" version=\"1.0\">" + Pv("numChannels", "2") + "</Output></Outputs>";
    ASSERT_EQ(LoadText("multi.qzm", ReaderMultiText("", outputs, Pv("outputMask", std::to_string(0x00020001))),
                       ReaderMultiOptions(), -1),
              kLoadOk);
    const BOutputConfiguration& config = engine_->GetRack()->GetOutputConfiguration();
    EXPECT_EQ(config.partitions[0].name, "main");
    EXPECT_EQ(config.partitions[1].name, "second");
    EXPECT_LE(config.partitions[2].numChannels, 16);
    EXPECT_TRUE(std::isfinite(config.partitions[2].volume));
    // The slot's 0x00020001 asks for the second stereo output. Outputs 0 and 1 are both stereo, so
    // that is index 1.
    EXPECT_EQ(engine_->GetRack()->GetSlot(0)->outputIndex, 1);
}

// The rack has 128 output channels in all. A multi asking for more keeps the
// outputs that fit; the slot that named one past them plays on the first
// output instead of nowhere, and an aux index outside the four aux outputs
// leaves an ordinary output. The log says both.
TEST_F(Ts2ObjectReaderFiles, AMultiKeepsItsOutputsWithinTheRacks128Channels)
{
    // 12 outputs of 16 channels ask for 192 and 8 of them fit; 66 stereo outputs ask for 132 and
    // 64 fit. In both rows the kept ones use up all 128 channels, so no free channel is left.
    const struct {
        int width;
        int count;
        int kept;
        // The host carries buses of at most 8 channels.
        size_t heardBuses;
    } rows[] = {{16, 12, 8, 1}, {2, 66, 64, 64}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.count << " outputs of " << row.width);
        std::string outputs = "<Outputs><Parameters>";
        for (int c = 0; c < 128; ++c)
            outputs += Pv("physOutMapping_" + std::to_string(c), std::to_string(c));
        outputs += "</Parameters>";
        for (int i = 0; i < row.count; ++i)
            outputs += "<Output index=\"" + std::to_string(i) + "\" name=\"out" + std::to_string(i) +
                       "\" version=\"1.0\">" + Pv("numChannels", std::to_string(row.width)) +
                       Pv("auxIdx", i == 3 ? "99999" : "-1") + "</Output>";
        outputs += "</Outputs>";
        // The slot names the last output of the file.
        const uint32_t reference = uint32_t(row.width) << 16 | uint32_t(row.count - 1);
        folder_.write("wide.qzm", Ts2PatchFileBytes(ReaderDecl() + ReaderMultiText("", outputs,
                                                                                 Pv("outputMask", std::to_string(reference))),
                                                    ReaderMultiOptions()));
        // The default outputs are taken first, as at the program's start, so
        // that the device opens with the multi's.
        PrepareWideRack(44100.0f, 128, {2});
        OV::AB::BusInfo first;
        rack_->getOutputBusInfo(0, first);
        // The result is held in a variable and checked only after the capture has ended. An ASSERT
        // in between would leave the test with stderr still being captured.
        testing::internal::CaptureStderr();
        const int32_t result = LoadPatch(rack_, -1, -1, PathOf("wide.qzm"), true, false, false, false, false, nullptr);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, kLoadOk);
        const BOutputConfiguration& config = rack_->GetRack()->GetOutputConfiguration();
        EXPECT_EQ(config.GetUsedOutputCount(), row.kept);
        EXPECT_EQ(config.GetFreeChannelCount(), 0);
        for (int i = row.kept; i < row.count; ++i)
            EXPECT_FALSE(config.partitions[i].IsConfigured()) << i;
        EXPECT_EQ(config.partitions[3].auxIdx, -1);
        // The log has to name the first output that was dropped, "out8" or "out64". The quotes are
        // part of the search, so a longer name with the same beginning does not match.
        EXPECT_NE(log.find("\"out" + std::to_string(row.kept) + "\""), std::string::npos) << log;
        EXPECT_NE(log.find("99999"), std::string::npos) << log;
        EXPECT_EQ(rack_->GetRack()->GetSlot(0)->outputIndex, 0);

        // slotNumbers holds the slots' MIDI channels, the table that the midiChannel_slot keys
        // fill. Slot 0 is set to channel 0 so that it hears the test's note.
        rack_->GetRack()->slotNumbers[0] = 0;
        OpenHostAt(44100.0f);
        ExpectNoteHeardOnlyOn(row.heardBuses, 0, 441, 44100.0f);
    }
}

// The slot's reference names the second stereo output: the loaded multi is
// heard there and not on the first, at either rate and any host block.
TEST_F(Ts2ObjectReaderFiles, AMultisSlotIsHeardOnTheOutputItsReferenceNames)
{
    auto output = [](int index, int width) {
        return "<Output index=\"" + std::to_string(index) + "\" name=\"out" + std::to_string(index) +
               "\" version=\"1.0\">" + Pv("numChannels", std::to_string(width)) + Pv("auxIdx", "-1") + "</Output>";
    };
    // A reference counts outputs of its own width: with a mono output between
    // two stereo ones, the second stereo output is the rack's third.
    const struct {
        std::vector<int16_t> widths;
        uint32_t reference;
        int32_t heardOn;
    } routes[] = {{{2, 2}, 0x00020001, 1}, {{2, 2}, 0x00020000, 0}, {{2, 2}, 0x00020005, 0},
                  {{2, 1, 2}, 0x00020001, 2}, {{2, 1, 2}, 0x00010000, 1}};
    for (const auto& route : routes) {
        std::string outputs = "<Outputs><Parameters>";
        // Counts on across the outputs, so that the physical channels are numbered without gaps.
        // The total, 4 or 5, is also the channel count the rack is prepared with.
        uint32_t channels = 0;
        for (const int16_t width : route.widths)
            for (int16_t c = 0; c < width; ++c, ++channels)
                outputs += Pv("physOutMapping_" + std::to_string(channels), std::to_string(channels));
        outputs += "</Parameters>";
        for (size_t i = 0; i < route.widths.size(); ++i)
            outputs += output(int(i), route.widths[i]);
        outputs += "</Outputs>";
        folder_.write("route.qzm",
                      Ts2PatchFileBytes(ReaderDecl() + ReaderMultiText("", outputs,
                                                                       Pv("outputMask", std::to_string(route.reference))),
                                        ReaderMultiOptions()));
        for (const float rate : {44100.0f, 48000.0f}) {
            for (const uint32_t block : {17u, 441u}) {
                SCOPED_TRACE(testing::Message() << route.widths.size() << " outputs, " << std::hex << route.reference
                                                << std::dec << " at " << rate << " Hz, blocks of " << block);
                PrepareWideRack(rate, channels, {2});
                ASSERT_EQ(LoadPatch(rack_, -1, -1, PathOf("route.qzm"), true, false, false, false, false, nullptr),
                          kLoadOk);
                rack_->GetRack()->slotNumbers[0] = 0;
                OpenHostAt(rate);
                // The index is checked before the sound. A failure here points to the reading of
                // the reference, one below to the rendering.
                ASSERT_EQ(rack_->GetRack()->GetSlot(0)->outputIndex, route.heardOn);
                ExpectNoteHeardOnlyOn(route.widths.size(), size_t(route.heardOn), block, rate);
            }
        }
    }
}

// A group without an output of its own plays through its instrument, here on
// the slot's second stereo output; the reference's 32 bits decide which, so
// 4294967295 is that -1. A group naming an output plays there directly.
TEST_F(Ts2ObjectReaderFiles, AGroupIsHeardWhereItsStoredReferenceSends)
{
    std::string outputs = "<Outputs><Parameters>";
    for (int c = 0; c < 4; ++c)
        outputs += Pv("physOutMapping_" + std::to_string(c), std::to_string(c));
    outputs += "</Parameters>";
    for (int i = 0; i < 2; ++i)
        outputs += "<Output index=\"" + std::to_string(i) + "\" name=\"out" + std::to_string(i) + "\" version=\"1.0\">" +
                   Pv("numChannels", "2") + Pv("auxIdx", "-1") + "</Output>";
    outputs += "</Outputs>";
    // The slot plays on output 1, so a group heard on bus 1 went through its instrument and one
    // heard on bus 0 used its own output. 2147483648 has the top bit set and is negative in 32
    // bits, the same as no output; 131072 is 0x00020000, the first stereo output.
    const struct {
        const char* groupPairs;
        size_t heardOn;
    } rows[] = {{"", 1},
                {"<V name=\"outputMask\" value=\"-1\"/>", 1},
                {"<V name=\"outputMask\" value=\"4294967295\"/>", 1},
                {"<V name=\"outputMask\" value=\"2147483648\"/>", 1},
                {"<V name=\"outputMask\" value=\"131072\"/>", 0}};
    for (const auto& row : rows) {
        ReaderGroupParts group;
        group.parameters = row.groupPairs;
        folder_.write("group.qzm",
                      Ts2PatchFileBytes(ReaderDecl() + ReaderMultiText("", outputs, Pv("outputMask", "131073"), group),
                                        ReaderMultiOptions()));
        for (const float rate : {44100.0f, 48000.0f}) {
            // The smallest block is a single frame, so the routing is also shown to hold when the
            // host asks for one frame at a time.
            for (const uint32_t block : {1u, 33u, 100u}) {
                SCOPED_TRACE(testing::Message() << "'" << row.groupPairs << "' at " << rate << " Hz, blocks of " << block);
                PrepareWideRack(rate, 4, {2});
                ASSERT_EQ(LoadPatch(rack_, -1, -1, PathOf("group.qzm"), true, false, false, false, false, nullptr),
                          kLoadOk);
                rack_->GetRack()->slotNumbers[0] = 0;
                OpenHostAt(rate);
                ASSERT_EQ(rack_->GetRack()->GetSlot(0)->outputIndex, 1);
                ExpectNoteHeardOnlyOn(2, row.heardOn, block, rate);
            }
        }
    }
}

// An output has four effect slots, filled by the index of each effect. Index 1 belongs there and
// index 4 is one past the last.
TEST_F(Ts2ObjectReaderFiles, AnOutputsEffectChainFillsItsFourSlots)
{
    auto effect = [](int index, const std::string& kind) {
        return "<Ts2_Effect index=\"" + std::to_string(index) + "\" version=\"0.50\">" + Pv("bypass", "no") + kind +
               "</Ts2_Effect>";
    };
    // Here the output's pairs stand in a Parameters element beside the effect chain, while the
    // other tests put them directly into the Output element. Both forms are read. The two
    // compressors have different ratios, so it shows which one arrived.
    const std::string outputs =
        "<Outputs><Parameters>" + Pv("physOutMapping_0", "0") + Pv("physOutMapping_1", "1") +
        "</Parameters><Output index=\"0\" name=\"main\" version=\"1.0\"><Parameters>" + Pv("numChannels", "2") +
        Pv("auxIdx", "-1") + "</Parameters><FXChain>" +
        effect(1, "<Compressor version=\"0.70\">" + Pv("ratio", "0.5") + "</Compressor>") +
        effect(4, "<Compressor version=\"0.70\">" + Pv("ratio", "0.75") + "</Compressor>") +
        "</FXChain></Output></Outputs>";
    ASSERT_EQ(LoadText("fx.qzm", ReaderMultiText("", outputs, ""), ReaderMultiOptions(), -1), kLoadOk);
    BOutputConfiguration::OutputPartition& main = engine_->GetRack()->GetOutputConfiguration().partitions[0];
    EXPECT_EQ(main.name, "main");
    ASSERT_NE(main.GetEffect(1), nullptr);
    EXPECT_EQ(main.GetEffect(1)->effectType, BParFX::kCompressor);
    EXPECT_FLOAT_EQ(main.GetEffect(1)->compressor.values[BParFXCompressor::Ratio], 0.5f);
    // Slot 4 is past the output's four.
    for (int s = 0; s < BOutputConfiguration::kEffectSlots; ++s) {
        // The slots besides 1 must hold no effect. This would also catch the effect with index 4
        // being wrapped round or clamped into one of them.
        if (s != 1) {
            EXPECT_EQ(main.GetEffect(s)->effectType, BParFX::kNone) << s;
        }
    }
}

} // namespace
