// The program's pool of time-stretch kit instances over the real kit layer.

#include "engine/machines/BTM3ElastiqueWrapper.h"
#include "engine/machines/BTimeMachine3.h"
#include "engine/machines/TM3ResourceManager.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/renderdata/BVoice.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class TimeStretchPool : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitSampleMemory(), 0); }
    // Objects local to a test body are destroyed before this runs, so the pools and programs there
    // give their memory back while the sample memory still exists.
    void TearDown() override { ReleaseSampleMemory(); }

    // A voice of `program` whose machine copy is `machine`.
    static void Bind(BVoice& voice, BTimeMachine3& machine, BProgram* program)
    {
        voice.program = program;
        voice.machine = &machine;
    }

    // Entries that don't exist come back as null and are skipped. Each state is loaded separately,
    // so the total is exact only while no other thread claims or releases.
    static int32_t CountState(const TM3ResourceManager& pool, int32_t state)
    {
        int32_t count = 0;
        for (int32_t i = 0; i < TM3ResourceManager::kEntryCount; ++i)
            if (const TM3VoiceData* entry = pool.GetEntry(i))
                count += entry->state.load() == state ? 1 : 0;
        return count;
    }
};

TEST_F(TimeStretchPool, DefaultsAndOneEfficientGroupGiveTenInstancesThatVoicesClaimAndSteal)
{
    BProgram program(nullptr, nullptr);
    const int32_t groupIndex = program.AddGroup();
    ASSERT_GE(groupIndex, 0);
    BGroup* group = program.GetGroup(groupIndex);
    group->sourceMode.sourceMode = BParSrcMode::kDuvuDuzavudEvu;
    program.UpdateTimeMachineResources();
    TM3ResourceManager& pool = *TimeStretchResources(program.GetTimeStretchResources());
    ASSERT_TRUE(pool.IsReady());
    // CountInstances leaves out two spare instances. CountFreeInstances includes them when its
    // flag is true, hence 10; with false it subtracts them, so it reaches 0 with eight claimed and
    // -1 with nine.
    EXPECT_EQ(pool.CountInstances(0), 8);
    EXPECT_EQ(pool.CountFreeInstances(0, true), 10);
    EXPECT_EQ(pool.CountInstances(1), 0);
    EXPECT_GT(pool.GetMemoryUsed(), static_cast<uint64_t>(10 * pool.GetFrames() * 2 * sizeof(float)));

    struct Holder {
        int32_t stealingOrder;
        int32_t endFrame;
        int32_t key;
        uint8_t state;
    };
    // Voice 0 asks, voice 1 is in release: neither is ever chosen.
    const Holder holders[9] = {{100, 1, 127, BVoice::kPlaying}, {99, 2, 0, BVoice::kFadingOut},
                               {5, 10, 60, BVoice::kPlaying},   {7, -5, 40, BVoice::kPlaying},
                               {7, 3, 72, BVoice::kPlaying},    {2, 50, 40, BVoice::kPlaying},
                               {1, 20, 50, BVoice::kPlaying},   {1, 20, 50, BVoice::kPlaying},
                               {1, 20, 50, BVoice::kPlaying}};
    BVoice voices[9];
    BTimeMachine3 machines[9];
    for (int32_t i = 0; i < 9; ++i) {
        Bind(voices[i], machines[i], &program);
        voices[i].stealingOrder = holders[i].stealingOrder;
        voices[i].endFrame = holders[i].endFrame;
        voices[i].key = holders[i].key;
        voices[i].state = holders[i].state;
        machines[i].AcquireVoiceData(voices[i]);
        ASSERT_TRUE(machines[i].IsReady()) << i;
        ASSERT_NE(machines[i].kit, nullptr);
        EXPECT_EQ(machines[i].outputLength, pool.GetFrames());
        EXPECT_NE(machines[i].outputChannels[1], nullptr);
        EXPECT_EQ(machines[i].GetKitSampleRate(), pool.GetSampleRate());
        // Eight holders leave the two spare free: a new voice steals nothing.
        if (i == 7) {
            EXPECT_EQ(pool.CountFreeInstances(0, false), 0);
        }
    }
    EXPECT_EQ(pool.CountFreeInstances(0, false), -1);
    // Acquiring again with an entry in hand must not claim another: the count stays at -1.
    machines[8].AcquireVoiceData(voices[8]);
    EXPECT_EQ(pool.CountFreeInstances(0, false), -1);

    struct Steal {
        int32_t mode;
        const BVoice* expected;
    };
    // Modes outside 0 to 4 choose nobody.
    for (const Steal s : {Steal{0, &voices[3]}, Steal{1, &voices[4]}, Steal{2, &voices[3]}, Steal{3, &voices[4]},
                          Steal{4, &voices[3]}, Steal{5, nullptr}, Steal{-1, nullptr}})
        EXPECT_EQ(pool.FindVoiceToSteal(&voices[0], 0, s.mode), s.expected) << "mode " << s.mode;
    EXPECT_EQ(pool.FindVoiceToSteal(&voices[0], 1, 0), nullptr);

    // Shrinking takes only free instances; the claimed nine stay.
    EXPECT_EQ(pool.SetInstanceCount(0, 0), 9);
    machines[8].ReleaseVoiceData();
    // The second release must do nothing; the count below is 1, not 2.
    machines[8].ReleaseVoiceData();
    EXPECT_FALSE(machines[8].IsReady());
    EXPECT_EQ(pool.CountFreeInstances(0, true), 1);

    // No group needs the pool any more: every entry goes, the holders lose theirs.
    group->sourceMode.sourceMode = BParSrcMode::kSampler;
    program.UpdateTimeMachineResources();
    EXPECT_FALSE(pool.IsReady());
    EXPECT_EQ(pool.GetMemoryUsed(), 0u);
    // The machines still held pointers into the pool when it was emptied, so each one must have
    // them cleared, or the next render would use freed memory.
    for (BTimeMachine3& machine : machines) {
        EXPECT_FALSE(machine.IsReady());
        EXPECT_EQ(machine.voiceEntry, nullptr);
        EXPECT_EQ(machine.kit, nullptr);
        EXPECT_EQ(machine.outputChannels[0], nullptr);
    }
    // Both calls have to cope with a pool that has no entries, and leave the machine not ready.
    machines[2].ReleaseVoiceData();
    machines[2].AcquireVoiceData(voices[2]);
    EXPECT_FALSE(machines[2].IsReady());
}

