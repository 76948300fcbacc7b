// Purging a sample streamed from disk: its waiting page requests are served
// before its data goes, other samples keep theirs, and a purge while its
// note plays through the host stops the voice before anything is freed.

#include "PatchFileTestSupport.h"

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BEngineRegistry.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BStreamPage.h"
#include "engine/processing/BSampleBackgroundLoad.h"
#include "engine/processing/BStreamingThread.h"
#include "engine/processing/tests/HostedRack.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

namespace sample_purge_test {

constexpr int32_t kFrames = 3 * 44100;
constexpr int64_t kSmallPreload = 4096; // bytes: a few blocks of 16-bit mono
constexpr uint32_t kHostFrames = 441;

class SamplePurge : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
        BAppSettings::Get().loadSamplesInBackground = false;
        DropPendingStreamRequests();
    }
    void TearDown() override
    {
        for (BZone& zone : zones_)
            zone.DetachSample();
        if (program_ != nullptr)
            for (BZone* zone : program_->GetZones())
                zone->DetachSample();
        host_.reset();
        DropPendingStreamRequests();
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        PatchFileTest::TearDown();
    }

    // Three seconds of a 441 Hz sine, 16-bit mono.
    BPath WriteSine(const std::string& name)
    {
        std::ofstream(folder_.path() / name, std::ios::binary) << Pcm16WavBytes(kFrames, 1, 44100, [](int i, int) {
            return int(std::lround(16000.0 * std::sin(2.0 * M_PI * 441.0 * i / 44100.0)));
        });
        return PathOf(name);
    }
    BSamplePoolItem& AcquireStreamed(BZone& zone, const BPath& path)
    {
        BSampleRequest request;
        request.SetDefaults();
        request.streaming = 1;
        request.preloadSize = kSmallPreload;
        int32_t status = -1;
        EXPECT_TRUE(BSamplePool::Get().AcquireSample(&zone, path, &request, false, nullptr, &status));
        EXPECT_EQ(status, 0);
        return *zone.GetSample();
    }
    static bool Resident(const BSample& sample) { return sample.IsDataResident(); }
    // Keys low..high at every velocity, root key 60.
    static void SpanKeys(BZone& zone, int16_t low, int16_t high)
    {
        zone.lowKey = low;
        zone.highKey = high;
        zone.lowVelocity = 1;
        zone.highVelocity = 127;
        zone.rootKey = 60;
    }

    // A host whose slot 0 holds a stereo instrument of one group.
    void OpenRack()
    {
        rack_ = engine_test::HostRack<BInstrument>(host_, 44100.0f);
        ASSERT_NE(rack_, nullptr);
        program_ = rack_->GetRack()->CreateProgram(0);
        ASSERT_NE(program_, nullptr);
        ASSERT_EQ(program_->AddGroup(), 0);
        program_->outputChannelCount = 2;
    }

    // A host whose slot 0 holds one zone over every key that plays a.wav
    // from disk, with a small preload.
    void OpenStreamedRack()
    {
        ASSERT_NO_FATAL_FAILURE(OpenRack());
        program_->dfdChannelPreloadSize = kSmallPreload;
        program_->GetGroup(0)->sourceMode.sourceMode = BParSrcMode::kDFD;
        zone_ = program_->GetZone(program_->AddZone(0));
        ASSERT_NE(zone_, nullptr);
        SpanKeys(*zone_, 0, 127);
        ASSERT_EQ(LoadZoneSample(rack_, program_, *zone_, WriteSine("a.wav"), false, true, nullptr, nullptr, false),
                  BEngine::kZoneSampleLoaded);
        ASSERT_NE(zone_->GetSample()->info.readAheadSize, 0);
        engine_test::MakeUnityPath(*rack_, *program_);
        rack_->GetRack()->slotNumbers[0] = 0;
        ASSERT_TRUE(host_->open());
    }

    // Once every voice has ended: the level in dB of full scale of key 60
    // over its first four buffers, the note starting at frame 17. The
    // frames lie inside the preload, so no stream request is waited for.
    double NoteLevelDb()
    {
        for (int32_t b = 0; b < 1000 && rack_->GetVoicePool().GetFirstActiveVoice() != nullptr; ++b)
            host_->renderBuffer(kHostFrames);
        EXPECT_EQ(rack_->GetVoicePool().GetFirstActiveVoice(), nullptr);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(17, 0, 0x90, 60, 127));
        double energy = 0.0;
        int32_t frames = 0;
        for (int32_t b = 0; b < 4; ++b) {
            EXPECT_TRUE(host_->renderBuffer(kHostFrames));
            const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
            for (uint32_t i = b == 0 ? 17 : 0; i < kHostFrames; ++i, ++frames)
                energy += double(left[i]) * left[i];
        }
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        host_->renderBuffer(kHostFrames);
        return 10.0 * std::log10(std::max(energy / frames, 1e-30));
    }

    BZone zones_[2];
    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
    BProgram* program_ = nullptr;
    BZone* zone_ = nullptr;
    bool savedBackground_ = false;
};

