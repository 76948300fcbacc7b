// The adapters that run DSP cores as engine effects: call sequences, the
// 32-frame control grid, parameters and modulation, the dry and level stages,
// and for the modulation effects silence, tail detection, the mono and side
// chain routings and the internal-rate path.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectQuorinReverb.h"
#include "engine/effects/ModulatableDSPCoreWrapper.h"
#include "engine/effects/tests/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace core_test;

// Drives effect adapters around recording cores and compares the call log, slice lengths, row
// pointers and samples with exact expectations. A test sets the rate, wires its sample rows as
// both input and output, renders blocks, then reads the rows back, so input has to be filled again
// before another block. The modulation effects add a state machine: SetInputActive wakes the core
// or starts a tail, ProcessBlock runs the tail down, and OnSilent follows once it has ended.
// CoreCallFrames returns the frame count of each recorded process call, capped at kMaxCalls so
// that the range stays inside the core's fixed array.
std::vector<int32_t> CoreCallFrames(const RecordingCore& core)
{
    return {core.processFrames, core.processFrames + std::min(core.processCalls, RecordingCore::kMaxCalls)};
}

// Calls() gives one letter per call on the core, in order. The first SetValue initialises, a later
// one releases and initialises again, while SetValueDirect changes the rate with neither i nor l
// and is the one that ends in r, the resume.
TEST(DSPCoreWrapper, LifecycleCallsReachTheCoreInTheHostOrder)
{
    RecordingCoreEffect effect;
    RecordingCore& core = effect.core;
    // Nothing touches the core before init, nor between release and init.
    effect.SetValue(44100.0f);
    EXPECT_EQ(core.Calls(), "isc");
    // SetValue leaves the core suspended, which is why the log above has no r.
    EXPECT_TRUE(core.suspended);
    core.ClearLog();
    effect.SetValue(48000.0f);
    EXPECT_EQ(core.Calls(), "ulisc");
    core.ClearLog();
    effect.SetValueDirect(96000.0f);
    EXPECT_EQ(core.Calls(), "uscr");
    EXPECT_EQ(core.sampleRate, 96000.0f);
    core.ClearLog();
    // Zeroed first so that the 1 read after Reset can only have been written by Reset.
    effect.parametersChanged = 0;
    effect.Reset();
    EXPECT_EQ(core.Calls(), "uc");
    EXPECT_EQ(effect.parametersChanged, 1);
    core.ClearLog();
    effect.OnSilent();
    EXPECT_EQ(core.Calls(), "u");
}

// The reverb sees the same 32-frame control grid whatever blocks the engine
// renders: blocks of 20 + 20, or of any other sizes, give bit for bit the
// output of one block.
TEST(DSPCoreWrapper, TheQuorinEffectSoundsTheSameWhateverTheBlockSizes)
{
    // 1000 is 31 periods of 32 plus 8, so the run also ends inside a control period.
    constexpr int32_t kTotal = 1000;
    auto context = MakeRenderContext();
    auto whole = std::make_unique<BlockBuffers>();
    auto pieces = std::make_unique<BlockBuffers>();
    for (int32_t i = 0; i < kTotal; ++i)
        for (int32_t ch = 0; ch < 2; ++ch)
            whole->samples[ch][i] = pieces->samples[ch][i] = i == 3 ? 1.0f : 0.01f * std::sin(0.37f * float(i + ch));
    auto once = std::make_unique<BEffectQuorinReverb>();
    auto cut = std::make_unique<BEffectQuorinReverb>();
    for (BEffectQuorinReverb* effect : {once.get(), cut.get()}) {
        effect->SetValue(44100.0f);
        effect->SetParameter(1, 0.3f);
        effect->SetInputActive(true);
    }
    whole->WireInPlace(*once, 2, kTotal);
    once->ProcessBlock(*context, true);

    // The eight sizes add up to 376, so two rounds cover 752 frames and the third ends with its
    // 200 cut to the 72 that are left. Most boundaries fall off the 32-frame grid, which makes the
    // effect carry its countdown from block to block.
    const int32_t sizes[] = {20, 20, 7, 64, 1, 31, 33, 200};
    int32_t done = 0;
    for (int32_t k = 0; done < kTotal; ++k) {
        const int32_t frames = std::min(sizes[k % 8], kTotal - done);
        // Wired by hand because each piece starts at its own offset into the rows. The output has
        // to land in the same rows, since they are compared with the whole render below.
        cut->SetChannelCount(2);
        for (int32_t ch = 0; ch < 2; ++ch)
            cut->SetInputBuffer(pieces->samples[ch] + done, ch);
        cut->SetBlockSize(frames);
        cut->PassThrough();
        cut->ProcessBlock(*context, true);
        done += frames;
    }
    float peak = 0.0f;
    for (int32_t ch = 0; ch < 2; ++ch)
        for (int32_t i = 0; i < kTotal; ++i) {
            ASSERT_EQ(pieces->samples[ch][i], whole->samples[ch][i]) << ch << " " << i;
            peak = std::max(peak, std::fabs(whole->samples[ch][i]));
        }
    // Two silent renders would also be equal, so the comparison counts only if something sounded.
    EXPECT_GT(peak, 0.0f);
}

