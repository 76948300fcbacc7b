// Zones getting their samples: the prompts and results of failed loads, the
// zone and group brought in line with a loaded sample, and a direct-from-disk
// group whose instrument, saved and loaded again, streams its sample.

#include "PatchFileTestSupport.h"

#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/SampleFileWriter.h"
#include "engine/patch/BStreamPage.h"
#include "engine/processing/BStreamingThread.h"
#include "engine/patch/tests/LoopChunkWriter.h"
#include "engine/patch/tests/ZeroXGridTestFile.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BFile.h"
#include "formats/patch/LoadPatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The installed loader, except that files named "fail.wav" fail with the
// status the test sets.
class FailingSampleAccess : public BSampleFileAccess {
public:
    int32_t ReadFileHeader(BSamplePoolItem& item) override
    {
        if (item.path.GetFileName().ToString() == "fail.wav")
            return status;
        return GetSamplePoolLoader().ReadFileHeader(item);
    }
    int32_t ReadDetails(BSamplePoolItem& item, BSampleRequest& request, void* extra) override
    {
        return GetSamplePoolLoader().ReadDetails(item, request, extra);
    }
    int32_t LoadData(BSamplePoolItem& item) override { return GetSamplePoolLoader().LoadData(item); }
    const char* GetStatusMessage(int32_t code) const override { return GetSamplePoolLoader().GetStatusMessage(code); }

    int32_t status = 0;
};