TEST_F(TimeStretchPool, ClaimsFromFourThreadsAlwaysNameTheirVoice)
{
    TM3ResourceManager pool(44100.0f, 4, GetGlobalEnginePool());
    pool.SetVoiceCount(0, 2);
    ASSERT_TRUE(pool.Initialise(2));
    // Two voices plus the two spare make four entries, one for each thread below. The scratch has
    // slots 0 to 3 for the pool's four threads and two channels; anything beyond gives null.
    ASSERT_EQ(pool.SetInstanceCount(0, pool.GetVoiceCount(0)), 4);
    EXPECT_NE(pool.GetScratchInput(3, 1), nullptr);
    EXPECT_EQ(pool.GetScratchInput(4, 0), nullptr);
    EXPECT_EQ(pool.GetScratchInput(0, 2), nullptr);

    constexpr int32_t kThreads = 4;
    constexpr int32_t kRounds = 20000;
    BVoice voices[kThreads];
    std::atomic<int32_t> misnamed{0};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int32_t round = 0; round < kRounds; ++round) {
                TM3VoiceData* entry = pool.ClaimEntry(0, &voices[t]);
                if (entry == nullptr)
                    continue;
                // Holds the entry for a moment, so that another thread claiming the same one has
                // time to overwrite the owner before the check. The volatile counter keeps the
                // compiler from removing the loop.
                for (volatile int spin = 0; spin < 20;)
                    spin = spin + 1;
                if (entry->owner.load() != &voices[t])
                    misnamed.fetch_add(1);
                // The last round's claim is kept, so that claimed entries are left for the
                // ownership check after the threads have joined.
                if (round + 1 < kRounds)
                    entry->Release();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(misnamed.load(), 0);
    for (int32_t i = 0; i < TM3ResourceManager::kEntryCount; ++i) {
        const TM3VoiceData* entry = pool.GetEntry(i);
        if (entry->state.load() == TM3VoiceData::kClaimed) {
            EXPECT_NE(entry->owner.load(), nullptr) << "entry " << i;
        }
    }

    for (int32_t i = 0; i < TM3ResourceManager::kEntryCount; ++i)
        if (pool.GetEntry(i)->state.load() == TM3VoiceData::kClaimed)
            pool.GetEntry(i)->Release();
    // A claim caught before it names its voice is passed over by stealing.
    TM3VoiceData* unnamed = pool.ClaimEntry(0, nullptr);
    TM3VoiceData* named = pool.ClaimEntry(0, &voices[2]);
    ASSERT_TRUE(unnamed && named);
    EXPECT_EQ(pool.FindVoiceToSteal(&voices[0], 0, 0), &voices[2]);
    unnamed->Release();
    named->Release();

    // A rate change of 0.01 Hz or less keeps every entry; a larger one
    // rebuilds the same counts at the new rate.
    const TM3VoiceData* first = pool.GetEntry(0);
    // As a float this is about 44100.004, still a different value from 44100, so it is the
    // tolerance and not equality that keeps the entries.
    pool.SetSampleRate(44100.005f);
    EXPECT_EQ(pool.GetEntry(0), first);
    pool.SetSampleRate(48000.0f);
    EXPECT_EQ(pool.CountInstances(0), 2);
    EXPECT_EQ(pool.CountFreeInstances(0, true), 4);
    EXPECT_EQ(pool.GetEntry(0)->sampleRate, 48000.0f);
}

