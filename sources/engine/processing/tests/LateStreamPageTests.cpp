// A block whose page a voice's playback reaches before its look-ahead did:
// offline it is read there and then, and given back once converted, so no
// page stays held; in real time the voice finds it missing, as before.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSampleBlockCache.h"
#include "engine/patch/BStreamPage.h"
#include "engine/processing/BStreamingThread.h"
#include "formats/files/BFile.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t kLateBlock = BSampleBlockCache::kBlockFrames;
constexpr int32_t kLateFrames = 4 * kLateBlock - 100;

// 16-bit mono, exact in float, different in every frame of a block.
float LateValue(int32_t f) { return float((f * 37) % 65536 - 32768) * 0x1p-15f; }

// Block 0 preloaded; pages of one block (1) and of two (2 and 3).
class LateStreamPage : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        GetStreamRequestStack().TakeAll();
        GetStreamRequestStack().serveNow.store(&ServeStreamRequestsNow);
        const auto path = folder.path() / "late.raw";
        std::vector<int16_t> data(kLateFrames);
        for (int32_t f = 0; f < kLateFrames; ++f)
            data[size_t(f)] = int16_t(LateValue(f) * 32768.0f);
        BFile file;
        ASSERT_EQ(file.Open(BPath::FromFileSystemPath(path), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        file.Write(data.data(), data.size() * 2);
        file.Close();
        sample.path = BPath::FromFileSystemPath(path);
        sample.info.formatCode = 2;
        sample.info.channelCount = 1;
        sample.info.frameCount = kLateFrames;
        sample.info.dataLength = kLateFrames * 2;
        sample.info.valid = 1;
        sample.info.readAheadSize = kLateBlock * 2;
        ASSERT_EQ(sample.audioMemory.Allocate(kLateBlock * 2), 0);
        std::copy(data.begin(), data.begin() + kLateBlock, static_cast<int16_t*>(sample.audioMemory.GetData()));
        sample.flags |= BSample::kFlagDataResident;
        sample.residentStart = 0;
        sample.residentBlocks = 1;
        blocks[0].store(static_cast<const uint8_t*>(sample.audioMemory.GetData()));
        sample.streamBlocks = blocks;
        const int32_t first[3] = {0, 1, 2}, count[3] = {1, 1, 2};
        for (int32_t i = 0; i < 3; ++i) {
            pages[i].sample = &sample;
            pages[i].firstBlock = first[i];
            pages[i].blockCount = count[i];
        }
        pages[0].pinned = 1;
        sample.streamPages = pages;
        sample.streamPageCount = 3;
        voice.sample = &sample;
        cache.SetBuffer(0, 0, buffers[0]);
        cache.SetBuffer(1, 0, buffers[1]);
        cache.engine = &engine;
        cache.voice = &voice;
    }
    void TearDown() override
    {
        UnloadStreamPages(sample);
        sample.streamPages = nullptr;
        sample.streamPageCount = 0;
        sample.streamBlocks = nullptr;
        GetStreamRequestStack().serveNow.store(nullptr);
        GetStreamRequestStack().TakeAll();
        EngineTest::TearDown();
    }

    // The playback alone, with no look-ahead: the first frame that did not
    // come out as stored, kLateFrames when all did.
    int32_t Play()
    {
        for (int32_t f = 0; f < kLateFrames; ++f) {
            int32_t slot = cache.FindSlot(f);
            if (slot < 0) {
                cache.currentSlot = 1 - cache.currentSlot;
                if (!sample.ReadBlock(StandInRenderThread(), f, cache))
                    return f;
                slot = cache.currentSlot;
            }
            if (cache.GetBuffer(slot, 0)[f - cache.slotFirstFrame[slot]] != LateValue(f))
                return f;
        }
        return kLateFrames;
    }

    testing_support::TempFolder folder;
    BSample sample{BPath(), BSample::kFileWav};
    std::atomic<const uint8_t*> blocks[4] = {};
    BStreamPage pages[3];
    BStreamingControl engine;
    BVoiceSampleState voice;
    BSampleBlockCache cache;
    float buffers[2][kLateBlock] = {};
};

TEST_F(LateStreamPage, InRealTimeTheVoiceStopsAtTheFirstPageNotLoaded)
{
    EXPECT_EQ(Play(), kLateBlock);
    EXPECT_EQ(pages[1].refCount.load(), 0);
    EXPECT_EQ(pages[1].data, nullptr);
}

TEST_F(LateStreamPage, OfflineEveryLatePageIsReadAndNoneStaysHeld)
{
    engine.synchronousStreaming = 1;
    EXPECT_EQ(Play(), kLateFrames);
    for (int32_t i = 1; i < 3; ++i) {
        EXPECT_EQ(pages[i].refCount.load(), 0) << i;
        EXPECT_EQ(pages[i].data, nullptr) << i;
    }
    EXPECT_EQ(GetPendingStreamRequestCount(), 0);
    EXPECT_EQ(engine.pageCountUnderflow.load(), 0);
}

// A page another voice holds is read for the late one and stays loaded
// with that voice's reference alone.
TEST_F(LateStreamPage, OfflineAPageAnotherVoiceHoldsStaysLoaded)
{
    engine.synchronousStreaming = 1;
    pages[2].refCount.store(1);
    EXPECT_EQ(Play(), kLateFrames);
    EXPECT_EQ(pages[2].refCount.load(), 1);
    EXPECT_NE(pages[2].data, nullptr);
    EXPECT_EQ(pages[1].data, nullptr);
}

// A file gone from the disk leaves the page unread and the voice stopped at it.
TEST_F(LateStreamPage, OfflineAnUnreadablePageStopsTheVoiceAndHoldsNothing)
{
    engine.synchronousStreaming = 1;
    std::filesystem::remove(folder.path() / "late.raw");
    EXPECT_EQ(Play(), kLateBlock);
    EXPECT_EQ(pages[1].refCount.load(), 0);
}

} // namespace
