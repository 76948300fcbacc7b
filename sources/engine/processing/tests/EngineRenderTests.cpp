/*
 * Drives a BEngine directly, without an audio device, and compares what lands in plain float
 * buffers with exact values. The fixture builds an instrument, replaces its voice renderer with
 * one of two synthetic ones, and hands out voices whose keys and velocities follow from their
 * index, so the expected output can be computed by hand. Tests then call RenderBlock or
 * ProcessHostBuffer and read both the samples and the counters and states in the engine's render
 * state. Splitting, the voice stack and the channel buffer are checked on their own, without an
 * engine. Where a test concerns locking, the test thread plays the audio thread, so nothing
 * advances unless it renders.
 */
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BSample.h"
#include "engine/processing/BChannelBuffer.h"
#include "engine/processing/BProcessingLock.h"
#include "engine/processing/BVoice.h"
#include "engine/processing/BVoiceStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using RS = BEngineRenderState;

// A voice that plays a sine of its own: the key sets the frequency, the
// velocity the level; the values are not exactly representable so the sum of
// several voices depends on the order in which it is formed.
void sineVoice(BEngine&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
               int32_t frames, bool firstWriter)
{
    for (int32_t c = 0; c < voice.destinationChannels; ++c) {
        for (int32_t i = 0; i < frames; ++i) {
            // The phase runs on from voice.position, so the wave continues across block borders.
            // Adding c shifts each channel by one radian, which makes the channels differ, and key
            // + 1 keeps key 0 from being constant.
            const float x = 0.03f * static_cast<float>(voice.velocity) / 127.0f *
                            std::sin(0.0123f * static_cast<float>((voice.key + 1) * (voice.position + i)) + c);
            // The first writer must overwrite, because the destination may still hold old samples;
            // later writers add to what is there.
            destination[c][i] = firstWriter ? x : destination[c][i] + x;
        }
    }
    // Advanced once, after the channel loop: inside it, the second channel would start a block too
    // late.
    voice.position += frames;
}

// Writes 1.0 into every destination frame; a fade-out ends at once.
void unitVoice(BEngine&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
               int32_t frames, bool firstWriter)
{
    // Only the state changes here. The loop below still writes this block, so a voice that ends
    // now contributes full 1.0 samples once more, which gives the fade tests a constant signal to
    // scale.
    if (voice.state == BVoice::kFadingOut && voice.stopAfterFade)
        voice.state = BVoice::kStopped;
    for (int32_t c = 0; c < voice.destinationChannels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            destination[c][i] = firstWriter ? 1.0f : destination[c][i] + 1.0f;
}

// Shared setup for the tests that need an engine. MakeEngine must come first; StartVoices then
// adds voices, and the test may adjust them or the render state before the first block.
class EngineRenderTest : public EngineTest {
protected:
    // Host-side output buffers filled with 7.0, a value no test expects, so a frame the engine
    // fails to write shows up. The pointers refer to the vectors' own storage, so the vectors must
    // not be resized and a Host must not be copied. Pointers beyond count stay null.
    struct Host {
        std::vector<std::vector<float>> channels;
        float* pointers[RS::kMaxChannels] = {};
        explicit Host(int32_t count, int32_t frames = 1024)
            : channels(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(frames), 7.0f))
        {
            for (int32_t h = 0; h < count; ++h)
                pointers[h] = channels[static_cast<size_t>(h)].data();
        }
    };

    // Each entry of blocks is the channel count of one output block: {2} is one stereo block, {1,
    // 1} two mono ones. The function returns a value, so it can only use EXPECT; a failed Prepare
    // is reported but the test goes on.
    std::unique_ptr<BInstrument> MakeEngine(int32_t threads, std::vector<int16_t> blocks = {2},
                                            RS::VoiceRenderer renderer = &sineVoice)
    {
        SetThreads(threads);
        auto engine = std::make_unique<BInstrument>(nullptr);
        engine->SetVoiceCapacity(64);
        EXPECT_EQ(engine->Prepare(), 0);
        BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
        // The partitions are set before PrepareRender, so that it sees the final channel layout.
        for (size_t b = 0; b < blocks.size(); ++b)
            outputs.partitions[b].numChannels = blocks[b];
        EXPECT_EQ(engine->PrepareRender(), 0);
        engine->GetRenderState().voiceRenderer = renderer;
        return engine;
    }

    // Takes at most the 64 voices MakeEngine allows for. A failed ASSERT leaves only this helper,
    // not the calling test.
    static void StartVoices(BEngine& engine, int32_t count)
    {
        for (int32_t k = 0; k < count; ++k) {
            BVoice* voice = engine.AcquireVoice();
            ASSERT_NE(voice, nullptr);
            // 7 and 90 share no factor, so the first 90 voices get different keys from 20 to 109;
            // voice 13 wraps to 20 + 91 % 90 = 21. The velocities likewise run through 40 to 126.
            voice->key = 20 + (k * 7) % 90;
            voice->velocity = 40 + (k * 13) % 87;
            voice->keyHeld = true;
            voice->destination = 0;
        }
    }
};

