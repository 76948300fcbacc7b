// What the sample editor leaves beside its edits: a compressed sample is
// edited through a WAV copy the user agrees to, the files the program wrote
// are listed for cleaning up, and the view reset rebuilds the sample's
// overview from the file the zone plays now.

#include "SampleEditingTest.h"

#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/SampleFileWriter.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/codec/BCompressedSampleWriter.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BFile.h"
#include "formats/files/DeferredDeletions.h"
#include "formats/files/UserFolders.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/SampleEditIO.h"
#include "formats/patch/UndoState.h"
#include "gp/MessageBox.h"
#include "testing/FilePermissions.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace editable_sample_tests {

// Applies edits to zone samples through the engine and then checks the traces: the files on disk,
// the zone's sample and history, the messages shown and the deferred deletion list. A test writes
// a source file, loads it into a zone, sets answer_ for the question the edit will ask, and edits.
// Results are read back from the files, and the list is parsed from its raw bytes. The order
// matters throughout, since the edit reads the zone's selection and the answer at the moment it
// runs.
constexpr int64_t kFrames = 1300; // three 512-frame blocks, the last partial

// For the frames used here the values run from -30000 to 19063, so they fit 16 bits and the modulo
// never wraps. Each frame of a channel therefore has its own value, and a shifted frame or swapped
// channel shows up. Frame 20 of channel 1 gives 740 + 1000 - 30000 = -28260.
int32_t SourceValue(int32_t channel, int64_t frame)
{
    return int32_t((frame * 37 + channel * 1000) % 60000) - 30000;
}

struct AutoListEntry {
    uint16_t option;
    std::string text;
};

