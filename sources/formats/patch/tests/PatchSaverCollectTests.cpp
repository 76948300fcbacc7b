/*
 * Saves instruments together with their samples and checks what ends up on disk, in the container
 * and in the running engine. A generated WAV file is loaded into program 0, that program is saved
 * with copies in a folder beside the patch or packed into one container file, and the copies are
 * then decoded or loaded back. Sample mode 1 selects the folder and mode 2 the container. After a
 * folder save the zone plays the written copy, while after a container save it keeps its source,
 * so the expectations differ by mode. Impulse responses and wallpapers follow the samples under
 * their own rules.
 */
#include "formats/patch/PatchSaver.h"
#include "engine/core/BEngineRegistry.h"

#include "engine/core/BEngine.h"
#include "engine/core/BInstrument.h"
#include "engine/processing/BWorkerThread.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSampleInfo.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/codec/CompressedSampleFormat.h"
#include "formats/files/BAppSettings.h"
#include "formats/codec/tests/CompressedCodecTestSupport.h"
#include "formats/files/BFile.h"
#include "formats/files/BFilePathOps.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/files/BinPatchData.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/SamplePoolLoader.h"
#include "engine/patch/SampleFileReader.h"
#include "gp/FileContainerStorage.h"
#include "gp/MessageBox.h"
#include "gp/TextConversion.h"
#include "testing/TempFolder.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The cast wraps, so long files still use the full 16-bit range: frame 0 is -9000, frame 79 is
// 32317, and frame 80 would be 32840 and becomes -32696. Neighbouring frames differ, so a shifted
// or dropped frame is noticed.
int16_t FrameValue(int i) { return int16_t(i * 523 - 9000); }

// A mono 16-bit WAV file whose frames are FrameValue(0..frames-1).
std::string FrameValueWav(int frames)
{
    return Pcm16WavBytes(frames, 1, 44100, [](int i, int) { return FrameValue(i); });
}

class PatchSaverCollectTest : public PatchFileTest {
protected:
    // Always saves program 0 of container 0, which is where ProgramWithSample puts its instrument;
    // the two must stay in step.
    PatchSaverSettings Settings(const std::string& file, int32_t sampleMode)
    {
        PatchSaverSettings s;
        s.engine = engine_.get();
        s.containerIndex = 0;
        s.programIndex = 0;
        s.sampleMode = sampleMode;
        s.target = BPath::FromFileSystemPath(folder_.path() / file);
        s.headerTime = 0x5F000000;
        return s;
    }

    // Writes the sample below the test folder, creating its parent folders first, and loads it
    // into the single zone of a new program 0. The file's stem matters to the tests, because the
    // written copy is named after it.
    BProgram* ProgramWithSample(const std::string& sample, int frames)
    {
        fs::create_directories((folder_.path() / sample).parent_path());
        folder_.write(sample, FrameValueWav(frames));
        BProgram* program = engine_->GetRack()->CreateProgram(0);
        const int32_t group = program->AddGroup();
        const int32_t zone = program->AddZone(group);
        EXPECT_EQ(LoadZoneSample(nullptr, nullptr, *program->GetZone(zone),
                                 BPath::FromFileSystemPath(folder_.path() / sample), false, true, nullptr, nullptr,
                                 true),
                  0);
        return program;
    }
};

TEST_F(PatchSaverCollectTest, CompressedSamplesDecodeBackToTheSampleFrames)
{
    constexpr int kFrames = 1300; // more than two blocks, the last one partial
    BProgram* program = ProgramWithSample("src/tone.wav", kFrames);
    auto s = Settings("kit.qzi", 1);
    s.compressSamples = true;
    std::string error;
    ASSERT_EQ(SavePatch(s, &error), PatchSaver::kSaved) << error;

    // Both names are derived: the folder from the patch's stem, "kit.qzi" giving "kit Samples",
    // and the copy from the sample's, "tone.wav" giving "tone.qcw".
    const fs::path written = folder_.path() / "kit Samples" / "tone.qcw";
    ASSERT_TRUE(fs::exists(written));
    EXPECT_FALSE(fs::exists(folder_.path() / "kit Samples" / "tone.wav"));
    const DecodedFile decoded = DecodeWholeFile(written);
    ASSERT_EQ(decoded.status, 0);
    ASSERT_TRUE(decoded.allBlocksSound);
    ASSERT_EQ(decoded.channels.size(), 1u);
    EXPECT_EQ(decoded.layout.header.bits, 16);
    // Decoded samples are floats with full scale at 32768, so frame 0 must be -9000 / 32768 =
    // -0.27465820. The assertion ends the test at the first bad frame instead of reporting up to
    // 1300.
    for (int i = 0; i < kFrames; ++i)
        ASSERT_FLOAT_EQ(decoded.channels[0][size_t(i)], FrameValue(i) / 32768.0f) << "frame " << i;
    // The rack plays the copy, and the engine runs again once the saver is gone.
    EXPECT_EQ(program->GetZone(0)->GetSample()->path, BPath::FromFileSystemPath(written));
    EXPECT_EQ(engine_->GetRenderState().processingLockCount.load(), 0);
}

