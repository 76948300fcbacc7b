// The adapter that runs a DSP core as an engine filter: the core's call
// sequences, the control-tick render, parameters and modulation, latency and
// the limits of the scratch area.

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace filter_test;

// Runs the adapter over a core that records its calls, so a test drives the filter from outside
// and then reads from the core what arrived, how often and in what order. The recording core also
// writes its parameter 1, the cutoff, to its output, which lets the sample checks show from which
// frame on a value was in force. Each test starts with a filter prepared at 44100 and then wired
// in place for two channels of 32 frames, so the call counters are already above zero when the
// test body begins.
class CoreFilterAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        filter_.SetValue(44100.0f);
        buffers_.WireInPlace(filter_, 2, 32);
    }

    // The frame count of each process call, in call order. The call counter can run past the
    // recording array, so the range ends at kMaxCalls; calls beyond it are left out of the result.
    std::vector<int32_t> ProcessFrames() const
    {
        const RecordingCore& core = filter_.core;
        return {core.processFrames, core.processFrames + std::min(core.processCalls, RecordingCore::kMaxCalls)};
    }

    RecordingCoreFilter filter_;
    BlockBuffers buffers_;
    std::unique_ptr<BRenderThreadArea> context_ = MakeRenderContext();
};

TEST_F(CoreFilterAdapter, PreparingTwiceReleasesFirstAndLeavesTheCoreSuspended)
{
    RecordingCore& core = filter_.core;
    EXPECT_EQ(core.inits, 1);
    EXPECT_EQ(core.releases, 0);
    EXPECT_EQ(core.sampleRate, 44100.0f);
    // The 32 comes from the preparation, which runs before the fixture wires its block length.
    EXPECT_EQ(core.blockSize, 32);
    EXPECT_TRUE(core.suspended);
    EXPECT_EQ(core.numInputs, 2);
    EXPECT_EQ(core.numOutputs, 2);

    filter_.SetValue(48000.0f);
    EXPECT_EQ(core.inits, 2);
    EXPECT_EQ(core.releases, 1);
    EXPECT_EQ(core.sampleRate, 48000.0f);
    EXPECT_TRUE(core.suspended);
    // The scale is inversely proportional to the rate, here about 0.917, so it has to be derived
    // again with each new rate.
    EXPECT_FLOAT_EQ(filter_.cutoffScale, static_cast<float>(44011.97604790419 / 48000.0));

    // A rate change without reset resumes the core after preparing it.
    filter_.SetValueDirect(96000.0f);
    // This path prepares the core for the new rate without a second init, hence still 2.
    EXPECT_EQ(core.inits, 2);
    EXPECT_EQ(core.sampleRate, 96000.0f);
    EXPECT_FALSE(core.suspended);
}

TEST_F(CoreFilterAdapter, SetValueResendsRememberedParametersAndMode)
{
    filter_.SetFilterType(41);
    filter_.SetCutoffAndResonance(0.3f, 0.8f);
    filter_.SetCoreParameter(3, 0.9f);
    // Preparing again runs the core's init, which puts defaults back; the adapter must then send
    // what it remembers, or the settings above would be lost.
    filter_.SetValue(48000.0f);

    const RecordingCore& core = filter_.core;
    EXPECT_EQ(core.mode, 1);
    EXPECT_EQ(core.parameters[1], 0.3f);
    EXPECT_EQ(core.parameters[2], 0.8f);
    EXPECT_EQ(core.parameters[3], 0.9f);
    // Never set: keeps the default init gave it.
    EXPECT_EQ(core.parameters[0], 0.5f);
}

TEST_F(CoreFilterAdapter, BlocksOf20FramesGiveUpdatesEvery32FramesOfTheStream)
{
    filter_.SetBlockSize(20);
    filter_.ProcessBlock(*context_, true);
    filter_.ProcessBlock(*context_, true);
    const RecordingCore& core = filter_.core;
    // The first block ticks at once and uses 20 of the 32 frames. The second finishes the period
    // with 12, ticks, then renders its last 8, which leaves 32 - 8 = 24 on the countdown.
    EXPECT_EQ(ProcessFrames(), (std::vector<int32_t>{20, 12, 8}));
    ASSERT_EQ(core.updates, 2);
    EXPECT_EQ(core.updateAtProcessCall[0], 0);
    // Two process calls, 20 and 12 frames, came before the second update.
    EXPECT_EQ(core.updateAtProcessCall[1], 2);
    EXPECT_EQ(filter_.controlCountdown, 24);
    EXPECT_EQ(filter_.resetFlag, 0);
}