// The entries of the deferred deletion list; empty when the file is missing or not a list.
std::vector<AutoListEntry> ReadAutoList()
{
    // A file that cannot be opened yields no bytes, which the size check below turns into an empty
    // list.
    std::ifstream in(BPath::GetAutoListPath().ToFileSystemPath(), std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Joins four bytes, lowest first, without a bounds check: callers must know that at + 4 bytes
    // exist.
    auto u32 = [&b](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    std::vector<AutoListEntry> entries;
    // The size is tested first, because the two header words can be read only once eight bytes are
    // known to be there.
    if (b.size() < 8 || u32(0) != 0x60F6A4E3u || u32(4) != 256)
        return entries;
    // An entry is an eight-byte head followed by its text. With a text of 5 bytes, an entry at 8
    // has its text at 16 and the next entry starts at 21. Fewer than eight bytes left over end the
    // loop.
    for (size_t at = 8; at + 8 <= b.size();) {
        const uint32_t length = u32(at + 4);
        // A text that would run past the end stops the reading; the entries before it are still
        // returned.
        if (at + 8 + length > b.size())
            break;
        // The option is the low half of the head's first word; the upper two bytes are skipped.
        entries.push_back({uint16_t(b[at] | b[at + 1] << 8),
                           std::string(reinterpret_cast<const char*>(&b[at + 8]), length)});
        at += 8 + length;
    }
    return entries;
}

class EditableSample : public SampleEditingTest {
protected:
    // A stereo 16-bit compressed file of kFrames frames.
    BPath WriteCompressed(const std::filesystem::path& name)
    {
        // One buffer per channel, not interleaved, since the writer is given a pointer for each
        // channel. The buffers stay in place until the function returns, after the file has been
        // written.
        std::vector<std::vector<int32_t>> channels(2, std::vector<int32_t>(size_t(kFrames)));
        for (int32_t c = 0; c < 2; ++c)
            for (int64_t f = 0; f < kFrames; ++f)
                channels[size_t(c)][size_t(f)] = SourceValue(c, f);
        const int32_t* data[2] = {channels[0].data(), channels[1].data()};
        BCompressedSampleWriter writer;
        EXPECT_EQ(writer.PrepareFromInts(2, kFrames, 48000, 16, false, data), 0);
        const BPath path = PathOf(name);
        BFile file;
        EXPECT_EQ(file.Open(path, true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        EXPECT_EQ(writer.Write(file), 0);
        return path;
    }

    int32_t AddZone(const BPath& path)
    {
        // The index is returned even if the load fails, as the expectation only records the
        // failure.
        const int32_t index = program->AddZone(0);
        EXPECT_EQ(LoadZoneSample(engine.get(), program, *program->GetZone(index), path, false, false, nullptr, nullptr,
                                 false),
                  BEngine::kZoneSampleLoaded);
        return index;
    }

    BZone& Zone(int32_t index) { return *program->GetZone(index); }

    // Silences frames 10..19 of the zone's sample.
    int32_t Silence(int32_t zone)
    {
        // The edit takes its range from the zone, so the selection has to be set before the call.
        // Frame 20 is the first one left as it was.
        Zone(zone).editSelectionStart = 10;
        Zone(zone).editSelectionLength = 10;
        return engine->ApplySampleEdit(0, zone, BEngine::kSampleSilence);
    }


};

// The message names the file without its folder, so one text serves every test whose compressed
// file is called cello.qcw.
const char* const kQuestion = "cello.qcw can not be edited directly.\nTessaro will now create an editable copy of the "
                              "sample";

// A "cello.wav" already beside the compressed file is another sample: the
// copy takes a name of its own and that file keeps its bytes.
TEST_F(EditableSample, ACompressedSampleIsEditedThroughAWavCopyOnlyWhenTheUserAgrees)
{
    // Each row works in a folder of its own, so a copy written by one row cannot take the name
    // another row expects.
    struct Case {
        const char* folder;
        int32_t answer;
        bool wavBeside;
        const char* copyName; // null: no copy
    } cases[] = {
        {"declined", OV::GP::kButtonCancel, false, nullptr},
        {"agreed", OV::GP::kButtonOK, false, "cello.wav"},
        {"taken", OV::GP::kButtonOK, true, "cello-[1].wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::filesystem::create_directory(folder_.path() / c.folder);
        const std::filesystem::path dir = folder_.path() / c.folder;
        const BPath compressed = WriteCompressed(std::filesystem::path(c.folder) / "cello.qcw");
        if (c.wavBeside)
            std::ofstream(dir / "cello.wav", std::ios::binary) << "not this one";
        const int32_t z = AddZone(compressed);
        ASSERT_EQ(Zone(z).GetSample()->info.formatCode, 5);
        messages_.clear();
        answer_ = c.answer;
        // Entries from earlier rows may still be in the list, so each row is judged by what it
        // adds.
        const std::vector<AutoListEntry> listedBefore = ReadAutoList();

        // The result is 0 for a refusal as well as for a finished edit; only the messages, the
        // zone and the files tell the two apart.
        EXPECT_EQ(Silence(z), 0);
        // The question only: a refusal is not reported as a failed edit.
        EXPECT_EQ(messages_, std::vector<std::string>{kQuestion});
        // After a refusal nothing may have changed: same sample, no history, no new file and no
        // new entry.
        if (c.copyName == nullptr) {
            EXPECT_EQ(Zone(z).GetSample()->path.ToString(), compressed.ToString());
            EXPECT_EQ(Zone(z).editHistory, nullptr);
            EXPECT_FALSE(std::filesystem::exists(dir / "cello.wav"));
            EXPECT_EQ(ReadAutoList().size(), listedBefore.size());
            continue;
        }
        const BPath copyPath = BPath::FromFileSystemPath(dir / c.copyName);
        // The copy holds the compressed file's frames unchanged.
        const std::unique_ptr<BSample> copy = ReadBack(copyPath);
        ASSERT_EQ(copy->info.frameCount, kFrames);
        EXPECT_EQ(copy->info.channelCount, 2);
        EXPECT_EQ(copy->info.sampleRate, 48000);
        // This reads the copy after the edit has run. Frame 14 is among those checked and lies in
        // the silenced range, so a match shows that the edit did not touch the copy. The last
        // frame checked, 1295, lies in the partial third block. Exact comparison works because a
        // 16-bit value divided by 32768 fits a float without rounding.
        for (int64_t f = 0; f < kFrames; f += 7)
            for (int32_t ch = 0; ch < 2; ++ch)
                ASSERT_EQ(copy->ReadFrameValue(f, ch), float(SourceValue(ch, f)) / 32768.0f) << f;
        if (c.wavBeside) {
            std::ifstream in(dir / "cello.wav", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                      "not this one");
        }
        // The edit itself went into a version of the copy.
        const BSamplePoolItem& now = *Zone(z).GetSample();
        // The zone ends on a further file in the same folder, neither the compressed one nor its
        // plain copy.
        EXPECT_NE(now.path.ToString(), copyPath.ToString());
        EXPECT_EQ(now.path.GetFolder().ToString(), copyPath.GetFolder().ToString());
        const std::unique_ptr<BSample> edited = ReadBack(now.path);
        // Frame 15 lies inside the silenced range, while frame 20, just after it, must keep its
        // source value of -28260 / 32768.
        EXPECT_EQ(edited->ReadFrameValue(15, 1), 0.0f);
        EXPECT_EQ(edited->ReadFrameValue(20, 1), float(SourceValue(1, 20)) / 32768.0f);
        ASSERT_NE(Zone(z).editHistory, nullptr);
        // Both files the program wrote are listed, in the order written.
        const std::vector<AutoListEntry> listed = ReadAutoList();
        // Only the last two entries belong to this row: first the copy, then the edited version
        // made from it.
        ASSERT_EQ(listed.size(), listedBefore.size() + 2);
        EXPECT_EQ(listed[listed.size() - 2].option, 0);
        EXPECT_EQ(listed[listed.size() - 2].text, copyPath.ToString());
        EXPECT_EQ(listed.back().option, 0);
        EXPECT_EQ(listed.back().text, now.path.ToString());
    }
}

// A WAV packed into a monolith is copied out beside the monolith file.
TEST_F(EditableSample, AContainedSampleIsCopiedBesideItsContainer)
{
    // The source goes into a subfolder so that the name tone.wav is still free beside the packed
    // file, where the copy is expected.
    std::filesystem::create_directory(folder_.path() / "src");
    folder_.write("src/tone.wav", Pcm16WavBytes(700, 1, 44100, [](int i, int) { return int16_t(i * 41 - 9000); }));
    const int32_t z = AddZone(PathOf("src/tone.wav"));
    PatchSaverSettings settings;
    settings.engine = engine.get();
    settings.containerIndex = 0;
    settings.programIndex = 0;
    // With this mode the sample is stored in the saved file itself, which the load through the
    // container path below depends on.
    settings.sampleMode = 2;
    settings.target = PathOf("packed.qzi");
    std::string error;
    ASSERT_EQ(SavePatch(settings, &error), PatchSaver::kSaved) << error;
    BPath inside;
    // A container path joins the outer file with the name of the sample inside it.
    ASSERT_TRUE(inside.MakeContainerPath(settings.target, BPath("tone.wav", false)));
    // The same zone is loaded again, now from the packed file, so the edit meets a contained
    // sample instead of the plain WAV.
    ASSERT_EQ(LoadZoneSample(engine.get(), program, Zone(z), inside, false, true, nullptr, nullptr, false),
              BEngine::kZoneSampleLoaded);
    ASSERT_EQ(Zone(z).GetSample()->path.GetType(), BPath::kTypeContainer);
    answer_ = OV::GP::kButtonOK;
    messages_.clear();

    EXPECT_EQ(Silence(z), 0);
    EXPECT_EQ(messages_, std::vector<std::string>{"tone.wav can not be edited directly.\nTessaro will now create an "
                                                  "editable copy of the sample"});
    // The expected place is the folder of packed.qzi, not src, where the sample came from.
    const BPath copyPath = PathOf("tone.wav");
    const std::unique_ptr<BSample> copy = ReadBack(copyPath);
    ASSERT_EQ(copy->info.frameCount, 700);
    // Frame 18 is checked here and lies in the silenced range, so the copy must have stayed
    // unedited; the zone's own file is the one that is silent at frame 12, where the source has
    // -8508.
    for (int64_t f = 0; f < 700; f += 9)
        ASSERT_EQ(copy->ReadFrameValue(f, 0), float(int16_t(f * 41 - 9000)) / 32768.0f) << f;
    EXPECT_EQ(Zone(z).GetSample()->path.GetType(), BPath::kTypePlain);
    EXPECT_EQ(Zone(z).GetSample()->path.GetFolder().ToString(), copyPath.GetFolder().ToString());
    EXPECT_EQ(ReadBack(Zone(z).GetSample()->path)->ReadFrameValue(12, 0), 0.0f);
    const std::vector<AutoListEntry> listed = ReadAutoList();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].text, copyPath.ToString());
}

// As root the folder's mode alone would not stop the write: the edit runs on
// a thread that obeys file permissions.
TEST_F(EditableSample, ACopyThatCannotBeWrittenIsReportedOnceAndTheZoneKeepsItsSample)
{
    std::filesystem::create_directory(folder_.path() / "locked");
    const BPath compressed = WriteCompressed("locked/cello.qcw");
    const int32_t z = AddZone(compressed);
    // Read and execute permission keep the compressed file reachable while no new file can be
    // created beside it. The zone was loaded before this, so only the writing of the copy is
    // affected.
    std::filesystem::permissions(folder_.path() / "locked",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    answer_ = OV::GP::kButtonOK;
    // Starts at a value the edit is not expected to return, so the 0 checked below must have come
    // from the call.
    int32_t result = 99;
    ASSERT_TRUE(testing_support::RunObeyingFilePermissions([&] { result = Silence(z); }));
    // Write permission comes back once the edit is over, because entries of a folder cannot be
    // removed without it.
    std::filesystem::permissions(folder_.path() / "locked", std::filesystem::perms::owner_all);

    // A failed copy is reported through the message alone; the edit still returns 0, as it does
    // after a refusal.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(messages_, (std::vector<std::string>{kQuestion, "Could not write cello.wav"}));
    EXPECT_EQ(Zone(z).GetSample()->path.ToString(), compressed.ToString());
    EXPECT_EQ(Zone(z).editHistory, nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "locked" / "cello.wav"));
    EXPECT_TRUE(ReadAutoList().empty());
}

// Peaks of 128 frames per channel: (min, max) x 32767, truncated toward 0.
TEST_F(EditableSample, TheViewResetRebuildsTheOverviewOfTheFileTheZonePlaysNow)
{
    // 300 frames make three peaks: two full ones of 128 frames and a last one of 44.
    constexpr int32_t kWavFrames = 300;
    // Channel 0 climbs from 1/128 to 100/128 and starts over every 100 frames; channel 1 is its
    // negative at half size. With opposite signs, swapped channels or swapped minimum and maximum
    // cannot pass.
    auto value = [](int32_t f, int32_t c) { return (c == 0 ? 1.0f : -0.5f) * float(f % 100 + 1) / 128.0f; };
    std::vector<float> data(size_t(kWavFrames) * 2);
    for (int32_t f = 0; f < kWavFrames; ++f)
        for (int32_t c = 0; c < 2; ++c)
            data[size_t(f) * 2 + size_t(c)] = value(f, c);
    const BPath path = PathOf("ramp.wav");
    {
        // The inner scope ends the file object's life before the zone loads the same path.
        BFile file;
        ASSERT_EQ(file.Open(path, true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        ASSERT_EQ(WriteWavFile(file, data.data(), 2, kWavFrames, 44100, 0), 0);
    }
    const int32_t z = AddZone(path);
    // A zone index that does not exist gives -1, and loading alone has not built an overview yet.
    EXPECT_EQ(engine->ResetZoneSampleView(0, -5), -1);
    ASSERT_EQ(Zone(z).GetSample()->peakCache, nullptr);

    ASSERT_EQ(engine->ResetZoneSampleView(0, z), 0);
    const BSampleOverview* cache = Zone(z).GetSample()->peakCache.get();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->framesPerPeak, 128);
    EXPECT_EQ(cache->channelCount, 2);
    ASSERT_EQ(cache->peakCount, 3);
    // Works out one peak straight from the formula. Peak 0 of channel 0 sees every value from
    // 1/128 to 100/128: the minimum is 255.99, cut to 255, and the maximum 25599.2, cut to 25599.
    // In channel 1 the minimum -12799.6 becomes -12799, since the cast drops the fraction toward
    // zero.
    auto expected = [&](int32_t peak, int32_t channel, bool high, bool silencedMiddle) {
        // Both starting values lie outside the range of the samples, so the first frame always
        // replaces them.
        float best = high ? -2.0f : 2.0f;
        for (int32_t f = peak * 128; f < std::min(peak * 128 + 128, kWavFrames); ++f) {
            const float v = silencedMiddle && f >= 128 && f < 256 ? 0.0f : value(f, channel);
            best = high ? std::max(best, v) : std::min(best, v);
        }
        return int16_t(best * 32767.0f);
    };
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t c = 0; c < 2; ++c) {
            // Pairs are ordered by peak, then channel, with the minimum before the maximum: peak 2
            // of channel 1 is at 10 and 11.
            EXPECT_EQ(cache->pairs[size_t(k * 2 + c) * 2], expected(k, c, false, false)) << k << c;
            EXPECT_EQ(cache->pairs[size_t(k * 2 + c) * 2 + 1], expected(k, c, true, false)) << k << c;
        }

    // Frames 128 to 255 are exactly the second peak, so its pairs must become 0 and 0 while the
    // first and third stay as they were.
    Zone(z).editSelectionStart = 128;
    Zone(z).editSelectionLength = 128;
    ASSERT_EQ(engine->ApplySampleEdit(0, z, BEngine::kSampleSilence), 0);
    ASSERT_NE(Zone(z).GetSample()->path.ToString(), path.ToString());
    ASSERT_EQ(engine->ResetZoneSampleView(0, z), 0);
    // The edit gave the zone another sample, so the overview is fetched from that one; the earlier
    // pointer belonged to the sample it replaced.
    cache = Zone(z).GetSample()->peakCache.get();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->peakCount, 3);
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t c = 0; c < 2; ++c) {
            EXPECT_EQ(cache->pairs[size_t(k * 2 + c) * 2], expected(k, c, false, true)) << k << c;
            EXPECT_EQ(cache->pairs[size_t(k * 2 + c) * 2 + 1], expected(k, c, true, true)) << k << c;
        }
}

// The save names the edit's version: at the next start that file stays and
// the instrument plays it again, while the first copy, which nothing keeps,
// goes. An undo step's copy of the instrument keeps nothing.
TEST_F(EditableSample, ASavedInstrumentKeepsItsEditedCopyAcrossTheNextStart)
{
    const BPath compressed = WriteCompressed("cello.qcw");
    const int32_t z = AddZone(compressed);
    answer_ = OV::GP::kButtonOK;
    ASSERT_EQ(Silence(z), 0);
    const BPath copy = PathOf("cello.wav");
    const BPath edited = Zone(z).GetSample()->path;
    ASSERT_NE(edited.ToString(), copy.ToString());
    // The list now holds the plain copy and the edited version.
    ASSERT_EQ(ReadAutoList().size(), 2u);

    // Saving an undo state must leave both entries listed, unlike the instrument save that
    // follows.
    ASSERT_EQ(SaveUndoStateFile(*engine, 0, PathOf("undo.state")), 0);
    EXPECT_EQ(ReadAutoList().size(), 2u);
    PatchSaverSettings settings;
    settings.engine = engine.get();
    settings.containerIndex = 0;
    settings.programIndex = 0;
    settings.target = PathOf("cello.qzi");
    std::string error;
    ASSERT_EQ(SavePatch(settings, &error), PatchSaver::kSaved) << error;
    const std::vector<AutoListEntry> listed = ReadAutoList();
    // The save takes the edited version off the list, because the instrument now refers to it; the
    // plain copy stays due for deletion.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].text, copy.ToString());

    // The engine is emptied first, so what survives the deletions is decided by the list and not
    // by a zone still holding the file.
    engine->EraseMulti();
    ProcessDeferredDeletions(true);
    EXPECT_FALSE(std::filesystem::exists(copy.ToFileSystemPath()));
    ASSERT_TRUE(std::filesystem::exists(edited.ToFileSystemPath()));
    messages_.clear();
    ASSERT_EQ(LoadPatch(engine.get(), 0, -1, settings.target, true, false, false, false, false, nullptr), kLoadOk);
    // A load without messages means the sample was found without anything being reported to the
    // user.
    EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
    const BProgram* loaded = engine->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetZoneCount(), 1);
    const BSamplePoolItem* sample = loaded->GetZone(0)->GetSample();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->path.ToString(), edited.ToString());
    // The file must also still hold the edit: this frame was -28445 / 32768 in the source.
    EXPECT_EQ(ReadBack(sample->path)->ReadFrameValue(15, 1), 0.0f);
    // The exit's call ends this process's mark.
    ProcessDeferredDeletions(false);
}

} // namespace editable_sample_tests