// The last zone purged: the sample's own waiting request is served and
// gone, another sample keeps its data; the data is freed and the pool counts
// the change. Un-purged it loads again; a sample as it should be changes
// nothing, and loading resident data answers 6.
TEST_F(SamplePurge, APurgedStreamedSampleServesItsRequestsThenFreesItsData)
{
    BSamplePoolItem& purged = AcquireStreamed(zones_[0], WriteSine("a.wav"));
    BSamplePoolItem& other = AcquireStreamed(zones_[1], WriteSine("b.wav"));
    ASSERT_GT(purged.streamPageCount, 2);
    ASSERT_GT(other.streamPageCount, 2);
    purged.streamPages[2].refCount = 1;
    purged.streamPages[2].Request(false);
    const uint64_t changes = BSamplePool::Get().GetChangeCounter();

    zones_[0].purged = 1;
    EXPECT_EQ(BSample::UpdateResidencyShared(&purged), 0);
    EXPECT_FALSE(Resident(purged));
    EXPECT_NE(purged.flags & BSample::kFlagDataReleased, 0u);
    EXPECT_EQ(purged.streamPages, nullptr);
    EXPECT_EQ(GetPendingStreamRequestCount(), 0);
    EXPECT_NE(other.streamPages, nullptr);
    EXPECT_EQ(BSamplePool::Get().GetChangeCounter(), changes + 1);
    EXPECT_TRUE(Resident(other));

    zones_[0].purged = 0;
    EXPECT_EQ(BSample::UpdateResidencyShared(&purged), 0);
    EXPECT_TRUE(Resident(purged));
    EXPECT_GT(purged.streamPageCount, 2);
    EXPECT_EQ(BSamplePool::Get().GetChangeCounter(), changes + 2);
    EXPECT_EQ(BSample::UpdateResidencyShared(&purged), 0);
    EXPECT_EQ(BSample::UpdateResidencyShared(nullptr), 0);
    EXPECT_EQ(BSamplePool::Get().GetChangeCounter(), changes + 2);
    const void* data = purged.audioMemory.GetData();
    EXPECT_EQ(purged.LoadData(), 6);
    EXPECT_EQ(purged.audioMemory.GetData(), data);
}

// A note on a group that plays from disk sounds through the host; purging
// every sample while the host keeps rendering stops the voice first, so no
// block reads freed data (the sanitizer watches), and the output falls
// silent.
TEST_F(SamplePurge, PurgingWhileTheNotePlaysStopsItsVoiceBeforeTheDataGoes)
{
    ASSERT_NO_FATAL_FAILURE(OpenStreamedRack());
    BZone* zone = zone_;
    BSamplePoolItem& sample = *zone->GetSample();

    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(17, 0, 0x90, 60, 100));
    double energy = 0.0;
    for (int32_t b = 0; b < 4; ++b) {
        ASSERT_TRUE(host_->renderBuffer(kHostFrames));
        const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
        for (uint32_t i = 0; i < kHostFrames; ++i)
            energy += double(left[i]) * left[i];
    }
    ASSERT_GT(energy, 1.0);
    ASSERT_NE(rack_->GetVoicePool().GetFirstActiveVoice(), nullptr);

    std::atomic<bool> rendering{true};
    std::thread audio([&] {
        while (rendering.load())
            host_->renderBuffer(kHostFrames);
    });
    rack_->UpdateSamplePool(0, false, 4, 2, nullptr);
    rendering = false;
    audio.join();

    EXPECT_EQ(zone->purged, 1);
    EXPECT_FALSE(Resident(sample));
    ASSERT_TRUE(host_->renderBuffer(kHostFrames));
    EXPECT_EQ(rack_->GetVoicePool().GetFirstActiveVoice(), nullptr);
    const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
    for (uint32_t i = 0; i < kHostFrames; ++i)
        ASSERT_EQ(left[i], 0.0f) << i;
}