TEST(CoreEffectAdapter, TheEffectFormRunsTheSameTicksAndKeepsItsParametersOverPreparation)
{
    auto context = MakeRenderContext();
    BlockBuffers buffers;
    RecordingCoreEffect effect;
    effect.SetValue(44100.0f);
    buffers.WireInPlace(effect, 1, 20);
    effect.SetParameter(0, 0.25f);
    // As a voice's: a block's values start with the tick in progress when
    // the block starts inside a period, else with its first tick.
    const float first[1] = {0.7f};
    const float second[2] = {0.7f, 0.9f};
    effect.BindParameter(1, first);
    effect.ProcessBlock(*context, true);
    effect.BindParameter(1, second);
    effect.ProcessBlock(*context, true);
    EXPECT_EQ(effect.core.processCalls, 3);
    EXPECT_EQ(effect.core.updates, 2);
    // Sample 11 is the last of the 12 frames left from the first period, sample 12 the first after
    // the new tick. So second[0] repeats the value of the tick in progress, and only second[1] is
    // new.
    EXPECT_EQ(buffers.samples[0][11], 0.7f);
    EXPECT_EQ(buffers.samples[0][12], 0.9f);
    effect.SetValue(48000.0f);
    EXPECT_EQ(effect.core.parameters[0], 0.25f);
    EXPECT_EQ(effect.GetParameter(0), 0.25f);
}

TEST_F(CoreFilterAdapter, ModulatedCutoffValueKDrivesSamples32kOnClampedTo0To1)
{
    constexpr int32_t kFrames = 192;
    const float cutoffs[kFrames / 32] = {0.2f, 1.7f, -0.2f, 0.4f, 0.6f, 0.8f};
    filter_.BindCutoffModulation(cutoffs, 1);
    // A leftover countdown that Reset must discard: if it survived, the first slice would be 9
    // frames long and each later value would start off the 32-frame grid.
    filter_.controlCountdown = 9;
    filter_.Reset();
    filter_.SetBlockSize(kFrames);
    filter_.ProcessBlock(*context_, true);
    // Samples 32 to 63 read 1 from the 1.7, and samples 64 to 95 read 0 from the -0.2.
    for (int32_t i = 0; i < kFrames; ++i)
        ASSERT_EQ(buffers_.samples[1][i], std::clamp(cutoffs[i / 32], 0.0f, 1.0f)) << "sample " << i;
    EXPECT_EQ(ProcessFrames(), std::vector<int32_t>(6, 32));
}

TEST_F(CoreFilterAdapter, UnmodulatedCutoffKeepsItsValueWhileResonanceIsModulated)
{
    const float resonance[2] = {0.1f, 0.9f};
    filter_.SetCutoffAndResonance(0.35f, 0.5f);
    filter_.BindCutoffModulation(nullptr, 1);
    filter_.BindResonanceModulation(resonance, 0);
    filter_.SetBlockSize(64);
    filter_.ProcessBlock(*context_, true);
    EXPECT_EQ(filter_.core.parameters[1], 0.35f);
    // 64 frames hold two ticks, so the core ends on the second resonance value.
    EXPECT_EQ(filter_.core.parameters[2], 0.9f);
    EXPECT_EQ(buffers_.samples[0][63], 0.35f);
    EXPECT_EQ(filter_.GetCutoff(), 0.35f);
    // Modulation reaches the core but leaves the remembered base value as it was set.
    EXPECT_EQ(filter_.GetResonance(), 0.5f);
}

TEST_F(CoreFilterAdapter, ReportsTheCoresLatencyAndCutoffInHz)
{
    filter_.core.latency = 7;
    EXPECT_EQ(filter_.GetLatency(), 7);
    filter_.SetCutoffAndResonance(0.25f, 0.0f);
    // The recording core maps 0..1 linearly to 0..20000 Hz: 0.25 gives 5000, and back, 1000 gives
    // 0.05 and 2.5k gives 0.125.
    EXPECT_EQ(filter_.GetCutoffHz(), 5000.0f);
    EXPECT_EQ(filter_.CutoffFromHz(1000.0f), 0.05f);
    EXPECT_EQ(filter_.CutoffFromText("2.5k"), 0.125f);
    // Out-of-range indexes and values never reach the core.
    filter_.SetCoreParameter(4, 0.7f);
    filter_.SetCoreParameter(-1, 0.7f);
    filter_.SetCoreParameter(0, 3.0f);
    // The two bad indexes are dropped, while the value 3 for a valid index is clamped and arrives
    // as 1.
    EXPECT_EQ(filter_.core.parameters[0], 1.0f);
    EXPECT_EQ(filter_.GetCoreParameter(4), 0.0f);
}