TEST(SplitHostBuffer, CutsIntoEqualPartsOfAtMost1024Frames)
{
    struct Case {
        int32_t frames, parts, partFrames;
    };
    for (const Case& c : {Case{2048, 2, 1024}, Case{1500, 2, 750}, Case{1025, 2, 513}, Case{1024, 1, 1024},
                          Case{1, 1, 1}, Case{3073, 4, 769}, Case{0, 0, 0}}) {
        // Preset to -1 so that the zero-frame case proves that 0 is really written.
        int32_t partFrames = -1;
        EXPECT_EQ(BEngine::SplitHostBuffer(c.frames, partFrames), c.parts) << c.frames;
        EXPECT_EQ(partFrames, c.partFrames) << c.frames;
        if (c.parts > 0) {
            // The part length is rounded up, so the last part takes the rest: 3073 frames give 4
            // parts of 769, and the last has 3073 - 3 * 769 = 766.
            const int32_t last = c.frames - (c.parts - 1) * partFrames;
            EXPECT_GT(last, 0);
            EXPECT_LE(last, partFrames);
        }
    }
}

TEST(VoiceStack, PopsWhatWasPushedLastFirstAndAdvancesTheTag)
{
    BVoice a, b;
    BVoiceStack stack;
    stack.Push(&a);
    stack.Push(&b);
    EXPECT_EQ(stack.GetTag(), 2);
    EXPECT_EQ(stack.Pop(), &b);
    EXPECT_EQ(stack.PopSingle(), &a);
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_TRUE(stack.IsEmpty());
    // The same voice pushed again carries a new tag: an old head word is stale.
    stack.Push(&a);
    // Three steps beyond the 2 above match the two pops that returned a voice and this push; the
    // Pop on the empty stack adds none.
    EXPECT_EQ(stack.GetTag(), 5);
}

TEST(ChannelBuffer, AccumulateZeroExtendsAndIgnoresOtherShapes)
{
    float dst[8] = {1, 1, 9, 9, 2, 2, 9, 9};
    float src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BChannelBuffer into{dst, 4, 2, 2};
    BChannelBuffer from{src, 4, 2, 3};
    BChannelBuffer::Accumulate(into, from);
    EXPECT_EQ(into.usedFrames, 3);
    // Two channels, each 4 floats apart. Frames 0 and 1 are summed; frame 2 lies past the old used
    // length of 2, so its stale 9 counts as zero and the result is just 3 and 7. Frame 3 is past
    // both lengths and keeps its 9.
    const float expected[8] = {2, 3, 3, 9, 7, 8, 7, 9};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(dst[i], expected[i]) << i;
    // One channel instead of two: the call must leave the destination as it was.
    BChannelBuffer other{src, 8, 1, 3};
    BChannelBuffer::Accumulate(into, other);
    EXPECT_EQ(dst[0], 2.0f);
}

TEST_F(EngineRenderTest, AHostBufferIsRenderedAsEqualSubBlocksAtTheirOffsets)
{
    auto engine = MakeEngine(1, {2}, &unitVoice);
    StartVoices(*engine, 1);
    Host host(2, 1500);
    engine->ProcessHostBuffer(host.pointers, 1500);
    EXPECT_EQ(engine->GetRenderState().blocksRendered.load(), 2);
    EXPECT_EQ(engine->GetRenderState().maxBlockFrames, 750);
    // If the second part were written at offset 0 instead of 750, the tail would still read 7.0.
    for (int32_t i = 0; i < 1500; ++i)
        ASSERT_EQ(host.channels[0][i], 1.0f) << i;
}