// A compressed monolith packs compressed copies made in a staging folder
// that is gone afterwards; the copy inside decodes to the sample's frames.
TEST_F(PatchSaverCollectTest, CompressedMonolithPacksCompressedCopies)
{
    constexpr int kFrames = 700;
    BProgram* program = ProgramWithSample("src/tone.wav", kFrames);
    auto s = Settings("mono.qzi", 2);
    s.compressSamples = true;
    std::string error;
    ASSERT_EQ(SavePatch(s, &error), PatchSaver::kSaved) << error;
    // PackedNamesOf sorts by position in the file and drops names it does not find. This one
    // comparison thus checks that the sample lies before the patch and that no uncompressed copy
    // was packed.
    EXPECT_EQ(PackedNamesOf(s.target, {"patch.qzi", "tone.qcw", "tone.wav"}),
              (std::vector<std::string>{"tone.qcw", "patch.qzi"}));
    // The staging folder is named after the target file with a suffix, so it would lie right
    // beside it.
    EXPECT_FALSE(fs::exists(folder_.path() / "mono.qzi.~tmp__samples"));
    EXPECT_FALSE(fs::exists(folder_.path() / "mono Samples"));

    // The zone keeps its source; the packed copy is read through the container.
    EXPECT_EQ(program->GetZone(0)->GetSample()->path, BPath::FromFileSystemPath(folder_.path() / "src" / "tone.wav"));
    BPath inside;
    ASSERT_TRUE(inside.MakeContainerPath(s.target, BPath("tone.qcw", false)));
    BFile item;
    uint64_t size = 0;
    ASSERT_EQ(item.Open(inside, false, false, BFileBase::kAnyType, &size, nullptr), kFileOK);
    std::string bytes(size_t(size), '\0');
    ASSERT_EQ(item.Read(bytes.data(), size), size);
    // DecodeWholeFile takes a path in the file system, so the packed item is first written out as
    // a file of its own.
    folder_.write("extracted.qcw", bytes);
    const DecodedFile decoded = DecodeWholeFile(folder_.path() / "extracted.qcw");
    ASSERT_EQ(decoded.status, 0);
    ASSERT_EQ(decoded.channels.size(), 1u);
    ASSERT_EQ(int64_t(decoded.layout.header.frames), kFrames);
    // The decoder may return more frames than the header counts, so the length is only checked
    // from below before the loop indexes it.
    ASSERT_GE(decoded.channels[0].size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i)
        ASSERT_FLOAT_EQ(decoded.channels[0][size_t(i)], FrameValue(i) / 32768.0f) << "frame " << i;
}

