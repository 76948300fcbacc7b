/*
 * Renders a lone voice through the engine's voice renderer in blocks and compares the frames with
 * references worked out in the tests, often to the bit. Start resets the voice and gives it a
 * sample, cache buffers and a destination; UseGroup ties it to a group in rack slot 0, Attach
 * hands it modulators, and Render or RenderModulated collects the output. Since Start resets the
 * voice, whatever a test sets on it has to come afterwards. Modulation reaches the sound through
 * the render area's slots, which are matched by target, slot and voice stamp. Two tests go without
 * the sample path: one runs the fade ramp by itself, the other the modulators alone.
 */
#include "engine/core/BInstrument.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/modulation/BContModTargets.h"
#include "engine/modulation/BEnvelopeAHDSR.h"
#include "engine/modulation/BEnvelopeDBD.h"
#include "engine/modulation/BExtMod.h"
#include "engine/modulation/tests/ModulationTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using sample_signals::FillPlain;

// At one control value per 32 frames a block holds 16 of them. The cache buffers are cut to this
// length too.
constexpr int32_t kBlock = 512;
// Render passes this voice stamp with each block, so an array stored in modSlots under it is
// current for them all. RenderModulated counts its stamps up from 101 and does not meet it.
constexpr uint32_t kStamp = 7;

// Values quantised to 16 bits, so the reference holds what the sample holds.
std::vector<float> Quantised(std::vector<float> values)
{
    // 0.1 becomes 3277 / 32768, about 0.100006. Nothing is clamped: 1.0 would stay 1.0, one step
    // above the largest 16-bit value, so callers pass levels below full scale.
    for (float& v : values)
        v = float(std::lrint(v * 32768.0f)) / 32768.0f;
    return values;
}

std::vector<float> Sine(int64_t frames, double radiansPerFrame, double level = 0.5)
{
    // Frame 0 is exactly 0 and the phase is computed from the frame number, so no rounding error
    // builds up over a long signal.
    std::vector<float> v(static_cast<size_t>(frames));
    for (int64_t f = 0; f < frames; ++f)
        v[size_t(f)] = float(level * std::sin(radiansPerFrame * double(f)));
    return Quantised(v);
}

class VoiceRender : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine = std::make_unique<BInstrument>(nullptr);
        // The frame counts in these tests rest on this rate: 10 ms are 441 frames, and the control
        // rate is 44100 / 32 = 1378.125 ticks a second.
        engine->SetSampleRate(44100.0f);
        area.reset(new BRenderThreadArea());
        // Called once per test. The render helpers below do not call it again; they tell blocks
        // apart by the stamps they pass.
        area->BeginBlock();
        for (auto& b : cacheBuffers)
            b.assign(kBlock, 0.0f);
        voice.Reset();
    }

    void TearDown() override
    {
        // The instrument goes before the base fixture's TearDown, the reverse of the order in
        // SetUp.
        engine.reset();
        EngineTest::TearDown();
    }

    // The voice plays `sample`, through a cache with room for two channels.
    void Start(BSample& sample, int32_t destinationChannels = 2)
    {
        // Attach appends to the voice's module list, so a test that loops over cases counts on
        // this reset to drop the modules of the case before, which no longer exist by then.
        voice.Reset();
        voice.sample = &sample;
        voice.blockCache.voice = &voice;
        // Four buffers for two cache slots of two channels: slot s, channel c uses buffer s * 2 +
        // c, so slot 1, channel 0 is cacheBuffers[2].
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 2; ++c)
                voice.blockCache.SetBuffer(s, c, cacheBuffers[s * 2 + c].data());
        voice.destinationChannels = destinationChannels;
        // 9.0 lies outside what the tests expect, so a frame the renderer left unwritten shows up.
        // The length of 1024 frames is the upper limit for the `block` passed to the render
        // helpers.
        destination.assign(size_t(destinationChannels), std::vector<float>(1024, 9.0f));
    }

    // Renders `frames` frames in blocks of `block`, first writer each time,
    // and returns every destination channel's frames.
    std::vector<std::vector<float>> Render(int32_t frames, int32_t block = kBlock)
    {
        std::vector<std::vector<float>> out(destination.size());
        for (int32_t done = 0; done < frames; done += block) {
            // The last block may be shorter: 2637 frames come as five blocks of 512 and one of 77.
            const int32_t n = std::min(block, frames - done);
            // Room for 16 destination channels, as many as UseGroup routes. Start must not be
            // given more.
            float* pointers[16];
            for (size_t j = 0; j < destination.size(); ++j) {
                // Filled again before each block; otherwise a skipped frame would still hold the
                // previous block's value and could pass for a rendered one.
                std::fill(destination[j].begin(), destination[j].end(), 9.0f);
                pointers[j] = destination[j].data();
            }
            // kReplace makes the voice overwrite the 9.0 filling. With kAdd the filling would
            // remain in the sum.
            engine->GetVoiceRenderer().RenderLoneVoice(*area, 1, kStamp, pointers, voice, n, BVoiceWrite::kReplace);
            for (size_t j = 0; j < destination.size(); ++j)
                out[j].insert(out[j].end(), destination[j].begin(), destination[j].begin() + n);
            // Closes the block for the group's gain and pan ramps before the next one starts. The
            // pan test reads the result in panAtBlockStart.
            area->CommitGroupRamps();
        }
        return out;
    }

    // An instrument in rack slot 0 with one group (made on first use); the
    // voice belongs to it.
    BGroup& UseGroup(int32_t outputChannels = 2)
    {
        // An existing program is kept together with its group's ramp state. A test whose next case
        // must start from fresh values removes program 0 before it calls this.
        BProgram* program = engine->GetRack()->GetProgram(0);
        if (program == nullptr) {
            program = engine->GetRack()->CreateProgram(0);
            EXPECT_NE(program, nullptr);
            EXPECT_EQ(program->AddGroup(), 0);
        }
        program->outputChannelCount = outputChannels;
        // Volume 1 and pan 0 leave the sample's values unchanged, so a test sees just the one
        // setting it alters. That setting must be made after this call, which would put it back.
        BGroup& group = *program->GetGroup(0);
        group.volume = 1.0f;
        group.pan = 0.0f;
        // Straight through: voice channel i into output channel i.
        for (int32_t i = 0; i < 16; ++i)
            engine->GetVoiceRenderer().SetRoutingCode(0, 0, i, i, 4);
        // Indices and pointers have to name the same group: the routing above was set by the index
        // pair 0, 0, while the tests change volume and pan through the group itself.
        voice.instrumentIndex.store(0);
        voice.groupIndex = 0;
        voice.group = &group;
        voice.program = program;
        return group;
    }

    // Renders as the block render does: a voice stamp of its own per block,
    // so every block's slots start empty.
    std::vector<std::vector<float>> RenderModulated(int32_t frames, int32_t block = kBlock)
    {
        std::vector<std::vector<float>> out(destination.size());
        for (int32_t done = 0; done < frames; done += block) {
            const int32_t n = std::min(block, frames - done);
            float* pointers[16];
            for (size_t j = 0; j < destination.size(); ++j)
                pointers[j] = destination[j].data();
            // Both counters run on across calls, so no two blocks of a test share a stamp. After
            // the call voiceStamp still names the last block, which lets a test look up that
            // block's row with modSlots.Find; rows of earlier blocks in the same call are not
            // found under it.
            engine->GetVoiceRenderer().RenderLoneVoice(*area, ++blockStamp, ++voiceStamp, pointers, voice, n,
                                                       BVoiceWrite::kReplace);
            for (size_t j = 0; j < destination.size(); ++j)
                out[j].insert(out[j].end(), destination[j].begin(), destination[j].begin() + n);
            area->CommitGroupRamps();
        }
        return out;
    }

    // An envelope in the group's modulator slot 0 and `copy`, the voice's copy
    // of it on the volume at full amount, both at the control rate and set up
    // by `configure`.
    template <class Envelope, class Configure>
    void PlaceVolumeEnvelope(Envelope& copy, Configure configure)
    {
        // Needs a voice that Start has already prepared. The caller then attaches `copy` under id
        // 0, the slot used here, so that voice copy and group envelope belong together.
        BGroup& group = UseGroup();
        group.modulatorInstances[0].Create<Envelope>();
        // Marks the slot as committed. With keep at 0 the renderer reads 0 as the base of the
        // modulator's parameters instead of its settings.
        group.modulatorInstances[0].keep = 1;
        // Both need the same settings: the copy is what the voice renders, but the base value that
        // a modulated time or level starts from is read from the group's envelope.
        for (auto* e : {static_cast<Envelope*>(group.modulatorInstances[0].object), &copy}) {
            e->SetValue(44100.0f / 32.0f);
            configure(*e);
        }
        // Target 2 is the volume. At amount 1 the level becomes the envelope's own value, so the
        // volume row can be compared with the envelope directly.
        copy.targets[0].targetId = 2;
        copy.targets[0].amount = 1.0f;
        copy.ClearRetrigger(0);
    }

    // Gives the voice a copy of the group's modulator `id`.
    void Attach(BContMod& module, int32_t id)
    {
        // The id is what a parameter target's subIndex refers to, and it is stored in 8 bits.
        // Modules render in the order they are attached, so a source that drives another module
        // has to be attached first. The voice keeps a bare pointer; the module must outlive the
        // renders.
        module.slotPosition = id;
        voice.modules[voice.moduleCount] = &module;
        voice.moduleIds[voice.moduleCount] = uint8_t(id);
        ++voice.moduleCount;
    }

    uint32_t blockStamp = 100;
    uint32_t voiceStamp = 100;
    std::unique_ptr<BInstrument> engine;
    std::unique_ptr<BRenderThreadArea> area;
    std::vector<float> cacheBuffers[4];
    std::vector<std::vector<float>> destination;
    BVoice voice;
};