TEST_F(EngineRenderTest, OutputIsIdenticalBitForBitWhateverTheThreadCount)
{
    std::vector<std::vector<float>> reference;
    // The single-threaded run comes first and becomes the reference for the others.
    for (int32_t threads : {1, 2, 4, 16}) {
        auto engine = MakeEngine(threads);
        StartVoices(*engine, 37);
        Host host(2);
        std::vector<float> rendered;
        for (int32_t block = 0; block < 6; ++block) {
            engine->RenderBlock(host.pointers, 512, true);
            rendered.insert(rendered.end(), host.channels[0].begin(), host.channels[0].begin() + 512);
            rendered.insert(rendered.end(), host.channels[1].begin(), host.channels[1].begin() + 512);
        }
        EXPECT_EQ(engine->GetRenderState().voicesRendered.load(), 6 * 37);
        if (reference.empty()) {
            reference.push_back(rendered);
            // Guards against a run of pure silence, which would match itself at any thread count.
            float energy = 0.0f;
            for (float x : rendered)
                energy += x * x;
            EXPECT_GT(energy, 0.0f);
        } else {
            // The sizes must agree before memcmp, which would otherwise read past the shorter
            // vector. Comparing bytes also tells 0.0 from -0.0, which == would not.
            ASSERT_EQ(rendered.size(), reference[0].size());
            EXPECT_EQ(std::memcmp(rendered.data(), reference[0].data(), rendered.size() * sizeof(float)), 0)
                << threads << " threads";
        }
    }
}

TEST_F(EngineRenderTest, AFadeOutRequestGivesOneLinearlyFadedBlockThenSilence)
{
    auto engine = MakeEngine(1, {2}, &unitVoice);
    StartVoices(*engine, 1);
    Host host(2, 256);
    engine->GetRenderState().renderState.store(RS::kFadeOutRequested);
    engine->RenderBlock(host.pointers, 256, true);
    // The unit signal makes the samples equal the gain: 1.0 at frame 0, 0.5 at frame 128 and 1/256
    // at frame 255. Zero is reached only in the next block.
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ(host.channels[1][i], 1.0f - i / 256.0f) << i;
    EXPECT_EQ(engine->GetRenderState().renderState.load(), RS::kStopped);
    EXPECT_TRUE(engine->GetRenderState().stopAckEvent.tryWait());
    engine->RenderBlock(host.pointers, 256, true);
    for (float x : host.channels[1])
        ASSERT_EQ(x, 0.0f);
}

TEST_F(EngineRenderTest, ProcessingLockDuringAudioFadesVoicesAndStopsUntilReleased)
{
    auto engine = MakeEngine(1, {2}, &unitVoice);
    StartVoices(*engine, 2);
    Host host(2, 256);
    engine->RenderBlock(host.pointers, 256, true);
    EXPECT_EQ(host.channels[0][100], 2.0f);

    // The test thread is the audio thread; the lock comes from another thread
    // and waits for the blocks that retire the voices and acknowledge.
    std::future<int32_t> lock = std::async(std::launch::async, [&] { return engine->LockProcessing(false); });
    // The short wait only polls. Blocks have to keep coming while the other thread is inside
    // LockProcessing, or its request would find no audio to fade.
    while (lock.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        engine->RenderBlock(host.pointers, 256, true);
        engine->GetAudioTaskQueue().ProcessPending();
    }
    EXPECT_EQ(lock.get(), 0);
    // Shows that the lock completed through the handshake and not because a task ran out of time.
    EXPECT_EQ(engine->GetAudioTaskQueue().GetTimeoutCount(), 0u);
    EXPECT_EQ(engine->GetFirstActiveVoice(), nullptr);
    EXPECT_EQ(engine->GetRenderState().renderState.load(), RS::kStopped);
    for (int32_t block = 0; block < 3; ++block) {
        engine->RenderBlock(host.pointers, 256, true);
        for (float x : host.channels[0])
            ASSERT_EQ(x, 0.0f);
    }
    engine->UnlockProcessing();
    EXPECT_EQ(engine->GetRenderState().renderState.load(), RS::kRunning);
}

