/*
 * Runs the two batch operations, resaving a folder of patches in place and collecting a folder
 * into a destination, on real files below the fixture's folder. Helpers write samples whose frames
 * can be recomputed from a seed and save one-zone instruments over them; a batch then runs on
 * engine_, and the tests check its return code, the log, the files left on disk and the questions
 * recorded in messages_. The reply to such a question comes from answer_, so it is set before the
 * batch starts. Reloads for checking use the same engine_ as the batch and replace its rack, so
 * the order of those steps matters.
 */
#include "formats/patch/BatchPatchTools.h"

#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/codec/tests/CompressedCodecTestSupport.h"
#include "formats/patch/LoadPatch.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace batch_patch_tools_test {

// Gives a frame value that depends on position and seed, so the decoded audio can be compared
// without keeping the source. For non-negative i the result stays within -10000 to 9999 and fits
// 16 bits: i = 100 with seed 3 gives 31400 % 20000 - 10000 = 1400, while seed 4 gives 1500, so
// swapped samples would show.
int16_t BatchFrame(int i, int seed) { return int16_t((i * (311 + seed)) % 20000 - 10000); }

class BatchPatchToolsTest : public PatchFileTest {
protected:
    void WriteSample(const std::string& name, int seed)
    {
        // The sample may lie several folders deep, as in src/Keys/Samples/piano.wav, so its parent
        // folders are made before the write. Folders that exist already are no error here.
        fs::create_directories((folder_.path() / name).parent_path());
        folder_.write(name, Pcm16WavBytes(900, 1, 44100, [seed](int i, int) { return BatchFrame(i, seed); }));
    }
    void WriteInstrument(const std::string& file, const std::string& sample, int seed)
    {
        WriteSample(sample, seed);
        fs::create_directories((folder_.path() / file).parent_path());
        // Passes the file's stem as the name: src/Keys/Zither.qzi gives "Zither", which the abort
        // test later reads back from the rack.
        WriteOneZoneInstrument(file, sample, fs::path(file).stem().string());
    }
    // What a reload shows of the first slot: name, zones, keys and the samples played.
    std::string Fingerprint(const fs::path& file)
    {
        // The multi is erased first so that slot 0 shows what this load brought and not an earlier
        // program. The caller's rack is lost with it, which is why the resave test takes its
        // reference prints before it sets up the user's rack, and compares again after that rack
        // has been checked.
        engine_->EraseMulti();
        const int32_t loaded = LoadPatch(engine_.get(), -1, -1, BPath::FromFileSystemPath(file), true, false, false,
                                         false, false, nullptr);
        std::ostringstream out;
        out << "load " << loaded;
        // With nothing in slot 0 the print ends after the load code, so a load that brings no
        // program still yields a string that can be compared.
        const BProgram* program = engine_->GetProgram(0);
        if (program == nullptr) return out.str();
        out << " name " << program->name;
        for (const BZone* zone : const_cast<BProgram*>(program)->GetZones())
            out << " zone " << int(zone->lowKey) << "-" << int(zone->highKey) << " root " << int(zone->rootKey) << " "
                << (zone->GetSample() != nullptr ? zone->GetSample()->path.ToString() : "none");
        return out.str();
    }
    // Two days back is far more than the resolution of a file clock, so a file written again
    // during the test gets a clearly later time, and an untouched one keeps exactly this value.
    static fs::file_time_type Old() { return fs::file_time_type::clock::now() - std::chrono::hours(48); }
    // "Piano", one zone of src/Keys/piano.wav, saved as `file` below src/Keys
    // (container -1: the whole multi) after `dress` set it up.
    template <class Dress>
    void SavePiano(const std::string& file, int32_t container, Dress&& dress)
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "src/Keys/piano.wav");
        ASSERT_NE(program, nullptr);
        program->name = "Piano";
        // The callback runs before FinishLoad and Save, so what it sets goes into the file. It
        // receives the program for wallpaper and insert effects, and the whole instrument for
        // settings outside a program, such as the output section.
        dress(scratch, *program);
        engine_test::MakeUnityPath(scratch, *program);
        scratch.FinishLoad(-1, false, -1, false);
        fs::create_directories(folder_.path() / "src" / "Keys");
        Save(scratch, "src/Keys/" + file, container, container);
    }
};


} // namespace batch_patch_tools_test