TEST_F(VoiceRender, RootKeyPlaysTheSampleExactlyAndStopsAtItsEnd)
{
    // The end falls 77 frames into the fourth block, so the change from sound to silence is tested
    // inside a block and not at its edge.
    const int64_t frames = 3 * kBlock + 77;
    // The sides differ in frequency and level, so swapped or doubled channels would fail the
    // comparison.
    const std::vector<float> left = Sine(frames, 0.031);
    const std::vector<float> right = Sine(frames, 0.007, 0.25);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {left, right});
    Start(sample);

    // The two extra blocks cover the rest of the end block and whole blocks after it, which must
    // be written as zeros and not left at 9.0.
    const auto out = Render(int32_t(frames) + 2 * kBlock);
    // Bit equality is possible because at the root key the voice moves one frame per output frame,
    // and Quantised made the reference hold the same 16-bit steps as the sample.
    for (int64_t f = 0; f < frames; ++f) {
        ASSERT_EQ(out[0][size_t(f)], left[size_t(f)]) << f;
        ASSERT_EQ(out[1][size_t(f)], right[size_t(f)]) << f;
    }
    for (size_t f = size_t(frames); f < out[0].size(); ++f) {
        ASSERT_EQ(out[0][f], 0.0f) << f;
        ASSERT_EQ(out[1][f], 0.0f) << f;
    }
    // Reaching the end stops the voice without asking for its retirement; a failed read, tested
    // below, does set retire.
    EXPECT_EQ(voice.state, BVoice::kStopped);
    EXPECT_FALSE(voice.retire);
}

TEST_F(VoiceRender, OtherPitchesFollowTheRatioInLevelLengthAndFrequency)
{
    const int64_t frames = 8000;
    const double w = 2.0 * M_PI * 441.0 / 44100.0; // 100 frames a period
    const std::vector<float> mono = Sine(frames, w);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {mono});

    // The ratios run from 0.5 for -12 through 2 for +12 to about 2.997 for +19, so both slow and
    // fast reading are covered.
    for (int32_t semitones : {-12, -7, 3, 12, 19}) {
        SCOPED_TRACE(semitones);
        const double ratio = std::pow(2.0, semitones / 12.0);
        Start(sample);
        voice.keyTrackingRatio = float(ratio);
        // Counts the output frames whose read position i x ratio lies before the last sample
        // frame: 7999 / 0.5 = 15998 an octave down, 7999 / 2 rounded up to 4000 an octave up.
        const int32_t expectedLength = int32_t(std::ceil(double(frames - 1) / ratio));
        const auto out = Render(expectedLength + 3 * kBlock);

        // The whole output is searched for its last nonzero frame, because the sine passes through
        // exact zeros long before the note ends.
        int32_t length = 0;
        for (int32_t i = 0; i < int32_t(out[0].size()); ++i)
            if (out[0][size_t(i)] != 0.0f)
                length = i + 1;
        EXPECT_NEAR(length, expectedLength, 2);

        // Each frame is the sample interpolated at i x ratio.
        for (int32_t i = 0; i + 1 < expectedLength; ++i) {
            // The tolerance of 1e-4 is a little over three 16-bit steps, room for the rounding of
            // the position and of the interpolation but not for a misplaced frame.
            const double reference = sample_signals::LagrangeAt(mono, double(i) * ratio);
            ASSERT_NEAR(out[0][size_t(i)], reference, 1e-4) << i;
            ASSERT_EQ(out[0][size_t(i)], out[1][size_t(i)]) << "a mono voice feeds both channels";
        }

        // Level stays and the frequency scales: rising zero crossings over the
        // sounding part count the periods.
        float peak = 0.0f;
        int32_t crossings = 0;
        for (int32_t i = 1; i < length; ++i) {
            peak = std::max(peak, std::fabs(out[0][size_t(i)]));
            // Strict on one side and not on the other, so a crossing that lands on an exact zero
            // counts once and not twice.
            if (out[0][size_t(i - 1)] < 0.0f && out[0][size_t(i)] >= 0.0f)
                ++crossings;
        }
        EXPECT_NEAR(peak, 0.5f, 0.01f);
        // An octave up, 4000 frames x 2 / 100 give 80 periods. The start at 0 has no negative
        // frame before it and is not counted, and the last period may be cut, hence 1.5 either
        // way.
        EXPECT_NEAR(crossings, double(length) * ratio / 100.0, 1.5);
    }
}