TEST_F(CoreFilterAdapter, InputActivityResumesAndStopsTheCoreUnlessItStillRings)
{
    RecordingCore& core = filter_.core;
    EXPECT_FALSE(filter_.IsSounding());
    filter_.SetInputActive(true);
    EXPECT_EQ(core.resumes, 1);
    EXPECT_TRUE(filter_.IsSounding());
    filter_.SetInputActive(true);
    // Only the change from silent to active resumes the core; repeating the same state adds no
    // call.
    EXPECT_EQ(core.resumes, 1);

    filter_.SetInputActive(false);
    EXPECT_EQ(core.stops, 1);
    EXPECT_FALSE(filter_.IsSounding());

    // A ringing tail counts as sounding: coming back does not resume it.
    core.ringing = true;
    filter_.SetInputActive(true);
    EXPECT_EQ(core.resumes, 1);
    core.ringing = false;

    // Only the difference counts, since the core was already left suspended by the preparation.
    const int32_t suspends = core.suspends;
    filter_.OnSilent();
    EXPECT_EQ(core.suspends, suspends + 1);
}

TEST_F(CoreFilterAdapter, CopyStateTakesTargetsCoreParametersAndRememberedValues)
{
    RecordingCoreFilter source;
    source.SetValue(44100.0f);
    source.SetCutoffAndResonance(0.6f, 0.2f);
    // Written straight to the field, as is the core's mode below, so the copy has to take both
    // from where they are stored and not from a setter's record.
    source.cutoffTarget = 0.6f;
    source.core.mode = 2;
    filter_.CopyState(source);
    EXPECT_EQ(filter_.GetCutoff(), 0.6f);
    EXPECT_EQ(filter_.GetResonance(), 0.2f);
    EXPECT_EQ(filter_.core.parameters[1], 0.6f);
    EXPECT_EQ(filter_.core.mode, 2);
    EXPECT_EQ(filter_.cutoffTarget, 0.6f);
}

TEST_F(CoreFilterAdapter, MoreThan16ChannelsOr1024FramesNeverReachCoreOrScratch)
{
    filter_.SetChannelCount(40);
    EXPECT_EQ(filter_.core.numInputs, 16);
    EXPECT_EQ(filter_.core.numOutputs, 16);
    // All 16 channels need an input buffer, because the wiring of the fixture covers only two.
    for (int32_t ch = 0; ch < 16; ++ch)
        filter_.SetInputBuffer(buffers_.samples[ch], ch);
    filter_.PassThrough();
    filter_.SetBlockSize(5000);
    filter_.ProcessBlock(*context_, true);
    // A length written past the setter is bounded by the render itself.
    filter_.blockLength = 4096;
    filter_.inputChannelCount = 99;
    filter_.outputChannelCount = 99;
    filter_.ProcessBlock(*context_, true);
    int32_t frames = 0;
    for (int32_t n : ProcessFrames())
        frames += n;
    // Both blocks are cut to 1024 frames, one by the setter and one by the render, which makes
    // 2048. At 32 frames a call that is 64 calls, and the sum only comes out if the recording
    // array holds them all.
    EXPECT_EQ(frames, 2048);
    EXPECT_LE(filter_.core.maxFrames, 32);
}

} // namespace

namespace {

using namespace filter_test;

// Chains set the channel count every block; a core may reallocate and clear
// on a count, so only a change reaches it, while preparing hands it over anew.
TEST_F(CoreFilterAdapter, OnlyAChangedChannelCountReachesTheCore)
{
    RecordingCore& core = filter_.core;
    // Baselines, because preparing and wiring have already passed counts to the core.
    const int32_t inputs = core.inputCountCalls;
    const int32_t outputs = core.outputCountCalls;
    for (int32_t block = 0; block < 3; ++block)
    {
        filter_.SetChannelCount(2);
        filter_.SetInputChannelCount(2);
        filter_.SetOutputChannelCount(2);
    }
    EXPECT_EQ(core.inputCountCalls, inputs);
    EXPECT_EQ(core.outputCountCalls, outputs);

    filter_.SetChannelCount(3);
    EXPECT_EQ(core.inputCountCalls, inputs + 1);
    EXPECT_EQ(core.outputCountCalls, outputs + 1);
    EXPECT_EQ(core.numInputs, 3);
    EXPECT_EQ(core.numOutputs, 3);
    filter_.SetOutputChannelCount(2);
    EXPECT_EQ(core.inputCountCalls, inputs + 1);
    // Only the output side differs from its stored count of 3, so the input counter stays where it
    // was.
    EXPECT_EQ(core.outputCountCalls, outputs + 2);
    EXPECT_EQ(core.numOutputs, 2);

    filter_.SetValue(48000.0f);
    // Neither count changed here, yet both are sent once more, so a freshly prepared core does not
    // depend on what it kept.
    EXPECT_EQ(core.inputCountCalls, inputs + 2);
    EXPECT_EQ(core.outputCountCalls, outputs + 3);
}

} // namespace
