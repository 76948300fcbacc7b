// Loops written by sox, with the slice and tempo chunks of other loop tools
// added by the test's own chunk writer, read as the browser and the zone
// loader read them.

#include "engine/patch/LoopFileInfo.h"
#include "engine/patch/PatchFileScan.h"
#include "engine/patch/SampleFileReader.h"

#include "LoopChunkWriter.h"
#include "ZeroXGridTestFile.h"
#include "TempFolder.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "formats/files/BPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace loop_chunks;

// Each test builds a file as a byte string and writes it into its own temporary folder, then hands
// the path to the reader. The extension is part of the input, so the same bytes can be tried under
// several names.
class LoopFileInfoTest : public EngineTest {
protected:
    testing_support::TempFolder folder;

    // Runs the sox program through the shell with no input file (-n). The length is passed in
    // samples, so 176400 gives exactly four seconds at 44.1 kHz. The file stays in the folder, and
    // its bytes are returned for chunks to be appended.
    std::string Sox(const std::string& name, const std::string& options, int64_t frames)
    {
        const std::string command = "sox -r 44100 -n -r 44100 " + options + " " + folder.file(name) + " synth " +
                                    std::to_string(frames) + "s sine 440 gain -6 2>" + folder.file("sox.log");
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and can't
        // stand in a function that returns a string. The test therefore runs on after a sox
        // failure, with the log in the message.
        EXPECT_EQ(std::system(command.c_str()), 0) << command << ": " << folder.read("sox.log");
        return folder.read(name);
    }
    BPath Write(const std::string& name, const std::string& bytes)
    {
        folder.write(name, bytes);
        return BPath::FromFileSystemPath(folder.path() / name);
    }
    // Four seconds of 16-bit stereo at 44.1 kHz: 705600 data bytes.
    std::string SoxStereoLoop() { return Sox("sox-loop.wav", "-c 2 -b 16 -e signed-integer", 176400); }

    // Keeps the order of info.slices, so comparing the result with an ascending list checks the
    // reader's sorting as well as its values.
    static std::vector<int32_t> Frames(const LoopFileInfo& info)
    {
        std::vector<int32_t> out;
        for (const LoopFileInfo::Slice& slice : info.slices)
            out.push_back(slice.frame);
        return out;
    }
};

TEST_F(LoopFileInfoTest, AcidizedWavGivesSortedSlicesTempoAndMeter)
{
    // The positions are out of order on purpose, and the sizes are little-endian as RIFF needs.
    // StrcChunk takes its record count from the list, here 4.
    const BPath path = Write("loop.wav", WithChunks(SoxStereoLoop(), {StrcChunk({44100, 0, 132300, 88200}),
                                                                      AcidChunk(8, 4, 3)}, false));
    LoopFileInfo info;
    ASSERT_EQ(ReadLoopFileInfo(path, info), kLoopFileWav);
    EXPECT_EQ(Frames(info), (std::vector<int32_t>{0, 44100, 88200, 132300}));
    // Index 1 is the second slice after sorting. In the file, 44100 is the first record.
    EXPECT_FLOAT_EQ(info.slices[1].exactFrame, 44100.0f);
    EXPECT_EQ(info.frames, 176400);
    EXPECT_EQ(info.beats, 8);
    // 176400 frames at 44100 Hz are 4 seconds, and 8 beats in 4 seconds make 8 * 60 / 4 = 120.
    EXPECT_DOUBLE_EQ(info.tempo, 120.0);
    // As "acid" stores them: denominator, then numerator.
    EXPECT_EQ(info.signature1, 4);
    EXPECT_EQ(info.signature2, 3);
}