TEST_F(VoiceRender, StartDelayCountsDownOverWholeBlocksAndZeroesBeforeTheStart)
{
    // A constant signal shows gains and silence directly in each frame, and 0.5 is exact in 16
    // bits.
    const std::vector<float> dc(3000, 0.5f);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {dc});
    Start(sample);
    // Longer than two blocks: 1500 - 512 = 988, 988 - 512 = 476, and the third block is silent for
    // 476 frames and then plays 36.
    voice.startDelay = 1500;

    const auto first = Render(kBlock);
    EXPECT_EQ(voice.startDelay, 988);
    Render(kBlock);
    EXPECT_EQ(voice.startDelay, 476);
    const auto third = Render(kBlock);
    EXPECT_EQ(voice.startDelay, 0);
    for (int32_t i = 0; i < kBlock; ++i) {
        ASSERT_EQ(first[0][size_t(i)], 0.0f);
        ASSERT_EQ(third[0][size_t(i)], i < 476 ? 0.0f : 0.5f) << i;
    }
}

TEST_F(VoiceRender, SampleNotLoadedIsSilentAndConsumesTheDelay)
{
    const std::vector<float> dc(1000, 0.5f);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {dc});
    // Cleared after FillPlain, so the sample has its data and format and merely counts as not
    // loaded.
    sample.flags &= ~BSample::kFlagDataResident;
    Start(sample);
    voice.startDelay = 100;
    const auto out = Render(kBlock);
    for (float v : out[0])
        ASSERT_EQ(v, 0.0f);
    // The delay of 100 frames runs out within the block although nothing could be played: time
    // passes for the voice while its sample is missing.
    EXPECT_EQ(voice.startDelay, 0);
}

TEST_F(VoiceRender, UnreadableSampleMarksTheVoiceFailedAndSilent)
{
    const std::vector<float> dc(1000, 0.5f);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {dc});
    Start(sample);
    // Has to follow Start, which sets the buffers. Channel 0 is taken from both cache slots, as
    // either of them could hold the mono sample's block.
    voice.blockCache.SetBuffer(0, 0, nullptr); // no cache buffer: no block can be read
    voice.blockCache.SetBuffer(1, 0, nullptr);
    const auto out = Render(kBlock);
    for (float v : out[0])
        ASSERT_EQ(v, 0.0f);
    // A failed read is reported in three places: on the voice, in the engine's failure count (one
    // for the single block rendered) and in the renderer's note that a voice was killed.
    EXPECT_TRUE(voice.retire);
    EXPECT_TRUE(voice.killNow);
    EXPECT_EQ(engine->GetVoiceRenderFailures(true), 1u);
    EXPECT_TRUE(engine->GetVoiceRenderer().TakeVoiceKilled());
}

TEST_F(VoiceRender, MonoVoicePanIntoStereo)
{
    const std::vector<float> dc(2000, 0.5f);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {dc});
    struct Case {
        float groupPan, voicePan, left, right;
    };
    // Group and voice pan add up, and a pan to one side lowers the other side without raising its
    // own. 0.25 + 0.5 = 0.75 leaves 0.25 on the left and 1 on the right; multiplying the two pans'
    // gains would leave 0.375.
    for (const Case& c : {Case{0.5f, 0.0f, 0.5f, 1.0f}, Case{-0.25f, 0.0f, 1.0f, 0.75f},
                          Case{0.25f, 0.5f, 0.25f, 1.0f}, Case{0.0f, 0.0f, 1.0f, 1.0f}}) {
        SCOPED_TRACE(c.groupPan);
        // A new group takes its pan at once in its first block. The old one would ramp from the
        // previous case's pan, and the constant gains expected here would not hold.
        engine->GetRack()->RemoveProgram(0);
        Start(sample);
        BGroup& group = UseGroup();
        group.pan = c.groupPan;
        voice.pan = c.voicePan;
        const auto out = Render(kBlock);
        for (int32_t i = 0; i < kBlock; ++i) {
            ASSERT_FLOAT_EQ(out[0][size_t(i)], 0.5f * c.left) << i;
            ASSERT_FLOAT_EQ(out[1][size_t(i)], 0.5f * c.right) << i;
        }
    }
}

TEST_F(VoiceRender, PanChangeRampsWithTheVoiceCoefficient)
{
    const std::vector<float> dc(4000, 0.5f);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {dc});
    Start(sample);
    BGroup& group = UseGroup();
    // The first block settles the group's start values. Without it the new pan would apply at once
    // and there would be no ramp to see.
    Render(kBlock);
    ASSERT_EQ(group.rampsPrimed, 1);
    group.pan = 1.0f;
    const auto out = Render(kBlock);
    float g = 0.0f;
    // Each frame uses the value before its step, so frame 0 still plays the old pan. Then 1/1800
    // of the remaining way is covered per frame: after 512 frames g is about 0.248 and the left
    // side is at about 0.376. The right side stays at exactly 0.5.
    for (int32_t i = 0; i < kBlock; ++i) {
        ASSERT_NEAR(out[0][size_t(i)], 0.5f * (1.0f - g), 1e-6f) << i;
        ASSERT_EQ(out[1][size_t(i)], 0.5f) << i;
        g += (1.0f - g) / 1800.0f;
    }
    // After the loop g has taken one step beyond the last frame, which is the value the next block
    // has to start from.
    EXPECT_NEAR(group.panAtBlockStart, g, 1e-6f);
}

TEST_F(VoiceRender, GroupAndVoiceVolumeRampOnlyBeyondATenthOfAPercent)
{
    const std::vector<float> dc(4000, 0.5f);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {dc});
    struct Case {
        const char* name;
        float groupTarget;
        bool mute;
        float voiceVolume;
        float coefficient; // 0: no ramp
        float rampTarget;
    };
    // From 1.0, a target of 1.0005 is 0.05 % away and applies at once, while 1.002 is 0.2 % away
    // and ramps. Changes in the group's gain, muting included, move by 1/180 of the rest per
    // frame, the voice's volume by 1/1800. A muted group is therefore still at about 6 % when the
    // block ends.
    for (const Case& c : {Case{"group within 0.1 %", 1.0005f, false, 1.0f, 0.0f, 1.0005f},
                          Case{"group beyond", 1.002f, false, 1.0f, 1.0f / 180.0f, 1.002f},
                          Case{"silenced group", 1.0f, true, 1.0f, 1.0f / 180.0f, 0.0f},
                          Case{"voice volume", 1.0f, false, 0.5f, 1.0f / 1800.0f, 0.5f}}) {
        SCOPED_TRACE(c.name);
        engine->GetRack()->RemoveProgram(0);
        Start(sample);
        BGroup& group = UseGroup();
        Render(kBlock); // settles the group's start values at 1.0
        group.volume = c.groupTarget;
        group.effectiveMute = c.mute ? 1 : 0;
        voice.volume = c.voiceVolume;
        const auto out = Render(kBlock);
        float g = 1.0f;
        for (int32_t i = 0; i < kBlock; ++i) {
            const float gain = c.coefficient == 0.0f ? c.rampTarget : g;
            ASSERT_NEAR(out[0][size_t(i)], 0.5f * gain, 1e-6f) << i;
            g += (c.rampTarget - g) * c.coefficient;
        }
    }
}