using namespace batch_patch_tools_test;

TEST_F(BatchPatchToolsTest, ResaveRewritesTheReadableInstrumentsAndAsksAtTheDamagedOne)
{
    WriteInstrument("lib/One.qzi", "lib/one.wav", 1);
    WriteInstrument("lib/deep/Two.qzi", "lib/deep/two.wav", 2);
    // A copy of a good file cut short inside its body.
    const std::string good = folder_.read("lib/One.qzi");
    folder_.write("lib/Broken.qzi", good.substr(0, good.size() / 2));
    folder_.write("lib/notes.txt", "keep me");
    const fs::path lib = folder_.path() / "lib";
    const std::vector<std::string> names = {"One.qzi", "deep/Two.qzi", "Broken.qzi", "notes.txt", "one.wav"};
    const fs::file_time_type old = Old();
    // The times are set back after the last file is written, since a later write would renew them.
    // From here on a changed time means that the batch wrote the file.
    for (const std::string& name : names) fs::last_write_time(lib / name, old);
    const std::string oneBefore = Fingerprint(lib / "One.qzi");
    const std::string twoBefore = Fingerprint(lib / "deep/Two.qzi");
    const std::string brokenBytes = folder_.read("lib/Broken.qzi");
    // The user's rack holds an instrument of its own.
    engine_->EraseMulti();
    // The user's program goes to the first place of slot 3, not to place 0. A batch that left one
    // of its own loads at the start of the rack, or failed to put this program back, would then be
    // noticed by the two GetProgram checks below.
    ASSERT_EQ(LoadPatch(engine_.get(), 3 * BBank::kProgramsPerSlot, -1, BPath::FromFileSystemPath(lib / "One.qzi"),
                        true, false, false, false, false, nullptr),
              kLoadOk);
    // The loads above may have recorded messages of their own, so the list is emptied to let the
    // count below cover the batch alone.
    messages_.clear();
    answer_ = OV::GP::kButtonOK;

    // The damaged file does not change the result: answered with OK, the question lets the batch
    // go on, and it still reports kResaveDone.
    EXPECT_EQ(BatchTools::BatchResavePatches(*engine_, BPath::FromFileSystemPath(lib), false, {}, false),
              BatchTools::kResaveDone);

    ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
    EXPECT_EQ(messages_[0], "Error encountered during batch process:\n\nBroken.qzi could not be loaded\n\nDo you want "
                            "to proceed? (cancel will stop batch)");
    // The rack is the user's again.
    EXPECT_NE(engine_->GetProgram(3 * BBank::kProgramsPerSlot), nullptr);
    EXPECT_EQ(engine_->GetProgram(0), nullptr);
    // Rewritten, not touched, and reloading as before.
    EXPECT_GT(fs::last_write_time(lib / "One.qzi"), old);
    EXPECT_GT(fs::last_write_time(lib / "deep/Two.qzi"), old);
    for (const char* name : {"Broken.qzi", "notes.txt", "one.wav"})
        EXPECT_EQ(fs::last_write_time(lib / name), old) << name;
    EXPECT_EQ(folder_.read("lib/Broken.qzi"), brokenBytes);
    EXPECT_EQ(folder_.read("lib/notes.txt"), "keep me");
    // These prints come last because Fingerprint erases the multi, and the user's rack had to be
    // checked before that. Equal strings mean the same load code, name, key range, root key and
    // sample path as before the resave.
    EXPECT_EQ(Fingerprint(lib / "One.qzi"), oneBefore);
    EXPECT_EQ(Fingerprint(lib / "deep/Two.qzi"), twoBefore);
    // The iterator counts folders too: One.qzi, one.wav, Broken.qzi, notes.txt, the folder deep,
    // and Two.qzi and two.wav in it make seven. A backup or temporary file left behind would raise
    // the count.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(lib)) ++entries;
    EXPECT_EQ(entries, 7u) << "nothing else written";
}

