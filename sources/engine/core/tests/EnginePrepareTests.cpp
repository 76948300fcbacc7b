/*
 * Checks how the engine sets up and resizes what rendering needs: processing threads, voice pools,
 * the sample rate and the block cache. New sizes are set on the voice pool first and applied by
 * PrepareVoicePools or ResizeBlockCacheArea, where 0 means success. Voices are acquired from the
 * renderer, given a sample, then given cache buffers, and retiring them returns those buffers.
 * BEngineTestAccess opens the parts of the engine that the tests cannot reach otherwise.
 */
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/renderdata/BVoice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

namespace {

class EnginePrepareTest : public EngineTest {};

TEST_F(EnginePrepareTest, ProcessingThreadsArePreparedAndShutDownInOrder)
{
    // The thread count is set before the engine is built, because the helpers are already running
    // when the constructor returns. Thread 0 has no helper of its own, so the loops start at 1:
    // with 5 threads, helpers 1 to 4 are joinable and the higher ones are not.
    for (int32_t threads : {1, 2, 5, 16}) {
        SetThreads(threads);
        auto engine = std::make_unique<BInstrument>(nullptr);
        ASSERT_EQ(engine->GetProcessingThreadCount(), threads);
        for (int32_t t = 1; t < BDsp::kMaxProcessingThreads; ++t) {
            EXPECT_EQ(BEngineTestAccess::RenderPipeline(*engine).GetAuxThread(t).thread.joinable(), t < threads)
                << threads << " threads, #" << t;
            if (t < threads) {
                EXPECT_EQ(BEngineTestAccess::RenderPipeline(*engine).GetAuxThread(t).name,
                    "AuxProcess #" + std::to_string(t));
            }
        }
        // Each thread's voice lists are sized for the pool.
        engine->GetVoicePool().SetPoolSize(40);
        ASSERT_EQ(engine->PrepareVoicePools(), 0);
        for (int32_t t = 0; t < threads; ++t)
            EXPECT_GE(engine->GetVoiceWorkList(0, t).GetCapacity(), 40);
        EXPECT_GE(engine->GetVoicePool().GetRecords().GetCapacity(), 40);

        engine->ShutdownProcessing(true);
        EXPECT_TRUE(BEngineTestAccess::IsProcessingShutDown(*engine));
        // The exit stage stays in the control state after shutdown. With a single thread there is
        // no helper to tell, and the state remains 0.
        EXPECT_EQ(BEngineTestAccess::RenderPipeline(*engine).GetThreadControlState().load(),
            threads > 1 ? BRenderPipeline::kStageExit : 0);
        // A std::thread that is destroyed while still joinable ends the program, so none may be
        // left in that state.
        for (int32_t t = 1; t < BDsp::kMaxProcessingThreads; ++t)
            EXPECT_FALSE(BEngineTestAccess::RenderPipeline(*engine).GetAuxThread(t).thread.joinable())
                << threads << " threads, #" << t;
        EXPECT_EQ(engine->GetFormManager(), nullptr);
        engine->UnlockProcessing();
    }
}

TEST_F(EnginePrepareTest, VoicePoolsGrowBetweenTwoBlocksOnTheAudioThread)
{
    SetThreads(2);
    auto engine = std::make_unique<BInstrument>(nullptr);
    engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    ASSERT_EQ(engine->PrepareRender(), 0);
    std::vector<float> left(64), right(64);
    // Two channels have memory; the other pointers are null through the initializer.
    float* outputs[128] = {left.data(), right.data()};
    engine->ProcessBlock(outputs, 64); // this thread is the audio thread from now on
    const int32_t voicesBefore = engine->GetVoicePool().GetRecords().GetCapacity();
    const int32_t listBefore = engine->GetVoiceWorkList(0, 0).GetCapacity();
    engine->GetVoicePool().SetPoolSize(voicesBefore + 100);
    // The growth runs on a second thread because it waits for the audio thread, and that is this
    // one: it must stay free to render the blocks that let the growth go on.
    auto growing = std::async(std::launch::async, [&engine] { return engine->PrepareVoicePools(); });
    auto finished = [&growing] { return growing.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready; };
    // Ends once the growth has queued its task. The second condition keeps the loop from running
    // forever should the growth finish without queuing one.
    while (engine->GetAudioTaskQueue().CountPending() == 0 && !finished()) {
    }
    // The first new block waits for the audio thread: nothing a render walks has changed.
    EXPECT_EQ(engine->GetVoiceWorkList(0, 0).GetCapacity(), listBefore);
    EXPECT_EQ(engine->GetVoicePool().GetRecords().GetCapacity(), voicesBefore);
    // Blocks are rendered until the growth reports its end, however many of them it needs.
    while (!finished())
        engine->ProcessBlock(outputs, 64);
    EXPECT_EQ(growing.get(), 0);
    EXPECT_EQ(engine->GetVoicePool().GetRecords().GetCapacity(), voicesBefore + 100);
    for (int32_t t = 0; t < 2; ++t)
        for (int32_t kind = 0; kind < BDsp::kVoiceWorkListKinds; ++kind)
            EXPECT_EQ(engine->GetVoiceWorkList(kind, t).GetCapacity(), voicesBefore + 100);
    // Every new voice can be had.
    int32_t acquired = 0;
    // No voice is in use here, so the number that can be acquired before null comes back equals
    // the full new capacity.
    while (BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice() != nullptr)
        ++acquired;
    EXPECT_EQ(acquired, voicesBefore + 100);
}

TEST_F(EnginePrepareTest, SampleRateChanges)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    engine->SetSampleRate(44100.0f);
    // One second at the old rate. The change to 48000 below rescales the position so that it still
    // means one second: 44100 * 48000 / 44100 = 48000.
    engine->GetRenderState().totalFrames = 44100;
    engine->SetSampleRate(44100.05f); // below the threshold: nothing
    EXPECT_EQ(engine->GetSampleRate(), 44100.0f);
    EXPECT_EQ(engine->GetRenderState().totalFrames, 44100);

