/*
 * Renders audio blocks through an engine and compares the samples and the engine state they leave
 * with values worked out by hand. Most tests build the engine with a fixture, take voices directly
 * from its voice renderer instead of playing notes, and install a small render function whose
 * output is known in advance. They then render single blocks through the pipeline, or a whole host
 * buffer through ProcessBlock, and read the host channels, counters and voice list. Requests and
 * voice flags take effect at block boundaries, so several tests need a second block before the
 * result shows. The lock tests add a second thread, because a lock taken while audio runs depends
 * on further blocks being rendered. A few tests need no engine and check buffer splitting, buffer
 * sums, the keyboard queue and memory locking by themselves.
 */
#include "engine/core/BInstrument.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/core/BProcessingLock.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/face/BBusSection.h"
#include "engine/units/BContMod.h"
#include "engine/units/BContModTarget.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSample.h"
#include "engine/processing/BChannelBuffer.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BHostBufferCuts.h"
#include "engine/processing/BKeyboardEventQueue.h"
#include "engine/renderdata/BVoice.h"
#include "formats/files/BAppSettings.h"
#include "platform/MappedRegion.h"
#include "platform/MemoryLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

using RS = BEngineRenderState;

// A voice that plays a sine of its own: the key sets the frequency, the
// velocity the level; the values are not exactly representable so the sum of
// several voices depends on the order in which it is formed.
void sineVoice(BVoiceRenderer&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
               int32_t frames, bool firstWriter)
{
    // The channel number shifts the phase, so left and right differ and a mix-up of channels
    // changes the result. At frame 0 of position 0 channel 0 starts at sin(0), channel 1 at
    // sin(1).
    for (int32_t c = 0; c < voice.destinationChannels; ++c) {
        for (int32_t i = 0; i < frames; ++i) {
            // The phase comes from position + i, not from i alone, so the wave runs on across
            // block borders. Velocity 127 gives the peak of 0.03, which keeps a sum of dozens of
            // voices small.
            const float x = 0.03f * static_cast<float>(voice.velocity) / 127.0f *
                            std::sin(0.0123f * static_cast<float>((voice.key + 1) * (voice.position + i)) + c);
            // The first writer overwrites, so the caller need not clear the buffer; later voices
            // add. Adding in both cases would mix in whatever the buffer held before.
            destination[c][i] = firstWriter ? x : destination[c][i] + x;
        }
    }
    // Moved on after the channel loop, because all channels of the block have to start from the
    // same position.
    voice.position += frames;
}

// Writes 1.0 into every destination frame; a fade-out ends at once.
void unitVoice(BVoiceRenderer&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
               int32_t frames, bool firstWriter)
{
    // Only the state changes here: the block in which the fade ends still gets its full 1.0 from
    // this function. A fade seen in the output therefore comes from the engine's own gain, not
    // from the voice.
    if (voice.state == BVoice::kFadingOut && voice.stopAfterFade)
        voice.state = BVoice::kStopped;
    // With n of these voices on one output and unity gain a sample reads exactly n, so the tests
    // can count voices in the output with an exact comparison.
    for (int32_t c = 0; c < voice.destinationChannels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            destination[c][i] = firstWriter ? 1.0f : destination[c][i] + 1.0f;
}

} // namespace

// Fixture for tests on one engine with chosen output blocks. The order is MakeEngine, then
// StartVoices, then changes to the voices or the render state, then rendering into a Host.
class EngineRenderTest : public EngineTest {
protected:
    // Host-side output buffers. The vectors own the samples and the pointer array is what the
    // render calls take, so a copied Host would still point into the original's storage.
    struct Host {
        std::vector<std::vector<float>> channels;
        // Entries past the requested count stay null. The count may not exceed kMaxChannels, as
        // the constructor does not check it.
        float* pointers[RS::kMaxChannels] = {};
        // The buffers start at 7.0, a value that no expected result uses, so a frame the engine
        // failed to write is told apart from one it set to zero.
        explicit Host(int32_t count, int32_t frames = 1024)
            : channels(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(frames), 7.0f))
        {
            for (int32_t h = 0; h < count; ++h)
                pointers[h] = channels[static_cast<size_t>(h)].data();
        }
    };

    // Builds an engine that is ready to render. Entry b of blocks is the channel count of output
    // block b: {2} makes one stereo block on host channels 0 and 1, {1, 1, 1} three mono ones.
    std::unique_ptr<BInstrument> MakeEngine(int32_t threads, std::vector<int16_t> blocks = {2},
                                            RS::VoiceRenderer renderer = &sineVoice)
    {
        // Set before the engine is constructed and prepared, so that both already see the wanted
        // thread count.
        SetThreads(threads);
        auto engine = std::make_unique<BInstrument>(nullptr);
        engine->SetVoiceCapacity(64);
        // EXPECT rather than ASSERT, since this function returns a value and a googletest ASSERT
        // can only be used where a plain return is allowed. A failure is reported but the function
        // carries on.
        EXPECT_EQ(engine->Prepare(), 0);
        BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
        // The partitions are sized between Prepare and PrepareRender, so the render preparation
        // sees the final layout. Partitions beyond the given list keep what they had.
        for (size_t b = 0; b < blocks.size(); ++b)
            outputs.partitions[b].numChannels = blocks[b];
        EXPECT_EQ(engine->PrepareRender(), 0);
        // Installed last, over whatever the preparation left in place. The preview test passes
        // null here and gets the sample's own frames as output.
        engine->GetRenderState().voiceRenderer = renderer;
        return engine;
    }

    // Puts count voices on output block 0. The ASSERT in here leaves this helper only, so the
    // calling test goes on with fewer voices if the pool runs out; MakeEngine's capacity is 64.
    static void StartVoices(BEngine& engine, int32_t count)
    {
        for (int32_t k = 0; k < count; ++k) {
            BVoice* voice = BEngineTestAccess::VoiceRenderer(engine).AcquireVoice();
            ASSERT_NE(voice, nullptr);
            // 7 and 90 share no factor, so the first 90 voices get different keys from 20 to 109:
            // voice 0 gets 20, voice 1 gets 27, voice 13 gets 20 + 91 % 90 = 21.
            voice->key = 20 + (k * 7) % 90;
            // Runs through 40 to 126 without repeating for 87 voices, so the voices of sineVoice
            // differ in level as well as in pitch.
            voice->velocity = 40 + (k * 13) % 87;
            voice->keyHeld = true;
            // A small destination is the index of an output block and bypasses the instrument and
            // bus stages. Voices made here carry no program, which those stages would need.
            voice->destination = 0;
        }
    }
};

// The number of parts is the frame count over 1024, rounded up, and the part length is the frame
// count over the parts, rounded up. 3073 frames need 4 parts, 3073 / 4 = 768.25 gives 769, and the
// last part has 3073 - 3 * 769 = 766.
TEST(SplitHostBuffer, CutsIntoEqualPartsOfAtMost1024Frames)
{
    struct Case {
        int32_t frames, parts, partFrames;
    };
    for (const Case& c : {Case{2048, 2, 1024}, Case{1500, 2, 750}, Case{1025, 2, 513}, Case{1024, 1, 1024},
                          Case{1, 1, 1}, Case{3073, 4, 769}, Case{0, 0, 0}}) {
        // Starts at -1 so that the zero-frame case proves the function writes its 0 and does not
        // leave the argument alone.
        int32_t partFrames = -1;
        EXPECT_EQ(BHostBufferCuts::SplitHostBuffer(c.frames, partFrames), c.parts) << c.frames;
        EXPECT_EQ(partFrames, c.partFrames) << c.frames;
        if (c.parts > 0) {
            // The last part takes the rest. It may be shorter than the others but not empty or
            // longer: 1025 frames split into 513 and 512.
            const int32_t last = c.frames - (c.parts - 1) * partFrames;
            EXPECT_GT(last, 0);
            EXPECT_LE(last, partFrames);
        }
    }
}

// Both buffers have room for 4 frames per channel and 2 channels, so channel 1 starts at index 4.
// The target has 2 frames in use and the source 3.
TEST(ChannelBuffer, AccumulateZeroExtendsAndIgnoresOtherShapes)
{
    float dst[8] = {1, 1, 9, 9, 2, 2, 9, 9};
    float src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BChannelBuffer into{dst, 4, 2, 2};
    BChannelBuffer from{src, 4, 2, 3};
    // Frames 0 and 1 are summed, 1 + 1 and 1 + 2. Frame 2 lies past the target's used length and
    // counts as silence there, so it becomes 3 and not 9 + 3. Frame 3 is used by neither and keeps
    // its 9.
    BChannelBuffer::Accumulate(into, from);
    EXPECT_EQ(into.usedFrames, 3);
    const float expected[8] = {2, 3, 3, 9, 7, 8, 7, 9};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(dst[i], expected[i]) << i;
    // The same memory described as one channel of 8 frames. The shapes differ, so nothing is
    // added: dst[0] stays at 2, where a sum would have made it 3.
    BChannelBuffer other{src, 8, 1, 3};
    BChannelBuffer::Accumulate(into, other);
    EXPECT_EQ(dst[0], 2.0f);
}

#if defined(__SSE__)
// A caller outside the host's audio mode still renders with denormals
// flushed: the block turns flush-to-zero and denormals-are-zero on itself.
TEST_F(EngineRenderTest, ABlockOutsideTheHostsAudioModeFlushesDenormals)
{
    auto engine = MakeEngine(1, {2}, &unitVoice);
    StartVoices(*engine, 1);
    Host host(2, 64);
    // The control register belongs to the thread, so the test saves the value it was called with
    // and puts it back before checking anything.
    const uint32_t caller = _mm_getcsr();
    // 0x1F80 is the processor's default: exceptions masked, flush-to-zero (0x8000) and
    // denormals-are-zero (0x0040) both off.
    _mm_setcsr(0x1F80u);
    engine->ProcessBlock(host.pointers, 64);
    // Read straight after the call and before the restore, so it shows the mode in which the block
    // left the thread.
    const uint32_t during = _mm_getcsr();
    _mm_setcsr(caller);
    // 0x8040 is the two bits together. Masking leaves the exception flags and rounding bits out of
    // the comparison.
    EXPECT_EQ(during & 0x8040u, 0x8040u);
    // The last frame of the buffer, which shows that the voice was rendered over the full 64
    // frames in this mode.
    EXPECT_EQ(host.channels[0][63], 1.0f);
}
#endif