TEST_F(LoopFileInfoTest, AiffWithTransientsAndBeatsGivesTempoToTwoDecimals)
{
    const std::string sox = Sox("sox-loop.aiff", "-c 1 -b 16 -e signed-integer", 88200);
    // The same idea with big-endian chunks: the transients are unsorted again, and 4 beats over
    // 88200 frames (2 seconds) give 120.
    const BPath path = Write("loop.aif", WithChunks(sox, {TrnsChunk({600, 300, 900}), BascChunk(4, 3, 4)}, true));
    LoopFileInfo info;
    ASSERT_EQ(ReadLoopFileInfo(path, info), kLoopFileAiff);
    EXPECT_EQ(Frames(info), (std::vector<int32_t>{300, 600, 900}));
    EXPECT_EQ(info.frames, 88200);
    EXPECT_DOUBLE_EQ(info.tempo, 120.0);
    // As "basc" stores them: numerator, then denominator.
    EXPECT_EQ(info.signature1, 3);
    EXPECT_EQ(info.signature2, 4);

    // Seven beats over those two seconds: 210.
    const BPath seven = Write("seven.aiff", WithChunks(sox, {TrnsChunk({}), BascChunk(7, 4, 4)}, true));
    // Uses the info of the first read again, which still holds three slices. The empty list
    // expected below shows that a read replaces old slices instead of adding to them, and that a
    // file without transients still counts as an AIFF loop.
    ASSERT_EQ(ReadLoopFileInfo(seven, info), kLoopFileAiff);
    EXPECT_TRUE(info.slices.empty());
    EXPECT_DOUBLE_EQ(info.tempo, 210.0);
}