TEST_F(VoiceRender, RoutingMatrixDecidesWhatReachesEachOutput)
{
    const std::vector<float> dc(4000, 0.5f);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {dc});
    struct Case {
        const char* name;
        int32_t outputs;
        std::vector<std::array<int32_t, 3>> codes; // voice channel, output, code
        std::vector<float> expected;               // per output
    };
    // The expected values follow from the code gains: 1 is 1/64, 2 is 1/16, 3 is 1/4, 4 is 1, 5 is
    // 2 and 6 is 4. The mono sample feeds both voice channels with 0.5, so code 5 gives 1.0 and
    // code 3 gives 0.125; two channels into one output add up.
    const std::vector<Case> cases = {
        {"nothing routed", 2, {}, {0.0f, 0.0f}},
        {"stereo diagonal", 2, {{0, 0, 4}, {1, 1, 4}}, {0.5f, 0.5f}},
        {"stereo cross and gain", 2, {{0, 1, 5}, {1, 0, 3}}, {0.125f, 1.0f}},
        {"both into left", 2, {{0, 0, 2}, {1, 0, 1}}, {0.5f * (0.0625f + 0.015625f), 0.0f}},
        {"four outputs", 4, {{0, 0, 4}, {1, 3, 6}}, {0.5f, 0.0f, 0.0f, 2.0f}},
        {"four outputs, nothing", 4, {}, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->GetRack()->RemoveProgram(0);
        Start(sample, c.outputs);
        UseGroup(c.outputs);
        // Removes the straight-through routing that UseGroup has just set, so the case's own codes
        // are the whole matrix. The routing object is picked by output count, which must match the
        // program's.
        engine->GetProgram(0)->GetGroup(0)->GetOutputRouting(c.outputs)->Clear();
        for (const auto& code : c.codes)
            engine->GetVoiceRenderer().SetRoutingCode(0, 0, code[0], code[1], code[2]);
        const auto out = Render(kBlock);
        // Outputs without a route are compared as well: they must hold 0 and not the 9.0 filling,
        // because the first writer of a block also writes the silence.
        for (int32_t j = 0; j < c.outputs; ++j)
            for (int32_t i = 0; i < kBlock; ++i)
                ASSERT_FLOAT_EQ(out[size_t(j)][size_t(i)], c.expected[size_t(j)]) << "output " << j << " frame " << i;
    }
}

TEST_F(VoiceRender, FadeOutEndsTheVoice)
{
    const std::vector<float> dc(4000, 0.5f);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {dc});
    Start(sample);
    voice.state = BVoice::kFadingOut;
    voice.fadeTimeMs = 10.0f; // 441 frames
    // Makes the end of the fade stop the voice, which the state check at the end relies on.
    voice.stopAfterFade = true;
    const auto out = Render(2 * kBlock);
    // 441 frames have 440 steps between them: frame 0 is at full level and frame 440 reaches 0,
    // the last frame of the ramp.
    const float step = -1.0f / 440.0f;
    for (int32_t i = 0; i < 441; ++i)
        ASSERT_NEAR(out[0][size_t(i)], 0.5f * std::max(0.0f, 1.0f + step * float(i)), 1e-5f) << i;
    for (int32_t i = 441; i < 2 * kBlock; ++i)
        ASSERT_EQ(out[0][size_t(i)], 0.0f) << i;
    EXPECT_EQ(voice.state, BVoice::kStopped);
}

// A fade's gains frame by frame as one clamped step a frame gives them: the
// ramp's `frames` steps from `level`, then the target.
std::vector<float> SteppedFade(float level, float step, int32_t delay, int32_t frames, float target, int32_t total)
{
    std::vector<float> gains;
    for (int32_t f = 0; f < total; ++f) {
        // During the delay the start level is held and no step is taken, so the ramp's first frame
        // has that level too.
        if (f < delay) {
            gains.push_back(level);
        } else if (f - delay < frames) {
            gains.push_back(level);
            // The steps are summed one after another and clamped each time. Computing level + n x
            // step would round differently and miss the bits, and clamping at the end alone would
            // let a ramp that met its bound run on.
            level = std::clamp(level + step, 0.0f, 1.0f);
        } else {
            // After the ramp comes the target itself, not the summed level, which rounding can
            // leave slightly off.
            gains.push_back(target);
        }
    }
    return gains;
}

// Whatever the block length, a fade gives the bits of one clamped step a
// frame: ramps that stay inside 0 to 1, one a rounding takes below 0 before
// its end, one that meets the bound halfway and stays there, a delayed one.
TEST(VoiceFadeRamp, EveryBlockLengthGivesTheBitsOfOneClampedStepAFrame)
{
    struct Case {
        const char* name;
        uint8_t state;
        float level;
        float timeMs;      // the ramp's length, when `frames` is 0
        int32_t frames;    // a ramp already under way: its frames and step
        float step;
        int32_t delay;
    };
    // The last two are already under way with twice the frames they need: 0.5 / 0.0025 = 200 of
    // their 400, after which they must stay at the bound until the ramp is over.
    const Case cases[] = {
        {"out from full", BVoice::kFadingOut, 1.0f, 10.0f, 0, 0.0f, 0},
        {"out from a third", BVoice::kFadingOut, 1.0f / 3.0f, 7.3f, 0, 0.0f, 0},
        {"in from silence", BVoice::kFadingIn, 0.0f, 3.0f, 0, 0.0f, 0},
        {"in from a level", BVoice::kFadingIn, 0.61f, 1.0f, 0, 0.0f, 0},
        {"out, delayed", BVoice::kFadingOut, 1.0f, 2.0f, 0, 0.0f, 150},
        {"out meeting 0 halfway", BVoice::kFadingOut, 0.5f, 0.0f, 400, -0.0025f, 0},
        {"in meeting 1 halfway", BVoice::kFadingIn, 0.5f, 0.0f, 400, 0.0025f, 3},
    };
    constexpr float kRate = 44100.0f;
    // Longer than any ramp here with its delay, the longest being 441 frames, so each run also
    // covers the time after the fade.
    constexpr int32_t kTotal = 1500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool out = c.state == BVoice::kFadingOut;
        const float target = out ? 0.0f : 1.0f;
        int32_t frames = c.frames;
        float step = c.step;
        if (frames == 0) {
            // At least 2 frames, since the step divides by frames - 1. 7.3 ms are 321.93 frames,
            // rounded to 322.
            frames = std::max(int32_t(std::round(double(c.timeMs) * 0.001 * double(kRate))), 2);
            step = (target - c.level) / float(frames - 1);
        }
        const std::vector<float> expected = SteppedFade(c.level, step, c.delay, frames, target, kTotal);
        for (const int32_t length : {1, 17, 33, 100, 441}) {
            SCOPED_TRACE(length);
            BVoice voice;
            voice.Reset();
            voice.state = c.state;
            voice.fadeGain = c.level;
            voice.fadeTimeMs = c.timeMs;
            voice.fadeDelay = c.delay;
            voice.stopAfterFade = out;
            // A ramp under way is given by its remaining frames and its step; fadeTimeMs is 0 in
            // these cases and gives no length.
            if (c.frames > 0) {
                voice.fadeFramesLeft = c.frames;
                voice.fadeStep = c.step;
            }
            std::vector<float> gains;
            std::vector<float> block(static_cast<size_t>(length));
            for (int32_t done = 0; done < kTotal; done += length) {
                // Taken before the call, which may itself change the state when the fade ends
                // inside the block.
                const uint8_t begun = voice.state;
                // When the call returns false the block has one gain throughout, and that gain
                // stands in fadeGain, so the test fills it in itself.
                if (!voice.RenderFadeGain(kRate, length, block.data(), begun))
                    std::fill(block.begin(), block.end(), voice.fadeGain);
                gains.insert(gains.end(), block.begin(), block.end());
            }
            // Whole blocks can overshoot the total: 17-frame blocks give 89 x 17 = 1513 gains, of
            // which the last 13 are dropped.
            gains.resize(size_t(kTotal));
            // Compared as bit patterns, because == on floats would accept -0 for 0.
            for (int32_t f = 0; f < kTotal; ++f)
                ASSERT_EQ(std::bit_cast<uint32_t>(gains[size_t(f)]), std::bit_cast<uint32_t>(expected[size_t(f)]))
                    << "frame " << f << ": " << gains[size_t(f)] << " against " << expected[size_t(f)];
            EXPECT_EQ(voice.state, out ? BVoice::kStopped : BVoice::kPlaying);
        }
    }
}