TEST_F(BatchPatchToolsTest, ResaveStopsBeforeWritingWhenASampleIsMissingAndCancelStops)
{
    WriteInstrument("lib/One.qzi", "lib/one.wav", 1);
    WriteInstrument("lib/Two.qzi", "lib/two.wav", 2);
    const fs::path lib = folder_.path() / "lib";
    // The sample goes but Two.qzi stays, so the instrument file itself is intact and only its
    // reference leads nowhere.
    fs::remove(lib / "two.wav");
    const std::string bytes = folder_.read("lib/One.qzi");
    std::vector<BPath> missing;
    EXPECT_EQ(BatchTools::BatchResavePatches(*engine_, BPath::FromFileSystemPath(lib), false, {}, false, &missing),
              BatchTools::kResaveMissingSamples);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].GetFileName().ToString(), "two.wav");
    // One.qzi has its sample and could have been resaved, yet its bytes are unchanged: the missing
    // samples are found before anything is rewritten.
    EXPECT_EQ(folder_.read("lib/One.qzi"), bytes);

    // A cut file answered with Cancel ends the batch.
    folder_.write("lib/A.qzi", bytes.substr(0, 40));
    answer_ = OV::GP::kButtonCancel;
    // two.wav is still missing, but with the last flag set the expected result is kResaveStopped
    // and not kResaveMissingSamples. The end of this run comes from the Cancel answer to the cut
    // file A.qzi.
    EXPECT_EQ(BatchTools::BatchResavePatches(*engine_, BPath::FromFileSystemPath(lib), false, {}, true),
              BatchTools::kResaveStopped);
    EXPECT_EQ(folder_.read("lib/One.qzi"), bytes);
}

TEST_F(BatchPatchToolsTest, CollectMirrorsAndCompressesIntoAnEmptyFolder)
{
    WriteInstrument("src/Keys/Piano.qzi", "src/Keys/Samples/piano.wav", 3);
    WriteInstrument("src/Drums/Kit.qzi", "src/Drums/kick.wav", 4);
    const fs::path src = folder_.path() / "src";
    const fs::path dst = folder_.path() / "dst";
    fs::create_directories(dst);
    // The batch writes to a stream that the caller owns. It is still open afterwards, so the test
    // can rewind it, read the text back and close it, at which point the temporary file
    // disappears.
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);

    EXPECT_EQ(BatchTools::BatchCompressConsolidate(*engine_, BPath::FromFileSystemPath(src),
                                                   BPath::FromFileSystemPath(dst), true, true, log),
              BatchTools::kCollectOk);
    std::rewind(log);
    std::string text(4096, '\0');
    // fread returns the number of bytes read, and the string is cut to it. Without this the unused
    // rest of the 4096 bytes would stay in the text as zeros.
    text.resize(std::fread(text.data(), 1, text.size(), log));
    std::fclose(log);
    EXPECT_NE(text.find("\nmode : mirror folders\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nfile type : compressed\n"), std::string::npos);
    EXPECT_EQ(text.find("skipping"), std::string::npos) << text;

    // The old place goes away: the copies stand on their own.
    fs::rename(src, folder_.path() / "gone");
    // In mirror mode the folders below src reappear directly below dst, and the sample changes its
    // extension: src/Keys/Samples/piano.wav becomes dst/Keys/Samples/piano.qcw.
    const std::vector<std::pair<std::string, std::string>> expected = {{"Keys/Piano.qzi", "Keys/Samples/piano.qcw"},
                                                                       {"Drums/Kit.qzi", "Drums/kick.qcw"}};
    for (const auto& [patch, sample] : expected) {
        SCOPED_TRACE(patch);
        ASSERT_TRUE(fs::exists(dst / patch));
        ASSERT_TRUE(fs::exists(dst / sample));
        const std::string shown = Fingerprint(dst / patch);
        EXPECT_NE(shown.find("load 0"), std::string::npos) << shown;
        // The path in the print must be that of the copy. Finding the file on disk would not show
        // that the instrument refers to it.
        EXPECT_NE(shown.find(BPath::FromFileSystemPath(dst / sample).ToString()), std::string::npos) << shown;
        const DecodedFile decoded = DecodeWholeFile(dst / sample);
        ASSERT_EQ(decoded.status, 0);
        ASSERT_EQ(decoded.channels.size(), 1u);
        // The first letter of the patch path tells the two apart: "Keys/..." was written with seed
        // 3 and "Drums/..." with seed 4.
        const int seed = patch.front() == 'K' ? 3 : 4;
        // Decoded frames are floats scaled by 1/32768, so multiplying and rounding gives back the
        // 16-bit value: 1400 is about 0.0427 as a float and returns as 1400. Exact equality over
        // 900 frames shows that the compression loses nothing.
        for (int i = 0; i < 900; ++i)
            ASSERT_EQ(std::lround(decoded.channels[0][size_t(i)] * 32768.0f), BatchFrame(i, seed)) << i;
    }
}