TEST_F(EngineRenderTest, NestedLocksWithoutAudioStopAtOnceAndRestartOnce)
{
    auto engine = MakeEngine(1);
    StartVoices(*engine, 3);
    // No block has been rendered yet, so the lock can be taken on this same thread without
    // waiting. The return value is the number of locks held before the call: 0, then 1.
    EXPECT_EQ(engine->LockProcessing(false), 0);
    EXPECT_EQ(engine->LockProcessing(false), 1);
    EXPECT_EQ(engine->GetFirstActiveVoice(), nullptr);
    EXPECT_EQ(engine->GetRenderState().renderState.load(), RS::kStopped);
    engine->UnlockProcessing();
    EXPECT_EQ(engine->GetRenderState().renderState.load(), RS::kStopped);
    engine->UnlockProcessing();
    EXPECT_EQ(engine->GetRenderState().renderState.load(), RS::kRunning);
    engine->UnlockProcessing(); // without a lock: stays at 0
    EXPECT_EQ(engine->GetRenderState().processingLockCount.load(), 0);
}

TEST_F(EngineRenderTest, OverloadProtectionWaitsForWarmupAndStaysOffInModeZero)
{
    for (int32_t mode : {0, 3}) {
        auto engine = MakeEngine(1);
        StartVoices(*engine, 8);
        RS& state = engine->GetRenderState();
        state.overloadVoiceKillMode.store(mode);
        // Pretend every block costs far more than its real time.
        Host host(2);
        // Fifteen blocks of 500 frames fill the warm-up of 7500 exactly, so the sixteenth block,
        // after the loop, is the first that may kill voices. The cost is set anew before each
        // block, so the pretence does not depend on what rendering left there.
        for (int32_t frames = 0; frames < 7500; frames += 500) {
            state.voiceMsPerFrame = 1000.0;
            engine->RenderBlock(host.pointers, 500, true);
            EXPECT_EQ(state.overloadKills.load(), 0) << "mode " << mode << " at " << frames;
        }
        // Holds for both modes: the warm-up is counted even in mode 0.
        EXPECT_EQ(state.overloadWarmupFrames, 7500);
        state.voiceMsPerFrame = 1000.0;
        engine->RenderBlock(host.pointers, 500, true);
        if (mode == 0) {
            EXPECT_EQ(state.overloadKills.load(), 0);
        } else {
            EXPECT_GT(state.overloadKills.load(), 0);
            EXPECT_TRUE(state.overloadFlag.load());
        }
    }
}

TEST_F(EngineRenderTest, SynchronousStreamingTurnsTheOverloadProtectionOff)
{
    auto engine = MakeEngine(1);
    StartVoices(*engine, 4);
    RS& state = engine->GetRenderState();
    state.overloadVoiceKillMode.store(1);
    state.synchronousStreamingRequest.store(true);
    // The warm-up is preset as complete, so it cannot be the reason for the zero kills.
    state.overloadWarmupFrames = RS::kOverloadWarmupFrames;
    Host host(2);
    state.voiceMsPerFrame = 1000.0;
    engine->RenderBlock(host.pointers, 512, true);
    EXPECT_EQ(state.overloadKills.load(), 0);
}

TEST_F(EngineRenderTest, HostOutputsFedByNoneAreZeroedAndSharedOnesSummed)
{
    // Two output blocks of one channel each, both routed into host output 1.
    auto engine = MakeEngine(1, {1, 1}, &unitVoice);
    RS& state = engine->GetRenderState();
    // Indexed by the engine's output channels counted across blocks: 0 is the first mono block, 1
    // the second. Both point to host output 1, leaving 0 and 2 unfed.
    state.hostChannel[0] = 1;
    state.hostChannel[1] = 1;
    StartVoices(*engine, 2);
    BVoice* second = engine->GetFirstActiveVoice()->NextActive();
    second->destination = 1;
    Host host(3, 128);
    engine->RenderBlock(host.pointers, 128, true);
    for (int32_t i = 0; i < 128; ++i) {
        EXPECT_EQ(host.channels[0][i], 0.0f);
        EXPECT_EQ(host.channels[1][i], 2.0f);
        EXPECT_EQ(host.channels[2][i], 0.0f);
    }
}

