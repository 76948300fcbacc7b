// Samples that play before all their data is in memory: a real recording
// streamed from disk with a small preload read through a voice's block cache
// while the streaming thread serves the look-ahead's requests, and samples
// that the background loader brings in after a voice asked for them.

#include "engine/core/BInstrument.h"
#include "engine/core/BWorkerThread.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BSampleBackgroundLoad.h"
#include "engine/processing/BSampleBlockCache.h"
#include "engine/processing/BStreamPage.h"
#include "engine/processing/BStreamingThread.h"
#include "engine/processing/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/SamplePoolLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// A Debian recording (alsa-utils): 16-bit mono, 48 kHz, about 1.4 s.
const char* const kRecording = "/usr/share/sounds/alsa/Front_Center.wav";
constexpr int64_t kSmallPreload = 4096; // bytes: four blocks of 16-bit mono
constexpr int32_t kBlock = BSampleBlockCache::kBlockFrames;

class StreamedRecording : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!std::filesystem::exists(kRecording))
            GTEST_SKIP() << kRecording << " is missing (alsa-utils)";
        InstallSamplePoolLoader();
        GetStreamRequestStack().TakeAll();
    }
    void TearDown() override
    {
        for (BZone& zone : zones)
            zone.DetachSample();
        EXPECT_EQ(BSamplePool::Get().GetItemCount(), 0);
        BSamplePool::SetFileAccess(nullptr);
        EngineTest::TearDown();
    }

    // The recording from the pool, whole (preload 0) or streamed.
    BSamplePoolItem& Acquire(BZone& zone, int64_t preload, bool defer = false)
    {
        BSampleRequest request;
        request.SetDefaults();
        request.streaming = preload != 0 ? 1 : 0;
        request.preloadSize = preload;
        int32_t status = -1;
        EXPECT_TRUE(BSamplePool::Get().AcquireSample(&zone, BPath::FromFileSystemPath(kRecording), &request, defer,
                                                     nullptr, &status));
        EXPECT_EQ(status, 0);
        return *zone.GetSample();
    }

    BZone zones[2];
};

// The look-ahead of a voice runs a copy of its cache in tracking mode some
// blocks ahead and takes the pages; the playback behind it finds every block
// the streaming thread loaded, equal to the same block of the sample held in
// memory, and gives the pages back as it leaves them.
TEST_F(StreamedRecording, StreamingThreadServesTheLookAheadSoEveryBlockMatchesTheSampleInMemory)
{
    BSamplePoolItem& memory = Acquire(zones[0], 0);
    BSamplePoolItem& streamed = Acquire(zones[1], kSmallPreload);
    ASSERT_NE(&memory, &streamed);
    ASSERT_EQ(streamed.info.channelCount, 1);
    const int32_t blocks = streamed.GetBlockCount();
    ASSERT_GT(blocks, 100);
    // Only the preload is in memory; the rest is in pinned-free segments of
    // the preload's size.
    EXPECT_EQ(streamed.residentBlocks, 4);
    EXPECT_LT(streamed.audioMemory.GetSize(), memory.audioMemory.GetSize() / 20);
    ASSERT_GT(streamed.streamPageCount, 20);
    EXPECT_EQ(streamed.streamPages[0].pinned, 1);
    EXPECT_EQ(streamed.streamPageMaxBlocks, 4);

    BStreamingThread disk;
    disk.Start();
    BStreamingControl control;
    for (const int32_t direction : {1, -1}) {
        SCOPED_TRACE(direction > 0 ? "forwards" : "backwards");
        BVoiceSampleState voice;
        voice.sample = &streamed;
        voice.direction = direction;
        BVoiceSampleState reference;
        reference.sample = &memory;
        reference.direction = direction;
        std::vector<float> buffers(6 * kBlock);
        BSampleBlockCache look, play, whole;
        look.Reset();
        play.Reset();
        whole.Reset();
        look.engine = play.engine = &control;
        look.voice = play.voice = &voice;
        whole.voice = &reference;
        look.trackingOnly = 1;
        for (int32_t s = 0; s < 2; ++s) {
            play.SetBuffer(s, 0, &buffers[size_t(s) * kBlock]);
            whole.SetBuffer(s, 0, &buffers[size_t(2 + s) * kBlock]);
        }
        constexpr int32_t kAhead = 6;
        // Request windows name stored frames: backwards, p stands for L - 1 - p.
        const auto length = int32_t(streamed.info.frameCount);
        auto stored = [&](int32_t p) { return direction > 0 ? p : length - 1 - p; };
        auto lookAt = [&](int32_t block) {
            if (block >= blocks)
                return;
            look.range[0] = look.range[1] = stored(block * kBlock);
            look.currentSlot = 1 - look.currentSlot;
            ASSERT_TRUE(streamed.ReadBlock(StandInRenderThread(), block * kBlock, look));
        };
        for (int32_t b = 0; b < kAhead; ++b)
            lookAt(b);
        for (int32_t b = 0; b < blocks; ++b) {
            lookAt(b + kAhead);
            const int32_t frame = b * kBlock;
            play.range[0] = stored(frame + kBlock - 1);
            play.range[1] = stored(frame);
            play.currentSlot = 1 - play.currentSlot;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!streamed.ReadBlock(StandInRenderThread(), frame, play)) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "block " << b << " never arrived";
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            whole.currentSlot = play.currentSlot;
            ASSERT_TRUE(memory.ReadBlock(StandInRenderThread(), frame, whole));
            for (int32_t j = 0; j < kBlock; ++j)
                ASSERT_EQ(play.GetBuffer(play.currentSlot, 0)[j], whole.GetBuffer(whole.currentSlot, 0)[j])
                    << "block " << b << " frame " << j;
        }
        ReleaseAllVoicePageRefs(control, voice);
        EXPECT_EQ(control.pageCountUnderflow.load(), 0);
        // Every page that was taken was given back, and the thread drops them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        auto anyLoaded = [&] {
            for (int32_t i = 0; i < streamed.streamPageCount; ++i)
                if (!streamed.streamPages[i].pinned && streamed.streamPages[i].data != nullptr)
                    return true;
            return false;
        };
        while (anyLoaded() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int32_t i = 0; i < streamed.streamPageCount; ++i)
            EXPECT_EQ(streamed.streamPages[i].refCount.load(), 0) << "segment " << i;
        EXPECT_FALSE(anyLoaded());
    }
    EXPECT_GT(disk.ServedCount(), int64_t(streamed.streamPageCount));
    disk.Stop();
    EXPECT_EQ(streamed.blockReadFailures.load(), 0u);
}

} // namespace