    engine->SetSampleRate(48000.0f);
    EXPECT_EQ(engine->GetSampleRate(), 48000.0f);
    EXPECT_EQ(engine->GetRenderState().sampleRate, 48000.0f);
    EXPECT_EQ(engine->GetRenderState().totalFrames, 48000);
    // The time budget follows the rate: about 0.0208 ms for a frame at 48000.
    EXPECT_DOUBLE_EQ(engine->GetRenderState().budgetMsPerFrame, 1000.0 / 48000.0);
    EXPECT_FALSE(BEngineTestAccess::TakeRateChangedWhileRunning(*engine)); // no audio ran

    engine->SetSampleRate(5.0f); // not a rate: the default
    EXPECT_EQ(engine->GetSampleRate(), 44100.0f);

    // The change is noted when it happens during running audio, and the note survives audioRunning
    // going back to false. Taking it clears it, hence true and then false.
    engine->GetRenderState().audioRunning.store(true);
    engine->SetSampleRate(96000.0f);
    engine->GetRenderState().audioRunning.store(false);
    EXPECT_TRUE(BEngineTestAccess::TakeRateChangedWhileRunning(*engine));
    EXPECT_FALSE(BEngineTestAccess::TakeRateChangedWhileRunning(*engine));
}

TEST_F(EnginePrepareTest, BlockCacheMovesKeepEveryVoiceOnBuffersOfItsOwn)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    BSamplePoolItem sample(BPath(), 0);
    sample.info.channelCount = 2;
    engine->GetVoicePool().SetBlockCacheBlocks(4); // 8 buffers: two stereo voices
    ASSERT_EQ(engine->GetVoicePool().ResizeBlockCacheArea(), 0);

    BVoice* voices[2] = {BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice(),
        BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice()};
    // Every buffer gets a number of its own, for example 110 for voice 1, slot 1, channel 0. A
    // move that mixes up voices, slots or channels then shows in the contents, not just in the
    // addresses.
    for (int32_t v = 0; v < 2; ++v) {
        ASSERT_NE(voices[v], nullptr);
        voices[v]->sample = &sample;
        ASSERT_TRUE(engine->GetVoicePool().AssignBlockCacheBuffers(voices[v], 2));
        for (int32_t slot = 0; slot < 2; ++slot)
            for (int32_t c = 0; c < 2; ++c)
                voices[v]->blockCache.GetBuffer(slot, c)[0] = float(100 * v + 10 * slot + c);
    }
    // The area is full now.
    BVoice* third = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
    // A voice that was refused buffers still belongs to the caller and is retired like the others.
    third->sample = &sample;
    EXPECT_FALSE(engine->GetVoicePool().AssignBlockCacheBuffers(third, 2));
    engine->GetVoiceRenderer().RetireVoice(third);

    // Two things must hold after a move: the eight addresses differ from each other, and the first
    // sample of each buffer has come along.
    auto expectOwnBuffers = [&](const char* when) {
        std::set<float*> seen;
        for (int32_t v = 0; v < 2; ++v) {
            for (int32_t slot = 0; slot < 2; ++slot) {
                for (int32_t c = 0; c < 2; ++c) {
                    float* buffer = voices[v]->blockCache.GetBuffer(slot, c);
                    ASSERT_NE(buffer, nullptr) << when;
                    EXPECT_TRUE(seen.insert(buffer).second) << when << ": a buffer is shared";
                    EXPECT_EQ(buffer[0], float(100 * v + 10 * slot + c)) << when;
                }
            }
        }
    };
    expectOwnBuffers("first area");

    engine->GetVoicePool().SetBlockCacheBlocks(16);
    ASSERT_EQ(engine->GetVoicePool().ResizeBlockCacheArea(), 0);
    expectOwnBuffers("after growing");
    EXPECT_EQ(engine->GetVoicePool().GetBlockCacheUsed(), 8);
    // The move packs the buffers without gaps: voice 0 starts at buffer 0 and voice 1 at buffer 4,
    // as each stereo voice holds 2 slots * 2 channels.
    for (int32_t v = 0; v < 2; ++v)
        EXPECT_EQ(voices[v]->blockCache.GetBuffer(0, 0), engine->GetVoicePool().GetBlockCacheBuffer(4 * v));

    // Too small for the voices that play: the area stays as it is.
    float* before = voices[1]->blockCache.GetBuffer(1, 1);
    // Two blocks make 4 buffers while 8 are held, so the resize returns 1 and neither addresses
    // nor contents may change.
    engine->GetVoicePool().SetBlockCacheBlocks(2);
    EXPECT_EQ(engine->GetVoicePool().ResizeBlockCacheArea(), 1);
    EXPECT_EQ(voices[1]->blockCache.GetBuffer(1, 1), before);
    expectOwnBuffers("after a refused shrink");

    // A retired voice's buffers serve the next voice.
    engine->GetVoiceRenderer().RetireVoice(voices[0]);
    BVoice* next = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
    next->sample = &sample;
    EXPECT_TRUE(engine->GetVoicePool().AssignBlockCacheBuffers(next, 2));
    // The array has entries for slots and channels a voice may not use. Those are null and are
    // left out, as they would otherwise count as shared.
    std::set<float*> taken;
    for (BVoice* v : {voices[1], next})
        for (float* b : v->blockCache.buffers) {
            if (b != nullptr) {
                EXPECT_TRUE(taken.insert(b).second);
            }
        }
    // The sample is declared after the engine and so is destroyed before it; the voices that point
    // to it are retired while it still exists.
    engine->GetVoiceRenderer().RetireVoice(next);
    engine->GetVoiceRenderer().RetireVoice(voices[1]);
}

