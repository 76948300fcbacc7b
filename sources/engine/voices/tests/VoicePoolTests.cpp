/*
 * Runs a pool of four voice records, and the ring of channel blocks it owns, through exhaustion,
 * growth and resizing. Voices come from Acquire and take their ring buffers through
 * AssignBlockCacheBuffers. Retire gives both the record and the buffers back. The ring is empty
 * until a test sets a block count and calls ResizeBlockCacheArea, in that order. Refused requests
 * are checked as closely as granted ones, since they must leave the counters and the buffers
 * already held as they were.
 */
#include "engine/voices/BVoicePool.h"

#include "engine/sync/BAudioTaskQueue.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"
#include "formats/files/BPath.h"
#include "memory/BPoolMem.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// A pool on its own: no audio thread runs, so every move runs in the caller.
class VoicePoolTest : public testing::Test {
protected:
    // Declared ahead of the pool, which keeps references to both the memory and the queue: members
    // are destroyed in reverse order, so the two outlive it.
    BPoolMemInstance<PMThreadSync::None> memory;
    BAudioTaskQueue tasks;
    BVoicePool pool{tasks, memory, 4};

    void SetUp() override { ASSERT_EQ(pool.GrowRecords(&memory), kMemOK); }

    // Copies the active list into a vector, so a test can retire voices while walking the copy
    // without following links that Retire changes.
    std::vector<BVoice*> Active() const
    {
        std::vector<BVoice*> voices;
        for (BVoice* v = pool.GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            voices.push_back(v);
        return voices;
    }

    // Tests may end with voices still active, so the records are freed here, while the memory they
    // came from still exists.
    void TearDown() override { pool.FreeAll(); }
};

TEST_F(VoicePoolTest, AcquiresToExhaustionAndRetiresBackToEmpty)
{
    std::vector<BVoice*> voices;
    for (int32_t i = 0; i < 4; ++i) {
        BVoice* voice = pool.Acquire();
        ASSERT_NE(voice, nullptr);
        EXPECT_TRUE(voice->active);
        voices.push_back(voice);
    }
    EXPECT_EQ(pool.Acquire(), nullptr);
    // The set drops duplicates, so a size of 4 proves that no record was handed out twice.
    EXPECT_EQ(std::set<BVoice*>(voices.begin(), voices.end()).size(), 4u);

    // Only the last retirement reports the list empty; the record comes back.
    EXPECT_FALSE(pool.Retire(*voices[1]));
    // Checked before the next Acquire: the other three records are in use, so that call resets and
    // returns this very record.
    EXPECT_FALSE(voices[1]->active);
    EXPECT_EQ(voices[1]->retired, 1);
    EXPECT_NE(pool.Acquire(), nullptr);
    const std::vector<BVoice*> left = Active();
    ASSERT_EQ(left.size(), 4u);
    for (BVoice* voice : left)
        EXPECT_EQ(pool.Retire(*voice), voice == left.back());
    EXPECT_EQ(pool.GetFirstActiveVoice(), nullptr);
}

TEST_F(VoicePoolTest, GrowingKeepsActiveVoicesInPlace)
{
    BVoice* first = pool.Acquire();
    BVoice* second = pool.Acquire();
    first->key = 60;
    second->key = 64;
    // This only stores the new size; the records are added by GrowRecords.
    pool.SetPoolSize(10);
    ASSERT_EQ(pool.GrowRecords(&memory), kMemOK);
    EXPECT_EQ(Active(), (std::vector<BVoice*>{first, second}));
    EXPECT_EQ(first->key, 60);
    EXPECT_EQ(second->key, 64);
    int32_t acquired = 0;
    while (pool.Acquire() != nullptr)
        ++acquired;
    // Ten records less the two still held leave eight.
    EXPECT_EQ(acquired, 8);
}

TEST_F(VoicePoolTest, RingHandsOutEachBlockOnceAndRefusesWhenFull)
{
    pool.SetBlockCacheBlocks(3); // six blocks
    ASSERT_EQ(pool.ResizeBlockCacheArea(), kMemOK);
    ASSERT_EQ(pool.GetBlockCacheBufferCount(), 6);

    BVoice* stereo = pool.Acquire();
    BVoice* mono = pool.Acquire();
    BVoice* late = pool.Acquire();
    // Each voice takes two buffers per channel: 4 for stereo and 2 for mono, which uses up all 6.
    ASSERT_TRUE(pool.AssignBlockCacheBuffers(stereo, 2));
    ASSERT_TRUE(pool.AssignBlockCacheBuffers(mono, 1));
    EXPECT_EQ(pool.GetBlockCacheUsed(), 6);
    std::set<float*> held;
    for (float* b : stereo->blockCache.buffers)
        if (b != nullptr)
            held.insert(b);
    for (float* b : mono->blockCache.buffers)
        if (b != nullptr)
            held.insert(b);
    EXPECT_EQ(held.size(), 6u);

    // Full: the refused voice holds nothing and the refusal is counted.
    EXPECT_FALSE(pool.AssignBlockCacheBuffers(late, 1));
    EXPECT_EQ(pool.GetVoiceChannelBlockRefusals(), 1u);
    for (float* b : late->blockCache.buffers)
        EXPECT_EQ(b, nullptr);
    EXPECT_EQ(pool.AcquireVoiceChannelBlock(), nullptr);

    // A retired voice's blocks serve the next; a foreign pointer is ignored.
    float outside[4] = {};
    pool.ReleaseVoiceChannelBlock(outside);
    // This pointer lies inside the ring but one float past the start of a buffer, so a plain range
    // check would not be enough to reject it.
    pool.ReleaseVoiceChannelBlock(pool.GetBlockCacheBuffer(0) + 1);
    EXPECT_EQ(pool.GetBlockCacheUsed(), 6);
    pool.Retire(*mono);
    EXPECT_EQ(pool.GetBlockCacheUsed(), 4);
    EXPECT_TRUE(pool.AssignBlockCacheBuffers(late, 1));
    EXPECT_EQ(pool.GetBlockCacheUsed(), 6);
}

TEST_F(VoicePoolTest, RingResizeMovesPlayingBuffersOrKeepsTheOldRing)
{
    BSample stereo(BPath(), BSample::kFileWav);
    stereo.info.channelCount = 2;
    pool.SetBlockCacheBlocks(4);
    ASSERT_EQ(pool.ResizeBlockCacheArea(), kMemOK);
    BVoice* voice = pool.Acquire();
    voice->sample = &stereo;
    ASSERT_TRUE(pool.AssignBlockCacheBuffers(voice, 2));
    // Marks each buffer with its own value, 0, 1, 10 and 11, so that a lost or swapped buffer
    // shows after the move.
    for (int32_t slot = 0; slot < 2; ++slot)
        for (int32_t c = 0; c < 2; ++c)
            voice->blockCache.GetBuffer(slot, c)[7] = float(10 * slot + c);

    // Growing: the voice's four buffers lead the new ring with their audio.
    pool.SetBlockCacheBlocks(8);
    ASSERT_EQ(pool.ResizeBlockCacheArea(), kMemOK);
    EXPECT_EQ(pool.GetBlockCacheBufferCount(), 16);
    EXPECT_EQ(pool.GetBlockCacheUsed(), 4);
    // The four moved buffers fill indices 0 to 3, so the next search starts at the first free one.
    EXPECT_EQ(pool.GetVoiceChannelBlockCursor(), 4);
    std::set<float*> moved;
    for (int32_t slot = 0; slot < 2; ++slot)
        for (int32_t c = 0; c < 2; ++c) {
            float* buffer = voice->blockCache.GetBuffer(slot, c);
            moved.insert(buffer);
            EXPECT_EQ(buffer[7], float(10 * slot + c));
        }
    EXPECT_EQ(moved, (std::set<float*>{pool.GetBlockCacheBuffer(0), pool.GetBlockCacheBuffer(1),
                                       pool.GetBlockCacheBuffer(2), pool.GetBlockCacheBuffer(3)}));

    // Shrinking below what plays: refused, the old ring and buffers stay.
    float* before = voice->blockCache.GetBuffer(1, 1);
    // One block makes a ring of two buffers, too few for the four the voice holds.
    pool.SetBlockCacheBlocks(1);
    EXPECT_EQ(pool.ResizeBlockCacheArea(), kMemOutOfMemory);
    EXPECT_EQ(pool.GetBlockCacheBufferCount(), 16);
    EXPECT_EQ(voice->blockCache.GetBuffer(1, 1), before);
    EXPECT_EQ(before[7], 11.0f);
    // The sample is a local, destroyed before TearDown runs, so the voice pointing at it is
    // retired first.
    pool.Retire(*voice);
}

} // namespace