// The record a compressed save stores with the zone is the written copy's, not
// its source's: a load that reads no sample file at all (a background load,
// with no loader thread here) keeps exactly what the patch says.
TEST_F(PatchSaverCollectTest, CompressedSaveStoresTheRecordOfTheWrittenCopy)
{
    struct Case {
        int32_t mode;
        const char* target;
    };
    for (const Case& c : {Case{1, "kit.qzi"}, Case{2, "mono.qzi"}}) {
        SCOPED_TRACE(c.target);
        // A new engine for each round, because the previous one still holds the program that was
        // loaded back into slot 1.
        engine_ = std::make_unique<BInstrument>(nullptr);
        BProgram* program = ProgramWithSample("src/tone.wav", 1300);
        BSamplePoolItem& source = *program->GetZone(0)->GetSample();
        // Copied by value before the save, since a folder save moves the zone to another pool item
        // and the source's record could no longer be relied on.
        const int32_t sourceFormat = source.info.formatCode;
        const int64_t sourceOffset = source.info.dataOffset;
        const int64_t sourceLength = source.info.dataLength;
        // Set in the pool's record only; the WAV file has just a format and a data chunk. A 64
        // found after loading can therefore only have come through the patch.
        source.info.rootKey = 64;
        auto s = Settings(c.target, c.mode);
        s.compressSamples = true;
        std::string error;
        ASSERT_EQ(SavePatch(s, &error), PatchSaver::kSaved) << error;
        const BSamplePoolItem& played = *program->GetZone(0)->GetSample();
        if (c.mode == 1) {
            // The rack plays the copy beside the patch, with the sample's root key.
            EXPECT_EQ(played.path, BPath::FromFileSystemPath(folder_.path() / "kit Samples" / "tone.qcw"));
            EXPECT_TRUE(IsCompressedFormatCode(played.info.formatCode));
            EXPECT_EQ(played.info.rootKey, 64);
        } else {
            // A monolith's zones keep their source and its record.
            EXPECT_EQ(played.info.formatCode, sourceFormat);
            EXPECT_EQ(played.info.dataOffset, sourceOffset);
            EXPECT_EQ(played.info.dataLength, sourceLength);
        }

        // The same copy is reached by a plain path in mode 1 and by a path into the container in
        // mode 2. Later checks use it for both.
        BPath copy = BPath::FromFileSystemPath(folder_.path() / "kit Samples" / "tone.qcw");
        if (c.mode == 2) {
            ASSERT_TRUE(copy.MakeContainerPath(s.target, BPath("tone.qcw", false)));
        }
        // The reference record is read from the written copy itself. The inner scope closes the
        // file before the patch is loaded.
        BSampleInfo expected;
        {
            BFile file;
            ASSERT_EQ(file.Open(copy, false, false, BFileBase::kAnyType, nullptr, nullptr), kFileOK);
            ASSERT_EQ(ReadSampleFileInfo(expected, file, BSample::kFileCompressed, nullptr), 0);
        }
        ASSERT_TRUE(IsCompressedFormatCode(expected.formatCode));
        // The saved instrument goes, so that the load finds no item of the copy in the pool.
        engine_->GetRack()->RemoveProgram(0);

        bool& background = BAppSettings::Get().loadSamplesInBackground;
        const bool savedBackground = background;
        background = true;
        // Held until the stored record is checked.
        BBackgroundLoader& loader = BEngineRegistry::GetBackgroundLoader();
        // With the loader stopped, nothing can fill in the record from the file between the load
        // and the checks, so they see what the patch stored.
        loader.Stop();
        struct RunsAgain {
            BBackgroundLoader& loader;
            // Runs on every way out of the round, including a failed assertion, which returns
            // early. When the round completes, it follows the explicit Start further down.
            ~RunsAgain() { loader.Start(); }
        } runsAgain{loader};
        const int32_t loaded = LoadPatch(engine_.get(), 1, -1, s.target, true, false, false, false, false, nullptr);
        // Restored before the result is asserted, so a failed load cannot leave the setting
        // changed for other tests.
        background = savedBackground;
        ASSERT_EQ(loaded, kLoadOk);
        BProgram* back = engine_->GetRack()->GetProgram(1);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->GetZone(0), nullptr);
        const BSamplePoolItem* item = back->GetZone(0)->GetSample();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->path, copy);
        EXPECT_EQ(item->flags & BSample::kFlagDataResident, 0u); // nothing was read from the copy
        const BSampleInfo& stored = item->info;
        EXPECT_EQ(stored.formatCode, expected.formatCode);
        // Offsets are compared relative to the header, so the copy's place in the container does
        // not matter: a header at 100 with data at 150 matches one at 0 with data at 50.
        EXPECT_EQ(stored.dataOffset - stored.headerOffset, expected.dataOffset - expected.headerOffset);
        EXPECT_EQ(stored.dataLength, expected.dataLength);
        EXPECT_EQ(stored.frameCount, 1300);
        EXPECT_EQ(stored.channelCount, 1);
        EXPECT_EQ(stored.sampleRate, 44100);
        // The copy carries no root key: the sample's own travels on.
        EXPECT_EQ(stored.rootKey, 64);

        // The background loader then reads the data and keeps that record.
        loader.Start();
        loader.Wake();
        // The data arrives on the loader's thread, so the test polls the resident flag and gives
        // up after ten seconds rather than hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((item->flags & BSample::kFlagDataResident) == 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the background loader never loaded the copy";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The reference still points at the item's live record, so these checks see whatever the
        // loader left there and not an earlier snapshot.
        EXPECT_EQ(stored.rootKey, 64);
        EXPECT_EQ(stored.frameCount, 1300);
        EXPECT_EQ(stored.formatCode, expected.formatCode);
    }
}