TEST_F(EnginePrepareTest, VoiceChannelBlocksComeFromTheCursorAndABlockInUseIsNeverHandedOut)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    engine->GetVoicePool().SetBlockCacheBlocks(2); // a ring of 4 blocks
    ASSERT_EQ(engine->GetVoicePool().ResizeBlockCacheArea(), 0);
    // Looks the address up at each call, so the indices still fit after the area is resized
    // further down.
    auto block = [&engine](int32_t i) { return engine->GetVoicePool().GetBlockCacheBuffer(i); };

    // Cursor at 1 with blocks 1 and 2 in use: block 3, and the cursor moves
    // on by one from where it was.
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_EQ(engine->GetVoicePool().AcquireVoiceChannelBlock(), block(i));
    // Four takes have brought the cursor round to 0. Releasing does not move it; taking block 0
    // moves it to 1, and giving that block back leaves 1 and 2 as the ones in use.
    engine->GetVoicePool().ReleaseVoiceChannelBlock(block(0));
    engine->GetVoicePool().ReleaseVoiceChannelBlock(block(3));
    ASSERT_EQ(engine->GetVoicePool().AcquireVoiceChannelBlock(), block(0));
    engine->GetVoicePool().ReleaseVoiceChannelBlock(block(0));
    ASSERT_EQ(engine->GetVoicePool().GetVoiceChannelBlockCursor(), 1);
    // The search starts at 1, finds 1 and 2 busy and returns 3, yet the cursor goes to 2, not past
    // the block found. The next search starts at 2, wraps past the end and returns 0.
    EXPECT_EQ(engine->GetVoicePool().AcquireVoiceChannelBlock(), block(3));
    EXPECT_EQ(engine->GetVoicePool().GetVoiceChannelBlockCursor(), 2);
    EXPECT_EQ(engine->GetVoicePool().AcquireVoiceChannelBlock(), block(0));
    EXPECT_EQ(engine->GetVoicePool().GetVoiceChannelBlockCursor(), 3);

    // All four in use: none, and nothing moves.
    EXPECT_EQ(engine->GetVoicePool().GetBlockCacheUsed(), 4);
    EXPECT_EQ(engine->GetVoicePool().AcquireVoiceChannelBlock(), nullptr);
    EXPECT_EQ(engine->GetVoicePool().GetVoiceChannelBlockCursor(), 3);
    // Giving back twice, or what is not a block, counts once.
    engine->GetVoicePool().ReleaseVoiceChannelBlock(block(2));
    engine->GetVoicePool().ReleaseVoiceChannelBlock(block(2));
    // An address inside a block is ignored, not rounded down to the block's start, so block 1
    // remains in use.
    engine->GetVoicePool().ReleaseVoiceChannelBlock(block(1) + 1);
    engine->GetVoicePool().ReleaseVoiceChannelBlock(nullptr);
    EXPECT_EQ(engine->GetVoicePool().GetBlockCacheUsed(), 3);
    for (int32_t i : {0, 1, 3})
        engine->GetVoicePool().ReleaseVoiceChannelBlock(block(i));

    // A stereo voice takes four blocks; the next one gets none and keeps
    // nothing, the refusal is counted, and the first voice's blocks stay its
    // own. Retiring it frees them.
    BSamplePoolItem sample(BPath(), 0);
    sample.info.channelCount = 2;
    BVoice* first = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
    BVoice* second = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
    first->sample = second->sample = &sample;
    ASSERT_TRUE(engine->GetVoicePool().AssignBlockCacheBuffers(first, 2));
    float* held[4] = {first->blockCache.GetBuffer(0, 0), first->blockCache.GetBuffer(1, 0),
                      first->blockCache.GetBuffer(0, 1), first->blockCache.GetBuffer(1, 1)};
    // One stereo slot needs two blocks and none is free. The refusal count is 1 although the
    // direct acquire above also came back empty, so it counts refused voices, not failed single
    // takes.
    EXPECT_FALSE(engine->GetVoicePool().AssignBlockCacheBuffers(second, 1));
    EXPECT_EQ(engine->GetVoicePool().GetVoiceChannelBlockRefusals(), 1u);
    for (float* buffer : second->blockCache.buffers)
        EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(std::set<float*>(std::begin(held), std::end(held)).size(), 4u);
    EXPECT_EQ(first->blockCache.GetBuffer(1, 1), held[3]);
    engine->GetVoiceRenderer().RetireVoice(first);
    EXPECT_EQ(engine->GetVoicePool().GetBlockCacheUsed(), 0);
    // The voice refused before can ask again once blocks are free, and now gets all four.
    EXPECT_TRUE(engine->GetVoicePool().AssignBlockCacheBuffers(second, 2));
    engine->GetVoiceRenderer().RetireVoice(second);

    // A grown ring holds the playing voices' blocks first and searches on
    // behind them.
    BVoice* playing = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
    playing->sample = &sample;
    ASSERT_TRUE(engine->GetVoicePool().AssignBlockCacheBuffers(playing, 2));
    engine->GetVoicePool().SetBlockCacheBlocks(8);
    ASSERT_EQ(engine->GetVoicePool().ResizeBlockCacheArea(), 0);
    // The ring has grown from 4 to 16 blocks. The playing voice's four were moved to 0 to 3, and
    // the cursor is set right behind them, so the next take finds a free block at once.
    EXPECT_EQ(engine->GetVoicePool().GetVoiceChannelBlockCursor(), 4);
    EXPECT_EQ(engine->GetVoicePool().GetBlockCacheUsed(), 4);
    EXPECT_EQ(engine->GetVoicePool().AcquireVoiceChannelBlock(), block(4));
    engine->GetVoiceRenderer().RetireVoice(playing);
    // Retiring the voice frees its own four; block 4 was taken directly, belongs to no voice and
    // stays in use.
    EXPECT_EQ(engine->GetVoicePool().GetBlockCacheUsed(), 1);
}

} // namespace
