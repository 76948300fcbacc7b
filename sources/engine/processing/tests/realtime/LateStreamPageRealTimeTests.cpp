// In real time a voice that reaches a streamed page not yet loaded finds it
// missing without reading it: no heap, no file, whether the page is wanted
// by another voice or by none.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSampleBlockCache.h"
#include "engine/patch/BStreamPage.h"
#include "engine/processing/BStreamingThread.h"

#include <gtest/gtest.h>

namespace {

using LateStreamPageRealTime = EngineTest;

// A four-block streamed sample with no block loaded is read twice in the role of the render
// thread, once on a page nobody references and once on a page that is already referenced. Both
// reads must fail without heap use, leave the reference counts as they were and leave no request
// pending. The sample, its pages and the cache are wired by hand, and the pointers are taken back
// at the end.
TEST_F(LateStreamPageRealTime, AMissingPageInRealTimeNeedsNoHeap)
{
    constexpr int32_t kBlock = BSampleBlockCache::kBlockFrames;
    BSample sample(BPath(), BSample::kFileWav);
    sample.info.formatCode = 2;
    sample.info.channelCount = 1;
    sample.info.frameCount = 4 * kBlock;
    sample.info.valid = 1;
    sample.info.readAheadSize = 2 * kBlock * 2;
    sample.flags |= BSample::kFlagDataResident;
    std::atomic<const uint8_t*> blocks[4] = {};
    BStreamPage pages[2];
    for (int32_t i = 0; i < 2; ++i) {
        pages[i].sample = &sample;
        // Page 0 covers blocks 0 and 1 and page 1 covers blocks 2 and 3, so the read at frame 2 *
        // kBlock lands on page 1.
        pages[i].firstBlock = 2 * i;
        pages[i].blockCount = 2;
    }
    sample.streamBlocks = blocks;
    sample.streamPages = pages;
    sample.streamPageCount = 2;
    BStreamingControl engine;
    BVoiceSampleState voice;
    voice.sample = &sample;
    float buffers[2][kBlock] = {};
    BSampleBlockCache cache;
    cache.SetBuffer(0, 0, buffers[0]);
    cache.SetBuffer(1, 0, buffers[1]);
    cache.engine = &engine;
    cache.voice = &voice;
    GetStreamRequestStack().serveNow.store(&ServeStreamRequestsNow);
    // Stands for another voice wanting page 1; page 0 stays at zero, so the two reads cover both
    // cases.
    pages[1].refCount.store(1);
    {
        testing_support::AllocationScope scope;
        EXPECT_FALSE(sample.ReadBlock(StandInRenderThread(), 0, cache));
        EXPECT_FALSE(sample.ReadBlock(StandInRenderThread(), 2 * kBlock, cache));
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(pages[0].refCount.load(), 0);
    EXPECT_EQ(pages[1].refCount.load(), 1);
    EXPECT_EQ(GetPendingStreamRequestCount(), 0);
    // The request stack is shared state, so the handler must not stay set for whatever runs next.
    GetStreamRequestStack().serveNow.store(nullptr);
    // The blocks and pages were declared after the sample and are destroyed before it, so it must
    // not keep pointing at them.
    sample.streamPages = nullptr;
    sample.streamPageCount = 0;
    sample.streamBlocks = nullptr;
}

} // namespace