TEST_F(BatchPatchToolsTest, CollectOfAnEmptyFolderFindsNothing)
{
    fs::create_directories(folder_.path() / "empty");
    std::FILE* log = std::tmpfile();
    // An empty source counts as success, not as an error, and the destination "out" has not been
    // created beforehand.
    EXPECT_EQ(BatchTools::BatchCompressConsolidate(*engine_, PathOf("empty"), PathOf("out"), false, false, log),
              BatchTools::kCollectOk);
    std::rewind(log);
    std::string text(2048, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), log));
    std::fclose(log);
    EXPECT_NE(text.find("\nmode : collect samples\n"), std::string::npos);
    // Comparing the end of the log, and not searching for the line, also shows that nothing is
    // logged after it. The size is checked first because substr with a wrapped-around start would
    // throw.
    const std::string tail = "\nfound no files to process\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Month, day and time are padded to two digits, so 1 becomes "01" and names sort by time.
    EXPECT_EQ(BatchTools::BatchLogFileName(2026, 1, 2, 3, 4, 5), "log_2026-01-02--03-04-05.txt");
}

TEST_F(BatchPatchToolsTest, CollectPutsTheWallpaperBesideTheSamplesOnce)
{
    WriteSample("src/Keys/piano.wav", 5);
    fs::create_directories(folder_.path() / "pics" / "Art");
    // The length 8 covers the PNG signature, and plain text follows it. The file is no decodable
    // picture, so its arrival in the destination depends on copying alone.
    folder_.write("pics/Art/bg.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not really a picture");
    SavePiano("Piano.qzi", 0, [&](BInstrument&, BProgram& program) {
        program.wallpaperFile = PathOf("pics/Art/bg.png");
    });
    const fs::path dst = folder_.path() / "dst";
    // A null log is accepted here; the run is judged by the files it leaves.
    EXPECT_EQ(BatchTools::BatchCompressConsolidate(*engine_, PathOf("src"), BPath::FromFileSystemPath(dst), false,
                                                   false, nullptr),
              BatchTools::kCollectOk);
    // Of the picture's own path only the last folder is kept: pics/Art/bg.png arrives as
    // Art/bg.png. The sample instead keeps its place below src, so src/Keys/piano.wav arrives as
    // Keys/piano.wav.
    const fs::path wallpaper = dst / "Collected Samples" / "Wallpapers&IRSamples" / "Art" / "bg.png";
    EXPECT_TRUE(fs::exists(wallpaper));
    EXPECT_TRUE(fs::exists(dst / "Collected Samples" / "Keys" / "piano.wav"));
    engine_->EraseMulti();
    ASSERT_EQ(LoadPatch(engine_.get(), -1, -1, BPath::FromFileSystemPath(dst / "Instruments" / "Keys" / "Piano.qzi"),
                        true, false, false, false, false, nullptr),
              kLoadOk);
    ASSERT_NE(engine_->GetProgram(0), nullptr);
    EXPECT_EQ(engine_->GetProgram(0)->wallpaperFile.ToFileSystemPath(), wallpaper);
    // Nothing else was written.
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(dst))
        if (entry.is_regular_file()) written.push_back(entry.path().lexically_relative(dst).generic_string());
    // Directory iteration has no fixed order, so the names are sorted before the comparison. The
    // exact list also rules out a second copy of the wallpaper.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"Collected Samples/Keys/piano.wav",
                                                 "Collected Samples/Wallpapers&IRSamples/Art/bg.png",
                                                 "Instruments/Keys/Piano.qzi"}));
}