// Frame f holds f / 32768, so a rendered value names the frame it came from.
std::vector<float> Ramp(int64_t frames)
{
    std::vector<float> ramp(static_cast<size_t>(frames));
    // Dividing by a power of two is exact, and frame numbers below 32768 fit 16 bits, so the
    // sample keeps these values unchanged.
    for (int64_t f = 0; f < frames; ++f)
        ramp[size_t(f)] = float(f) / 32768.0f;
    return ramp;
}

TEST_F(VoiceRender, ConstantPitchModulationOfAnOctaveDoublesTheSpeed)
{
    const int64_t frames = 4000;
    const std::vector<float> ramp = Ramp(frames);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {ramp});
    Start(sample);
    // Pitch modulation is in octaves, one value per control period, so 1.0 doubles the reading
    // speed.
    float octave[32];
    std::fill(std::begin(octave), std::end(octave), 1.0f);
    area->modSlots.Set(6, 0, kStamp, octave, true);
    const auto out = Render(kBlock);
    for (int32_t i = 0; i < kBlock; ++i)
        ASSERT_EQ(out[0][size_t(i)], ramp[size_t(2 * i)]) << i;
    // A stale stamp is no modulation.
    area->modSlots.Set(6, 0, kStamp + 1, octave, true);
    // The array is still there but carries another stamp, so the voice goes on from its position
    // at one frame per frame, as without modulation.
    const int32_t position = voice.position;
    const auto plain = Render(kBlock);
    EXPECT_EQ(plain[0][0], ramp[size_t(position)]);
    EXPECT_EQ(voice.position, position + kBlock);
}

// A pitch held from one buffer to the next becomes one factor for the whole
// buffer (the first buffer still runs it frame by frame); that factor is
// 2^octaves to a thousandth of a cent across +-48 semitones.
TEST_F(VoiceRender, HeldPitchModulationIsOneExactFactor)
{
    // Long enough for the fastest case: 48 semitones are a ratio of 16, and two blocks at that
    // speed read 2 x 512 x 16 = 16384 frames.
    const std::vector<float> dc(40000, 0.25f);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {dc});
    for (const double semitones : {-48.0, -24.0, -12.0, -7.0, -2.0, -0.5, 0.3, 2.0, 7.0, 12.0, 24.0, 48.0}) {
        SCOPED_TRACE(semitones);
        Start(sample);
        float pitch[32];
        std::fill(std::begin(pitch), std::end(pitch), float(semitones / 12.0));
        for (int32_t block = 0; block < 2; ++block) {
            area->modSlots.Set(6, 0, kStamp, pitch, true);
            Render(kBlock);
        }
        // The distance in cents between the voice's factor and the exact one: 1200 times the log2
        // of their quotient.
        EXPECT_LT(std::fabs(1200.0 * std::log2(double(voice.pitchRatio) / std::exp2(semitones / 12.0))), 0.001);
    }
}

TEST_F(VoiceRender, SecondWriterAddsToTheDestination)
{
    const std::vector<float> dc(2000, 0.25f);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {dc});
    Start(sample);
    float* pointers[2] = {destination[0].data(), destination[1].data()};
    std::fill(destination[0].begin(), destination[0].end(), 1.0f);
    std::fill(destination[1].begin(), destination[1].end(), 1.0f);
    // Called directly because Render fills the destination with 9.0 and replaces it. Here the
    // voice must add its 0.25 to the 1.0 already present.
    engine->GetVoiceRenderer().RenderLoneVoice(*area, 1, kStamp, pointers, voice, kBlock, BVoiceWrite::kAdd);
    for (int32_t i = 0; i < kBlock; ++i) {
        ASSERT_EQ(destination[0][size_t(i)], 1.25f);
        ASSERT_EQ(destination[1][size_t(i)], 1.25f);
    }
}

// A source that holds `value`, routed to one target with `amount`.
template <int N = 1>
void Hold(BExtModWithTargets<N>& source, float value, int32_t target, float amount, uint8_t options = 0)
{
    source.SetValue(44100.0f / 32.0f);
    // With both values equal and the countdown at -1 no change is waiting, and the source stays at
    // `value`. A test that wants a change sets pending and countdown after this call.
    source.current = source.pending = value;
    source.countdown = -1;
    source.targets[0].targetId = target;
    source.targets[0].amount = amount;
    source.targets[0].options = options;
}

TEST_F(VoiceRender, ExternalSourceOnPitchMovesThePlayPositionFromItsControlTick)
{
    const int64_t frames = 8000;
    const std::vector<float> ramp = Ramp(frames);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {ramp});
    Start(sample);
    // One octave up from control value 4 on.
    BExtModWithTargets<1> bend;
    Hold(bend, 0.0f, 6, 1.0f);
    bend.pending = 1.0f;
    bend.countdown = 4;
    Attach(bend, 16);

    const auto out = RenderModulated(2 * kBlock);
    // Unmoved up to the value before the change; interpolated over one
    // control period; then twice the speed.
    for (int32_t i = 0; i <= 3 * 32; ++i)
        ASSERT_EQ(out[0][size_t(i)], ramp[size_t(i)]) << i;
    EXPECT_GT(out[0][4 * 32 + 16], ramp[4 * 32 + 16]);
    // The ramp rises by 1 / 32768 per sample frame, so the scaled difference of two neighbouring
    // output frames is the reading speed in frames.
    for (int32_t i = 5 * 32 + 1; i < 2 * kBlock - 1; ++i)
        ASSERT_NEAR((out[0][size_t(i) + 1] - out[0][size_t(i)]) * 32768.0f, 2.0f, 1e-3f) << i;
    EXPECT_TRUE(bend.IsOutputConstant());
}