TEST_F(TimeStretchPool, AKitThatCannotBeMadeFailsInitialise)
{
    // The kit refuses a rate this low: no entries, nothing to claim.
    TM3ResourceManager pool(1000.0f, 1, GetGlobalEnginePool());
    EXPECT_FALSE(pool.Initialise(2));
    EXPECT_FALSE(pool.IsReady());
    EXPECT_EQ(pool.SetInstanceCount(0, 8), 0);
    EXPECT_EQ(pool.ClaimEntry(0, nullptr), nullptr);
    // With no entries at all the result is 0, not -2: the spare two are not subtracted from an
    // empty pool.
    EXPECT_EQ(pool.CountFreeInstances(0, false), 0);
    EXPECT_EQ(pool.GetEntry(0), nullptr);
    EXPECT_FALSE(pool.ReleaseAll());
}

TEST_F(TimeStretchPool, OnlyInstancesThatExistAreCounted)
{
    // A pool of one chunk holds the scratch and a few channel blocks, not ten.
    BPoolMemInstance<PMThreadSync::LikelyConcurrent> small;
    small.SetDefaultChunkSize(1 << 20);
    small.AddChunk();
    // Set after the one chunk of 1 MiB has been added, so the pool has that memory and can't get
    // more.
    small.SetFixed(true);
    TM3ResourceManager pool(44100.0f, 1, &small);
    ASSERT_TRUE(pool.Initialise(2));
    // Eight plus the two spare are asked for; the return value is the number that really got made.
    const int32_t made = pool.SetInstanceCount(0, 8);
    EXPECT_LT(made, 10);
    EXPECT_GT(made, 0);
    EXPECT_EQ(made, CountState(pool, TM3VoiceData::kFree));
    // Should only one instance fit, the count without the spare two is 0 and not -1.
    EXPECT_EQ(pool.CountInstances(0), std::max(made - 2, 0));
    EXPECT_EQ(CountState(pool, TM3VoiceData::kEmpty), TM3ResourceManager::kEntryCount - made);
    EXPECT_TRUE(pool.ReleaseAll());
    // Everything has to be back by now, the scratch and whatever a failed instance had taken
    // before memory ran out included.
    EXPECT_EQ(small.GetUsedBytes(), 0u);
}

}  // namespace