class ZoneSampleLoad : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
        BAppSettings::Get().loadSamplesInBackground = false;
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        zone = program->GetZone(program->AddZone(0));
        ASSERT_NE(zone, nullptr);
    }
    void TearDown() override
    {
        for (BProgram* p : {program, loaded})
            if (p != nullptr)
                for (BZone* z : p->GetZones())
                    z->DetachSample();
        engine.reset();
        BSamplePool::SetFileAccess(&GetSamplePoolLoader());
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        PatchFileTest::TearDown();
    }

    // A 16-bit WAV of `frames` frames in the folder, with the given loops.
    BPath WriteWav(const char* name, int32_t channels, int32_t frames, const BLoopArray* loops = nullptr)
    {
        std::vector<float> data(size_t(frames) * size_t(channels));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = float(int32_t(i % 200) - 100) / 128.0f;
        BFile file;
        const BPath path = PathOf(name);
        EXPECT_EQ(file.Open(path, true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        EXPECT_EQ(WriteWavFile(file, data.data(), channels, frames, 44100, 2, 60, loops), 0);
        return path;
    }

    int32_t Load(const BPath& path, bool keepLoops = false, bool ask = false)
    {
        return LoadZoneSample(engine.get(), program, *zone, path, false, keepLoops, nullptr, nullptr, ask);
    }

    std::unique_ptr<BInstrument> engine;
    BProgram* program = nullptr;
    BProgram* loaded = nullptr;
    BZone* zone = nullptr;
    bool savedBackground_ = false;
};

// Failed loads: the result each status gives, silently without `ask`; with
// it, Yes gives the same result and No stops the load. The zone keeps the
// sample it had.
TEST_F(ZoneSampleLoad, FailedLoadsGiveTheirResultAskOnlyWhenToldAndKeepTheSampleThere)
{
    ASSERT_EQ(Load(WriteWav("kept.wav", 1, 1000)), BEngine::kZoneSampleLoaded);
    BSamplePoolItem* kept = zone->GetSample();
    ASSERT_NE(kept, nullptr);
    WriteWav("fail.wav", 1, 1000);
    FailingSampleAccess failing;
    BSamplePool::SetFileAccess(&failing);

    const struct {
        int32_t status;
        int32_t result;
        bool prompts;
    } cases[] = {
        {1, BEngine::kZoneSampleNone, false},        {2, BEngine::kZoneSampleFailed, true},
        {3, BEngine::kZoneSampleFailed, true},       {4, BEngine::kZoneSampleNoMemory, true},
        {5, BEngine::kZoneSampleFailed, true},       {6, BEngine::kZoneSampleFailed, true},
        {7, BEngine::kZoneSampleWrongChannels, true}, {9, BEngine::kZoneSampleFailed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        failing.status = c.status;
        messages_.clear();
        EXPECT_EQ(Load(PathOf("fail.wav"), true, false), c.result);
        EXPECT_TRUE(messages_.empty());

        answer_ = OV::GP::kButtonYes;
        EXPECT_EQ(Load(PathOf("fail.wav"), true, true), c.result);
        answer_ = OV::GP::kButtonNo;
        EXPECT_EQ(Load(PathOf("fail.wav"), true, true), c.prompts ? BEngine::kZoneSampleUserAbort : c.result);
        if (c.prompts) {
            ASSERT_EQ(messages_.size(), 2u);
            std::string expected = GetSamplePoolLoader().GetStatusMessage(c.status);
            expected.replace(expected.find("%s"), 2, "fail.wav");
            EXPECT_EQ(messages_[0], expected);
        } else {
            EXPECT_TRUE(messages_.empty());
        }
        EXPECT_EQ(zone->GetSample(), kept);
    }
}

// The group takes the channel count of its first sample, a mono one as two;
// a group that has one keeps it.
// A loop loaded into a zone brings its tempo and its slices: the zone editor
// shows the file's 60 BPM (4 beats over 4 seconds), its 3/4 and its slices. A
// plain sample gets a guessed tempo instead: its 4 seconds one bar of 4/4,
// 60 BPM doubled to 120 to reach 70 or more.
TEST_F(ZoneSampleLoad, ALoopLoadedIntoAZoneShowsItsTempoAndSlicesAPlainSampleAGuess)
{
    using namespace loop_chunks;
    const BPath plain = WriteWav("plain.wav", 2, 176400);
    const BPath loop = PathOf("loop.wav");
    {
        std::ifstream in(plain.ToFileSystemPath(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(loop.ToFileSystemPath(), std::ios::binary);
        out << WithChunks(bytes, {StrcChunk({88200, 44100, 176398}), AcidChunk(4, 4, 3)}, false);
    }
    const int32_t zoneIndex = program->GetZoneCount() - 1;
    const struct {
        BPath path;
        float tempo;
        std::vector<int32_t> slices;
        int32_t numerator;
    } cases[] = {{loop, 60.0f, {0, 44100, 88200, 176400}, 3}, {plain, 120.0f, {}, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.GetFileName().ToString());
        zone->slices.clear();
        ASSERT_EQ(Load(c.path), BEngine::kZoneSampleLoaded);
        float tempo = 0.0f;
        ASSERT_EQ(engine->GetZoneTempo(0, zoneIndex, tempo), 0);
        EXPECT_FLOAT_EQ(tempo, c.tempo);
        std::vector<int32_t> slices;
        for (const BZone::Slice& s : zone->slices)
            slices.push_back(s.position);
        EXPECT_EQ(slices, c.slices);
        EXPECT_EQ(zone->measureNum, c.numerator);
        EXPECT_EQ(zone->measureDenom, 4);
    }
}

// A slice grid of an outside slicing tool dropped on a zone: the zone plays
// the WAV beside it, with the grid's slices, tempo and meter (before, the
// grid's slices were lost and the tempo guessed from the WAV's length).
TEST_F(ZoneSampleLoad, ASliceGridLoadedIntoAZonePlaysItsWavWithTheGridsSlicesAndTempo)
{
    const BPath wav = WriteWav("drums.wav", 2, 176400);
    ZeroXGridTestFile grid;
    grid.wavPath = "D:\\Grids\\drums.wav";
    grid.tempo = 90.004;
    grid.positions = {132300, 44100, 0};
    grid.extras = true;
    grid.signature1 = 3;
    grid.signature2 = 4;
    const BPath gridPath = PathOf("drums.zgr");
    {
        std::ofstream out(gridPath.ToFileSystemPath(), std::ios::binary);
        out << grid.Bytes();
    }
    const int32_t zoneIndex = program->GetZoneCount() - 1;
    ASSERT_EQ(Load(gridPath), BEngine::kZoneSampleLoaded);
    ASSERT_NE(zone->GetSample(), nullptr);
    EXPECT_TRUE(zone->GetSample()->path.IsEqual(wav, false));
    EXPECT_EQ(zone->GetSample()->info.frameCount, 176400);
    float tempo = 0.0f;
    ASSERT_EQ(engine->GetZoneTempo(0, zoneIndex, tempo), 0);
    EXPECT_FLOAT_EQ(tempo, 90.0f);
    std::vector<int32_t> slices;
    for (const BZone::Slice& s : zone->slices)
        slices.push_back(s.position);
    EXPECT_EQ(slices, (std::vector<int32_t>{0, 44100, 132300, 176400}));
    EXPECT_EQ(zone->measureNum, 3);
    EXPECT_EQ(zone->measureDenom, 4);

    // A second zone on the grid shares the item; once both let go the pool
    // frees it (pooled under the grid's path it was never found again).
    BZone* second = program->GetZone(program->AddZone(0));
    zone = program->GetZone(zoneIndex);
    ASSERT_EQ(LoadZoneSample(engine.get(), program, *second, gridPath, false, false, nullptr, nullptr, false),
              BEngine::kZoneSampleLoaded);
    EXPECT_EQ(second->GetSample(), zone->GetSample());
    EXPECT_EQ(BSamplePool::Get().CountItems(wav), 1);
    zone->DetachSample();
    second->DetachSample();
    EXPECT_EQ(BSamplePool::Get().CountItems(wav), 0);
    EXPECT_EQ(BSamplePool::Get().GetItemCount(), 0);
}

// The guess doubles the scaling until the bar plays at 70 BPM or more.
TEST_F(ZoneSampleLoad, ANewSamplesTempoIsGuessedFromItsLength)
{
    const int32_t zoneIndex = program->GetZoneCount() - 1;
    const struct {
        const char* name;
        int32_t frames;
        float scaling;
        float tempo;
    } cases[] = {{"two.wav", 88200, 1.0f, 120.0f}, {"eight.wav", 352800, 4.0f, 120.0f}, {"three.wav", 132300, 1.0f, 80.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zone->measureNum = 3;
        ASSERT_EQ(Load(WriteWav(c.name, 1, c.frames)), BEngine::kZoneSampleLoaded);
        EXPECT_FLOAT_EQ(zone->tempoScaling, c.scaling);
        EXPECT_EQ(zone->measureNum, 4);
        float tempo = 0.0f;
        ASSERT_EQ(engine->GetZoneTempo(0, zoneIndex, tempo), 0);
        EXPECT_NEAR(tempo, c.tempo, 1e-3f);
    }
}

TEST_F(ZoneSampleLoad, AGroupWithoutChannelCountTakesTheSamplesAndKeepsOneItHas)
{
    const struct {
        int32_t fileChannels;
        int32_t groupBefore;
        int32_t groupAfter;
    } cases[] = {{1, 0, 2}, {2, 0, 2}, {1, 1, 1}, {2, 1, 1}, {1, 4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileChannels << " into " << c.groupBefore);
        program->GetGroup(0)->sampleChannelCount = c.groupBefore;
        const std::string name = "ch" + std::to_string(c.fileChannels) + "_" + std::to_string(c.groupBefore) + ".wav";
        ASSERT_EQ(Load(WriteWav(name.c_str(), c.fileChannels, 2000)), BEngine::kZoneSampleLoaded);
        EXPECT_EQ(program->GetGroup(0)->sampleChannelCount, c.groupAfter);
        zone->DetachSample();
    }
}

// Loops without a mode cover the sample: loop 0 the zone's window, the others
// an eighth each (nothing when the sample has under 8 frames). A zone with a
// playing loop keeps its loops; one without takes the file's.
TEST_F(ZoneSampleLoad, LoopsWithoutModeGetDefaultPositionsAndTheFileLoopsOnlyReplaceSilentOnes)
{
    ASSERT_EQ(Load(WriteWav("seven.wav", 1, 7)), BEngine::kZoneSampleLoaded);
    EXPECT_EQ(zone->loops.GetLoop(0)->start, 0);
    EXPECT_EQ(zone->loops.GetLoop(0)->length, 7);
    for (int32_t k = 1; k < BLoopArray::kLoopCount; ++k) {
        EXPECT_EQ(zone->loops.GetLoop(k)->start, 0) << k;
        EXPECT_EQ(zone->loops.GetLoop(k)->length, 0) << k;
    }

    BLoopArray fileLoops;
    fileLoops.SetLoopCount(1);
    BLoop& fileLoop = *fileLoops.GetLoop(0);
    fileLoop.mode = BLoop::kModeUntilEnd;
    fileLoop.start = 300;
    fileLoop.length = 500;
    const BPath looped = WriteWav("looped.wav", 1, 1600, &fileLoops);

    // A loop in mode 3 at slot 2: no import, the others get defaults.
    zone->loops = BLoopArray();
    zone->sampleStart = 100;
    zone->sampleEnd = -20;
    BLoop& playing = *zone->loops.GetLoop(2);
    playing.mode = BLoop::kModeUntilEnd;
    playing.start = 1000;
    playing.length = 64;
    ASSERT_EQ(Load(looped), BEngine::kZoneSampleLoaded);
    EXPECT_EQ(zone->loops.GetLoop(0)->start, 100);
    EXPECT_EQ(zone->loops.GetLoop(0)->length, 1600 - 20 - 100);
    EXPECT_EQ(zone->loops.GetLoop(1)->start, 200);
    EXPECT_EQ(zone->loops.GetLoop(1)->length, 200);
    EXPECT_EQ(zone->loops.GetLoop(2)->start, 1000);
    EXPECT_EQ(zone->loops.GetLoop(2)->length, 64);
    EXPECT_EQ(zone->loops.GetLoop(7)->start, 1400);
    for (int32_t k = 0; k < BLoopArray::kLoopCount; ++k) {
        EXPECT_EQ(zone->loops.GetLoop(k)->liveStart, zone->loops.GetLoop(k)->start) << k;
        EXPECT_EQ(zone->loops.GetLoop(k)->liveLength, zone->loops.GetLoop(k)->length) << k;
    }

    // No loop plays: the file's loop comes in (read fresh, the pool item gone).
    zone->DetachSample();
    zone->loops = BLoopArray();
    ASSERT_EQ(Load(looped), BEngine::kZoneSampleLoaded);
    EXPECT_NE(zone->loops.GetLoop(0)->mode, BLoop::kModeNone);
    EXPECT_EQ(zone->loops.GetLoop(0)->start, 300);
    EXPECT_EQ(zone->loops.GetLoop(0)->length, 500);
    EXPECT_EQ(zone->loops.GetLoop(1)->start, 200);

    // A second zone on the pooled sample reads the file's loops too.
    BZone* second = program->GetZone(program->AddZone(0));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(LoadZoneSample(engine.get(), program, *second, looped, false, false, nullptr, nullptr, false),
              BEngine::kZoneSampleLoaded);
    EXPECT_EQ(second->GetSample(), zone->GetSample());
    EXPECT_EQ(second->loops.GetLoop(0)->start, 300);
    EXPECT_EQ(second->loops.GetLoop(0)->length, 500);
    EXPECT_EQ(second->loops.GetLoop(0)->mode, zone->loops.GetLoop(0)->mode);

    // Keeping the loops leaves every loop as it was.
    zone->loops = BLoopArray();
    zone->loops.GetLoop(3)->start = 7;
    ASSERT_EQ(Load(looped, true), BEngine::kZoneSampleLoaded);
    EXPECT_EQ(zone->loops.GetLoop(3)->start, 7);
    EXPECT_EQ(zone->loops.GetLoop(1)->start, 0);
}

// A file's record and loops read without loading it, and a file that is not
// there.
TEST_F(ZoneSampleLoad, SampleFileInfoIsReadWithoutLoadingTheSample)
{
    BLoopArray fileLoops;
    fileLoops.SetLoopCount(1);
    fileLoops.GetLoop(0)->mode = BLoop::kModeUntilEnd;
    fileLoops.GetLoop(0)->start = 10;
    fileLoops.GetLoop(0)->length = 90;
    const BPath path = WriteWav("info.wav", 2, 1234, &fileLoops);
    BSampleInfo info;
    info.Reset();
    BLoopArray loops;
    ASSERT_EQ(LoadSampleFileInfo(info, path, &loops), 0);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.frameCount, 1234);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(loops.GetLoop(0)->start, 10);
    EXPECT_EQ(loops.GetLoop(0)->length, 90);
    EXPECT_EQ(BSamplePool::Get().GetItemCount(), 0);
    EXPECT_EQ(LoadSampleFileInfo(info, PathOf("missing.wav"), nullptr), 1);
    EXPECT_EQ(LoadSampleFileInfo(info, path, nullptr), 0);
}

// Zone ids: a zone without one takes the next; one with an id keeps it and
// the next id stays above it.
TEST_F(ZoneSampleLoad, ZoneIdsAreAssignedOrRaiseTheNextId)
{
    const BPath path = WriteWav("id.wav", 1, 1000);
    const struct {
        int32_t id;
        int32_t nextBefore;
        int32_t idAfter;
        int32_t nextAfter;
    } cases[] = {{17, 5, 17, 18}, {3, 5, 3, 5}, {-1, 5, 5, 6}};
    for (const auto& c : cases) {
        zone->uniqueID = c.id;
        program->SetNextZoneId(c.nextBefore);
        ASSERT_EQ(Load(path), BEngine::kZoneSampleLoaded);
        EXPECT_EQ(zone->uniqueID, c.idAfter) << c.id;
        EXPECT_EQ(program->GetNextZoneId(), c.nextAfter) << c.id;
    }
}

// The sample window is fitted to the sample, except for a group playing from
// disk, whose stream is placed by the zone's window as it is.
TEST_F(ZoneSampleLoad, OnlyAGroupPlayingFromDiskKeepsAWindowPastTheSample)
{
    const BPath path = WriteWav("window.wav", 1, 1000);
    const struct {
        int32_t mode;
        int32_t start;
        int32_t end;
    } cases[] = {{BParSrcMode::kSampler, 996, 0}, {BParSrcMode::kDFD, 5000, 10}};
    for (const auto& c : cases) {
        program->GetGroup(0)->sourceMode.sourceMode = c.mode;
        zone->sampleStart = 5000;
        zone->sampleEnd = 10;
        ASSERT_EQ(Load(path, true), BEngine::kZoneSampleLoaded);
        EXPECT_EQ(zone->sampleStart, c.start) << c.mode;
        EXPECT_EQ(zone->sampleEnd, c.end) << c.mode;
        zone->DetachSample();
    }
}

// A direct-from-disk instrument saved and loaded again streams its sample
// with the instrument's preload: its pages are there, only the preload is in
// memory, and a note sounds as the same instrument playing from memory.
TEST_F(ZoneSampleLoad, ADirectFromDiskInstrumentLoadedFromItsFileStreamsAndSoundsAsFromMemory)
{
    // A Debian recording (alsa-utils): 16-bit mono, 48 kHz, about 1.4 s.
    const std::filesystem::path recording = "/usr/share/sounds/alsa/Front_Center.wav";
    if (!std::filesystem::exists(recording))
        GTEST_SKIP() << recording << " is missing (alsa-utils)";
    constexpr int32_t kPreload = 8192;
    constexpr int32_t kBlock = 512;
    constexpr int32_t kFrames = 80000; // beyond the recording: every page is needed
    engine_test::MakeUnityPath(*engine, *program);
    program->dfdChannelPreloadSize = kPreload;

    // Backwards a stream keeps the sample's end resident.
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "backwards" : "forwards");
        std::vector<float> outputs[2][2];
        for (const int32_t mode : {BParSrcMode::kSampler, BParSrcMode::kDFD}) {
            SCOPED_TRACE(mode);
            const bool streamed = mode == BParSrcMode::kDFD;
            program->GetGroup(0)->sourceMode.sourceMode = mode;
            program->GetGroup(0)->reverse = reverse ? 1 : 0;
            ASSERT_EQ(Load(BPath::FromFileSystemPath(recording), true), BEngine::kZoneSampleLoaded);
            ASSERT_EQ(zone->GetSample()->streaming, streamed ? 1 : 0);
            const std::string file = streamed ? "dfd.qzi" : "memory.qzi";
            ASSERT_EQ(Save(*engine, file, 0, 0), PatchSaver::kSaved);
            zone->DetachSample();

            std::unique_ptr<BInstrument> fresh = std::make_unique<BInstrument>(nullptr);
            fresh->SetSampleRate(44100.0f);
            fresh->SetVoiceCapacity(64);
            ASSERT_EQ(fresh->Prepare(), 0);
            fresh->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
            ASSERT_EQ(fresh->PrepareRender(), 0);
            ASSERT_EQ(LoadPatch(fresh.get(), 0, -1, PathOf(file), true, false, false, false, false, nullptr), kLoadOk);
            loaded = fresh->GetRack()->GetProgram(0);
            ASSERT_NE(loaded, nullptr);
            ASSERT_EQ(loaded->GetZoneCount(), 1);
            const BSamplePoolItem* sample = loaded->GetZone(0)->GetSample();
            ASSERT_NE(sample, nullptr);
            ASSERT_NE(sample->flags & BSample::kFlagDataResident, 0u);
            const uint64_t whole = uint64_t(sample->info.frameCount) * 2;
            if (streamed) {
                EXPECT_EQ(sample->streaming, 1);
                EXPECT_GT(sample->streamPageCount, 1);
                // Backwards the resident part runs from a block's start to the end.
                if (reverse) {
                    EXPECT_GE(sample->audioMemory.GetSize(), uint64_t(kPreload));
                    EXPECT_LT(sample->audioMemory.GetSize(), uint64_t(2 * kPreload));
                } else {
                    EXPECT_EQ(sample->audioMemory.GetSize(), uint64_t(kPreload));
                }
            } else {
                EXPECT_EQ(sample->streaming, 0);
                EXPECT_EQ(sample->audioMemory.GetSize(), whole);
            }

            fresh->QueueMidiEvent(0x90, 60, 100, 0, 0);
            std::vector<float> host[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
            for (int32_t done = 0; done < kFrames; done += kBlock) {
                float* channels[128] = {host[0].data(), host[1].data()};
                fresh->ProcessBlock(channels, kBlock);
                // A disk that keeps up: what the look-ahead asked for is there
                // before the next block, however slowly this test runs.
                ServeStreamRequestsNow(nullptr);
                for (size_t c = 0; c < 2; ++c)
                    outputs[streamed][c].insert(outputs[streamed][c].end(), host[c].begin(), host[c].end());
            }
            EXPECT_EQ(fresh->GetVoiceRenderFailures(false), 0u);
            for (BZone* z : loaded->GetZones())
                z->DetachSample();
            loaded = nullptr;
        }
        bool sounded = false;
        for (size_t c = 0; c < 2; ++c) {
            for (size_t i = 0; i < outputs[0][c].size(); ++i) {
                sounded |= outputs[0][c][i] != 0.0f;
                ASSERT_EQ(outputs[1][c][i], outputs[0][c][i]) << "channel " << c << " frame " << i;
            }
        }
        EXPECT_TRUE(sounded);
    }
}

// A group playing from disk streams with the instrument's preload per
// channel, or the preference's while it overrides the instruments'.
TEST_F(ZoneSampleLoad, TheStreamPreloadIsTheInstrumentsUnlessThePreferenceOverridesIt)
{
    BAppSettings& settings = BAppSettings::Get();
    const bool savedOverride = settings.overrideInstDFD;
    const auto savedSize = settings.overrideInstPreloadSize;
    program->dfdChannelPreloadSize = 8192;
    program->GetGroup(0)->sourceMode.sourceMode = BParSrcMode::kDFD;
    settings.overrideInstPreloadSize = 4096;
    const BPath path = WriteWav("preload.wav", 1, 20000);
    for (const bool override : {false, true}) {
        settings.overrideInstDFD = override;
        ASSERT_EQ(Load(path, true), BEngine::kZoneSampleLoaded);
        EXPECT_EQ(zone->GetSample()->streaming, 1);
        EXPECT_EQ(zone->GetSample()->preloadSize, override ? 4096 : 8192);
        EXPECT_EQ(zone->GetSample()->audioMemory.GetSize(), uint64_t(override ? 4096 : 8192));
        zone->DetachSample();
    }
    settings.overrideInstDFD = savedOverride;
    settings.overrideInstPreloadSize = savedSize;
}

} // namespace