TEST_F(VoiceRender, ModulatorsShapeTheirTargetsFromTheBaseValue)
{
    const std::vector<float> dc(6000, 0.5f);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {dc});
    float squares[128];
    // Runs from 0 to 1 over 128 entries. An input of 0.5 lands on entry 64, which is 4096 / 16129,
    // about 0.254.
    for (int i = 0; i < 128; ++i)
        squares[i] = float(i * i) / float(127 * 127);

    struct Writer {
        float value, amount;
        uint8_t options;
        const float* table;  // steps of the modulation set-up; null: none
        bool chain;
    };
    struct Case {
        const char* what;
        std::vector<Writer> writers;
        float gain;
    };
    // Without a chain a source scales the level by 1 - amount x (1 - value): value 0 at amount
    // 0.25 gives 0.75, and two halvings give 0.25. With a chain, amount x the shaped value is
    // added to the base of 1: 0.5 x 0.5 gives 1.25, while -1 x 3 gives -2, which is held at 0.
    // Option 0x01 turns the value into 1 - value first.
    const Case cases[] = {
        {"unshaped level scales down from 1", {{0.5f, 1.0f, 0, nullptr, false}}, 0.5f},
        {"unshaped level, part amount", {{0.0f, 0.25f, 0, nullptr, false}}, 0.75f},
        {"unshaped level, inverted", {{0.25f, 1.0f, 0x01, nullptr, false}}, 0.75f},
        {"full source leaves the level", {{1.0f, 0.7f, 0, nullptr, false}}, 1.0f},
        {"a chain adds to the base", {{0.5f, 0.5f, 0, nullptr, true}}, 1.25f},
        {"a chain with a shape table", {{0.5f, 1.0f, 0, squares, true}}, 1.0f + squares[64]},
        {"the second writer builds on the first",
         {{0.5f, 1.0f, 0, nullptr, false}, {0.5f, 1.0f, 0, nullptr, false}},
         0.25f},
        {"a level below nothing is silence", {{-1.0f, 3.0f, 0, nullptr, true}}, 0.0f},
        {"a level that is no number is silence",
         {{std::numeric_limits<float>::quiet_NaN(), 1.0f, 0, nullptr, false}},
         0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(sample);
        BModuleSlot slots[2];
        for (size_t w = 0; w < c.writers.size(); ++w) {
            slots[w].Create<BExtModWithTargets<1>>();
            auto* source = static_cast<BExtModWithTargets<1>*>(slots[w].object);
            ASSERT_NE(source, nullptr);
            const Writer& writer = c.writers[w];
            Hold(*source, writer.value, 2, writer.amount, writer.options);
            if (writer.chain)
                modulation_test::InstallChain(source->targets[0], writer.table);
            Attach(*source, 16 + int32_t(w));
        }
        const auto out = RenderModulated(2 * kBlock);
        // An early frame on the left and the last frame on the right, a block later, show that the
        // gain holds on both sides and across the block edge.
        EXPECT_NEAR(out[0][10], 0.5f * c.gain, 1e-6f);
        EXPECT_NEAR(out[1][2 * kBlock - 1], 0.5f * c.gain, 1e-6f);
    }
}

TEST_F(VoiceRender, IntensityEntriesFeedTheNamedModulatorOnly)
{
    const std::vector<float> dc(6000, 0.5f);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {dc});
    struct Case {
        int8_t slot;  // the modulator whose intensities the entry drives
        float gain;
    };
    // The volume modulator in slot 2 halves the level at full intensity; the
    // intensity source, at 0.5 with full amount, halves that intensity.
    const Case cases[] = {{2, 0.75f}, {5, 0.5f}, {-1, 0.5f}, {47, 0.5f}, {60, 0.5f}};
    for (const Case& c : cases) {
        // Printed as an int, because an int8_t would be streamed as a character.
        SCOPED_TRACE(int(c.slot));
        Start(sample);
        BGroup& group = UseGroup();
        // The group's own modulator gives the intensity its base value.
        group.modulatorInstances[2].Create<BExtModWithTargets<2>>();
        group.modulatorInstances[2].keep = 1;
        // The same 0.5 as the voice copy's amount. Halved by the source it is 0.25, and a volume
        // source at 0 then leaves 1 - 0.25 = 0.75; an entry that names no copy in this voice
        // leaves 1 - 0.5.
        static_cast<BExtModWithTargets<2>*>(group.modulatorInstances[2].object)->targets[0].amount = 0.5f;
        BExtModWithTargets<1> intensity;
        Hold(intensity, 0.5f, 21, 1.0f);
        intensity.targets[0].subIndex = c.slot;
        BExtModWithTargets<2> volume;
        Hold(volume, 0.0f, 2, 0.5f);
        volume.targets[1].targetId = 3;  // pan, unmoved
        // An empty slot 5 in the voice: no copy there.
        Attach(intensity, 20);
        Attach(volume, 2);
        const auto out = RenderModulated(kBlock);
        EXPECT_NEAR(out[0][100], 0.5f * c.gain, 1e-6f);
    }
}

TEST_F(VoiceRender, FirstWritersStartFromTheTargetsBaseValue)
{
    BGroup& group = UseGroup();
    group.modulatorInstances[3].Create<BExtModWithTargets<3>>();
    auto* master = static_cast<BExtModWithTargets<3>*>(group.modulatorInstances[3].object);
    ASSERT_NE(master, nullptr);
    master->targets[1].amount = 0.375f;
    group.modulatorInstances[4].Create<BExtModWithTargets<1>>();

    struct Case {
        int32_t target, slot;
        float base;
    };
    // Targets that scale a level start at 1, those that shift something at 0. 208 reads the amount
    // of the modulator's targets[1]: 0.375 in slot 3, but 0 in slot 4, whose modulator has a
    // single target.
    const Case cases[] = {
        {2, 0, 1.0f},   {103, 0, 1.0f}, {127, 3, 1.0f}, {196, 1, 1.0f}, {203, 0, 1.0f},
        {3, 0, 0.0f},   {6, 0, 0.0f},   {17, 0, 0.0f},  {21, 3, 0.0f},
        {208, 3, 0.375f}, {207, 3, 0.0f}, {222, 3, 0.0f}, {208, 4, 0.0f},
        {22, 3, 0.5f},  {23, 3, 0.5f},  {22, 9, 0.0f},
        {27, 0, 0.0f},  {61, 2, 0.0f},  {12, 0, 0.0f},
    };
    for (const bool committed : {true, false}) {
        group.modulatorInstances[3].keep = committed ? 1 : 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.target << "/" << c.slot << (committed ? "" : " uncommitted"));
            // These three read the modulator in slot 3 and fall to 0 while it is not committed;
            // the other bases do not depend on it.
            const bool fromMaster = c.slot == 3 && (c.target == 208 || c.target == 22 || c.target == 23);
            EXPECT_EQ(engine->GetVoiceRenderer().GetTargetBaseValue(voice, c.target, c.slot),
                      fromMaster && !committed ? 0.0f : c.base);
        }
    }
}

