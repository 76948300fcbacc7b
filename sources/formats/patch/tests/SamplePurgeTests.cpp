// Purging a sample streamed from disk: its waiting page requests are served
// before its data goes, other samples keep theirs, and a purge while its
// note plays through the host stops the voice before anything is freed.

#include "PatchFileTestSupport.h"

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BStreamPage.h"
#include "engine/processing/BStreamingThread.h"
#include "engine/processing/tests/HostedRack.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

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
    static bool Resident(const BSample& sample) { return (sample.flags & BSample::kFlagDataResident) != 0; }

    BZone zones_[2];
    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
    BProgram* program_ = nullptr;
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
    rack_ = engine_test::HostRack<BInstrument>(host_, 44100.0f);
    ASSERT_NE(rack_, nullptr);
    program_ = rack_->GetRack()->CreateProgram(0);
    ASSERT_NE(program_, nullptr);
    ASSERT_EQ(program_->AddGroup(), 0);
    program_->outputChannelCount = 2;
    program_->dfdChannelPreloadSize = kSmallPreload;
    program_->GetGroup(0)->sourceMode.sourceMode = BParSrcMode::kDFD;
    BZone* zone = program_->GetZone(program_->AddZone(0));
    ASSERT_NE(zone, nullptr);
    zone->lowKey = 0;
    zone->highKey = 127;
    zone->lowVelocity = 1;
    zone->highVelocity = 127;
    zone->rootKey = 60;
    ASSERT_EQ(BEngine::LoadZoneSample(rack_, program_, *zone, WriteSine("a.wav"), false, true, nullptr, nullptr,
                                      false),
              BEngine::kZoneSampleLoaded);
    BSamplePoolItem& sample = *zone->GetSample();
    ASSERT_NE(sample.info.readAheadSize, 0);
    engine_test::MakeUnityPath(*rack_, *program_);
    rack_->GetRack()->slotNumbers[0] = 0;
    ASSERT_TRUE(host_->open());

    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(17, 0, 0x90, 60, 100));
    double energy = 0.0;
    for (int32_t b = 0; b < 4; ++b) {
        ASSERT_TRUE(host_->renderBuffer(kHostFrames));
        const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
        for (uint32_t i = 0; i < kHostFrames; ++i)
            energy += double(left[i]) * left[i];
    }
    ASSERT_GT(energy, 1.0);
    ASSERT_NE(rack_->GetFirstActiveVoice(), nullptr);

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
    EXPECT_EQ(rack_->GetFirstActiveVoice(), nullptr);
    const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
    for (uint32_t i = 0; i < kHostFrames; ++i)
        ASSERT_EQ(left[i], 0.0f) << i;
}

} // namespace sample_purge_test