TEST_F(PatchSaverCollectTest, CompressedCopiesOfSamplesWithOneStemStayApart)
{
    // "a.wav" and "b/a.wav" would both be written as "a.qcw" without distinct names.
    BProgram* program = ProgramWithSample("src/a.wav", 600);
    fs::create_directories(folder_.path() / "src" / "b");
    folder_.write("src/b/a.wav", FrameValueWav(700));
    // Goes into group 0, which ProgramWithSample made, so one save has to collect both samples.
    const int32_t zone = program->AddZone(0);
    ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *program->GetZone(zone), BPath::FromFileSystemPath(folder_.path() / "src" / "b" / "a.wav"), false, true, nullptr, nullptr, true),
              0);
    auto s = Settings("kit.qzi", 1);
    s.compressSamples = true;
    std::string error;
    ASSERT_EQ(SavePatch(s, &error), PatchSaver::kSaved) << error;

    const fs::path samples = folder_.path() / "kit Samples";
    ASSERT_TRUE(fs::exists(samples / "a.qcw"));
    ASSERT_TRUE(fs::exists(samples / "a 1.qcw"));
    // The lengths identify the two sources. They are sorted because the test does not fix which
    // sample gets the plain name and which the numbered one; a lost or doubled sample would give
    // 600 twice or 700 twice.
    std::vector<int64_t> frames{int64_t(DecodeWholeFile(samples / "a.qcw").layout.header.frames),
                                int64_t(DecodeWholeFile(samples / "a 1.qcw").layout.header.frames)};
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames, (std::vector<int64_t>{600, 700}));
}

TEST_F(PatchSaverCollectTest, ImpulseResponsesAndWallpapersGoWithTheSamples)
{
    BProgram* program = ProgramWithSample("src/tone.wav", 64);
    fs::create_directories(folder_.path() / "elsewhere");
    fs::create_directories(folder_.path() / "pictures");
    // 32 frames against the tone's 64, so the two WAV files cannot be mistaken for each other when
    // contents are compared.
    folder_.write("elsewhere/hall.wav", FrameValueWav(32));
    folder_.write("pictures/wall.png", "picture");
    const BPath ir = BPath::FromFileSystemPath(folder_.path() / "elsewhere" / "hall.wav");
    const BPath wallpaper = BPath::FromFileSystemPath(folder_.path() / "pictures" / "wall.png");
    BParFX* effect = program->GetMainBus().effects.ResetSlot(0);
    ASSERT_NE(effect, nullptr);
    // The slot has to be of this effect type for its impulse response to be expected among the
    // collected files.
    effect->effectType = BParFX::kIRC;
    effect->irc.impulseResponse = ir;
    program->wallpaperFile = wallpaper;

    // With samples: each kind in its own subfolder of the samples folder.
    fs::create_directories(folder_.path() / "out");
    std::string error;
    // The target lies in a folder of its own, so the impulse response and the wallpaper are both
    // outside the patch folder; a wallpaper inside it would not be copied.
    ASSERT_EQ(SavePatch(Settings("out/kit.qzi", 1), &error), PatchSaver::kSaved) << error;
    EXPECT_EQ(folder_.read("out/kit Samples/IR Samples/hall.wav"), FrameValueWav(32));
    EXPECT_EQ(folder_.read("out/kit Samples/Wallpaper/wall.png"), "picture");
    EXPECT_TRUE(fs::exists(folder_.path() / "out" / "kit Samples" / "tone.wav"));
    // The objects name their sources again after the save.
    EXPECT_EQ(effect->irc.impulseResponse, ir);
    EXPECT_EQ(program->wallpaperFile, wallpaper);

    // A monolith packs them behind the samples.
    const auto s = Settings("out/mono.qzi", 2);
    ASSERT_EQ(SavePatch(s, &error), PatchSaver::kSaved) << error;
    // The candidates are listed in a different order from the expected result, so the match comes
    // from the byte positions: sample, impulse response, wallpaper, then the patch last.
    EXPECT_EQ(PackedNamesOf(s.target, {"patch.qzi", "wall.png", "hall.wav", "tone.wav"}),
              (std::vector<std::string>{"tone.wav", "hall.wav", "wall.png", "patch.qzi"}));
}

TEST_F(PatchSaverCollectTest, WallpaperInsideThePatchFolderStaysWhereItIs)
{
    BProgram* program = ProgramWithSample("src/tone.wav", 64);
    // Written straight into the test folder, where kit.qzi is saved too, so the picture already
    // lies beside the patch.
    folder_.write("wall.png", "picture");
    program->wallpaperFile = BPath::FromFileSystemPath(folder_.path() / "wall.png");
    std::string error;
    ASSERT_EQ(SavePatch(Settings("kit.qzi", 1), &error), PatchSaver::kSaved) << error;
    // Samples are still collected in this mode, so the check looks for the wallpaper subfolder and
    // not for the samples folder.
    EXPECT_FALSE(fs::exists(folder_.path() / "kit Samples" / "Wallpaper"));
}

} // namespace