TEST_F(BatchPatchToolsTest, CollectedInstrumentsPlayTheirImpulseResponsesFromCopiesInTheDestination)
{
    WriteSample("src/Keys/piano.wav", 5);
    WriteSample("irs/Hall/room.wav", 9);
    SavePiano("Piano.qzi", 0, [&](BInstrument&, BProgram& program) {
        // One file in the insert chain and in a bus.
        for (BParameterArraySer<BParFX, 8>* chain : {&program.GetMainBus().effects, &program.buses[3].effects}) {
            // Slot 2 is filled in both chains with the same file, so a collector that visited just
            // one of the two places would leave the other pointing into irs.
            BParFX* fx = chain->ResetSlot(2);
            ASSERT_NE(fx, nullptr);
            fx->effectType = BParFX::kIRC;
            fx->irc.impulseResponse = PathOf("irs/Hall/room.wav");
        }
    });
    const fs::path dst = folder_.path() / "dst";
    EXPECT_EQ(BatchTools::BatchCompressConsolidate(*engine_, PathOf("src"), BPath::FromFileSystemPath(dst), false,
                                                   false, nullptr),
              BatchTools::kCollectOk);
    std::ifstream original(folder_.path() / "irs" / "Hall" / "room.wav", std::ios::binary);
    // The original is read before its folder is deleted, as it is the reference for the copies
    // checked after the load.
    const std::string bytes{std::istreambuf_iterator<char>(original), {}};

    // The source may go: the collected instrument plays from the copy.
    fs::remove_all(folder_.path() / "irs");
    engine_->EraseMulti();
    ASSERT_EQ(LoadPatch(engine_.get(), -1, -1, BPath::FromFileSystemPath(dst / "Instruments" / "Keys" / "Piano.qzi"),
                        true, false, false, false, false, nullptr),
              kLoadOk);
    BProgram* loaded = engine_->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    for (BParameterArraySer<BParFX, 8>* chain : {&loaded->GetMainBus().effects, &loaded->buses[3].effects}) {
        const BParFX* fx = chain->Get(2);
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->effectType, BParFX::kIRC);
        const fs::path room = fx->irc.impulseResponse.ToFileSystemPath();
        EXPECT_EQ(room, dst / "Collected Samples" / "Wallpapers&IRSamples" / "Hall" / "room.wav");
        std::ifstream copy(room, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), bytes) << room;
    }
}

// A multi carries its output section: a response used by an output's
// convolution is collected with the instruments' and the collected multi
// names the copy.
TEST_F(BatchPatchToolsTest, CollectedMultisPointTheirOutputConvolutionsAtTheCopies)
{
    WriteSample("src/Keys/piano.wav", 5);
    WriteSample("irs/Plate/plate.wav", 11);
    SavePiano("Stage.qzm", -1, [&](BInstrument& scratch, BProgram&) {
        // The effect sits in the rack's output section and belongs to no program, so it reaches
        // the file because the multi is saved whole, with container -1.
        BParFX& output = scratch.GetRack()->GetOutputConfiguration().GetPartition(0)->effects[1];
        output.effectType = BParFX::kIRC;
        output.irc.impulseResponse = PathOf("irs/Plate/plate.wav");
    });
    const fs::path dst = folder_.path() / "dst";
    EXPECT_EQ(BatchTools::BatchCompressConsolidate(*engine_, PathOf("src"), BPath::FromFileSystemPath(dst), false,
                                                   false, nullptr),
              BatchTools::kCollectOk);
    const fs::path copy = dst / "Collected Samples" / "Wallpapers&IRSamples" / "Plate" / "plate.wav";
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(folder_.read("dst/Collected Samples/Wallpapers&IRSamples/Plate/plate.wav"),
              folder_.read("irs/Plate/plate.wav"));

    engine_->EraseMulti();
    ASSERT_EQ(LoadPatch(engine_.get(), -1, -1, BPath::FromFileSystemPath(dst / "Instruments" / "Keys" / "Stage.qzm"),
                        true, false, false, false, false, nullptr),
              kLoadOk);
    const BParFX& loaded = engine_->GetRack()->GetOutputConfiguration().GetPartition(0)->effects[1];
    EXPECT_EQ(loaded.effectType, BParFX::kIRC);
    EXPECT_EQ(loaded.irc.impulseResponse.ToFileSystemPath(), copy);
}