TEST_F(LoopFileInfoTest, ExtensionAndContentDecideWhichReaderRuns)
{
    // Complete loop data, so a row that uses these bytes and still gives no result was turned down
    // for its name alone.
    const std::string wav = WithChunks(SoxStereoLoop(), {StrcChunk({10}), AcidChunk(8, 4, 4)}, false);
    struct Case {
        const char* name;
        std::string bytes;
        int32_t kind;
        bool slicesRead;
    };
    // WAV bytes under an AIFF or text extension give nothing, while the upper-case WAV extension
    // is accepted. The last row separates the two results: slices can be read although the file as
    // a whole is reported as kLoopFileNone.
    const Case cases[] = {
        {"wav-named.aif", wav, kLoopFileNone, false},
        {"wav-named.txt", wav, kLoopFileNone, false},
        {"named.WAV", wav, kLoopFileWav, true},
        {"beat.rx2", "REX2 loop data", kLoopFileNone, false},
        {"beat.rex", "REX loop data", kLoopFileNone, false},
        // Slices without "acid": the slices are there, the tempo is not.
        {"no-acid.wav", WithChunks(SoxStereoLoop(), {StrcChunk({30, 10})}, false), kLoopFileNone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopFileInfo info;
        // Both flags start as true, so an expected false has to be written by the reader. A reader
        // that returned early without resetting them would fail here.
        info.slicesRead = true;
        info.tempoRead = true;
        EXPECT_EQ(ReadLoopFileInfo(Write(c.name, c.bytes), info), c.kind);
        EXPECT_EQ(info.slicesRead, c.slicesRead);
        // tempoRead goes together with the returned kind, but slicesRead doesn't: it has its own
        // column in the table.
        EXPECT_EQ(info.tempoRead, c.kind != kLoopFileNone);
    }
    LoopFileInfo info;
    // Calls the WAV reader directly to look at the slices of a file without a tempo. They arrive
    // sorted, 10 before 30, although the chunk lists 30 first.
    ReadWavLoopInfo(Write("no-acid2.wav", WithChunks(SoxStereoLoop(), {StrcChunk({30, 10})}, false)), info);
    EXPECT_EQ(Frames(info), (std::vector<int32_t>{10, 30}));
}

// The AIFF rate field: 80-bit extended numbers as AIFF writers store them;
// the maximum exponent is infinity, which the loop reader refuses.
TEST(LoopFileRates, ExtendedNumbersOfTheRateField)
{
    // The strings are built with an explicit length of 10, since they contain zero bytes that
    // would otherwise end them early. The 48000 and 96000 rows differ by one in the exponent,
    // which doubles the value.
    const struct {
        std::string bytes;
        double value;
    } cases[] = {
        {k44100Extended, 44100.0},
        {std::string("\x40\x0E\xBB\x80\0\0\0\0\0\0", 10), 48000.0},
        {std::string("\x40\x0F\xBB\x80\0\0\0\0\0\0", 10), 96000.0},
        {std::string(10, '\0'), 0.0},
        {kInfiniteExtended, HUGE_VAL},
    };
    // An exact comparison is right here: these rates are whole numbers that a double holds without
    // rounding, and infinity compares equal to HUGE_VAL.
    for (const auto& c : cases)
        EXPECT_EQ(ExtendedToDouble(reinterpret_cast<const uint8_t*>(c.bytes.data())), c.value) << c.value;
}

// Damaged chunks: each gives a clear "no tempo" (or "no slices") and reads
// nothing outside the chunk; the sanitizers watch the reads.
TEST_F(LoopFileInfoTest, TruncatedAndMalformedChunksGiveNoTempo)
{
    // 4000 bytes are 1000 frames of 16-bit stereo or 2000 of 16-bit mono, so in rows using this
    // chunk the missing tempo comes from another chunk's damage.
    const std::string data = ChunkOf("data", std::string(4000, '\1'), false);
    struct Case {
        const char* name;
        std::string bytes;
        bool slicesRead;
    };
    // Each short chunk stops before a field the tempo or the slices need. The 16-byte "acid" ends
    // where the meter begins, the 8-byte "basc" ends before its signature at 12, and the 40-byte
    // "trns" ends before its count at 72. Four-bit mono gives a frame size of 1 * 4 / 8 = 0 bytes
    // in integer arithmetic. The cut-off file keeps 30 bytes: 12 of form header, 8 of chunk header
    // and 10 of the 16 format bytes.
    const Case cases[] = {
        // A 10-byte "fmt " ends before the rate and the bits per sample.
        {"short-fmt.wav", FormOf("RIFF", "WAVE", {FmtChunk(2, 44100, 16, 10), data, StrcChunk({5}), AcidChunk(4, 4, 4)}, false), true},
        // Two bytes of 16-bit stereo: no whole frame.
        {"no-frames.wav", FormOf("RIFF", "WAVE", {FmtChunk(2, 44100, 16, 16), ChunkOf("data", "ab", false), StrcChunk({5}), AcidChunk(4, 4, 4)}, false), true},
        {"no-channels.wav", FormOf("RIFF", "WAVE", {FmtChunk(0, 44100, 16, 16), data, StrcChunk({5}), AcidChunk(4, 4, 4)}, false), true},
        {"four-bits.wav", FormOf("RIFF", "WAVE", {FmtChunk(1, 44100, 4, 16), data, StrcChunk({5}), AcidChunk(4, 4, 4)}, false), true},
        {"short-acid.wav", FormOf("RIFF", "WAVE", {FmtChunk(1, 44100, 16, 16), data, StrcChunk({5}), ChunkOf("acid", std::string(16, '\0'), false)}, false), true},
        // More slice records announced than the chunk holds.
        {"strc-count.wav", FormOf("RIFF", "WAVE", {FmtChunk(1, 44100, 16, 16), StrcChunk({5, 6}, 1000000), AcidChunk(4, 4, 4), data}, false), false},
        {"short-strc.wav", FormOf("RIFF", "WAVE", {FmtChunk(1, 44100, 16, 16), ChunkOf("strc", "abcd", false), AcidChunk(4, 4, 4), data}, false), false},
        {"comm-no-frames.aiff", FormOf("FORM", "AIFF", {CommChunk(0, k44100Extended), TrnsChunk({1}), BascChunk(4, 4, 4)}, true), true},
        {"comm-infinite-rate.aiff", FormOf("FORM", "AIFF", {CommChunk(88200, kInfiniteExtended), TrnsChunk({1}), BascChunk(4, 4, 4)}, true), true},
        {"short-comm.aiff", FormOf("FORM", "AIFF", {ChunkOf("COMM", std::string(10, '\0'), true), TrnsChunk({1}), BascChunk(4, 4, 4)}, true), true},
        {"short-basc.aiff", FormOf("FORM", "AIFF", {CommChunk(88200, k44100Extended), TrnsChunk({1}), ChunkOf("basc", std::string(8, '\0'), true)}, true), true},
        {"short-trns.aiff", FormOf("FORM", "AIFF", {CommChunk(88200, k44100Extended), ChunkOf("trns", std::string(40, '\0'), true), BascChunk(4, 4, 4)}, true), false},
        {"cut-off.wav", FormOf("RIFF", "WAVE", {FmtChunk(1, 44100, 16, 16), data}, false).substr(0, 30), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopFileInfo info;
        EXPECT_EQ(ReadLoopFileInfo(Write(c.name, c.bytes), info), kLoopFileNone);
        // Tempo and slices fail separately. A broken "fmt ", "acid", COMM or "basc" leaves the
        // slices readable, and a broken slice chunk takes the tempo with it even where the beats
        // are whole.
        EXPECT_EQ(info.slicesRead, c.slicesRead);
        EXPECT_FALSE(info.tempoRead);
        // A file of no frames or of infinite rate could leave infinity or NaN behind through a
        // division, so the field must hold a finite number even when no tempo was read.
        EXPECT_TRUE(std::isfinite(info.tempo));
    }
}

// A slice grid of an outside slicing tool beside the sox WAV it refers to:
// its slices (ascending, whatever the file's order), its tempo to two
// decimals, the beats of the WAV's length at that tempo and its meter.
TEST_F(LoopFileInfoTest, ASliceGridGivesItsSlicesAndTheTempoOfItsWav)
{
    // The returned bytes aren't needed. What matters is that beat.wav stands in the folder where
    // the grids are written, because the beats and the frames come from its length.
    Sox("beat.wav", "-c 1 -b 16 -e signed-integer", 88200); // two seconds
    struct Case {
        const char* what;
        // Each row changes one aspect of a good grid. The lambdas capture nothing, which is what
        // lets them convert to a plain function pointer.
        void (*change)(ZeroXGridTestFile&);
        int32_t kind;
        bool slicesRead;
        double tempo;
        int32_t beats;
        int32_t signature1, signature2;
    };
    // 127.996 rounds to 128.00, and two seconds at 128 are 4.27 beats, which are reported as 4.
    // The refused rows fall into two groups: with a lost WAV, an unusable tempo or an odd extra
    // record the slices are still read, but a zero mask or a set reserved word refuses the whole
    // grid.
    const Case cases[] = {
        {"plain", [](ZeroXGridTestFile&) {}, kLoopFileZeroXGrid, true, 120.0, 4, 4, 4},
        {"tempo to two decimals", [](ZeroXGridTestFile& g) { g.tempo = 127.996; }, kLoopFileZeroXGrid, true, 128.0, 4, 4, 4},
        {"meter", [](ZeroXGridTestFile& g) { g.extras = true; g.signature1 = 3; g.signature2 = 8; },
         kLoopFileZeroXGrid, true, 120.0, 4, 3, 8},
        {"no peaks", [](ZeroXGridTestFile& g) { g.peaks = false; }, kLoopFileZeroXGrid, true, 120.0, 4, 4, 4},
        {"extra record of another length", [](ZeroXGridTestFile& g) { g.extras = true; g.extrasLength = 43; },
         kLoopFileNone, true, 0, 0, 0, 0},
        {"wav not found", [](ZeroXGridTestFile& g) { g.wavPath = "gone.wav"; }, kLoopFileNone, true, 0, 0, 0, 0},
        {"no wav path", [](ZeroXGridTestFile& g) { g.hasWavPath = false; }, kLoopFileNone, true, 0, 0, 0, 0},
        {"no tempo", [](ZeroXGridTestFile& g) { g.tempo = 0.0; }, kLoopFileNone, true, 0, 0, 0, 0},
        {"tempo no number", [](ZeroXGridTestFile& g) { g.tempo = std::nan(""); }, kLoopFileNone, true, 0, 0, 0, 0},
        {"tempo past any beat count", [](ZeroXGridTestFile& g) { g.tempo = 1e300; }, kLoopFileNone, true, 0, 0, 0, 0},
        {"mask 0", [](ZeroXGridTestFile& g) { g.mask = 0; }, kLoopFileNone, false, 0, 0, 0, 0},
        {"reserved word", [](ZeroXGridTestFile& g) { g.reserved = 7; }, kLoopFileNone, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZeroXGridTestFile grid;
        grid.mask = 0x9e3779b1u;
        grid.positions = {66150, 0, 22050, 44100};
        // Runs after the common values are set, so that a row can override them, as the one for a
        // zero mask does.
        c.change(grid);
        LoopFileInfo info;
        info.tempoRead = info.slicesRead = true;
        // An upper-case extension here and a lower-case one further down: the match must not
        // depend on case. ASSERT ends the test at the first row with a wrong kind.
        ASSERT_EQ(ReadLoopFileInfo(Write("grid.ZGR", grid.Bytes()), info), c.kind);
        EXPECT_EQ(info.slicesRead, c.slicesRead);
        EXPECT_EQ(info.tempoRead, c.kind != kLoopFileNone);
        // Checked for refused rows too: where slicesRead is true the sorted frames must be there,
        // otherwise the list must be empty.
        EXPECT_EQ(Frames(info), c.slicesRead ? (std::vector<int32_t>{0, 22050, 44100, 66150}) : std::vector<int32_t>{});
        // The remaining columns of a refused row are only zeros to fill the table, so they aren't
        // compared.
        if (c.kind == kLoopFileNone)
            continue;
        EXPECT_DOUBLE_EQ(info.tempo, c.tempo);
        EXPECT_EQ(info.frames, 88200);
        // At 120 beats a minute, the two seconds of beat.wav hold 2 * 120 / 60 = 4 beats.
        EXPECT_EQ(info.beats, c.beats);
        EXPECT_EQ(info.signature1, c.signature1);
        EXPECT_EQ(info.signature2, c.signature2);
    }

    // Counts the file cannot hold, and cuts anywhere: nothing read, nothing
    // read outside the file.
    ZeroXGridTestFile grid;
    std::string huge = grid.Bytes();
    // Only this one byte differs from what the grid writer produced.
    huge[55 + 9 + 3] = 0x40;
    LoopFileInfo info;
    EXPECT_EQ(ReadLoopFileInfo(Write("huge.zgr", huge), info), kLoopFileNone);
    EXPECT_FALSE(info.slicesRead);
    const std::string full = grid.Bytes();
    // Tries each proper prefix, from the empty file to one byte short of the whole, so a cut falls
    // inside every field once.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        EXPECT_EQ(ReadLoopFileInfo(Write("cut.zgr", full.substr(0, cut)), info), kLoopFileNone) << cut;
        EXPECT_FALSE(info.tempoRead) << cut;
    }
}

TEST_F(LoopFileInfoTest, PatchScanCollectsInstrumentsMultisAndBanksOnly)
{
    namespace fs = std::filesystem;
    // The accepted extensions are qzi, qzm and qzb in either case, at any depth. The other names
    // each break one rule: another extension, a hidden folder, a hidden file, or a patch extension
    // that isn't the last one.
    for (const char* name : {"a.qzi", "sub/b.QZM", "sub/deeper/c.qzb", "sub/d.qzg", ".hidden/e.qzi", "sub/.f.qzi",
                             "g.wav", "h.qzi.txt"}) {
        fs::create_directories((folder.path() / name).parent_path());
        folder.write(name, "x");
    }
    std::vector<BPath> found;
    CollectPatchFiles(BPath::FromFileSystemPath(folder.path(), true), found);
    std::vector<std::string> names;
    for (const BPath& path : found)
        names.push_back(fs::relative(path.ToFileSystemPath(), folder.path()).generic_string());
    // Sorted before comparing, so the test doesn't depend on the order in which the folders are
    // walked. The names are relative with forward slashes, which keeps them equal on every
    // platform.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.qzi", "sub/b.QZM", "sub/deeper/c.qzb"}));

    found.clear();
    // A folder that doesn't exist gives an empty list and no exception. The list was cleared
    // first, so old entries can't hide a wrong result.
    CollectPatchFiles(BPath::FromFileSystemPath(folder.path() / "missing", true), found);
    EXPECT_TRUE(found.empty());
}

} // namespace