TEST_F(EngineRenderTest, AHostBufferIsRenderedAsEqualSubBlocksAtTheirOffsets)
{
    auto engine = MakeEngine(1, {2}, &unitVoice);
    StartVoices(*engine, 1);
    Host host(2, 1500);
    // 1500 frames exceed the 1024 of one block and become two blocks of 750. If the second were
    // written at offset 0, the frames from 750 on would still hold the 7.0 of the Host.
    engine->ProcessBlock(host.pointers, 1500);
    EXPECT_EQ(engine->GetRenderState().blocksRendered.load(), 2);
    EXPECT_EQ(engine->GetRenderState().maxBlockFrames, 750);
    for (int32_t i = 0; i < 1500; ++i)
        ASSERT_EQ(host.channels[0][i], 1.0f) << i;
}

// The sum of 37 floats depends on the order of the additions, so equal bits mean that the order of
// summing does not depend on which thread rendered which voice.
TEST_F(EngineRenderTest, OutputIsIdenticalBitForBitWhateverTheThreadCount)
{
    std::vector<std::vector<float>> reference;
    for (int32_t threads : {1, 2, 4, 16}) {
        auto engine = MakeEngine(threads);
        StartVoices(*engine, 37);
        Host host(2);
        std::vector<float> rendered;
        for (int32_t block = 0; block < 6; ++block) {
            // RenderBlock is called directly, so the 512 frames are one block and the counter
            // below can be predicted. The Host has 1024 frames, of which the first 512 are
            // collected.
            engine->GetRenderPipeline().RenderBlock(host.pointers, 512, true);
            rendered.insert(rendered.end(), host.channels[0].begin(), host.channels[0].begin() + 512);
            rendered.insert(rendered.end(), host.channels[1].begin(), host.channels[1].begin() + 512);
        }
        // Each of the 37 voices is rendered once per block, 222 in all. A voice lost or rendered
        // twice by the work sharing would show here even if the samples hid it.
        EXPECT_EQ(engine->GetRenderState().voicesRendered.load(), 6 * 37);
        // The first run, with one thread, is the reference; the later runs are compared with it.
        if (reference.empty()) {
            reference.push_back(rendered);
            float energy = 0.0f;
            for (float x : rendered)
                energy += x * x;
            // Silence would be identical for all thread counts, so the reference has to contain
            // sound for the comparison to mean anything.
            EXPECT_GT(energy, 0.0f);
        } else {
            ASSERT_EQ(rendered.size(), reference[0].size());
            // Compares bits rather than values: == would accept 0.0 against -0.0 and hide a
            // different order of operations.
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
    // The request is placed between two blocks and picked up by the next one, which fades, stops
    // the render state and signals the acknowledgement.
    engine->GetRenderState().renderState.store(RS::kFadeOutRequested);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    // The gain falls by 1/256 per frame: frame 0 is still 1.0, frame 128 is 0.5 and frame 255 is
    // 1/256. Zero would come at frame 256, which is the next block's first.
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ(host.channels[1][i], 1.0f - i / 256.0f) << i;
    EXPECT_EQ(engine->GetRenderState().renderState.load(), RS::kStopped);
    // tryWait takes the signal without blocking, so a missing acknowledgement fails the test and
    // does not hang it.
    EXPECT_TRUE(engine->GetRenderState().stopAckEvent.tryWait());
    // The stopped engine still has to write zeros; leaving the buffer alone would repeat the faded
    // block.
    engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    for (float x : host.channels[1])
        ASSERT_EQ(x, 0.0f);
}

TEST_F(EngineRenderTest, ProcessingLockDuringAudioFadesVoicesAndStopsUntilReleased)
{
    auto engine = MakeEngine(1, {2}, &unitVoice);
    StartVoices(*engine, 2);
    Host host(2, 256);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    EXPECT_EQ(host.channels[0][100], 2.0f);

    // The test thread is the audio thread; the lock comes from another thread
    // and waits for the blocks that retire the voices and acknowledge.
    std::future<int32_t> lock = std::async(std::launch::async, [&] { return engine->LockProcessing(false); });
    // Waiting 1 ms at a time paces the loop. Each turn renders a block and then runs the tasks the
    // locking thread has queued; without both, the lock would have nobody to answer it.
    while (lock.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
        engine->GetAudioTaskQueue().ProcessPending();
    }
    // LockProcessing returns the number of locks held before the call, so the first one gets 0.
    EXPECT_EQ(lock.get(), 0);
    // No timeout means the lock was answered by the blocks rendered above and did not give up
    // waiting for them.
    EXPECT_EQ(engine->GetAudioTaskQueue().GetTimeoutCount(), 0u);
    // The fade ends the voices as well as the sound: unitVoice reports kStopped in its fading
    // block, and the engine then takes the voices off the active list.
    EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice(), nullptr);
    EXPECT_EQ(engine->GetRenderState().renderState.load(), RS::kStopped);
    // While locked, blocks may still be requested and give silence. Several in a row show that the
    // engine does not start again by itself.
    for (int32_t block = 0; block < 3; ++block) {
        engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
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
    // No block has been rendered yet, so there is no audio thread to wait for, and the lock ends
    // the voices in the calling thread.
    EXPECT_EQ(engine->LockProcessing(false), 0);
    EXPECT_EQ(engine->LockProcessing(false), 1);
    EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice(), nullptr);
    EXPECT_EQ(engine->GetRenderState().renderState.load(), RS::kStopped);
    // Two locks are held, so the first release leaves one and the engine remains stopped; the
    // second brings the count to 0 and restarts it.
    engine->UnlockProcessing();
    EXPECT_EQ(engine->GetRenderState().renderState.load(), RS::kStopped);
    engine->UnlockProcessing();
    EXPECT_EQ(engine->GetRenderState().renderState.load(), RS::kRunning);
    engine->UnlockProcessing(); // without a lock: stays at 0
    EXPECT_EQ(engine->GetRenderState().processingLockCount.load(), 0);
}

// The protection measures voice cost, and the first blocks are no fair measure. It therefore
// counts 7500 rendered frames before it may end voices; mode 0 switches it off altogether.
TEST_F(EngineRenderTest, OverloadProtectionWaitsForWarmupAndStaysOffInModeZero)
{
    for (int32_t mode : {0, 3}) {
        auto engine = MakeEngine(1);
        StartVoices(*engine, 8);
        RS& state = engine->GetRenderState();
        state.overloadVoiceKillMode.store(mode);
        // Pretend every block costs far more than its real time.
        Host host(2);
        // 15 blocks of 500 frames make exactly the 7500 of the warm-up, so even the block that
        // completes it may not end a voice.
        for (int32_t frames = 0; frames < 7500; frames += 500) {
            // Set again before each block, so that the decision sees this cost whatever the
            // previous block left in the field.
            state.voiceMsPerFrame = 1000.0;
            engine->GetRenderPipeline().RenderBlock(host.pointers, 500, true);
            EXPECT_EQ(state.overloadKills.load(), 0) << "mode " << mode << " at " << frames;
        }
        // Expected in both modes: the warm-up is counted in mode 0 too, where it has no effect on
        // the voices.
        EXPECT_EQ(state.overloadWarmupFrames, 7500);
        state.voiceMsPerFrame = 1000.0;
        engine->GetRenderPipeline().RenderBlock(host.pointers, 500, true);
        if (mode == 0) {
            EXPECT_EQ(state.overloadKills.load(), 0);
        } else {
            EXPECT_GT(state.overloadKills.load(), 0);
            // The header sees the overload once.
            EXPECT_TRUE(engine->HostTransport().TakeCpuOverload());
            EXPECT_FALSE(engine->HostTransport().TakeCpuOverload());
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
    // The warm-up is marked as done and the mode is on, so the streaming request is the one thing
    // left that can keep the voices alive.
    state.overloadWarmupFrames = RS::kOverloadWarmupFrames;
    Host host(2);
    state.voiceMsPerFrame = 1000.0;
    engine->GetRenderPipeline().RenderBlock(host.pointers, 512, true);
    EXPECT_EQ(state.overloadKills.load(), 0);
}

// A block's load is its own time over its length, the time taken on one
// clock at both ends: some once voices play, and never more than the call
// took as the monotonic clock measures it around the block.
TEST_F(EngineRenderTest, TheBlockLoadIsNoMoreThanTheTimeAroundTheBlock)
{
    auto engine = MakeEngine(1);
    StartVoices(*engine, 4);
    RS& state = engine->GetRenderState();
    Host host(2, 512);
    // The real time that 512 frames last: 11.61 ms at 44100. The load is the time spent divided by
    // this, so 1.16 ms of work is a load of about 0.1.
    const double blockMs = 512.0 * 1000.0 / (state.sampleRate > 0.0f ? state.sampleRate : 44100.0f);
    double longest = 0.0;
    for (int32_t k = 0; k < 20; ++k) {
        // The clock is read outside the call, so the measured span contains the one the engine
        // takes inside it and is an upper bound for it.
        const auto before = std::chrono::steady_clock::now();
        engine->GetRenderPipeline().RenderBlock(host.pointers, 512, true);
        const auto after = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(after - before).count());
    }
    // With one thread the load is kept in entry 0. The peak may stem from any of the 20 blocks, so
    // it is compared with the longest call and not with the last.
    const float peak = state.threadLoadPeak[0].load();
    EXPECT_GT(peak, 0.0f);
    // The factor 1.0001 and the 1e-6 leave room for rounding, since the engine stores the load as
    // a float while the bound is computed in double.
    EXPECT_LE(peak, longest / blockMs * 1.0001 + 1e-6) << "longest call " << longest << " ms";
    EXPECT_GT(state.threadLoad[0].load(), 0.0f);
}

TEST_F(EngineRenderTest, HostOutputsFedByNoneAreZeroedAndSharedOnesSummed)
{
    // Three output blocks of one channel each: the channel map routes the
    // first two into host output 1 and the third nowhere.
    auto engine = MakeEngine(1, {1, 1, 1}, &unitVoice);
    BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
    // The index is the output channel, counted through the blocks, and the value is the host
    // output it goes to. With mono blocks the channel and the block number are the same.
    outputs.channelMap[0] = 1;
    outputs.channelMap[1] = 1;
    outputs.channelMap[2] = BOutputConfiguration::kNotConnected;
    StartVoices(*engine, 3);
    // The three voices are alike, so it does not matter which of them goes to which block. They
    // are told apart by their place in the active list.
    BVoice* second = engine->GetVoicePool().GetFirstActiveVoice()->NextActive();
    second->destination = 1;
    second->NextActive()->destination = 2;
    Host host(3, 128);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 128, true);
    // Host output 1 receives two blocks of 1.0, so 2.0. Outputs 0 and 2 receive none and must be
    // zeroed, or they would keep the 7.0; the third voice is heard nowhere.
    for (int32_t i = 0; i < 128; ++i) {
        EXPECT_EQ(host.channels[0][i], 0.0f);
        EXPECT_EQ(host.channels[1][i], 2.0f);
        EXPECT_EQ(host.channels[2][i], 0.0f);
    }
}

// A routing past the device's outputs folds back over them: on a device of
// two outputs, channels routed to device outputs 3 and 6 are heard on 1 and
// 2 with those routed there; on one of eight each on its own.
TEST_F(EngineRenderTest, ARoutingPastTheDevicesOutputsIsHeardFoldedOntoThem)
{
    struct Case {
        int32_t deviceOutputs;
        float expected[8];
    };
    // Routes are counted from 0, so outputs 3 and 6 are the values 2 and 5. With two device
    // outputs they fold to 2 % 2 = 0 and 5 % 2 = 1 and double the voices already there. With
    // eight, each of the four routes keeps a voice of its own.
    const Case cases[] = {{2, {2.0f, 2.0f, 0, 0, 0, 0, 0, 0}}, {8, {1.0f, 1.0f, 1.0f, 0, 0, 1.0f, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceOutputs);
        auto engine = MakeEngine(1, {1, 1, 1, 1}, &unitVoice);
        BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
        const int32_t routes[] = {0, 1, 2, 5};
        std::copy(std::begin(routes), std::end(routes), outputs.channelMap);
        engine->GetRenderState().deviceOutputs.store(c.deviceOutputs);
        StartVoices(*engine, 4);
        int32_t destination = 0;
        // Gives the four voices the output blocks 0 to 3 in list order, one voice for each route.
        for (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
            voice->destination = destination++;
        // The Host offers eight channels in both cases. The last of the 33 frames is the one
        // checked, so a write that ends too early shows as 7.0.
        Host host(8, 33);
        engine->GetRenderPipeline().RenderBlock(host.pointers, 33, true);
        for (int32_t h = 0; h < 8; ++h)
            EXPECT_EQ(host.channels[h][32], c.expected[h]) << "host output " << h + 1;
    }
}

// The gain moves towards the target by a fixed share of the remaining distance per frame. It is
// fast at first, slows down as it gets near, and does not jump at the block border.
TEST_F(EngineRenderTest, MasterVolumeChangeIsRampedOnEveryOutputAlike)
{
    auto engine = MakeEngine(1, {2}, &unitVoice);
    StartVoices(*engine, 1);
    RS& state = engine->GetRenderState();
    Host host(2, 256);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    EXPECT_EQ(host.channels[0][255], 1.0f);

    state.masterTargetVolume.store(0.5f);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    float g = 1.0f;
    // Repeats the ramp by hand. The sample is compared before g moves, so frame 0 still has the
    // old volume, and both channels must use the same g rather than advance it twice.
    for (int32_t i = 0; i < 256; ++i) {
        EXPECT_FLOAT_EQ(host.channels[0][i], g) << i;
        EXPECT_EQ(host.channels[0][i], host.channels[1][i]);
        g += (0.5f - g) * RS::kRampStep;
    }
    // After 256 frames the volume lies between the start and the target. It is kept in the state,
    // so that the next block can go on from there.
    EXPECT_LT(state.masterCurrentVolume, 1.0f);
    EXPECT_GT(state.masterCurrentVolume, 0.5f);

    // Back to unity it ramps from where it stood, and once there it rests:
    // a later change starts from unity, not from a value left behind.
    state.masterTargetVolume.store(1.0f);
    const float kept = state.masterCurrentVolume;
    engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    // The first frame continues at the kept value. Starting again from 0.5 or 1.0 would be an
    // audible step.
    EXPECT_FLOAT_EQ(host.channels[0][0], kept);
    EXPECT_GT(state.masterCurrentVolume, kept);
    for (int32_t block = 0; block < 100; ++block) engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    // Compared exactly: a ramp of this kind creeps up to its target, so the engine has to set it
    // to 1.0 once it is near enough. 100 blocks are 25600 frames, ample time for that.
    EXPECT_EQ(state.masterCurrentVolume, 1.0f);
    EXPECT_EQ(host.channels[0][0], 1.0f);
    EXPECT_EQ(host.channels[0][255], 1.0f);
}

// Ending a voice takes two blocks. The first finds the state kStopped and marks the voice for
// retirement, the second takes it off the active list.
TEST_F(EngineRenderTest, StoppedVoicesAreRetiredInTheNextBlock)
{
    auto engine = MakeEngine(1);
    StartVoices(*engine, 3);
    BVoice* first = engine->GetVoicePool().GetFirstActiveVoice();
    first->state = BVoice::kStopped;
    Host host(2);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_TRUE(first->retire);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    int32_t active = 0;
    for (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
        ++active;
    // The list and the counter are checked separately, since they have to agree: three voices less
    // the retired one.
    EXPECT_EQ(active, 2);
    EXPECT_EQ(engine->GetRenderState().activeVoiceCount, 2);
}

TEST_F(EngineRenderTest, ForceReleaseFadesOrStopsAVoiceWithoutItsSample)
{
    auto engine = MakeEngine(1);
    StartVoices(*engine, 1);
    BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice();
    // Without a sample the voice gets a fade of 10 ms and is to stop when it is over, so it is
    // still active after the call.
    BEngineTestAccess::VoiceRenderer(*engine).ForceReleaseVoice(voice);
    EXPECT_EQ(voice->state, BVoice::kFadingOut);
    EXPECT_FLOAT_EQ(voice->fadeTimeMs, 10.0f);
    EXPECT_EQ(voice->fadeFramesLeft, -1);
    EXPECT_TRUE(voice->stopAfterFade);

    BSample sample(BPath(), BSample::kFileWav);
    // With the flags cleared the sample has no data to fade, so the voice goes straight to
    // kStopped and is marked for retirement.
    sample.flags = 0; // not loaded
    voice->sample = &sample;
    voice->state = BVoice::kPlaying;
    BEngineTestAccess::VoiceRenderer(*engine).ForceReleaseVoice(voice);
    EXPECT_EQ(voice->state, BVoice::kStopped);
    EXPECT_TRUE(voice->retire);
    // The sample is a local that is destroyed before the engine, which was declared first.
    // Clearing the pointer keeps the voice from referring to it while the engine shuts down.
    voice->sample = nullptr;
}

// Two instruments: slot 0 (program 0) on output block 0, slot 1 (program 128)
// on output block 1; bus 5 of program 0 has its own output, block 1.
class EngineStageTest : public EngineRenderTest {
protected:
    // Takes the place of MakeEngine in these tests. Two stereo blocks put block 0 on host channels
    // 0 and 1 and block 1 on channels 2 and 3.
    std::unique_ptr<BInstrument> MakeRack(int32_t threads, RS::VoiceRenderer renderer)
    {
        auto engine = MakeEngine(threads, {2, 2}, renderer);
        // Program indices run through the slots in groups of 128, so program 0 is the first of
        // slot 0 and program 128 the first of slot 1.
        programs[0] = engine->GetRack()->CreateProgram(0);
        programs[1] = engine->GetRack()->CreateProgram(128);
        EXPECT_NE(programs[0], nullptr);
        EXPECT_NE(programs[1], nullptr);
        engine->GetRack()->GetSlot(1)->outputIndex = 1;
        programs[0]->GetBus(5)->output = 1;
        // Unity main buses: the stage sums then count voices.
        for (BProgram* program : programs)
            program->volume = 1.0f;
        return engine;
    }

    // Starts a voice of an instrument in slot 0 or 1. MakeRack has to come first, because the
    // program pointers used here are filled there.
    BVoice* StartVoice(BEngine& engine, int32_t slot, int32_t destination, int32_t key = 60)
    {
        BVoice* voice = BEngineTestAccess::VoiceRenderer(engine).AcquireVoice();
        EXPECT_NE(voice, nullptr);
        // The voice finds its slot through this index: 0 for slot 0 and 128 for slot 1. The slot
        // locks rely on it to pick the voices they end.
        voice->instrumentIndex = slot * 128;
        voice->program = programs[slot];
        voice->destination = destination;
        voice->key = key;
        // Gives levels from 50 to 119 depending on the key: key 60 gets 110 and key 70 gets 50.
        // Voices on different keys thus mostly differ in level too.
        voice->velocity = 50 + key % 70;
        voice->keyHeld = true;
        return voice;
    }

    // Programs of the engine MakeRack built last. They are null before that and must not be used
    // after that engine is gone.
    BProgram* programs[2] = {};
};

TEST_F(EngineStageTest, VoicesToOutputStagesAndBusesReachTheirOutputBlocks)
{
    auto engine = MakeRack(1, &unitVoice);
    StartVoice(*engine, 0, BVoice::kDestinationOutputStage);       // slot 0's own output stage: block 0
    StartVoice(*engine, 0, BVoice::kDestinationBusBase + 3);       // bus 3 feeds the output stage: block 0
    StartVoice(*engine, 0, BVoice::kDestinationBusBase + 3);
    StartVoice(*engine, 0, BVoice::kDestinationBusBase + 5);       // bus 5 has its own output: block 1
    StartVoice(*engine, 1, BVoice::kDestinationOutputStage + 7);   // slot 1's output stage: block 1
    Host host(6, 512);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 512, true);
    // Block 0 gets the slot's own voice and the two of bus 3, so 3. Block 1 gets bus 5 and slot 1,
    // so 2. Host channels 4 and 5 have no block and are zeroed.
    const float expected[6] = {3.0f, 3.0f, 2.0f, 2.0f, 0.0f, 0.0f};
    for (int32_t h = 0; h < 6; ++h)
        for (int32_t i = 0; i < 512; ++i)
            ASSERT_EQ(host.channels[h][i], expected[h]) << "host " << h << " frame " << i;
    // Five voices need four stages, because the two on bus 3 share one: slot 0's output, its bus
    // 3, its bus 5, and slot 1's output.
    EXPECT_EQ(engine->GetRenderState().stageCount, 4);
    EXPECT_EQ(engine->GetRenderState().stageOverflows.load(), 0);

    // Next block without the bus voices: their stages are gone, nothing stale remains.
    for (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
        if (voice->destination >= BVoice::kDestinationBusBase)
            voice->state = BVoice::kStopped, voice->retire = true;
    // Retires nothing yet: the flags are read at the start.
    engine->GetRenderPipeline().RenderBlock(host.pointers, 512, true);
    // This block drops the three bus voices, which leaves one voice in each instrument's output
    // stage. A bus buffer still being mixed in would show as more than 1.0.
    engine->GetRenderPipeline().RenderBlock(host.pointers, 512, true);
    EXPECT_EQ(host.channels[0][100], 1.0f);
    EXPECT_EQ(host.channels[2][100], 1.0f);
}

// A voice whose sample is still loading takes no stage and no lane, and the
// voices after it keep theirs; it is heard from the block its data is there.
TEST_F(EngineStageTest, AVoiceWaitingForItsSampleIsLeftOutUntilTheDataArrives)
{
    auto engine = MakeRack(1, &unitVoice);
    BSample sample(BPath(), BSample::kFileWav);
    BVoice* waiting = StartVoice(*engine, 0, BVoice::kDestinationOutputStage);
    // A newly made sample does not have the resident flag set, and this is what holds the voice
    // back.
    waiting->sample = &sample;
    StartVoice(*engine, 1, BVoice::kDestinationOutputStage);
    StartVoice(*engine, 1, BVoice::kDestinationOutputStage);
    Host host(4, 100);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 100, true);
    // Three voices are active but only slot 1's output stage is set up, and the voice counter says
    // 2. Slot 0's block is silent and slot 1's two voices are complete.
    EXPECT_EQ(engine->GetRenderState().stageCount, 1);
    EXPECT_EQ(engine->GetRenderState().voicesInLastBlock.load(), 2);
    // Steps of 33 look at frames 0, 33, 66 and 99, so both ends of the block are covered.
    for (int32_t i = 0; i < 100; i += 33) {
        EXPECT_EQ(host.channels[0][i], 0.0f) << "frame " << i;
        EXPECT_EQ(host.channels[2][i], 2.0f) << "frame " << i;
    }

    // Set between two blocks. The next one finds the data and takes the voice in, which adds slot
    // 0's stage and raises the count to 3, with no new start of the voice.
    sample.flags |= BSample::kFlagDataResident;
    engine->GetRenderPipeline().RenderBlock(host.pointers, 100, true);
    EXPECT_EQ(engine->GetRenderState().stageCount, 2);
    EXPECT_EQ(engine->GetRenderState().voicesInLastBlock.load(), 3);
    for (int32_t i = 0; i < 100; i += 33) {
        EXPECT_EQ(host.channels[0][i], 1.0f) << "frame " << i;
        EXPECT_EQ(host.channels[2][i], 2.0f) << "frame " << i;
    }
    // The sample goes out of scope before the engine does, so the voice has to let go of it here.
    waiting->sample = nullptr;
}

TEST_F(EngineStageTest, StageOutputIsIdenticalBitForBitWhateverTheThreadCount)
{
    // Mixes direct output blocks (0 and 1), output stages, and buses with and without an output of
    // their own, so sums are formed at several levels of the mix.
    const int32_t destinations[] = {0, BVoice::kDestinationOutputStage, BVoice::kDestinationBusBase + 2,
                                    BVoice::kDestinationBusBase + 5, 1};
    std::vector<float> reference;
    for (int32_t threads : {1, 3, 16}) {
        auto engine = MakeRack(threads, &sineVoice);
        // 2 slots and 5 destinations have no common factor, so ten voices in a row meet all ten
        // pairs. 45 voices give four or five to each pair, enough for several threads to share one
        // stage.
        for (int32_t k = 0; k < 45; ++k)
            StartVoice(*engine, k % 2, destinations[k % 5], 20 + (k * 7) % 90);
        Host host(4, 256);
        std::vector<float> rendered;
        for (int32_t block = 0; block < 4; ++block) {
            engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
            for (const auto& channel : host.channels)
                rendered.insert(rendered.end(), channel.begin(), channel.end());
        }
        if (reference.empty()) {
            reference = rendered;
            continue;
        }
        ASSERT_EQ(rendered.size(), reference.size());
        EXPECT_EQ(std::memcmp(rendered.data(), reference.data(), rendered.size() * sizeof(float)), 0)
            << threads << " threads";
    }
}

// Writes velocity / 4096 into every destination frame: exact sums.
void velocityVoice(BVoiceRenderer&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
                   int32_t frames, bool firstWriter)
{
    // Dividing a whole number by 4096, a power of two, is exact in a float, and so are the sums of
    // these values in the tests. Results can be compared with == whatever the order of adding.
    const float x = static_cast<float>(voice.velocity) / 4096.0f;
    for (int32_t c = 0; c < voice.destinationChannels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            destination[c][i] = firstWriter ? x : destination[c][i] + x;
}

TEST_F(EngineRenderTest, EveryInstrumentAndBusOfAFullRackReachesItsOwnOutput)
{
    // 128 mono output blocks: slot s's instrument on block s, its bus 3 on
    // block 64 + s. Two voices of a slot into its output stage and one into
    // the bus, each slot with levels of its own.
    for (int32_t threads : {1, 4, 16}) {
        auto engine = MakeEngine(threads, std::vector<int16_t>(128, 1), &velocityVoice);
        // 64 slots with three voices are 192 voices, more than the 64 MakeEngine allows for, so
        // the capacity is raised and the engine prepared again.
        engine->SetVoiceCapacity(256);
        ASSERT_EQ(engine->Prepare(), 0);
        for (int32_t slot = 0; slot < RS::kSlots; ++slot) {
            BProgram* program = engine->GetRack()->CreateProgram(slot * 128);
            ASSERT_NE(program, nullptr);
            engine->GetRack()->GetSlot(slot)->outputIndex = slot;
            program->volume = 1.0f;
            program->GetBus(3)->output = 64 + slot;
            // Target and running volume are set together. With the target alone the bus would ramp
            // in the first block and the exact comparison would fail.
            program->GetBus(3)->volume = program->GetBus(3)->currentVolume = 1.0f;
            const int32_t destinations[3] = {BVoice::kDestinationOutputStage, BVoice::kDestinationBusBase + 3,
                                              BVoice::kDestinationOutputStage};
            for (int32_t destination : destinations) {
                BVoice* voice = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
                ASSERT_NE(voice, nullptr);
                voice->instrumentIndex = slot * 128;
                voice->program = program;
                voice->destination = destination;
                // Each slot has levels of its own. Slot 0 uses 32 for its two instrument voices
                // and 1 for its bus voice, slot 63 uses 2048 and 64. The values may exceed 127,
                // since velocityVoice merely divides them.
                voice->velocity = destination == BVoice::kDestinationOutputStage ? 32 * (slot + 1) : slot + 1;
                voice->keyHeld = true;
            }
        }
        Host host(128, 256);
        // The second block has to repeat the first exactly, which it would not if stage buffers
        // kept anything from the block before.
        for (int32_t block = 0; block < 2; ++block) {
            engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
            for (int32_t slot = 0; slot < RS::kSlots; ++slot) {
                // Two voices of 32 * (slot + 1) / 4096 add up to 2 * (slot + 1) / 128. Slot 0
                // gives 0.015625 and slot 63 gives 1.0, so a neighbour's signal in the wrong block
                // is noticed.
                const float instrument = 2.0f * static_cast<float>(slot + 1) / 128.0f;
                const float bus = static_cast<float>(slot + 1) / 4096.0f;
                for (int32_t i = 0; i < 256; i += 51) {
                    ASSERT_EQ(host.channels[slot][i], instrument) << threads << " threads, slot " << slot;
                    ASSERT_EQ(host.channels[64 + slot][i], bus) << threads << " threads, bus of slot " << slot;
                }
            }
        }
        EXPECT_EQ(engine->GetRenderState().stageOverflows.load(), 0);
    }
}

TEST_F(EngineRenderTest, VoicesShareALaneOfTheirOwnStageWhenTheStageRowsRunDry)
{
    // 16 output blocks of 8 channels, four slots on each; per slot three
    // voices into the output stage and three into bus 3, which feeds it. The
    // stages' first buffers take half the rows, the further lanes ask for
    // twice what is left.
    std::vector<float> reference;
    for (int32_t threads : {1, 3, 16}) {
        auto engine = MakeEngine(threads, std::vector<int16_t>(16, 8), &velocityVoice);
        // 64 slots with six voices are 384 voices, again more than MakeEngine's 64.
        engine->SetVoiceCapacity(512);
        ASSERT_EQ(engine->Prepare(), 0);
        for (int32_t slot = 0; slot < RS::kSlots; ++slot) {
            BProgram* program = engine->GetRack()->CreateProgram(slot * 128);
            ASSERT_NE(program, nullptr);
            // Slots 0, 16, 32 and 48 share output block 0, and so on. Each has an output stage and
            // a bus stage of 8 channels, so the first buffers take 64 * 2 * 8 = 1024 rows.
            engine->GetRack()->GetSlot(slot)->outputIndex = slot % 16;
            program->volume = 1.0f;
            program->GetBus(3)->volume = program->GetBus(3)->currentVolume = 1.0f;
            for (int32_t k = 0; k < 6; ++k) {
                BVoice* voice = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
                ASSERT_NE(voice, nullptr);
                voice->instrumentIndex = slot * 128;
                voice->program = program;
                const bool bus = k % 2 == 1;
                voice->destination = bus ? BVoice::kDestinationBusBase + 3 : BVoice::kDestinationOutputStage;
                // Bus voices are twice as loud as the others. A slot then adds 3 * 1 + 3 * 2 = 9
                // times its number plus one, and a voice lost from either stage changes the sum.
                voice->velocity = (bus ? 2 : 1) * (slot + 1);
                voice->keyHeld = true;
            }
        }
        Host host(128, 128);
        std::vector<float> rendered;
        for (int32_t block = 0; block < 2; ++block) {
            engine->GetRenderPipeline().RenderBlock(host.pointers, 128, true);
            for (const auto& channel : host.channels)
                rendered.insert(rendered.end(), channel.begin(), channel.end());
        }
        // All rows are in use, so the shortage really occurred in this run. No overflow may be
        // counted, as the remaining voices share a lane of their stage and are not dropped.
        EXPECT_EQ(engine->GetRenderState().stageRowsUsed, RS::kStageRows) << threads << " threads";
        EXPECT_EQ(engine->GetRenderState().stageOverflows.load(), 0);
        // For block 0 the slots 0, 16, 32 and 48 give 9 * (1 + 17 + 33 + 49) = 900, so each of its
        // eight channels reads 900 / 4096.
        for (int32_t b = 0; b < 16; ++b) {
            int32_t levels = 0;
            for (int32_t slot = b; slot < RS::kSlots; slot += 16)
                levels += 9 * (slot + 1);
            for (int32_t c = 0; c < 8; ++c)
                ASSERT_EQ(host.channels[8 * b + c][77], static_cast<float>(levels) / 4096.0f)
                    << threads << " threads, block " << b << " channel " << c;
        }
        if (reference.empty())
            reference = rendered;
        else
            EXPECT_EQ(std::memcmp(rendered.data(), reference.data(), rendered.size() * sizeof(float)), 0)
                << threads << " threads";
    }
}

// No block has been rendered when the locks are taken, so the lock ends the voices in the calling
// thread and the list can be checked at once.
TEST_F(EngineStageTest, ProgramLockEndsOnlyItsSlotsVoicesAndNests)
{
    auto engine = MakeRack(1, &unitVoice);
    StartVoice(*engine, 0, BVoice::kDestinationOutputStage);
    StartVoice(*engine, 1, BVoice::kDestinationOutputStage);
    // This voice of slot 0 goes straight to output block 0 and past the slot's stages. The lock
    // has to end it too, since it goes by the voice's slot and not by its destination.
    StartVoice(*engine, 0, 0);
    // The rack has slots 0 to 63, so these are the nearest numbers outside on either side. The
    // voices of slots 0 and 1 must survive both calls.
    for (int32_t slot : {-1, 64}) { // outside the rack: nothing happens
        engine->GetProcessingLocks().LockProgram(slot);
        EXPECT_FALSE(engine->GetProcessingLocks().IsSlotLocked(slot));
    }
    // Locked twice on purpose: the locks are counted, and the slot is free again after as many
    // releases.
    engine->GetProcessingLocks().LockProgram(0);
    engine->GetProcessingLocks().LockProgram(0);
    EXPECT_TRUE(engine->GetProcessingLocks().IsSlotLocked(0));
    EXPECT_EQ(engine->GetRack()->GetSlot(0)->lockCount.load(), 2);
    int32_t left = 0;
    for (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
        EXPECT_EQ(voice->GetSlot(), 1);
        ++left;
    }
    EXPECT_EQ(left, 1);

    Host host(4, 128);
    // The other instrument plays on while slot 0 is locked: block 0 is silent and block 1 still
    // has its one voice.
    engine->GetRenderPipeline().RenderBlock(host.pointers, 128, true);
    EXPECT_EQ(host.channels[0][5], 0.0f);
    EXPECT_EQ(host.channels[2][5], 1.0f);

    engine->GetProcessingLocks().UnlockProgram(0);
    EXPECT_TRUE(engine->GetProcessingLocks().IsSlotLocked(0));
    engine->GetProcessingLocks().UnlockProgram(0);
    engine->GetProcessingLocks().UnlockProgram(0); // one too many: stays at 0
    EXPECT_EQ(engine->GetRack()->GetSlot(0)->lockCount.load(), 0);
}

TEST_F(EngineStageTest, ProgramLockEndsTheSlotsVoicesWhetherAudioRunsOrHasStopped)
{
    auto engine = MakeRack(1, &unitVoice);
    for (int32_t slot : {0, 0, 1, 1})
        StartVoice(*engine, slot, BVoice::kDestinationOutputStage);
    // Walks the active list, which the audio thread changes while it renders. It is therefore
    // called when no block can be running.
    auto slotVoices = [&](int32_t slot) {
        int32_t count = 0;
        for (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice(); voice != nullptr;
             voice = voice->NextActive())
            count += voice->GetSlot() == slot ? 1 : 0;
        return count;
    };

    // An audio thread renders host buffers until told to stop; the thread
    // itself lives on, as a host's would.
    Host host(4, 256);
    std::atomic<bool> stop{false};
    std::atomic<int32_t> buffers{0};
    std::promise<void> stopped;
    std::promise<void> end;
    // Signals that rendering is over and then waits, so the thread is still alive while the test
    // goes through the case without blocks.
    std::thread audio([&] {
        while (!stop.load()) {
            engine->ProcessBlock(host.pointers, 256);
            buffers.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stopped.set_value();
        end.get_future().wait();
    });
    // Two finished buffers make sure that audio is under way when the lock is taken; otherwise the
    // lock would find an engine that has not rendered yet.
    while (buffers.load() < 2)
        std::this_thread::yield();
    // Audio runs: its blocks end the slot's voices.
    engine->GetProcessingLocks().LockProgram(0);
    stop.store(true);
    // The voice list may be read once the audio thread has confirmed that it left its loop.
    // Setting the flag alone would not rule out a block still in progress.
    stopped.get_future().wait();
    EXPECT_EQ(slotVoices(0), 0);
    EXPECT_EQ(slotVoices(1), 2);
    // The zero shows that the first lock was served by running blocks. The second lock below is
    // the case in which none come.
    EXPECT_EQ(engine->GetAudioTaskQueue().GetTimeoutCount(), 0u);

    // The audio thread is gone without a word to the engine: no block comes
    // any more, so the lock ends the voices itself.
    std::future<void> lock = std::async(std::launch::async, [&] { engine->GetProcessingLocks().LockProgram(1); });
    // Run in another thread with a generous limit, so a lock that waits for a block that will not
    // come is reported as a failure.
    ASSERT_EQ(lock.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(engine->GetProcessingLocks().IsSlotLocked(1));
    EXPECT_EQ(slotVoices(1), 0);
    EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice(), nullptr);
    // Has to come before join: the audio thread waits for this promise and would otherwise not
    // end.
    end.set_value();
    audio.join();
}

// Blocks that go on while the engine is locked end no voice: a slot lock
// taken then still returns, and the slot's voices end between two blocks.
TEST_F(EngineStageTest, ProgramLockReturnsWhileTheLockedEngineEndsNoVoice)
{
    auto engine = MakeRack(1, &unitVoice);
    Host host(4, 256);
    std::atomic<bool> stop{false};
    std::atomic<int32_t> buffers{0};
    std::thread audio([&] {
        while (!stop.load()) {
            engine->ProcessBlock(host.pointers, 256);
            buffers.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (buffers.load() < 2)
        std::this_thread::yield();
    // Locks the whole engine while the audio thread goes on calling ProcessBlock. From here on its
    // blocks are silent and leave voices alone.
    EXPECT_EQ(engine->LockProcessing(false), 0);
    // The voices are started through the queue because the audio thread is still running; taking
    // them directly could collide with a block.
    BAudioTaskQueue::Task start([&] { // the queue is in direct mode: runs here, blocks held off
        StartVoice(*engine, 0, BVoice::kDestinationOutputStage);
        StartVoice(*engine, 0, BVoice::kDestinationOutputStage);
    });
    engine->GetAudioTaskQueue().RunSync(start);

    std::future<void> lock = std::async(std::launch::async, [&] { engine->GetProcessingLocks().LockProgram(0); });
    // The result is kept in a variable and not asserted, so that the unlocking, the stop and the
    // join below happen in either case.
    const bool returned = lock.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(returned);
    // If the lock did not return, the list may still be in use and the slot may not be locked, so
    // both steps are left out.
    if (returned) {
        EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice(), nullptr);
        engine->GetProcessingLocks().UnlockProgram(0);
    }
    engine->UnlockProcessing();
    stop.store(true);
    audio.join();
}

// With ten voices and a cost of 1.9 T one voice stands for 0.19 T. Ending 5, 6 or 7 of them leaves
// 0.95 T, 0.76 T or 0.57 T, so a higher mode leaves more room. A cost of 0.5 T needs no ending,
// and mode 0 does nothing even at 5 T.
TEST_F(EngineRenderTest, OverloadProtectionStopsTheOldestVoicesByModeThreshold)
{
    struct Case {
        int32_t mode;
        double costOfBudget; // last block's voice cost as a share of 93 % of the block time
        int32_t killed;
    };
    // T = 93 % of the block; allowed = (1 - base) x T; k = round((V - A) / (V / 10)).
    for (const Case& c : {Case{1, 1.9, 5}, Case{2, 1.9, 6}, Case{3, 1.9, 7}, Case{3, 0.5, 0}, Case{0, 5.0, 0}}) {
        auto engine = MakeEngine(1);
        StartVoices(*engine, 10);
        int32_t index = 0;
        for (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice(); voice != nullptr;
             voice = voice->NextActive(), ++index) {
            // The ages rise along the list, 100 to 109, and a larger age means an older voice:
            // index 9 is the oldest.
            voice->age = 100 + index;
            voice->keyHeld = index >= 5; // the first five were released: they go first
        }
        RS& state = engine->GetRenderState();
        state.overloadVoiceKillMode = c.mode;
        state.overloadWarmupFrames = RS::kOverloadWarmupFrames;
        // Turns the share into the cost per frame that the render compares with its budget; 0.93
        // is the part of the block time given to the voices.
        state.voiceMsPerFrame = c.costOfBudget * state.budgetMsPerFrame * 0.93;
        Host host(2, 1000);
        engine->GetRenderPipeline().RenderBlock(host.pointers, 1000, true);
        EXPECT_EQ(state.overloadKills.load(), c.killed) << "mode " << c.mode;
        EXPECT_EQ(state.overloadFlag.load(), c.killed > 0);
        index = 0;
        int32_t fading = 0;
        for (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice(); voice != nullptr;
             voice = voice->NextActive(), ++index) {
            // Ended voices are faded, not removed, so they are still in the list. sineVoice does
            // not touch the state, so the mark is still there after the block.
            if (voice->state == BVoice::kFadingOut) {
                ++fading;
                if (c.killed >= 5) {
                    // The five released voices go first, then the oldest of the held ones. With 7
                    // ended these are indices 0 to 4 and 8 and 9, as 15 - 7 = 8.
                    EXPECT_TRUE(index < 5 || index >= 15 - c.killed) << "mode " << c.mode << " voice " << index;
                }
            }
        }
        EXPECT_EQ(fading, c.killed);
        int32_t flaggedKeys = 0;
        // Counts keys that carry exactly these two flags, so the keyboard display shows a key as
        // ended when a voice was, and no such key otherwise.
        for (const auto& flags : state.keyDisplayFlags)
            flaggedKeys += flags.load() == (RS::kKeyNoteOffShown | RS::kKeyKilledShown) ? 1 : 0;
        EXPECT_EQ(flaggedKeys > 0, c.killed > 0);
    }
}

TEST_F(EngineRenderTest, MetronomeClickStartsAtTheBeatWithinTheBlock)
{
    struct Case {
        int32_t unit;
        double start, end;
        int32_t clickFrame; // -1: no beat in the block
    };
    // 1000 frames over 0.15 quarter notes: a beat 0.1 quarter after the start is frame 666.
    for (const Case& c : {Case{4, 3.9, 4.05, 666}, Case{8, 3.4, 3.55, 666}, Case{4, 3.2, 3.35, -1}}) {
        auto engine = MakeEngine(1);
        RS& state = engine->GetRenderState();
        state.metronomeOn = true;
        state.transportPlaying = true;
        // Level and target are equal, so no level change is mixed into the check. No voice is
        // started either, so all sound in the output is the click.
        state.clickLevel = 0.5f;
        state.clickLevelTarget = 0.5f;
        state.beatUnit = c.unit;
        state.songPositionStart = c.start;
        state.songPositionEnd = c.end;
        Host host(2, 1000);
        engine->GetRenderPipeline().RenderBlock(host.pointers, 1000, true);
        EXPECT_EQ(state.lastClickStart, c.clickFrame) << c.unit << " " << c.start;
        // The master panel's indicator: three ticks per click.
        int32_t blinks = 0;
        // Each call uses up one tick. The limit of 10 ends the loop should the ticks not run out.
        while (engine->HostTransport().ConsumeMetronomeBlink() && blinks < 10)
            ++blinks;
        EXPECT_EQ(blinks, c.clickFrame < 0 ? 0 : 3) << c.unit << " " << c.start;
        // The frame of the click itself counts as silent, because the click starts from zero and
        // is first heard one frame later.
        const int32_t silentUpTo = c.clickFrame < 0 ? 1000 : c.clickFrame + 1;
        for (int32_t i = 0; i < silentUpTo; ++i)
            ASSERT_EQ(host.channels[0][i], 0.0f) << i;
        if (c.clickFrame >= 0) {
            EXPECT_NE(host.channels[0][c.clickFrame + 10], 0.0f);
            EXPECT_EQ(host.channels[1][c.clickFrame + 10], host.channels[0][c.clickFrame + 10]);
        }
    }
}

// The first beat after the transport starts, a few frames into the block:
// its click sounds from its first frame as loud as any later one, though the
// metronome was silent (its level at nothing) up to then.
TEST_F(EngineRenderTest, TheFirstClickAfterTheStartSoundsAtItsLevelFromItsFirstFrame)
{
    // Renders one block with a given level before the beat and returns a copy of its first 60
    // frames, since the engine and the buffers end with the call.
    const auto render = [&](float levelBefore) {
        auto engine = MakeEngine(1);
        RS& state = engine->GetRenderState();
        state.metronomeOn = true;
        state.transportPlaying = true;
        state.clickLevel = levelBefore;
        state.clickLevelTarget = 0.25f;
        state.beatUnit = 4;
        // 1000 frames over 1/8 quarter: beat 0 at frame 7.8.
        state.songPositionStart = -1.0 / 1024;
        // The block covers 1/8 quarter and the beat lies 1/1024 after its start: 8 / 1024 * 1000 =
        // 7.8, so the click starts in frame 7. Powers of two keep the positions exact.
        state.songPositionEnd = 1.0 / 8 - 1.0 / 1024;
        Host host(2, 1000);
        engine->GetRenderPipeline().RenderBlock(host.pointers, 1000, true);
        EXPECT_EQ(state.lastClickStart, 7);
        return std::vector<float>(host.channels[0].begin(), host.channels[0].begin() + 60);
    };
    const std::vector<float> fromSilence = render(0.0f);
    const std::vector<float> atLevel = render(0.25f);
    // Both runs aim at 0.25. If the level rose from 0 to its target during the click, the first
    // run would be quieter in the frames after 7 and differ from the second.
    for (size_t i = 0; i < fromSilence.size(); ++i)
        ASSERT_FLOAT_EQ(fromSilence[i], atLevel[i]) << "frame " << i;
}

TEST_F(EngineRenderTest, ToneSettingsComeFromTheApplicationSettings)
{
    auto engine = MakeEngine(1);
    BAppSettings& settings = BAppSettings::Get();
    // The settings object is shared by the whole process. The old values are saved and put back
    // before the checks, so other tests do not see the ones used here.
    const int32_t saved[3] = {settings.refTone, settings.refToneVolume, settings.metronomeVolume};
    settings.refTone = 57;
    settings.refToneVolume = 3000;
    settings.metronomeVolume = 3600;
    BEngineTestAccess::RenderPipeline(*engine).ApplyToneSettings(settings);
    settings.refTone = saved[0];
    settings.refToneVolume = saved[1];
    settings.metronomeVolume = saved[2];
    const RS& state = engine->GetRenderState();
    EXPECT_EQ(state.refToneNote.load(), 57);
    // 3600 stands for full level and 3000, which is 600 less, for half of it. The two volumes go
    // through the same conversion.
    EXPECT_FLOAT_EQ(state.refToneLevel.load(), 0.5f);
    EXPECT_FLOAT_EQ(state.clickLevelTarget.load(), 1.0f);
    EXPECT_FLOAT_EQ(state.masterTuneRatio.load(), 1.0f);
}

// An envelope whose end the test decides, on the target it is given.
class TestEnvelope : public BContMod {
public:
    // Holds a single target, fixed at construction. The finished flag can be changed from outside
    // at any time, which a real envelope would set by itself.
    explicit TestEnvelope(int32_t target) { entry_.targetId = target; }
    void Render(float* output, int32_t count) override { std::fill(output, output + count, 1.0f); }
    void SetPhase(const BModPhase&) override {}
    void GetPhase(BModPhase&) override {}
    void CopyPhaseState(const BContMod&) override {}
    int32_t GetTargetCount() const override { return 1; }
    // Hands out a pointer to the member instead of a copy, so the object has to outlive the use of
    // the span.
    BContModTargetSpan& GetTargets(BContModTargetSpan& span) override
    {
        span.entries = &entry_;
        span.count = 1;
        return span;
    }
    bool IsFinished() const override { return finished; }
    bool finished = false;

private:
    BContModTarget entry_;
};

TEST_F(EngineRenderTest, AFinishedVolumeEnvelopeEndsItsVoiceUnlessItsTailRuns)
{
    // The voice ends when four things meet: the module is flagged as an envelope, it acts on
    // target 2, it has finished, and no tail is running. Each case after the first two breaks one
    // of them.
    struct Case {
        uint32_t flags;
        int32_t target;
        bool finished, tail, ends;
    };
    const Case cases[] = {
        {0x02, 2, true, false, true},   // envelope on the volume, finished
        {0x04, 2, true, false, true},   // zone envelope
        {0x02, 2, false, false, false}, // still running
        {0x02, 5, true, false, false},  // on another target
        {0x00, 2, true, false, false},  // not an envelope
        {0x02, 2, true, true, false},   // an effect tail still sounds
    };
    for (const Case& c : cases) {
        auto engine = MakeEngine(1);
        StartVoices(*engine, 1);
        BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice();
        TestEnvelope envelope(c.target);
        envelope.capabilityFlags = c.flags;
        envelope.finished = c.finished;
        // The module is put into the voice by hand. sineVoice ignores modules, so the end of the
        // voice comes from the engine's own check.
        voice->modules[0] = &envelope;
        voice->moduleCount = 1;
        voice->tailActive = c.tail;
        Host host(2, 64);
        engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
        EXPECT_EQ(voice->retire, c.ends) << c.flags << " " << c.target;
        // The envelope is noted as finished even while a tail holds the voice, as in the last
        // case: retire stays false but this is true.
        EXPECT_EQ(voice->envelopeFinished, c.finished && c.target == 2 && c.flags != 0);
        // The envelope is a local that ends before the engine does, so it is taken out of the
        // voice first.
        voice->modules[0] = nullptr;
        voice->moduleCount = 0;
    }
}

// An effect that counts its resets and remembers whose state it took over.
struct CountingEffect : BSoundObj {
    // The locks reset an effect by setting its value, so counting these calls counts the resets.
    // The base call keeps the normal behaviour.
    void SetValue(float value) override
    {
        BSoundObj::SetValue(value);
        ++resets;
    }
    void CopyState(const BSoundObj& other) override { copiedFrom = &other; }
    int32_t resets = 0;
    const BSoundObj* copiedFrom = nullptr;
};

TEST_F(EngineStageTest, LocksResetTheInstrumentsEffects)
{
    auto engine = MakeRack(1, &unitVoice);
    BInsertBus& main = programs[0]->GetMainBus();
    main.effectInstances[0].Create<CountingEffect>();
    // Position 0 has an active and a pending instance, position 1 an active one alone. This lets
    // the test see which of the two the locks choose.
    main.pendingEffectInstances[0].Create<CountingEffect>();
    main.effectInstances[1].Create<CountingEffect>();
    programs[0]->GetBus(4)->effectInstances[2].Create<CountingEffect>();
    // The pointers are fetched before the locks, because the pending instance later takes over and
    // the slots may then hold other objects.
    auto* active0 = static_cast<CountingEffect*>(main.effectInstances[0].object);
    auto* pending0 = static_cast<CountingEffect*>(main.pendingEffectInstances[0].object);
    auto* active1 = static_cast<CountingEffect*>(main.effectInstances[1].object);
    auto* bus4 = static_cast<CountingEffect*>(programs[0]->GetBus(4)->effectInstances[2].object);
    ASSERT_TRUE(active0 && pending0 && active1 && bus4);

    // A slot lock resets the main chain: the pending instance where there is one.
    engine->GetProcessingLocks().LockProgram(0);
    EXPECT_EQ(active0->resets, 0);
    EXPECT_EQ(pending0->resets, 1);
    EXPECT_EQ(active1->resets, 1);
    // The slot lock deals with the main chain alone, so the effect on bus 4 is first reset by the
    // engine lock.
    EXPECT_EQ(bus4->resets, 0);
    engine->GetProcessingLocks().UnlockProgram(0);

    // The engine lock resets every stage, and the pending instance takes over.
    engine->LockProcessing(false);
    // One reset from each lock makes 2. active0 is now compared by its address only, which does
    // not touch the object itself.
    EXPECT_EQ(pending0->resets, 2);
    EXPECT_EQ(pending0->copiedFrom, active0);
    EXPECT_EQ(active1->resets, 2);
    EXPECT_EQ(bus4->resets, 1);
    engine->UnlockProcessing();
}

TEST_F(EngineRenderTest, ChannelMetersHoldTheBlockPeak)
{
    auto engine = MakeEngine(1, {2}, &unitVoice);
    StartVoices(*engine, 2);
    engine->GetRack()->GetOutputConfiguration().partitions[0].volume = 0.5f;
    // Target and running volume are both set, so the gain is constant and the peak is 2 * 0.5 =
    // 1.0 instead of a value from a ramp.
    engine->GetRack()->GetOutputConfiguration().partitions[0].currentVolume = 0.5f;
    Host host(2, 256);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    const BLevelMeter& meter = engine->GetRenderState().channelMeters[1];
    EXPECT_EQ(meter.idle, 0);
    EXPECT_FLOAT_EQ(meter.peakHold, 1.0f); // two voices of 1.0 at half volume
    // One entry was written for the one block rendered, and channel 2, past the stereo block, is
    // still marked idle.
    EXPECT_EQ(meter.writeIndex, 1);
    EXPECT_EQ(engine->GetRenderState().channelMeters[2].idle, 1); // no such channel fed
}

// Counts the per-block hooks the render calls.
class HookedInstrument : public BInstrument {
public:
    HookedInstrument() : BInstrument(nullptr) {}
    void RebuildVoiceChain(BVoice*) override { ++rebuilt; }
    // Adds slot + 1 rather than 1, so that the sum tells which slots were called and slot 0 counts
    // as well.
    void UpdateDataCollectors(int32_t slot) override { collectorSlots += slot + 1; }
    int32_t rebuilt = 0;
    int32_t collectorSlots = 0;
};

TEST_F(EngineStageTest, ChainRebuildRunsOncePerRequestAndWaitsForTheGuard)
{
    SetThreads(1);
    // Set up by hand with the steps of MakeEngine, because the hooks need this derived type.
    HookedInstrument engine;
    engine.SetVoiceCapacity(16);
    ASSERT_EQ(engine.Prepare(), 0);
    engine.GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    ASSERT_EQ(engine.PrepareRender(), 0);
    engine.GetRenderState().voiceRenderer = &unitVoice;
    StartVoices(engine, 3);
    RS& state = engine.GetRenderState();
    Host host(2, 64);

    // Lock and render run in the same thread, so a render that waited for the lock would hang
    // here. It has to skip the rebuild and leave the request for a later block.
    state.modulationLock.Lock(); // the editing side is rebuilding right now
    engine.GetRenderState().RequestVoiceResync();
    engine.GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_EQ(engine.rebuilt, 0);
    EXPECT_TRUE(engine.GetRenderState().IsVoiceResyncRequested());

    state.modulationLock.Unlock();
    engine.GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    engine.GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // Two blocks but three calls, one per voice: the first block served the request and cleared
    // it, and the second had nothing left to do.
    EXPECT_EQ(engine.rebuilt, 3);
    EXPECT_FALSE(engine.GetRenderState().IsVoiceResyncRequested());
    // Zero shows that the render released the lock it took for the rebuild; the editing side could
    // not get it otherwise.
    EXPECT_EQ(state.modulationLock.Value(), 0);

    // Data collectors run for filled, unlocked slots only.
    ASSERT_NE(engine.GetRack()->CreateProgram(128), nullptr);
    ASSERT_NE(engine.GetRack()->CreateProgram(3 * 128), nullptr);
    engine.GetProcessingLocks().LockProgram(3);
    engine.collectorSlots = 0;
    engine.GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // Slot 1 adds 2. Slot 3 would have added 4 but is locked, and the slots without a program are
    // passed over.
    EXPECT_EQ(engine.collectorSlots, 2); // slot 1 alone
}

TEST_F(EngineStageTest, BusVolumeAndPanScaleTheirStagesAndRampWhenChanged)
{
    auto engine = MakeRack(1, &unitVoice);
    programs[0]->volume = 0.5f; // the instrument's default volume
    BInsertBus& bus = *programs[0]->GetBus(5);
    // Volume and pan are set with their running values, so the first block is constant. The ramp
    // is examined separately further down.
    bus.volume = bus.currentVolume = 0.25f;
    bus.pan = bus.currentPan = 0.5f;
    StartVoice(*engine, 0, BVoice::kDestinationOutputStage);
    StartVoice(*engine, 0, BVoice::kDestinationBusBase + 5);
    Host host(4, 256);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    for (int32_t i = 0; i < 256; i += 51) {
        // The output stage is scaled by the program's 0.5. Bus 5 has an output of its own and does
        // not go through that volume, so its right side is 0.25, not 0.125.
        EXPECT_FLOAT_EQ(host.channels[0][i], 0.5f);
        EXPECT_FLOAT_EQ(host.channels[1][i], 0.5f);
        // A pan of 0.5 to the right halves the left side, 0.25 * 0.5, and leaves the right side as
        // it is.
        EXPECT_FLOAT_EQ(host.channels[2][i], 0.125f); // pan right: left turned down
        EXPECT_FLOAT_EQ(host.channels[3][i], 0.25f);
    }

    // A new volume ramps from the running one; both sides follow alike.
    bus.volume = 1.0f;
    engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    // Frame 0 still has the old volume, the rest rises steadily. The pan does not move, so left
    // stays at half of right throughout the ramp.
    EXPECT_FLOAT_EQ(host.channels[3][0], 0.25f);
    for (int32_t i = 1; i < 256; ++i) {
        ASSERT_GT(host.channels[3][i], host.channels[3][i - 1]);
        ASSERT_FLOAT_EQ(host.channels[2][i], host.channels[3][i] * 0.5f);
    }
    EXPECT_LT(host.channels[3][255], 1.0f);
    // 60 blocks are 15360 frames, enough for the ramp to arrive, and the running volume then
    // equals the target.
    for (int32_t block = 0; block < 60; ++block)
        engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    EXPECT_FLOAT_EQ(host.channels[3][255], 1.0f);
    EXPECT_FLOAT_EQ(bus.currentVolume, 1.0f);
}

TEST(KeyboardEventQueue, EntriesBecomeMidiMessages)
{
    struct Case {
        int32_t kind, value, status, data1, data2;
    };
    // Kinds 0 to 127 are notes with the value as velocity; zero or less releases, so -40 becomes a
    // note-off with 40. Kind 128 is pitch bend, shifted by 8192 and split into two 7-bit halves: 0
    // gives 8192 = 64 * 128, so 0 and 64. Kind 131 packs status, first and second data byte from
    // the low end.
    const Case cases[] = {
        {60, 100, 0x90, 60, 100}, {60, 0, 0x80, 60, 0},       {61, -40, 0x80, 61, 40},
        {128, 0, 0xE0, 0, 64},    {128, -8192, 0xE0, 0, 0},   {128, 8191, 0xE0, 127, 127},
        {129, 77, 0xB0, 1, 77},   {130, 5, 0xC0, 5, 0},
        // Any channel message, its status's channel bits dropped; a note-on without velocity releases.
        {131, 0xB3 | 7 << 8 | 99 << 16, 0xB0, 7, 99}, {131, 0x90 | 60 << 8, 0x80, 60, 0},
        {131, 0xD0 | 200 << 8, 0xD0, 200 & 127, 0},
    };
    for (const Case& c : cases) {
        BKeyboardEventQueue::Message message;
        ASSERT_TRUE(BKeyboardEventQueue::ToMessage(c.kind, c.value, message)) << c.kind;
        EXPECT_EQ(message.status, c.status) << c.kind << " " << c.value;
        EXPECT_EQ(message.data1, c.data1) << c.kind << " " << c.value;
        EXPECT_EQ(message.data2, c.data2) << c.kind << " " << c.value;
    }
    BKeyboardEventQueue::Message message;
    // Refused are a packed message without a channel status (0), one from the system range (0xF0),
    // and a negative kind.
    EXPECT_FALSE(BKeyboardEventQueue::ToMessage(131, 0, message));
    EXPECT_FALSE(BKeyboardEventQueue::ToMessage(131, 0xF0 | 1 << 8, message));
    EXPECT_FALSE(BKeyboardEventQueue::ToMessage(-1, 0, message));

    BKeyboardEventQueue queue;
    // Post checks the message before it takes an entry: this one cannot be converted, and channel
    // 64 on the next line is past the last, 63. Neither may use up room in the queue.
    EXPECT_FALSE(queue.Post(0, 131, 0));
    EXPECT_FALSE(queue.Post(64, 60, 100));
    // The velocity 1 + k % 100 is at least 1, so all entries are note-ons. Channel and key change
    // with k, which makes the order visible.
    for (int32_t k = 0; k < BKeyboardEventQueue::kEntries; ++k)
        ASSERT_TRUE(queue.Post(k % 64, k % 128, 1 + k % 100));
    EXPECT_FALSE(queue.Post(0, 60, 100)); // full
    std::vector<int32_t> seen;
    EXPECT_EQ(queue.Drain([&](int32_t status, int32_t data1, int32_t, int32_t port, int32_t) {
                  // Rebuilds the channel as port * 16 plus the low four bits of the status, the
                  // way Post split it: 17 travels as port 1, channel 1.
                  seen.push_back(((port * 16 + (status & 15)) << 8) | data1);
              }),
              BKeyboardEventQueue::kEntries);
    ASSERT_EQ(seen.size(), size_t(BKeyboardEventQueue::kEntries));
    for (int32_t k = 0; k < BKeyboardEventQueue::kEntries; ++k)
        EXPECT_EQ(seen[size_t(k)], ((k % 64) << 8) | (k % 128)); // entry order
    // A second drain finds nothing, so the first one used the entries up, and the room can be
    // filled again.
    EXPECT_EQ(queue.Drain([](int32_t, int32_t, int32_t, int32_t, int32_t) {}), 0);
    EXPECT_TRUE(queue.Post(0, 60, 100)); // freed
}

TEST_F(EngineRenderTest, KeyboardNotesBecomeIncomingEventsOfTheBlock)
{
    auto engine = MakeEngine(1);
    BKeyboardEventQueue& keyboard = engine->GetRenderState().keyboardQueue;
    ASSERT_TRUE(keyboard.Post(17, 64, 90)); // port 1, channel 1
    // Velocity 0 arrives as a release: the second event has the kind 0x80, not a note-on of zero
    // strength.
    ASSERT_TRUE(keyboard.Post(17, 64, 0));
    Host host(2, 128);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 128, true);
    // The incoming list still holds the events after the block, so it can be read here; the
    // note-on has to come before its note-off.
    const BEngineEvent* on = engine->GetEventStage().GetMidiQueue().GetIncoming().Head();
    ASSERT_NE(on, nullptr);
    ASSERT_NE(on->next, nullptr);
    const BEngineEvent* off = on->next;
    EXPECT_EQ(on->kind & 0xF0, 0x90);
    EXPECT_EQ(on->Note(), 64);
    EXPECT_EQ(on->Velocity(), 90);
    // The event carries the full channel 17, while the low four bits of its kind hold part of it
    // and are masked away above.
    EXPECT_EQ(on->channel, 17);
    EXPECT_EQ(off->kind & 0xF0, 0x80);
    EXPECT_EQ(on->fromKeyboard, 1);
    EXPECT_EQ(off->fromKeyboard, 1);
    EXPECT_EQ(off->next, nullptr);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 128, true); // consumed: nothing more arrives
    EXPECT_EQ(engine->GetEventStage().GetMidiQueue().GetIncoming().GetCount(), 2);
}

TEST_F(EngineStageTest, InstrumentMetersAreCopiedForDisplayUnlessTheSlotIsLocked)
{
    auto engine = MakeRack(1, &unitVoice);
    BProgram& program = *programs[0];
    const float half[4] = {0.5f, -0.5f, 0.1f, 0.0f};
    const float quarter[4] = {0.25f, 0.0f, 0.0f, 0.0f};
    // Bit n stands for bus n, so only bus 2 counts as used. Bus 3 is fed below but its bit is not
    // set, and its display stays at 0.
    program.busUseTable = 1u << 2;
    // Fed here by hand: the channels noted as the render notes those it feeds.
    program.meteredChannels = 5;
    // The first index is the bus, the second the channel. The peak is the largest magnitude, so
    // the samples in half give 0.5.
    program.levelMeters[2][1].Feed(half, 4, 0, 1.0f);
    program.levelMeters[3][0].Feed(half, 4, 0, 1.0f); // bus 3 has no group: shown silent
    program.busMeters[4].Feed(quarter, 4, 0, 1.0f);
    Host host(4, 64);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_FLOAT_EQ(program.displayedLevels[2][1], 0.5f);
    EXPECT_FLOAT_EQ(program.displayedLevels[3][0], 0.0f);
    EXPECT_FLOAT_EQ(program.displayedBusLevels[4], 0.25f);

    engine->GetProcessingLocks().LockProgram(0);
    // The meter takes the new peak while the slot is locked, but the display keeps 0.25. After the
    // unlock the next block copies the 0.5 that was waiting.
    program.busMeters[4].Feed(half, 4, 0, 1.0f);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_FLOAT_EQ(program.displayedBusLevels[4], 0.25f);
    engine->GetProcessingLocks().UnlockProgram(0);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_FLOAT_EQ(program.displayedBusLevels[4], 0.5f);
}

// A slot without voices is not copied again each block, yet a bus that
// starts being fed shows its meters at the next block.
TEST_F(EngineStageTest, IdleInstrumentMetersFollowAChangedBusUseTable)
{
    auto engine = MakeRack(1, &unitVoice);
    BProgram& program = *programs[0];
    const float half[4] = {0.5f, -0.5f, 0.1f, 0.0f};
    program.busUseTable = 1u << 2;
    program.meteredChannels = 1;
    program.levelMeters[5][0].Feed(half, 4, 0, 1.0f);
    Host host(4, 64);
    // Several blocks without voices bring the slot into its idle state, so the change of the table
    // below has to wake the copying.
    for (int32_t block = 0; block < 3; ++block)
        engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_FLOAT_EQ(program.displayedLevels[5][0], 0.0f);
    EXPECT_FALSE(engine->BusSection().IsBusActive(0, 5));
    program.busUseTable |= 1u << 5;
    // The panel asks the same bits the meters read; no word past the sixteen buses.
    EXPECT_TRUE(engine->BusSection().IsBusActive(0, 5));
    EXPECT_TRUE(engine->BusSection().IsBusActive(0, 2));
    // 21 is 16 + 5: an index that wrapped round at sixteen would find the bit of bus 5 and wrongly
    // answer true. The negative bus and the slot outside the rack are refused too.
    EXPECT_FALSE(engine->BusSection().IsBusActive(0, 21));
    EXPECT_FALSE(engine->BusSection().IsBusActive(0, -1));
    EXPECT_FALSE(engine->BusSection().IsBusActive(8191, 5));
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_FLOAT_EQ(program.displayedLevels[5][0], 0.5f);
    // Taking the bit away works like setting it: the display of bus 5 drops to zero at the next
    // block, although the slot is still idle.
    program.busUseTable = 1u << 2;
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_FLOAT_EQ(program.displayedLevels[5][0], 0.0f);
}

// The instrument's meters while it sounds, and silent once its voices ended
// (not the last block's peak held for as long as the slot stays idle).
TEST_F(EngineStageTest, InstrumentMetersFallToSilenceWhenTheSlotsVoicesEnd)
{
    auto engine = MakeRack(1, &unitVoice);
    BProgram& program = *programs[0];
    BVoice* voice = StartVoice(*engine, 0, BVoice::kDestinationOutputStage);
    Host host(4, 256);
    // The largest level on display in the bus meters and the per-bus level meters together, so 0
    // means that none of them shows anything.
    const auto loudest = [&] {
        float level = *std::max_element(std::begin(program.displayedBusLevels), std::end(program.displayedBusLevels));
        for (const auto& row : program.displayedLevels)
            level = std::max(level, *std::max_element(std::begin(row), std::end(row)));
        return level;
    };
    for (int32_t block = 0; block < 3; ++block)
        engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    EXPECT_GT(loudest(), 0.5f);
    // State and flag are both set, so the voice does not need a block to be marked first and can
    // be taken off the list by the next one.
    voice->state = BVoice::kStopped;
    voice->retire = true;
    for (int32_t block = 0; block < 4; ++block)
        engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice(), nullptr);
    // Compared exactly with 0: the display has to be cleared and not merely fall towards silence.
    EXPECT_EQ(loudest(), 0.0f);
}

TEST_F(EngineRenderTest, PreviewStartsAVoiceForALoadedSampleAtThePreviewVolumeAndStopsIt)
{
    // Null instead of a test function: the voice plays the sample's own data, which is why the
    // block cache below is set up.
    auto engine = MakeEngine(1, {2}, nullptr);
    engine->GetVoicePool().SetBlockCacheBlocks(4);
    ASSERT_EQ(engine->GetVoicePool().ResizeBlockCacheArea(), 0);
    engine->GetVoiceRenderer().SetPreviewVolume(0.25f);
    RS::PreviewRequest& preview = engine->GetRenderState().preview;
    BSample sample(BPath(), BSample::kFileWav);
    constexpr int32_t kFrames = 20000;
    sample.info.formatCode = 2;
    sample.info.channelCount = 1;
    sample.info.frameCount = kFrames;
    sample.info.sampleRate = 44100;
    // One channel of 16-bit samples, two bytes per frame. 20000 frames are far more than the
    // blocks below read, so the voice does not end by running out.
    ASSERT_EQ(sample.audioMemory.Allocate(kFrames * 2), 0);
    auto* data = static_cast<int16_t*>(sample.audioMemory.GetData());
    std::fill(data, data + kFrames, int16_t(16384)); // 0.5

    // Not loaded yet: the request ends without a voice.
    preview.sample = &sample;
    preview.startFrame = 100;
    // The state is set after the sample and the start frame, because it is what makes the render
    // look at the other two.
    preview.state = RS::PreviewRequest::kStart;
    Host host(2, 256);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    EXPECT_EQ(preview.state.load(), RS::PreviewRequest::kIdle);
    EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice(), nullptr);

    sample.flags |= BSample::kFlagDataResident;
    preview.state = RS::PreviewRequest::kStart;
    engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    EXPECT_EQ(preview.state.load(), RS::PreviewRequest::kPlaying);
    BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice();
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->isPreview);
    EXPECT_EQ(voice->NextActive(), nullptr);
    // The voice started at frame 100 of the sample and has played one block of 256.
    EXPECT_EQ(voice->position, 100 + 256);
    for (int32_t i = 0; i < 256; i += 37)
        EXPECT_FLOAT_EQ(host.channels[0][size_t(i)], 0.125f) << i;

    // Stop: a 10 ms fade, then the voice is given back.
    preview.state = RS::PreviewRequest::kStop;
    engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    // 10 ms are 441 frames at 44100, longer than one block of 256, so the voice is still fading
    // here and the last frame is already quieter than 0.125.
    EXPECT_EQ(voice->state, BVoice::kFadingOut);
    EXPECT_LT(std::fabs(host.channels[0][255]), 0.125f);
    for (int32_t block = 0; block < 4; ++block)
        engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
    EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice(), nullptr);
    EXPECT_EQ(host.channels[0][100], 0.0f);
    // The voice count the engine's voice limit compares went back with it.
    EXPECT_EQ(engine->GetRenderState().activeVoiceCount, 0);
}

TEST(ProgramImage, LocksWhenTheLimitAllowsTheCodeAndDataRegions)
{
    platform::MappedRegion code;
    // Looks up the mapping that contains the function's address, which is the region with the
    // program's own code.
    ASSERT_TRUE(platform::findMappedRegion(reinterpret_cast<const void*>(&BEngine::LockProgramImage), code));
    EXPECT_TRUE(code.executable);
    platform::MemoryLockLimit limit;
    // Room for the code and another 64 MiB is asked for before the lock is tried. With less, or
    // when the limit cannot be read, the test is skipped, as a failed lock would then say
    // something about the system and not about the function.
    if (!platform::memoryLockLimit(limit) || limit.current < code.size() + (64u << 20))
        GTEST_SKIP() << "the locked-memory limit leaves no room for the program's code";
    EXPECT_TRUE(BEngine::LockProgramImage());
}