// The host plays on a thread of its own from its first buffer, in buffers of
// odd lengths with notes starting and ending inside them, while another
// thread purges every sample of the slot, reloads them all and reads them
// again from their files, a bounded number of times. No block reads a table
// being built or data being freed (the sanitizer watches), and afterwards
// the note sounds at the level it had before.
TEST_F(SamplePurge, PurgesAndReloadsWhileTheHostPlaysLeaveTheNoteAsLoud)
{
    ASSERT_NO_FATAL_FAILURE(OpenStreamedRack());
    std::atomic<bool> rendering{true};
    std::atomic<int32_t> blocks{0};
    std::atomic<double> before{0.0};
    std::thread audio([&] {
        before = NoteLevelDb();
        constexpr uint32_t kLengths[] = {1, 17, 33, 100, 441};
        for (uint32_t b = 0; rendering.load(); ++b) {
            const uint32_t frames = kLengths[b % std::size(kLengths)];
            const uint8_t key = static_cast<uint8_t>(48 + (b * 7) % 24);
            if (b % 3 == 0)
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, key, 100));
            if (b % 3 == 2)
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(frames - 1, 0, 0x80, key, 0));
            host_->renderBuffer(frames);
            blocks.fetch_add(1);
        }
    });
    while (blocks.load() < 20)
        std::this_thread::yield();
    for (int32_t round = 0; round < 6; ++round) {
        rack_->UpdateSamplePool(0, false, 4, 2, nullptr);
        EXPECT_FALSE(Resident(*zone_->GetSample())) << round;
        rack_->UpdateSamplePool(0, false, 5, 2, nullptr);
        EXPECT_TRUE(Resident(*zone_->GetSample())) << round;
        rack_->UpdateSlotWithProgress(0, -1, false, true);
        ASSERT_NE(zone_->GetSample(), nullptr) << round;
        EXPECT_TRUE(Resident(*zone_->GetSample())) << round;
    }
    const int32_t reached = blocks.load();
    while (blocks.load() < reached + 20)
        std::this_thread::yield();
    rendering = false;
    audio.join();

    EXPECT_EQ(rack_->SlotOperations().GetSlotLockDepth(0), 0);
    const double after = NoteLevelDb();
    EXPECT_GT(before.load(), -12.0);
    EXPECT_NEAR(after, before.load(), 0.05);
}

// A script's purge runs on a worker while the header asks for the load
// state and the source panel whether an edited group has purged zones: each
// reads the zones whole (the thread sanitizer watches), and the answers are
// those of a purged or a loaded slot.
TEST_F(SamplePurge, TheLoadStateQueriesReadTheZonesWholeBesideAPurgeOnAWorker)
{
    ASSERT_NO_FATAL_FAILURE(OpenStreamedRack());
    program_->GetGroup(0)->selectedForEdit = 1;
    std::atomic<bool> purging{true};
    std::thread worker([&] {
        for (int32_t round = 0; round < 10; ++round) {
            rack_->UpdateSamplePool(0, false, 4, 2, nullptr);
            rack_->UpdateSamplePool(0, false, 5, 2, nullptr);
        }
        purging = false;
    });
    int32_t reads = 0;
    int32_t halfPurged = 0;
    while (purging.load() || reads == 0) {
        const int32_t state = rack_->GetSampleLoadState(0, false);
        halfPurged += state != 1 && state != 3 ? 1 : 0;
        rack_->HasPurgedZonesInEditedGroups(0, -1);
        ++reads;
    }
    worker.join();
    EXPECT_EQ(halfPurged, 0) << "one zone is either purged or loaded";
    EXPECT_EQ(rack_->GetSampleLoadState(0, false), 1);
    EXPECT_FALSE(rack_->HasPurgedZonesInEditedGroups(0, -1));
    rack_->UpdateSamplePool(0, false, 4, 2, nullptr);
    EXPECT_EQ(rack_->GetSampleLoadState(0, false), 3);
    EXPECT_TRUE(rack_->HasPurgedZonesInEditedGroups(0, -1));
}