// The recording core writes the value of parameter 1 as its output here, so the samples show at
// which frame each control value took effect.
TEST(DSPCoreWrapper, ABlockIsCutAtEveryControlTickAndModulationIsClampedOrIgnored)
{
    auto context = MakeRenderContext();
    BlockBuffers buffers;
    RecordingCoreEffect effect;
    effect.SetValue(44100.0f);
    buffers.WireInPlace(effect, 2, 100);
    // A block that starts inside a period: value 0 is the tick in progress,
    // which was applied already; the ticks at 10, 42 and 74 take values 1, 2
    // and 3; NaN keeps the last one.
    const float values[4] = {0.25f, 1.7f, -0.2f, std::numeric_limits<float>::quiet_NaN()};
    effect.BindParameter(1, values);
    // Ten frames remain of the period in progress, so the first tick inside this block falls on
    // frame 10.
    effect.controlCountdown = 10;
    effect.ProcessBlock(*context, true);

    const RecordingCore& core = effect.core;
    // 10 + 32 + 32 leaves 26 of the 100 frames for the last slice.
    EXPECT_EQ(CoreCallFrames(core), (std::vector<int32_t>{10, 32, 32, 26}));
    // The NaN tick counts as an update too; it just leaves the value as it was.
    ASSERT_EQ(core.updates, 3);
    // Update k comes after k + 1 process calls, so the first slice runs before any update and each
    // later slice has one directly ahead of it.
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(core.updateAtProcessCall[k], k + 1);
    // The last slice used 26 frames of its period, so 32 - 26 = 6 carry over to the next block.
    EXPECT_EQ(effect.controlCountdown, 6);
    for (int32_t ch = 0; ch < 2; ++ch)
    {
        // Frame 9 still has the 0.5 from before the block: values[0] is not applied again. From
        // frame 10 the 1.7 is clamped to 1, and from 42 the -0.2 is clamped to 0, which the NaN at
        // 74 keeps.
        EXPECT_EQ(buffers.samples[ch][9], 0.5f);
        EXPECT_EQ(buffers.samples[ch][10], 1.0f);
        EXPECT_EQ(buffers.samples[ch][41], 1.0f);
        EXPECT_EQ(buffers.samples[ch][42], 0.0f);
        EXPECT_EQ(buffers.samples[ch][99], 0.0f);
    }
    // Set from outside rendering the same guards hold; the getter answers the stored value.
    effect.SetParameter(2, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(core.parameters[2], 0.5f);
    effect.SetParameter(2, -3.0f);
    EXPECT_EQ(core.parameters[2], 0.0f);
    // Changed behind the adapter's back: the getter still gives 0, so it reads the adapter's own
    // copy and not the core.
    effect.core.parameters[2] = 0.75f;
    EXPECT_EQ(effect.GetParameter(2), 0.0f);
    // The count is one past the last valid index; the write is dropped and the read gives 0
    // instead of 0.5.
    effect.SetParameter(RecordingCore::kParameterCount, 0.5f);
    EXPECT_EQ(effect.GetParameter(RecordingCore::kParameterCount), 0.0f);
}

using DSPCoreWrapperStages = EngineTest;

TEST_F(DSPCoreWrapperStages, TheDryPathIsTakenBeforeTheCoreAndAddedAfterTheWet)
{
    SetThreads(2);
    auto context = MakeRenderContext();
    // Rendering on index 1 needs the two threads set up above.
    context->threadIndex = 1;
    BlockBuffers buffers;
    RecordingCoreEffect effect;
    effect.SetValue(44100.0f);
    effect.UseProcessBuffer(1, 2);
    buffers.WireInPlace(effect, 2, 64);
    for (int32_t ch = 0; ch < 2; ++ch)
        for (int32_t i = 0; i < 64; ++i)
            buffers.samples[ch][i] = 0.25f * static_cast<float>(i % 4);
    // Current level and target are set together so that no glide starts and the dry gain is 0.5
    // from the first frame. An input of 0.75 then gives 0.5 + 0.375 = 0.875, exact in binary,
    // which allows the equality check.
    effect.dryLevelTarget = effect.dryLevel = 0.5f;
    effect.ProcessBlock(*context, true);
    // Wet is the core's 0.5 everywhere; the dry is half the input.
    for (int32_t ch = 0; ch < 2; ++ch)
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_EQ(buffers.samples[ch][i], 0.5f + 0.5f * 0.25f * static_cast<float>(i % 4)) << ch << " " << i;
}

TEST(DSPCoreWrapper, MoreOutputsThanInputsGiveTheCoreAWritableRowForEveryOutput)
{
    auto context = MakeRenderContext();
    BlockBuffers buffers;
    RecordingCoreEffect effect;
    effect.SetValue(44100.0f);
    buffers.WireInPlace(effect, 1, 32);
    // Widened after the wiring, which set up a single channel; the second output has no input row
    // behind it.
    effect.SetOutputChannelCount(2);
    effect.SetOutputBuffer(buffers.samples[1], 1);
    effect.ProcessBlock(*context, true);
    EXPECT_EQ(buffers.samples[0][31], 0.5f);
    EXPECT_EQ(buffers.samples[1][31], 0.5f);
}

// ---- The modulation-effect adapter.

class ModulatableWrapper : public EngineTest {
protected:
    // SetValue initialises the core, but the effect stays silent until the test calls
    // SetInputActive(true).
    template <class Effect>
    void Prepare(Effect& effect, int32_t channels, int32_t frames)
    {
        effect.SetValue(44100.0f);
        buffers_.WireInPlace(effect, channels, frames);
    }

    // Fills the whole rows, also past the block length in use.
    void Fill(int32_t channels, float value)
    {
        for (int32_t ch = 0; ch < channels; ++ch)
            std::fill(std::begin(buffers_.samples[ch]), std::end(buffers_.samples[ch]), value);
    }

    BlockBuffers buffers_;
    std::unique_ptr<BRenderThreadArea> context_ = MakeRenderContext();
};

TEST_F(ModulatableWrapper, PreparedSilentTheFirstInputWakesTheCoreFromAClearState)
{
    StereoEffect<PlainTraits> effect;
    Prepare(effect, 2, 64);
    EXPECT_EQ(effect.core.Calls(), "isc");
    EXPECT_EQ(effect.tempo, 120.0);
    Fill(2, 0.5f);
    effect.ProcessBlock(*context_, true);
    // While silent the core is not run and the 0.5 input is overwritten with zeros, yet the
    // control grid goes on: 64 frames give two updates.
    EXPECT_EQ(effect.core.processCalls, 0);
    EXPECT_EQ(buffers_.samples[0][0], 0.0f);
    EXPECT_EQ(effect.core.updates, 2);

    effect.core.ClearLog();
    effect.SetInputActive(true);
    // The clear comes before the resume, so nothing left from earlier sounds on waking.
    EXPECT_EQ(effect.core.Calls(), "cr");
    Fill(2, 0.5f);
    effect.ProcessBlock(*context_, true);
    EXPECT_EQ(CoreCallFrames(effect.core), (std::vector<int32_t>{32, 32}));
    EXPECT_EQ(buffers_.samples[1][63], 0.5f);

    // A form with its own restart does it in place of the resume.
    StereoEffect<RestartingTraits> other;
    Prepare(other, 2, 64);
    other.core.ClearLog();
    other.SetInputActive(true);
    EXPECT_EQ(other.core.Calls(), "c");
    EXPECT_EQ(other.core.mode, 7);
}

TEST_F(ModulatableWrapper, AMonoBusFeedsBothCoreInputsAndDropsTheSecondOutput)
{
    StereoEffect<PlainTraits> effect;
    Prepare(effect, 1, 40);
    effect.SetInputActive(true);
    for (int32_t i = 0; i < 40; ++i)
        buffers_.samples[0][i] = 0.01f * static_cast<float>(i);
    // A marker value: it survives only if the core's second output is sent somewhere other than
    // this scratch row.
    std::fill(std::begin(context_->scratch[1]), std::end(context_->scratch[1]), 9.0f);
    effect.ProcessBlock(*context_, true);
    const RecordingCore& core = effect.core;
    // The last call began at frame 32.
    EXPECT_EQ(core.lastInputs[0], buffers_.samples[0] + 32);
    EXPECT_EQ(core.lastInputs[1], buffers_.samples[0] + 32);
    // The core writes to scratch instead of the bus, because both of its inputs read the one bus
    // row.
    EXPECT_EQ(core.lastOutputs[0], context_->scratch[0] + 32);
    EXPECT_NE(core.lastOutputs[1], context_->scratch[1] + 32);
    EXPECT_EQ(context_->scratch[1][35], 9.0f);
    for (int32_t i = 0; i < 40; ++i)
        ASSERT_EQ(buffers_.samples[0][i], 0.01f * static_cast<float>(i)) << i;
}

TEST_F(ModulatableWrapper, TheTailLastsAtMostHalfASecondThenSilenceUntilTheInputReturns)
{
    // 441 frames are 10 ms at 44.1 kHz, so half a second is exactly 50 blocks.
    constexpr int32_t kBlock = 441;
    StereoEffect<PlainTraits> effect;
    Prepare(effect, 2, kBlock);
    // The literal is the float 1e-5 widened to double. Multiplying by the factor for 22050 frames
    // takes the envelope down by 1e-5, which is 100 dB.
    EXPECT_DOUBLE_EQ(effect.decayFactor, std::pow(0.000009999999747378752, 1.0 / 22050.0));
    effect.SetInputActive(true);
    Fill(2, 1.0f);
    for (int32_t block = 0; block < 4; ++block)
        effect.ProcessBlock(*context_, true);
    effect.SetInputActive(false);
    // In this test tailState is 0 while input is active, 1 during the tail and 2 once it has
    // ended.
    EXPECT_EQ(effect.tailState, 1);
    EXPECT_EQ(effect.peakReference, 1.0f);

    // Coming back while the tail still sounds restarts nothing.
    effect.core.ClearLog();
    effect.SetInputActive(true);
    EXPECT_EQ(effect.core.Calls(), "");
    EXPECT_EQ(effect.tailState, 0);
    effect.SetInputActive(false);

    int32_t frames = 0;
    // The frame limit makes a tail that doesn't end fail the checks below instead of hanging the
    // test.
    while (effect.IsSounding() && frames < 44100)
    {
        Fill(2, 0.0f);
        effect.ProcessBlock(*context_, true);
        frames += kBlock;
    }
    // The limits admit 49 to 51 blocks, since the end can only be seen at block granularity.
    EXPECT_GT(frames, 22050 - 2 * kBlock);
    EXPECT_LE(frames, 22050 + kBlock);
    EXPECT_EQ(effect.tailState, 2);

    effect.core.ClearLog();
    effect.OnSilent();
    // The second call adds nothing to the log: a core already suspended is not suspended again.
    effect.OnSilent();
    EXPECT_EQ(effect.core.Calls(), "u");
    const int32_t calls = effect.core.processCalls;
    Fill(2, 0.7f);
    effect.ProcessBlock(*context_, true);
    EXPECT_EQ(effect.core.processCalls, calls);
    EXPECT_EQ(buffers_.samples[0][100], 0.0f);

    effect.core.ClearLog();
    effect.SetInputActive(true);
    // Unlike the return during the tail above, coming back after its end clears and resumes the
    // core.
    EXPECT_EQ(effect.core.Calls(), "cr");
    EXPECT_EQ(effect.tailState, 0);
    Fill(2, 0.7f);
    effect.ProcessBlock(*context_, true);
    EXPECT_GT(effect.core.processCalls, calls);
    EXPECT_EQ(buffers_.samples[0][100], 0.7f);
}

TEST_F(ModulatableWrapper, ALoudTailRaisesItsReferenceAndNaNOutputEndsNoTail)
{
    StereoEffect<PlainTraits> effect;
    Prepare(effect, 2, 256);
    effect.SetInputActive(true);
    // Switching the input on and off without a block between them is enough to start a tail.
    effect.SetInputActive(false);
    // Output louder than 1.0 during the tail keeps it 100 dB below that peak.
    Fill(2, 8.0f);
    effect.ProcessBlock(*context_, true);
    EXPECT_EQ(effect.peakReference, 8.0f);
    Fill(2, std::numeric_limits<float>::quiet_NaN());
    effect.ProcessBlock(*context_, true);
    // A NaN taken into the envelope would stay NaN through each multiplication by the decay
    // factor.
    EXPECT_TRUE(std::isfinite(effect.envelope));
    EXPECT_TRUE(effect.IsSounding());
}

TEST_F(ModulatableWrapper, ARateChangeRestartsARunningCoreAndLeavesASilentOneSilent)
{
    StereoEffect<PlainTraits> effect;
    Prepare(effect, 2, 64);
    effect.core.ClearLog();
    effect.SetValueDirect(48000.0f);
    // A silent core only gets the new rate; the clear and resume wait for the next input.
    EXPECT_EQ(effect.core.Calls(), "s");
    EXPECT_EQ(effect.silent, 1);

    effect.SetInputActive(true);
    // Leaves the core running in its tail, the state in which a rate change has to restart it.
    effect.SetInputActive(false);
    effect.core.ClearLog();
    effect.SetValueDirect(96000.0f);
    EXPECT_EQ(effect.core.Calls(), "uscr");
    EXPECT_EQ(effect.silent, 0);
    // The restart also drops the tail state, although the input is still off.
    EXPECT_EQ(effect.tailState, 0);
    // Half a second is 48000 frames at 96 kHz, so the tail keeps its length in time.
    EXPECT_DOUBLE_EQ(effect.decayFactor, std::pow(0.000009999999747378752, 1.0 / 48000.0));

    // Copying settings hands over a tempo only when it differs.
    StereoEffect<PlainTraits> source;
    source.tempo = 90.0;
    effect.CopyState(source);
    EXPECT_EQ(effect.tempo, 90.0);
}

TEST_F(ModulatableWrapper, TheSideChainKeysTheCoreFromProcessBufferZeroOnce)
{
    StereoEffect<SideChainTraits> effect(4);
    effect.UseProcessBuffer(0, 1);
    Prepare(effect, 4, 32);
    effect.sideChainInput = 1;
    effect.sideChainEnabled = 1;
    EXPECT_TRUE(effect.HasSideChainInput());
    EXPECT_TRUE(effect.IsSideChainEnabled());
    EXPECT_EQ(effect.GetLatency(), 16);
    effect.SetInputActive(true);

    BMultiChannelProcessBuffer& key = effect.processBuffers[0];
    ASSERT_NE(key.GetChannel(0), nullptr);
    std::fill_n(key.GetChannel(0), 32, 0.25f);
    // The key counts as present only for validFrames frames, so filling the samples alone is not
    // enough.
    key.validFrames = 32;
    for (int32_t ch = 0; ch < 4; ++ch)
        std::fill_n(buffers_.samples[ch], 32, 0.1f * static_cast<float>(ch + 1));
    effect.ProcessBlock(*context_, true);
    const RecordingCore& core = effect.core;
    // The single key channel feeds both key inputs of the core through the same pointer.
    EXPECT_EQ(core.lastInputs[2], key.GetChannel(0));
    EXPECT_EQ(core.lastInputs[3], key.GetChannel(0));
    // Cleared by the block that used the key, so the same key is not heard twice.
    EXPECT_EQ(key.validFrames, 0);
    // The bus's own channels 2 and 3 pass; the key never reaches the output.
    EXPECT_EQ(buffers_.samples[2][0], 0.3f);
    // Channels 2 and 3 were filled with 0.3 and 0.4; a leaking key would show as 0.25.
    EXPECT_EQ(buffers_.samples[3][31], 0.4f);
    EXPECT_EQ(buffers_.samples[0][0], 0.1f);

    // With the key used up the core hears silence there.
    effect.ProcessBlock(*context_, true);
    ASSERT_NE(core.lastInputs[2], nullptr);
    EXPECT_EQ(core.lastInputs[2][0], 0.0f);
    EXPECT_NE(core.lastInputs[2], key.GetChannel(0));

    // Switched off on a stereo bus, the core's key inputs hear silence, never a stale or null row.
    StereoEffect<SideChainTraits> unkeyed(4);
    // Two bus channels for a core with four inputs, and no process buffer set up for the key.
    Prepare(unkeyed, 2, 32);
    unkeyed.SetInputActive(true);
    unkeyed.ProcessBlock(*context_, true);
    for (int32_t ch = 2; ch < 4; ++ch)
    {
        ASSERT_NE(unkeyed.core.lastInputs[ch], nullptr);
        EXPECT_EQ(unkeyed.core.lastInputs[ch][31], 0.0f);
    }
}

TEST_F(ModulatableWrapper, TheInternalRatePathResamplesAroundTheCoreAndReportsItsDelay)
{
    // 44.1 kHz is the core's internal rate, where the audio passes unresampled; 88.2 kHz makes the
    // adapter convert by two in each direction.
    for (const float rate : {44100.0f, 88200.0f})
    {
        constexpr int32_t kBlock = 100;
        constexpr int32_t kBlocks = 30;
        StereoEffect<InternalRateTraits> effect;
        effect.SetValue(rate);
        effect.SetInputActive(true);
        std::vector<float> in(kBlock * kBlocks), out(kBlock * kBlocks);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / rate));
        for (int32_t b = 0; b < kBlocks; ++b)
        {
            buffers_.WireInPlace(effect, 2, kBlock);
            for (int32_t ch = 0; ch < 2; ++ch)
                std::copy_n(in.data() + b * kBlock, kBlock, buffers_.samples[ch]);
            effect.ProcessBlock(*context_, true);
            std::copy_n(buffers_.samples[1], kBlock, out.data() + b * kBlock);
        }
        const int32_t latency = effect.GetLatency();
        if (rate == 44100.0f)
        {
            EXPECT_EQ(latency, 0);
            // Exact equality: without resampling not a single bit may change.
            EXPECT_EQ(out, in);
            continue;
        }
        EXPECT_GT(latency, 0);
        // The core renders half the frames, 1500 of 3000, give or take two held back in the
        // resamplers.
        EXPECT_NEAR(static_cast<double>(effect.core.rendered), kBlock * kBlocks / 2.0, 2.0);
        // The output is the input delayed by the reported latency, give or take a frame.
        int32_t best = -1;
        float bestError = 1e9f;
        // Tries each whole-frame lag and keeps the one with the smallest worst-case error.
        for (int32_t lag = 0; lag < 200; ++lag)
        {
            float error = 0.0f;
            // Starting at 1000 skips the resamplers' start-up and keeps i - lag from wrapping
            // below zero, as lag stays under 200.
            for (size_t i = 1000; i < out.size(); ++i)
                error = std::max(error, std::fabs(out[i] - in[i - static_cast<size_t>(lag)]));
            if (error < bestError)
            {
                bestError = error;
                best = lag;
            }
        }
        EXPECT_NEAR(best, latency, 1) << "rate " << rate;
        // One frame of misalignment on this sine costs at most about 0.5 * 2 pi * 1000 / 88200 =
        // 0.036, so 0.05 leaves room for a fractional delay but not for a wrong signal.
        EXPECT_LT(bestError, 0.05f);
    }
}

} // namespace