// The normalized value an envelope input turns into `ticks` ticks at the
// control rate of 44.1 kHz: the inverse of 2 x k^v - 2 milliseconds.
double EnvelopeTimeValue(int32_t ticks, double perLog)
{
    const double ms = double(ticks) * 1000.0 / (44100.0 / 32.0);
    // 138 ticks are about 100.1 ms, and ln(102.1 / 2) x 0.106 gives about 0.417. The clamp makes 0
    // ticks 0 and holds times beyond the input's range at 1.
    return std::clamp((std::log(ms + 2.0) - std::log(2.0)) * perLog, 0.0, 1.0);
}

TEST_F(VoiceRender, EnvelopeParametersStartFromTheGroupEnvelopesSettings)
{
    constexpr float kControlRate = 44100.0f / 32.0f;
    BGroup& group = UseGroup();
    group.modulatorInstances[1].Create<BEnvelopeAHDSRWithTargets<1>>();
    auto* ahdsr = static_cast<BEnvelopeAHDSR*>(group.modulatorInstances[1].object);
    ASSERT_NE(ahdsr, nullptr);
    ahdsr->SetValue(kControlRate);
    // Attack 1 s, hold 20 s (past the 15 s the input reaches), decay 0.
    ahdsr->SetParameters(0.0f, 1000.0f, 20000.0f, 0.0f, 0.343f, 250.0f);
    group.modulatorInstances[2].Create<BEnvelopeDBDWithTargets<1>>();
    auto* dbd = static_cast<BEnvelopeDBD*>(group.modulatorInstances[2].object);
    ASSERT_NE(dbd, nullptr);
    dbd->SetValue(kControlRate);
    dbd->SetParameters(100.0f, -0.5f, 3000.0f);
    group.modulatorInstances[3].Create<BEnvelopeDBDWithTargets<1>>();
    auto* loud = static_cast<BEnvelopeDBD*>(group.modulatorInstances[3].object);
    ASSERT_NE(loud, nullptr);
    loud->SetValue(kControlRate);
    // Set above 1 on purpose: the input's base value is expected to be held at 1.0.
    loud->breakLevel = 1.5f;
    group.modulatorInstances[4].Create<BExtModWithTargets<1>>();
    for (const int32_t slot : {1, 2, 3, 4})
        group.modulatorInstances[slot].keep = 1;

    const double decay = 0.10600447;
    struct Case {
        int32_t target, slot;
        double base;
    };
    // Tick counts differ by kind: the AHDSR drops the fraction, so 250 ms x 1.378125 = 344.5
    // becomes 344, while the DBD rounds 137.8 to 138. The sustain level is the cube of its input:
    // 0.343 is 0.7 cubed.
    const Case cases[] = {
        {174, 1, 0.6967},  // 1 s at 44.1 kHz: (ln 1002 - ln 2) x 0.11207254
        {175, 1, 1.0},
        {176, 1, 0.0},
        {177, 1, EnvelopeTimeValue(344, decay)},
        {179, 1, 0.7},
        {181, 2, EnvelopeTimeValue(138, decay)},
        {182, 2, EnvelopeTimeValue(4134, decay)},
        {184, 2, -0.5},
        {184, 3, 1.0},
        // Another kind, no modulator, outside the group's slots.
        {181, 1, 0.0}, {184, 1, 0.0}, {174, 2, 0.0}, {179, 2, 0.0}, {174, 4, 0.0}, {176, 5, 0.0}, {177, 60, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << "/" << c.slot);
        EXPECT_NEAR(engine->GetVoiceRenderer().GetTargetBaseValue(voice, c.target, c.slot), c.base, 1e-4);
    }
}

TEST_F(VoiceRender, ModulatedEnvelopeTimesShapeTheRenderedEnvelope)
{
    const std::vector<float> dc(40000, 0.5f);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {dc});
    // The attack input that asks for 100 ms: 137 ticks.
    const float hundredMs = float(std::log(51.0) / 8.922792);

    struct Case {
        const char* what;
        float storedAttackMs;
        bool modulated;
        bool sourceFirst;  // a source rendered after the envelope comes too late
        int32_t attackTicks;
    };
    const Case cases[] = {
        {"the stored attack holds without modulation", 10.0f, false, true, 13},
        {"a source moves the attack from the stored time", 10.0f, true, true, 137},
        {"an envelope that starts in its sustain still takes its inputs", 0.0f, true, true, 137},
        {"a source after the envelope leaves it alone", 10.0f, true, false, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(sample);
        BEnvelopeAHDSRWithTargets<1> envelope;
        // With sustain at 1 the envelope rises once and stays up, so the first full value in the
        // volume row marks the end of the attack.
        PlaceVolumeEnvelope(envelope, [&](BEnvelopeAHDSR& e) {
            e.SetParameters(0.0f, c.storedAttackMs, 0.0f, 0.0f, 1.0f, 0.0f);
        });
        // The source adds to the stored attack's value.
        BExtModWithTargets<1> source;
        // Read after the envelope is placed, because the base comes from the group's copy. The
        // source adds its value to that base, so passing the difference makes the sum hundredMs,
        // where 2 x 51 - 2 = 100 ms.
        const float base = engine->GetVoiceRenderer().GetTargetBaseValue(voice, 174, 0);
        Hold(source, hundredMs - base, 174, 1.0f);
        source.targets[0].subIndex = 0;
        if (c.sourceFirst && c.modulated)
            Attach(source, 16);
        Attach(envelope, 0);
        if (!c.sourceFirst && c.modulated)
            Attach(source, 16);

        // The volume row, tick by tick, and the rendered level.
        std::vector<float> volume;
        std::vector<float> rendered;
        // 12 blocks are 192 ticks, enough for the longest attack of 137 and the look two ticks
        // beyond it. One block per call keeps each block's row within reach of voiceStamp.
        for (int32_t block = 0; block < 12; ++block) {
            const auto out = RenderModulated(kBlock);
            const float* row = area->modSlots.Find(2, 0, voiceStamp);
            ASSERT_NE(row, nullptr);
            volume.insert(volume.end(), row, row + kBlock / 32);
            rendered.insert(rendered.end(), out[0].begin(), out[0].end());
        }
        EXPECT_EQ(envelope.length[BEnvelopeAHDSR::kAttack], c.attackTicks);
        // Values below full fill ticks 0 to attackTicks - 1, so the index of the first full one
        // equals the attack's length.
        const auto full = std::find_if(volume.begin(), volume.end(), [](float v) { return v >= 0.9999f; });
        EXPECT_EQ(full - volume.begin(), c.attackTicks);
        EXPECT_NEAR(volume[size_t(c.attackTicks / 2)], 0.5f, 0.05f);
        const size_t mid = size_t(c.attackTicks / 2);
        // Heard: each control period's level starts from the value before it.
        EXPECT_NEAR(rendered[mid * 32], 0.5f * volume[mid - 1], 1e-6f);
        EXPECT_NEAR(rendered[size_t((c.attackTicks + 2) * 32)], 0.5f, 1e-4f);
    }
}