// A render that stalls while a purged zone's voice still sounds: the update
// gives up waiting and keeps that zone's data, so the voice reads live data
// when the render goes on; the next update, with the voice gone, frees it.
TEST_F(SamplePurge, AZoneStillSoundingWhenTheWaitEndsKeepsItsDataUntilTheNextUpdate)
{
    ASSERT_NO_FATAL_FAILURE(OpenStreamedRack());
    BZone* zone = zone_;
    BSamplePoolItem& sample = *zone->GetSample();
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(17, 0, 0x90, 60, 100));
    for (int32_t b = 0; b < 4; ++b)
        ASSERT_TRUE(host_->renderBuffer(kHostFrames));
    ASSERT_NE(rack_->GetVoicePool().GetFirstActiveVoice(), nullptr);

    rack_->UpdateSamplePool(0, false, 4, 2, nullptr);
    EXPECT_EQ(zone->purged, 0);
    EXPECT_TRUE(Resident(sample));
    for (int32_t b = 0; b < 1000 && rack_->GetVoicePool().GetFirstActiveVoice() != nullptr; ++b)
        ASSERT_TRUE(host_->renderBuffer(kHostFrames));
    ASSERT_EQ(rack_->GetVoicePool().GetFirstActiveVoice(), nullptr);

    rack_->UpdateSamplePool(0, false, 4, 2, nullptr);
    EXPECT_EQ(zone->purged, 1);
    EXPECT_FALSE(Resident(sample));
}

// Every load fails for lack of memory; the rest goes to the program's reader.
class OutOfMemoryAccess : public BSampleFileAccess {
public:
    explicit OutOfMemoryAccess(BSampleFileAccess* real) : real_(real) {}
    int32_t ReadFileHeader(BSamplePoolItem& item) override { return real_->ReadFileHeader(item); }
    int32_t ReadDetails(BSamplePoolItem& item, BSampleRequest& request, void* extra) override
    {
        return real_->ReadDetails(item, request, extra);
    }
    int32_t LoadData(BSamplePoolItem&) override { return BSamplePool::kStatusNoMemory; }
    const char* GetStatusMessage(int32_t status) const override { return real_->GetStatusMessage(status); }

private:
    BSampleFileAccess* real_;
};

class LowMemoryPurge : public SamplePurge {
protected:
    // Slot 0 of the fixture's engine: four zones, each its own sample of
    // kFrames 16-bit mono frames, all in memory; zone 1 was played.
    void FourZones()
    {
        program_ = engine_->GetRack()->CreateProgram(0);
        ASSERT_NE(program_, nullptr);
        ASSERT_EQ(program_->AddGroup(), 0);
        for (int32_t z = 0; z < 4; ++z) {
            BZone* zone = program_->GetZone(program_->AddZone(0));
            ASSERT_NE(zone, nullptr);
            ASSERT_EQ(LoadZoneSample(engine_.get(), program_, *zone, WriteSine("s" + std::to_string(z) + ".wav"), false,
                                     true, nullptr, nullptr, false),
                      BEngine::kZoneSampleLoaded);
            ASSERT_TRUE(Resident(*zone->GetSample()));
            ASSERT_EQ(zone->GetSample()->GetLoadSize(), int64_t(kFrames) * 2);
        }
        program_->GetZone(1)->used = 1;
    }
    // Purged and resident, zone by zone.
    std::vector<std::pair<int, bool>> States() const
    {
        std::vector<std::pair<int, bool>> states;
        for (int32_t z = 0; z < program_->GetZoneCount(); ++z)
            states.emplace_back(program_->GetZone(z)->purged, Resident(*program_->GetZone(z)->GetSample()));
        return states;
    }
};

