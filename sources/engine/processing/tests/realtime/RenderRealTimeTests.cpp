// Once prepared, rendering blocks of the whole multi must never reach the heap,
// on the audio thread nor on the processing threads.

#include "AllocationCounter.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BEffectBase.h"
#include "engine/units/BFXDataCollector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using RenderRealTimeTest = EngineTest;

// Renders blocks with voices of constant level, so that heap use can be measured for plain voices,
// stages, a full rack, the block cache, pool growth and effect chains. Most tests prepare an
// engine, install this function as the voice renderer, hand out voices and only then open the
// allocation scope. The first writer of a destination overwrites what an earlier block left and
// later ones add to it, so three voices give 0.25, 0.5 and 0.75. Checks on the output or the
// engine's state after the loop show that the measured work really took place.
void constantVoice(BVoiceRenderer&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
                   int32_t frames, bool firstWriter)
{
    for (int32_t c = 0; c < voice.destinationChannels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            destination[c][i] = firstWriter ? 0.25f : destination[c][i] + 0.25f;
}

// Forty voices share one stereo output with the reference tone on, and one voice is force-released
// halfway so that this path is counted as well.
TEST_F(RenderRealTimeTest, RenderingBlocksNeedsNoHeap)
{
    SetThreads(4);
    auto engine = std::make_unique<BInstrument>(nullptr);
    engine->SetVoiceCapacity(64);
    ASSERT_EQ(engine->Prepare(), 0);
    engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    ASSERT_EQ(engine->PrepareRender(), 0);
    engine->GetRenderState().voiceRenderer = &constantVoice;
    engine->GetRenderState().masterTargetVolume.store(0.5f);
    engine->GetRenderState().referenceToneOn.store(true);
    for (int32_t k = 0; k < 40; ++k)
        ASSERT_NE(BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice(), nullptr);
    std::vector<float> left(1024), right(1024);
    // Pointers past the first two are null, since only output 0 has channels here.
    float* outputs[128] = {left.data(), right.data()};

    testing_support::AllocationScope scope;
    for (int32_t block = 0; block < 20; ++block) {
        engine->GetRenderPipeline().RenderBlock(outputs, 1024, true);
        if (block == 10)
            BEngineTestAccess::VoiceRenderer(*engine).ForceReleaseVoice(engine->GetVoicePool().GetFirstActiveVoice());
    }
    EXPECT_EQ(scope.count(), 0u);
    // Audible output guards against a pass in which nothing was rendered.
    EXPECT_NE(left[0], 0.0f);
}

// Voices of two programs are spread over several destinations while the metronome and profiling
// are on, so the stages and their extra work are part of the count.
TEST_F(RenderRealTimeTest, StagesClickAndMetersNeedNoHeap)
{
    SetThreads(4);
    auto engine = std::make_unique<BInstrument>(nullptr);
    engine->SetVoiceCapacity(64);
    ASSERT_EQ(engine->Prepare(), 0);
    engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    engine->GetRack()->GetOutputConfiguration().partitions[1].numChannels = 2;
    // Program indices advance by 128 per rack slot, so index 128 belongs to slot 1, which is
    // routed to output 1 below.
    BProgram* programs[2] = {engine->GetRack()->CreateProgram(0), engine->GetRack()->CreateProgram(128)};
    ASSERT_TRUE(programs[0] != nullptr && programs[1] != nullptr);
    engine->GetRack()->GetSlot(1)->outputIndex = 1;
    ASSERT_EQ(engine->PrepareRender(), 0);
    BEngineRenderState& state = engine->GetRenderState();
    state.voiceRenderer = &constantVoice;
    state.profiling.store(true);
    state.metronomeOn.store(true);
    state.transportPlaying = true;
    const int32_t destinations[] = {BVoice::kDestinationOutputStage, BVoice::kDestinationBusBase + 2, 1};
    // The program alternates every voice and the destination repeats every three, so each run of
    // six voices covers all six pairings.
    for (int32_t k = 0; k < 40; ++k) {
        BVoice* voice = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
        ASSERT_NE(voice, nullptr);
        voice->instrumentIndex = (k % 2) * 128;
        voice->program = programs[k % 2];
        voice->destination = destinations[k % 3];
    }
    std::vector<float> outputs[4];
    float* pointers[128] = {};
    for (int32_t h = 0; h < 4; ++h) {
        outputs[h].resize(1024);
        pointers[h] = outputs[h].data();
    }

    testing_support::AllocationScope scope;
    for (int32_t block = 0; block < 12; ++block) {
        // Each block starts where the last one ended, for example 1.5 to 2.0 for block 3, so the
        // song position moves without gaps.
        state.songPositionStart = block * 0.5;
        state.songPositionEnd = (block + 1) * 0.5;
        if (block == 3) {
            // Keyboard notes and a bus volume ramp ride along.
            state.keyboardQueue.Post(0, 60, 100);
            // Neither 128 nor 1000 fits a seven-bit MIDI value, so the queue also carries numbers
            // outside that range.
            state.keyboardQueue.Post(0, 128, 1000);
            // Bus 2 already receives voices of this program, so the change from one block to the
            // next acts on sounding audio.
            programs[0]->GetBus(2)->volume = 0.3f;
            programs[0]->GetBus(2)->pan = -0.5f;
        }
        engine->GetRenderPipeline().RenderBlock(pointers, 1024, true);
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_GT(state.stageCount, 0);
    // Output 1 follows output 0's two channels, so host channel 2 is its first one and carries
    // slot 1.
    EXPECT_NE(outputs[2][0], 0.0f);
}

// Sixteen outputs of eight channels fill all 128 host channels, and 64 slots with six voices each
// put 384 voices in a pool of 512, so voices do not run out before the stages do.
TEST_F(RenderRealTimeTest, AFullRackOfStagesNeedsNoHeapEvenWhenTheStageRowsRunDry)
{
    SetThreads(4);
    auto engine = std::make_unique<BInstrument>(nullptr);
    engine->SetVoiceCapacity(512);
    ASSERT_EQ(engine->Prepare(), 0);
    for (int32_t b = 0; b < 16; ++b)
        engine->GetRack()->GetOutputConfiguration().partitions[b].numChannels = 8;
    ASSERT_EQ(engine->PrepareRender(), 0);
    engine->GetRenderState().voiceRenderer = &constantVoice;
    for (int32_t slot = 0; slot < 64; ++slot) {
        BProgram* program = engine->GetRack()->CreateProgram(slot * 128);
        ASSERT_NE(program, nullptr);
        // Four slots share each output; slots 15, 31, 47 and 63 all feed output 15.
        engine->GetRack()->GetSlot(slot)->outputIndex = slot % 16;
        for (int32_t k = 0; k < 6; ++k) {
            BVoice* voice = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
            ASSERT_NE(voice, nullptr);
            voice->instrumentIndex = slot * 128;
            voice->program = program;
            // Each slot gets three voices for the output stage and three for bus 3, which makes
            // 128 pairs of slot and destination over the rack.
            voice->destination = k % 2 == 1 ? BVoice::kDestinationBusBase + 3 : BVoice::kDestinationOutputStage;
        }
    }
    std::vector<std::vector<float>> outputs(128, std::vector<float>(512));
    float* pointers[128] = {};
    for (int32_t h = 0; h < 128; ++h)
        pointers[h] = outputs[size_t(h)].data();

    testing_support::AllocationScope scope;
    for (int32_t block = 0; block < 6; ++block)
        engine->GetRenderPipeline().RenderBlock(pointers, 512, true);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(engine->GetRenderState().stageCount, 128);
    // Channel 127 is the last channel of output 15 (15 * 8 + 7), so the far end of the routing has
    // sounded too.
    EXPECT_NE(outputs[127][0], 0.0f);
}

// Nine stereo voices compete for room that holds eight, three times over. The later rounds can
// reach eight again only if retiring the voices returned their blocks.
TEST_F(RenderRealTimeTest, VoiceChannelBlocksAreTakenAndGivenBackWithoutHeap)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    engine->SetVoiceCapacity(16);
    ASSERT_EQ(engine->Prepare(), 0);
    engine->GetVoicePool().SetBlockCacheBlocks(16); // 32 blocks: eight stereo voices
    ASSERT_EQ(engine->GetVoicePool().ResizeBlockCacheArea(), 0);
    BSamplePoolItem sample(BPath(), 0);
    sample.info.channelCount = 2;
    testing_support::AllocationScope scope;
    for (int32_t round = 0; round < 3; ++round) {
        // One voice more than the cache can serve. The pool itself holds 16, so acquiring all nine
        // succeeds and only the ninth assignment is refused.
        BVoice* started[9] = {};
        int32_t count = 0;
        for (BVoice*& voice : started) {
            voice = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
            ASSERT_NE(voice, nullptr);
            voice->sample = &sample;
            count += engine->GetVoicePool().AssignBlockCacheBuffers(voice, 2) ? 1 : 0;
        }
        EXPECT_EQ(count, 8);
        // The refused voice is retired as well, so retiring must also cope with a voice that
        // received no blocks.
        for (BVoice* voice : started)
            engine->GetVoiceRenderer().RetireVoice(voice);
    }
    EXPECT_EQ(scope.count(), 0u);
    // Refusals add up over the rounds: one in each of three.
    EXPECT_EQ(engine->GetVoicePool().GetVoiceChannelBlockRefusals(), 3u);
    EXPECT_EQ(engine->GetVoicePool().GetBlockCacheUsed(), 0);
}

// One thread enlarges the voice pool and the block cache while this one keeps rendering. Only the
// editing thread is exempt from the count, so an allocation that slipped into a block would show.
TEST_F(RenderRealTimeTest, PoolGrowthAndBlockCacheMovesBetweenBlocksNeedNoHeapOnTheAudioThread)
{
    SetThreads(2);
    auto engine = std::make_unique<BInstrument>(nullptr);
    engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    ASSERT_EQ(engine->PrepareRender(), 0);
    engine->GetRenderState().voiceRenderer = &constantVoice;
    BSamplePoolItem sample(BPath(), 0);
    sample.info.channelCount = 2;
    for (int32_t k = 0; k < 8; ++k) {
        BVoice* voice = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
        ASSERT_NE(voice, nullptr);
        voice->sample = &sample;
        ASSERT_TRUE(engine->GetVoicePool().AssignBlockCacheBuffers(voice, 2));
    }
    std::vector<float> left(256), right(256);
    float* outputs[128] = {left.data(), right.data()};
    engine->ProcessBlock(outputs, 256); // this thread is the audio thread from now on
    const int32_t voices = engine->GetVoicePool().GetRecords().GetCapacity() + 200;
    // Counted in buffers, of which there are two per block; that is why the editing thread passes
    // half of this to SetBlockCacheBlocks. A count of 32, for instance, becomes a target of 432
    // buffers, or 216 blocks.
    const int32_t buffers = engine->GetVoicePool().GetBlockCacheBufferCount() + 400;

    // The editing thread may allocate; it starts its work once it is marked
    // so and the audio side is being watched.
    std::atomic<int> step{0};
    // An explicit async launch is required: a deferred task would never report ready, and the
    // render loop below would not end. Starting it before the scope opens also keeps the cost of
    // creating the thread out of the count.
    std::future<int32_t> editing = std::async(std::launch::async, [&engine, &step, voices, buffers] {
        testing_support::UncountedThread editingMayAllocate;
        // Step 1 says that this thread is exempt, and step 2 answers that counting has begun.
        // Without the handshake the growth could be over before the audio side is watched.
        step.store(1);
        while (step.load() != 2)
            std::this_thread::yield();
        engine->GetVoicePool().SetPoolSize(voices);
        const int32_t grown = engine->PrepareVoicePools();
        engine->GetVoicePool().SetBlockCacheBlocks(buffers / 2);
        return grown + engine->GetVoicePool().ResizeBlockCacheArea();
    });
    while (step.load() != 1)
        std::this_thread::yield();
    {
        testing_support::AllocationScope scope;
        step.store(2);
        // The zero timeout polls without blocking, so blocks keep coming for as long as the edit
        // takes.
        while (editing.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            engine->ProcessBlock(outputs, 256);
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(editing.get(), 0);
    EXPECT_EQ(engine->GetVoicePool().GetRecords().GetCapacity(), voices);
    EXPECT_EQ(engine->GetVoicePool().GetBlockCacheBufferCount(), buffers);
    // Each stereo voice holds four buffers, so the eight voices must still own 32 after the cache
    // has moved.
    EXPECT_EQ(engine->GetVoicePool().GetBlockCacheUsed(), 8 * 4);
}

// Halves its channels and rings for two blocks after its input stops.
struct RingingEffect : BEffectBase {
    // Scales the block in place, so a silent input stays silent; the tail shows only in what
    // IsSounding reports.
    void ProcessBlock(BRenderThreadArea&, bool) override
    {
        // Active input rearms the tail to 2. Without input it falls to 1, which still counts as
        // sounding, then to 0, where it stays.
        tailLeft = inputActive != 0 ? 2 : std::max(tailLeft - 1, 0);
        for (int32_t c = 0; c < outputChannelCount; ++c)
            for (int32_t i = 0; i < blockLength; ++i)
                outputs[c][i] *= 0.5f;
    }
    bool IsSounding() const override { return inputActive != 0 || tailLeft > 0; }
    int32_t tailLeft = 0;
};

// Creates the effect directly in a slot and stamps a type code with the kind above the low eight
// bits: kind 3 gives 0x403 << 8 = 0x40300. Nothing is stamped if the slot ends up without an
// object.
void placeRinging(BModuleSlot& slot, int32_t kind)
{
    slot.Create<RingingEffect>();
    slot.keep = 1;
    if (slot.object != nullptr)
        slot.object->typeCode = (kind | 0x400) << 8;
}

// Ringing effects sit on buses, main buses and an output, with meters and collectors attached. The
// voices stop partway, so both the sounding chains and their dying tails are counted.
TEST_F(RenderRealTimeTest, TheSlotStageWithChainsTailsMetersAndCollectorsNeedsNoHeap)
{
    SetThreads(4);
    auto engine = std::make_unique<BInstrument>(nullptr);
    engine->SetVoiceCapacity(256);
    ASSERT_EQ(engine->Prepare(), 0);
    BOutputConfiguration& configuration = engine->GetRack()->GetOutputConfiguration();
    for (int32_t b = 0; b < 4; ++b)
        configuration.partitions[b].numChannels = 2;
    placeRinging(configuration.partitions[1].mainSlots[0], 3);
    ASSERT_EQ(engine->PrepareRender(), 0);
    engine->GetRenderState().voiceRenderer = &constantVoice;
    BEngineTestAccess::VoiceRenderer(*engine).SetProcessTiming(true);
    engine->GetVoiceRenderer().SetCurrentGroup(0, 0);
    BRenderPipeline::OutputCollectors& collectors = BEngineTestAccess::RenderPipeline(*engine).GetOutputCollectors();
    // Position 0 and kind 3 repeat those of the effect placed in output 1's first main slot. The
    // entry is then linked as the head of the engine's collector list.
    collectors.fxLimiter.instrument = BBank::kProgramIndexCount + 1, collectors.fxLimiter.group = -1;
    collectors.fxLimiter.chain = -1, collectors.fxLimiter.position = 0, collectors.fxLimiter.kind = 3;
    collectors.fxLimiter.useCount = 1;
    collectors.fxEngineCollectors = &collectors.fxLimiter;
    for (int32_t slot = 0; slot < 64; ++slot) {
        BProgram* program = engine->GetRack()->CreateProgram(slot * 128);
        ASSERT_NE(program, nullptr);
        engine->GetRack()->GetSlot(slot)->outputIndex = slot % 4;
        // The bus goes to the output after its slot's own, so one program feeds two outputs: slot
        // 3 plays on output 3 and its bus 2 on output 0.
        program->GetBus(2)->output = (slot + 1) % 4;
        placeRinging(program->GetBus(2)->effectInstances[0], 6);
        placeRinging(program->GetBus(5)->effectInstances[1], 0xFF);
        placeRinging(program->GetMainBus().effectInstances[0], 0xFF);
        program->GetBus(5)->chain.loadMeters[1].enabled = 1;
        auto meters = std::make_unique<BFXDataCollSurroundPanner>();
        meters->instrument = slot * 128, meters->group = -1, meters->chain = 2, meters->position = 0, meters->kind = 6;
        meters->useCount = 1;
        // The list borrows the raw pointer before ownership moves into the program's vector.
        // Moving the unique_ptr leaves the object where it is, so the pointer stays valid.
        program->fxCollectorLists[BFXDataCollector::ListOf(-1, 2)] = meters.get();
        program->fxDataCollectors.push_back(std::move(meters));
        const int32_t destinations[] = {BVoice::kDestinationOutputStage, BVoice::kDestinationBusBase + 2,
                                        BVoice::kDestinationBusBase + 5, 1};
        // Four voices for each of 64 slots use up the capacity of 256 exactly; another destination
        // would need a larger pool.
        for (int32_t destination : destinations) {
            BVoice* voice = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
            ASSERT_NE(voice, nullptr);
            voice->instrumentIndex = slot * 128;
            voice->program = program;
            voice->destination = destination;
        }
    }
    std::vector<std::vector<float>> outputs(8, std::vector<float>(64));
    float* pointers[128] = {};
    for (int32_t h = 0; h < 8; ++h)
        pointers[h] = outputs[size_t(h)].data();

    testing_support::AllocationScope scope;
    for (int32_t block = 0; block < 10; ++block) {
        // The walk only sets flags and leaves the active list alone, so following NextActive is
        // sound; the voices leave the pool during later rendering. Blocks 4 to 9 remain for the
        // tails to run out.
        if (block == 4) // the voices end; chains ring on
            for (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice(); voice != nullptr;
                 voice = voice->NextActive())
                voice->state = BVoice::kStopped, voice->retire = true;
        engine->GetRenderPipeline().RenderBlock(pointers, 64, true);
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice(), nullptr);
    EXPECT_EQ(outputs[0][0], 0.0f); // every tail has ended
}

} // namespace