TEST_F(VoiceRender, ModulatedBreakAndDecayShapeTheRenderedDecayBreakDecay)
{
    const std::vector<float> dc(40000, 0.5f);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {dc});

    struct Case {
        const char* what;
        int32_t target;
        float input;  // what the parameter's input should read
        int32_t decay1Ticks;
        float breakLevel;
    };
    // Target 0 stands for no source. 50 ms are the input ln(26) / 9.433565, since 2 x 26 - 2 = 50,
    // and 68.9 ticks round to 69.
    const Case cases[] = {
        {"stored settings", 0, 0.0f, 138, 0.5f},
        {"a lower break level", 184, 0.25f, 138, 0.25f},
        {"a shorter first decay: 50 ms", 181, float(std::log(26.0) / 9.433565), 69, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(sample);
        BEnvelopeDBDWithTargets<1> envelope;
        PlaceVolumeEnvelope(envelope, [](BEnvelopeDBD& e) { e.SetParameters(100.0f, 0.5f, 100.0f); });
        BExtModWithTargets<1> source;
        if (c.target != 0) {
            // The difference to the stored setting, so that base plus source gives `input`: for
            // the lower break level 0.25 - 0.5 = -0.25.
            Hold(source, c.input - engine->GetVoiceRenderer().GetTargetBaseValue(voice, c.target, 0), c.target, 1.0f);
            Attach(source, 16);
        }
        Attach(envelope, 0);

        std::vector<float> volume;
        for (int32_t block = 0; block < 12; ++block) {
            RenderModulated(kBlock);
            const float* row = area->modSlots.Find(2, 0, voiceStamp);
            ASSERT_NE(row, nullptr);
            volume.insert(volume.end(), row, row + kBlock / 32);
        }
        EXPECT_EQ(envelope.length[BEnvelopeDBD::kDecay1], c.decay1Ticks);
        EXPECT_NEAR(envelope.breakLevel, c.breakLevel, 1e-6f);
        // One third down to the break level, then on towards 0.
        EXPECT_NEAR(volume[0], BEnvelopeDBD::kStartLevel, 1e-6f);
        EXPECT_NEAR(volume[size_t(c.decay1Ticks)], c.breakLevel, 1e-5f);
        EXPECT_LT(volume[size_t(c.decay1Ticks) + 10], c.breakLevel);
    }
}

TEST_F(VoiceRender, SampleStartModulationMovesOnlyTheFirstBlock)
{
    const int64_t frames = 10000;
    const std::vector<float> ramp = Ramp(frames);
    BSample sample(BPath(), BSample::kFileWav);
    FillPlain(sample, {ramp});
    BZone zone;

    struct Case {
        const char* what;
        int32_t start;
        int32_t range;
        float value;
        int32_t position;  // where the first block starts
    };
    // The start moves by value x range: 100 + 0.25 x 2000 = 600, and 100 + 0.5 x 3 = 101.5 rounds
    // to 102. A range of -1 means the sample's 10000 frames. Results outside the sample are held
    // to frame 0 or 9999.
    const Case cases[] = {
        {"a stored range", 100, 2000, 0.25f, 600},
        {"rounded to the nearest frame", 100, 3, 0.5f, 102},
        {"the whole sample without a range", 0, -1, 0.5f, 5000},
        {"never before the start", 100, 2000, -0.5f, 0},
        {"never past the end", 100, -1, 1.0f, int32_t(frames) - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(sample);
        voice.zone = &zone;
        voice.position = c.start;
        zone.sampleStartModRange = c.range;
        BExtModWithTargets<1> start;
        Hold(start, c.value, 166, 1.0f);
        Attach(start, 16);
        // The source keeps its value in the second block as well, so a start offset applied twice
        // would make that block jump.
        const auto out = RenderModulated(2 * kBlock);
        EXPECT_EQ(out[0][0], ramp[size_t(c.position)]);
        // The second block goes on from where the first ended.
        if (c.position + 2 * kBlock < frames) {
            EXPECT_EQ(out[0][kBlock], ramp[size_t(c.position + kBlock)]);
        }
    }
}

// Counts its renders; its phase is the next value it writes.
class CountingModulator : public BContMod {
public:
    void Render(float* output, int32_t count) override
    {
        ++renders;
        // Values run on from one render to the next, so a second render in the same block would
        // shift what follows and show up in the volume row.
        for (int32_t i = 0; i < count; ++i)
            output[i] = phase++;
    }
    void SetPhase(const BModPhase&) override {}
    void GetPhase(BModPhase&) override {}
    void CopyPhaseState(const BContMod& other) override
    {
        // `other` must be a CountingModulator, which holds here because master and copies are of
        // one type. This is how voices that did not render still end at the shared phase.
        phase = static_cast<const CountingModulator&>(other).phase;
    }
    int32_t renders = 0;
    float phase = 0.0f;
};

TEST_F(VoiceRender, SharedModulatorRendersOncePerBlockForAllVoices)
{
    BContModTargets<CountingModulator, 1> master;
    // Has to succeed before the buffer is fetched below, since the copies are all given that one
    // pointer.
    ASSERT_EQ(master.SetSharedOutput(true), 0);
    auto* shared = static_cast<float*>(master.outputBuffer.GetData());
    BContModTargets<CountingModulator, 1> copies[3];
    BVoice voices[3];
    // The render puts a sharing group's voices on one lane.
    BGroup& group = UseGroup();
    group.sharedLane = 5;
    for (int v = 0; v < 3; ++v) {
        voices[v].group = &group;
        // Lane and sharedLane must agree for a voice to use the shared output; the last step of
        // the test breaks this on purpose.
        voices[v].lane = 5;
        copies[v].prototype = &master;
        copies[v].sharedBuffer = shared;
        copies[v].targets[0].targetId = 2;
        copies[v].targets[0].amount = 1.0f;
        voices[v].modules[0] = &copies[v];
        voices[v].moduleIds[0] = 0;
        voices[v].moduleCount = 1;
    }
    constexpr int32_t kFrames = 4 * 32;
    for (uint32_t block = 1; block <= 2; ++block) {
        for (int v = 0; v < 3; ++v) {
            SCOPED_TRACE(testing::Message() << "block " << block << " voice " << v);
            // The three voices share the block stamp and differ in the voice stamp: the first to
            // come renders into the shared buffer, the others read it, and each still gets a
            // volume row of its own.
            BEngineTestAccess::VoiceRenderer(*engine).RenderVoiceModulators(
                *area, block * 1000, block * 10 + uint32_t(v), voices[v], kFrames);
            const float* volume = area->modSlots.Find(2, 0, block * 10 + uint32_t(v));
            ASSERT_NE(volume, nullptr);
            // At full amount volume scales 1 down to the value itself.
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(volume[j], float(int(block - 1) * 4 + j));
            EXPECT_EQ(copies[v].phase, float(block * 4));
        }
    }
    // Six passes, two renders. The master's phase of 8 is two blocks of four control values, 128 /
    // 32 each.
    EXPECT_EQ(copies[0].renders + copies[1].renders + copies[2].renders, 2);
    EXPECT_EQ(master.phase, 8.0f);

    // A voice that ended up on another lane renders its own values.
    voices[2].lane = 6;
    BEngineTestAccess::VoiceRenderer(*engine).RenderVoiceModulators(*area, 3000, 32, voices[2], kFrames);
    EXPECT_EQ(copies[2].renders, 1);
    EXPECT_EQ(master.phase, 8.0f);
}

} // namespace