// The purge goes in zone order and stops once it counted the budget free;
// a played zone keeps its data whatever the budget.
TEST_F(LowMemoryPurge, FreesUnplayedZonesInOrderUntilTheBudgetIsCounted)
{
    const int64_t size = int64_t(kFrames) * 2;
    struct Row {
        const char* what;
        int64_t budget;
        std::vector<std::pair<int, bool>> after;
    } rows[] = {
        {"half a sample", size / 2, {{1, false}, {0, true}, {0, true}, {0, true}}},
        {"one and a half", size + size / 2, {{1, false}, {0, true}, {1, false}, {0, true}}},
        {"the default", BEngineRegistry::kLowMemoryPurgeBytes, {{1, false}, {0, true}, {1, false}, {1, false}}},
        {"nothing", 0, {{0, true}, {0, true}, {0, true}, {0, true}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (program_ != nullptr)
            for (BZone* zone : program_->GetZones())
                zone->DetachSample();
        engine_->EraseMulti();
        FourZones();
        BEngineRegistry::PurgeForLowMemory(r.budget);
        EXPECT_EQ(States(), r.after);
    }
}

// A load the loader cannot make for lack of memory frees what no note
// played, once, and the window learns of it once.
TEST_F(LowMemoryPurge, ALoadWithoutMemoryPurgesTheUnplayedZonesAndRaisesTheFlagOnce)
{
    FourZones();
    BZone* waiting = program_->GetZone(program_->AddZone(0));
    ASSERT_NE(waiting, nullptr);
    ASSERT_EQ(
        LoadZoneSample(engine_.get(), program_, *waiting, WriteSine("late.wav"), true, true, nullptr, nullptr, false),
        BEngine::kZoneSampleLoaded);
    ASSERT_FALSE(Resident(*waiting->GetSample()));
    // The voice that wants it: the zone is no longer purged and asks the loader.
    waiting->purged = 0;
    waiting->used = 1;
    TakeLowMemoryFlag();
    BSampleFileAccess* real = BSamplePool::GetFileAccess();
    OutOfMemoryAccess failing(real);
    BSamplePool::SetFileAccess(&failing);
    ASSERT_TRUE(GetSampleLoadStack().Push(waiting->GetSample()));
    ServeBackgroundLoads();
    BSamplePool::SetFileAccess(real);

    EXPECT_EQ(States(), (std::vector<std::pair<int, bool>>{{1, false}, {0, true}, {1, false}, {1, false}, {0, false}}));
    EXPECT_TRUE(TakeLowMemoryFlag());
    EXPECT_FALSE(TakeLowMemoryFlag());
    // With memory again the next pass loads it and purges nothing more.
    ASSERT_TRUE(GetSampleLoadStack().Push(waiting->GetSample()));
    ServeBackgroundLoads();
    EXPECT_TRUE(Resident(*waiting->GetSample()));
    EXPECT_FALSE(TakeLowMemoryFlag());
    EXPECT_EQ(States()[1], (std::pair<int, bool>{0, true}));
}

// What a note plays is marked played: after "Reset markers", "Update sample
// pool" keeps the data of the zone a note sounded and purges the other; the
// kept zone sounds as before.
TEST_F(SamplePurge, TheZoneANoteSoundedSinceTheMarkersWereResetKeepsItsData)
{
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    for (int32_t z = 0; z < 2; ++z) {
        BZone* zone = program_->GetZone(program_->AddZone(0));
        ASSERT_NE(zone, nullptr);
        SpanKeys(*zone, z == 0 ? 0 : 60, z == 0 ? 59 : 127);
        ASSERT_EQ(LoadZoneSample(rack_, program_, *zone, WriteSine(z == 0 ? "low.wav" : "high.wav"), false, true,
                                 nullptr, nullptr, false),
                  BEngine::kZoneSampleLoaded);
    }
    engine_test::MakeUnityPath(*rack_, *program_);
    rack_->GetRack()->slotNumbers[0] = 0;
    ASSERT_TRUE(host_->open());
    const double before = NoteLevelDb();
    EXPECT_GT(before, -20.0);

    rack_->ResetSampleMarkers(0, false);
    EXPECT_EQ(program_->GetZone(1)->used, 0);
    EXPECT_NEAR(NoteLevelDb(), before, 0.01);
    EXPECT_EQ(program_->GetZone(1)->used, 1);
    EXPECT_EQ(program_->GetZone(0)->used, 0);
    rack_->UpdateSamplePool(-1, false, 2, 0, nullptr);
    EXPECT_EQ(program_->GetZone(0)->purged, 1);
    EXPECT_FALSE(Resident(*program_->GetZone(0)->GetSample()));
    EXPECT_EQ(program_->GetZone(1)->purged, 0);
    ASSERT_TRUE(Resident(*program_->GetZone(1)->GetSample()));
    EXPECT_NEAR(NoteLevelDb(), before, 0.01);
}

} // namespace sample_purge_test