// Declining to overwrite a monolith standing where an instrument is to be
// saved is the user's abort: the batch ends at once with 2, the monolith keeps
// its bytes, the later instrument is not written and the rack is the user's.
TEST_F(BatchPatchToolsTest, AnOverwriteDeclinedWhileSavingAbortsTheBatchAndGivesTheRackBack)
{
    WriteInstrument("src/Keys/Piano.qzi", "src/Keys/piano.wav", 3);
    WriteInstrument("src/Keys/Zither.qzi", "src/Keys/zither.wav", 4);
    const fs::path target = folder_.path() / "dst" / "Instruments" / "Keys";
    fs::create_directories(target);
    {
        // The scratch instrument lives in its own block and is gone before the batch runs. It puts
        // two files at the very places where the batch will want to save its instruments.
        BInstrument scratch(nullptr);
        ASSERT_NE(AddOneZoneInstrument(scratch, 0, "src/Keys/piano.wav"), nullptr);
        scratch.FinishLoad(-1, false, -1, false);
        for (const char* name : {"Piano.qzi", "Zither.qzi"}) {
            PatchSaverSettings packed;
            packed.engine = &scratch;
            packed.containerIndex = 0;
            packed.programIndex = 0;
            packed.target = BPath::FromFileSystemPath(target / name);
            // This mode makes the saved file a monolith, which is what leads to the overwrite
            // question during the batch.
            packed.sampleMode = 2;
            ASSERT_EQ(SavePatch(packed), PatchSaver::kSaved);
        }
    }
    const std::string pianoBefore = folder_.read("dst/Instruments/Keys/Piano.qzi");
    const std::string zitherBefore = folder_.read("dst/Instruments/Keys/Zither.qzi");
    engine_->EraseMulti();
    // The user's rack is loaded after the preparations and away from place 0, so that its return
    // can be told from a leftover of the batch.
    ASSERT_EQ(LoadPatch(engine_.get(), 5 * BBank::kProgramsPerSlot, -1, PathOf("src/Keys/Zither.qzi"), true, false,
                        false, false, false, nullptr),
              kLoadOk);
    messages_.clear();
    answer_ = OV::GP::kButtonNo;
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);

    EXPECT_EQ(BatchTools::BatchCompressConsolidate(*engine_, PathOf("src"), PathOf("dst"), false, false, log),
              BatchTools::kCollectAborted);

    std::rewind(log);
    std::string text(8192, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), log));
    std::fclose(log);
    // One question, although both targets are occupied: after the first No the batch does not go
    // on to Zither.qzi.
    ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
    EXPECT_EQ(messages_[0], PatchSaver::kOverwriteMonolithQuestion);
    const std::string tail = " : user abort\nexiting because of user abort";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_NE(text.find("\ncould not save " + BPath::FromFileSystemPath(target).ToString()), std::string::npos)
        << text;
    EXPECT_EQ(folder_.read("dst/Instruments/Keys/Piano.qzi"), pianoBefore);
    EXPECT_EQ(folder_.read("dst/Instruments/Keys/Zither.qzi"), zitherBefore);
    // An abort in the middle of saving takes the same care of the rack as a finished run: Zither
    // is back at the first place of slot 5, and place 0 is empty.
    ASSERT_NE(engine_->GetProgram(5 * BBank::kProgramsPerSlot), nullptr);
    EXPECT_EQ(engine_->GetProgram(5 * BBank::kProgramsPerSlot)->name, "Zither");
    EXPECT_EQ(engine_->GetProgram(0), nullptr);
}