TEST_F(EngineRenderTest, MasterVolumeChangeIsRampedOnEveryOutputAlike)
{
    auto engine = MakeEngine(1, {2}, &unitVoice);
    StartVoices(*engine, 1);
    RS& state = engine->GetRenderState();
    Host host(2, 256);
    engine->RenderBlock(host.pointers, 256, true);
    EXPECT_EQ(host.channels[0][255], 1.0f);

    state.masterTargetVolume.store(0.5f);
    engine->RenderBlock(host.pointers, 256, true);
    // Repeats the ramp frame by frame: the gain is applied first and then moves a fixed fraction
    // of the remaining distance, so frame 0 still plays at 1.0 and the target is approached but
    // not reached within 256 frames.
    float g = 1.0f;
    for (int32_t i = 0; i < 256; ++i) {
        EXPECT_FLOAT_EQ(host.channels[0][i], g) << i;
        // Exact equality: stepping the gain once per channel instead of once per frame would make
        // the two outputs differ.
        EXPECT_EQ(host.channels[0][i], host.channels[1][i]);
        g += (0.5f - g) * RS::kRampStep;
    }
    EXPECT_LT(state.masterCurrentVolume, 1.0f);
    EXPECT_GT(state.masterCurrentVolume, 0.5f);

    // Back at unity the master stage stops at once.
    state.masterTargetVolume.store(1.0f);
    // The stored volume is still below 1.0, yet the next block plays at exactly 1.0 and leaves it
    // unchanged, so a return to unity is a jump and not a ramp.
    const float kept = state.masterCurrentVolume;
    engine->RenderBlock(host.pointers, 256, true);
    EXPECT_EQ(host.channels[0][0], 1.0f);
    EXPECT_EQ(state.masterCurrentVolume, kept);
}

TEST_F(EngineRenderTest, StoppedVoicesAreRetiredInTheNextBlock)
{
    auto engine = MakeEngine(1);
    StartVoices(*engine, 3);
    BVoice* first = engine->GetFirstActiveVoice();
    first->state = BVoice::kStopped;
    Host host(2);
    engine->RenderBlock(host.pointers, 64, true);
    // Retiring takes two blocks: the first only marks the stopped voice, the second takes it off
    // the active list.
    EXPECT_TRUE(first->retire);
    engine->RenderBlock(host.pointers, 64, true);
    int32_t active = 0;
    for (BVoice* voice = engine->GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
        ++active;
    EXPECT_EQ(active, 2);
    EXPECT_EQ(engine->GetRenderState().activeVoiceCount, 2);
}

TEST_F(EngineRenderTest, ForceReleaseFadesOrStopsAVoiceWithoutItsSample)
{
    auto engine = MakeEngine(1);
    StartVoices(*engine, 1);
    BVoice* voice = engine->GetFirstActiveVoice();
    // With no sample attached the voice is faded over 10 ms and stops afterwards.
    engine->ForceReleaseVoice(voice);
    EXPECT_EQ(voice->state, BVoice::kFadingOut);
    EXPECT_FLOAT_EQ(voice->fadeTimeMs, 10.0f);
    EXPECT_EQ(voice->fadeFramesLeft, -1);
    EXPECT_TRUE(voice->stopAfterFade);

    BSample sample(BPath(), BSample::kFileWav);
    // With a sample that is not loaded there is nothing to fade, so the voice is stopped and
    // marked for retirement at once.
    sample.flags = 0; // not loaded
    voice->sample = &sample;
    voice->state = BVoice::kPlaying;
    engine->ForceReleaseVoice(voice);
    EXPECT_EQ(voice->state, BVoice::kStopped);
    EXPECT_TRUE(voice->retire);
    // The sample is a local declared after the engine and is destroyed before it, so the voice
    // must not keep pointing at it.
    voice->sample = nullptr;
}

} // namespace
