// The instrument-slot stage rendered through the engine: buses, chains and
// slot outputs on 1 to 16 threads, first-writer replacement, gain and pan
// glides, effect tails and the effect meter data collectors.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/core/DataCollectorSearch.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/units/BEffectBase.h"
#include "engine/units/BFXDataCollector.h"
#include "engine/effects/BEffectQuorinReverb.h"
#include "engine/units/BFXDataCollector.h"
#include "memory/SampleMemory.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BChannelBuffer.h"
#include "engine/patch/BEffectChain.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BRenderThreadArea.h"
#include "dsp/BLevelMeter.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using RS = BEngineRenderState;

// A sine of the voice's own, not exactly representable: sums of several
// depend on the order they are formed in.
void slotSineVoice(BVoiceRenderer&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
                   int32_t frames, bool firstWriter)
{
    // Goes by the voice's own channel count, so a voice must not be given more destination
    // channels than `destination` has pointers.
    for (int32_t c = 0; c < voice.destinationChannels; ++c)
        for (int32_t i = 0; i < frames; ++i) {
            // Velocity 30 to 119, as StartVoice sets it, keeps the peak below 0.01. Key 20 gives
            // velocity 50, a peak near 0.0039 and a phase step of 0.0173 * 23, about 0.4 radians
            // per frame. The `+ 3` keeps key 0 from being a constant, and adding `c` shifts the
            // phase by one radian per channel, so swapped channels show.
            const float x = 0.01f * static_cast<float>(voice.velocity) / 127.0f *
                            std::sin(0.0173f * static_cast<float>((voice.key + 3) * (voice.position + i)) + c);
            // The first writer must overwrite, as the buffer may still hold an earlier block;
            // later writers add to what is there.
            destination[c][i] = firstWriter ? x : destination[c][i] + x;
        }
    // Moves on after the channel loop, not inside it, so that the channels of a block start from
    // the same position and the phase runs on into the next block.
    voice.position += frames;
}

// Writes 1.0 into every destination frame.
void slotUnitVoice(BVoiceRenderer&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
                   int32_t frames, bool firstWriter)
{
    // As each voice adds exactly 1.0, an output sample at unity gain is the number of voices that
    // reached it, and small sums like 3.0 can be compared with EXPECT_EQ.
    for (int32_t c = 0; c < voice.destinationChannels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            destination[c][i] = firstWriter ? 1.0f : destination[c][i] + 1.0f;
}

// A unit voice that notes whether a row it never wrote counts for it.
constexpr int32_t kAnyTarget = 6;
// A global because the renderer is a plain function pointer with no place for test state. It is a
// plain bool, so the engine that uses it runs on one thread, and the test must clear it before
// rendering.
bool foreignRowSeen = false;
void slotRowCheckVoice(BVoiceRenderer& voices, BRenderThreadArea& area, uint32_t blockStamp, uint32_t voiceStamp,
                       float* const* destination, BVoice& voice, int32_t frames, bool firstWriter)
{
    // Sticky: once a row was found the flag stays true, so a single bad block out of several still
    // fails the test at its end.
    foreignRowSeen = foreignRowSeen || area.modSlots.Find(kAnyTarget, 0, voiceStamp) != nullptr;
    slotUnitVoice(voices, area, blockStamp, voiceStamp, destination, voice, frames, firstWriter);
}

// An effect that scales its channels in place and rings for `tail` blocks
// after its input stops; it records what the chain told it.
struct TailEffect : BEffectBase {
    // The tail counter is reloaded while input is active and counted down in blocks without it,
    // before IsSounding is asked. With tail 2 the counter goes 2, 1, 0: the first block without
    // input still counts as sounding, the second does not, so three blocks run in total. With tail
    // 0 the effect is silent in the first block without input.
    void ProcessBlock(BRenderThreadArea&, bool) override
    {
        ++blocks;
        inputActiveSeen.push_back(inputActive != 0);
        inputsSeen = inputChannelCount;
        outputsSeen = outputChannelCount;
        if (inputActive != 0)
            tailLeft = tail;
        else if (tailLeft > 0)
            --tailLeft;
        // Scales `outputs` without reading `inputs`, so it relies on the chain having the signal
        // in the output channels already. Channels beyond outputChannelCount are left as they are.
        for (int32_t c = 0; c < outputChannelCount; ++c)
            for (int32_t i = 0; i < blockLength; ++i)
                outputs[c][i] *= gain;
    }
    // Depends on the state ProcessBlock left behind, so the answer is for the block just run.
    bool IsSounding() const override { return inputActive != 0 || tailLeft > 0; }
    void OnSilent() override { ++silentCalls; }

    // A power of two, so gains multiply without rounding: two effects in a row give exactly 0.25.
    float gain = 0.5f;
    int32_t tail = 0;
    int32_t tailLeft = 0;
    int32_t blocks = 0;
    int32_t silentCalls = 0;
    int32_t inputsSeen = 0;
    int32_t outputsSeen = 0;
    // One entry per ProcessBlock call, so a test can compare the whole history, its length
    // included.
    std::vector<bool> inputActiveSeen;
};

// Creates the effect in the given slot and returns it, still owned by the slot; null if the slot
// has no object afterwards. Tests that need another effect class repeat these steps by hand.
TailEffect* PlaceEffect(BInsertBus& bus, int32_t slot, int32_t kind = 0xFF)
{
    bus.effectInstances[slot].Create<TailEffect>();
    bus.effectInstances[slot].keep = 1; // in service
    auto* effect = static_cast<TailEffect*>(bus.effectInstances[slot].object);
    // The kind sits above the low eight bits, with 0x400 set beside it: the default 0xFF gives
    // 0x4FF00, kind 3 gives 0x40300.
    if (effect != nullptr)
        effect->typeCode = ((kind | 0x400) << 8);
    return effect;
}

// The host's side of a render: one buffer per channel and the pointer array RenderBlock takes. The
// buffers start at 7.0, so an output the engine forgets to write fails a test that expects 0.0.
// The pointers refer to this object's own vectors, so a copy would still point into the original.
struct Host {
    std::vector<std::vector<float>> channels;
    // Entries from `count` on stay null; `count` must not exceed RS::kMaxChannels.
    float* pointers[RS::kMaxChannels] = {};
    Host(int32_t count, int32_t frames)
        : channels(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(frames), 7.0f))
    {
        for (int32_t h = 0; h < count; ++h)
            pointers[h] = channels[static_cast<size_t>(h)].data();
    }
};

class SlotStageTest : public EngineTest {
protected:
    // Builds an engine ready to render, with `blocks` giving the channel count of each output
    // partition from the first on. The checks are EXPECT rather than ASSERT because a fatal
    // assertion returns without a value, which a function returning the engine can't do.
    std::unique_ptr<BInstrument> MakeEngine(int32_t threads, std::vector<int16_t> blocks, RS::VoiceRenderer renderer,
                                            float rate = 44100.0f)
    {
        SetThreads(threads);
        auto engine = std::make_unique<BInstrument>(nullptr);
        engine->SetVoiceCapacity(256);
        EXPECT_EQ(engine->Prepare(), 0);
        engine->SetSampleRate(rate);
        BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
        // Must come before PrepareRender, which is to see the final layout. With {2, 2, 1} the
        // host channels are 0 and 1 for output 0, 2 and 3 for output 1, and 4 for output 2.
        for (size_t b = 0; b < blocks.size(); ++b)
            outputs.partitions[b].numChannels = blocks[b];
        EXPECT_EQ(engine->PrepareRender(), 0);
        // Puts the test's function in place of sample playback, so the input of the slot stage is
        // known exactly.
        engine->GetRenderState().voiceRenderer = renderer;
        return engine;
    }

    // An instrument in `slot` at unity gain on output block `block`.
    static BProgram* AddInstrument(BEngine& engine, int32_t slot, int32_t block)
    {
        // Program indices run in steps of 128 per slot, so this is the slot's first program: slot
        // 9 gives 1152.
        BProgram* program = engine.GetRack()->CreateProgram(slot * 128);
        EXPECT_NE(program, nullptr);
        if (program == nullptr)
            return nullptr;
        // The output is chosen on the slot, not on the program, so programs that share a slot
        // share its output.
        engine.GetRack()->GetSlot(slot)->outputIndex = block;
        program->volume = 1.0f;
        return program;
    }

    // Takes a voice straight from the renderer and fills in what the slot stage reads, with no
    // note event. `destination` picks where it is mixed: the instrument's output stage, a bus as
    // kDestinationBusBase plus its index, or a plain output number.
    static BVoice* StartVoice(BEngine& engine, BProgram* program, int32_t slot, int32_t destination, int32_t key)
    {
        BVoice* voice = BEngineTestAccess::VoiceRenderer(engine).AcquireVoice();
        EXPECT_NE(voice, nullptr);
        if (voice == nullptr)
            return nullptr;
        // Names the slot's first program. A voice for another program of the slot needs this
        // overwritten by the caller.
        voice->instrumentIndex = slot * 128;
        voice->program = program;
        voice->destination = destination;
        voice->key = key;
        // Stays within 30 to 119 and varies with the key, so voices differ in level as well as
        // pitch: key 60 gives 90, key 90 gives 30.
        voice->velocity = 30 + key % 90;
        voice->keyHeld = true;
        return voice;
    }
};

// Renders the same scene with each thread count and compares the samples bit for bit. Since the
// voices' sums depend on the order of adding, this holds only if the mixing order does not depend
// on which thread finishes first.
TEST_F(SlotStageTest, SixtyFourSlotsGiveTheSameOutputsOnOneFourAndSixteenThreads)
{
    std::vector<float> reference;
    for (int32_t threads : {1, 4, 16}) {
        auto engine = MakeEngine(threads, {2, 2, 1}, &slotSineVoice);
        for (int32_t slot = 0; slot < 64; ++slot) {
            BProgram* program = AddInstrument(*engine, slot, slot % 3);
            ASSERT_NE(program, nullptr);
            BInsertBus& own = *program->GetBus(2);
            // One output further than the instrument's own, so the bus and its instrument land on
            // different outputs and each output gathers signal from several slots. Slot 4 plays on
            // output 1 and its bus 2 on output 2.
            own.output = (slot + 1) % 3;
            own.volume = 0.4f + 0.01f * static_cast<float>(slot);
            own.pan = slot % 2 == 0 ? 0.3f : -0.6f;
            program->GetBus(7)->volume = 0.7f;
            program->pan = -0.25f;
            // Thirteen of the 64 slots (0, 5 ... 60) get effects, so slots differ in cost and
            // finish in a different order than they start.
            if (slot % 5 == 0) {
                PlaceEffect(*program->GetBus(7), 1)->tail = 2;
                PlaceEffect(program->GetMainBus(), 0)->gain = 0.75f;
            }
            // Three voices per slot make 192, within the capacity of 256 that MakeEngine sets.
            StartVoice(*engine, program, slot, BVoice::kDestinationOutputStage, 20 + slot);
            StartVoice(*engine, program, slot, BVoice::kDestinationBusBase + 2, 40 + slot % 50);
            StartVoice(*engine, program, slot, BVoice::kDestinationBusBase + 7, 30 + slot % 70);
        }
        // Five channels for the layout 2 + 2 + 1.
        Host host(5, 64);
        std::vector<float> rendered;
        for (int32_t block = 0; block < 8; ++block) {
            // The loop only marks voices and leaves their removal to the render, so NextActive can
            // still be followed from a marked one. With tail 2 the effects run on for two blocks,
            // and the remaining blocks check the state after that.
            if (block == 3) // the effect buses go on ringing without voices
                for (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice(); voice != nullptr;
                     voice = voice->NextActive())
                    if (voice->destination == BVoice::kDestinationBusBase + 7)
                        voice->state = BVoice::kStopped, voice->retire = true;
            engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
            for (const auto& channel : host.channels)
                rendered.insert(rendered.end(), channel.begin(), channel.end());
        }
        // Guards against an empty pass: if nothing sounded, silent renders would match each other
        // on any number of threads.
        float energy = 0.0f;
        for (float x : rendered)
            energy += x * x;
        EXPECT_GT(energy, 0.0f);
        // The single-thread pass comes first in the list and becomes the reference for the other
        // two.
        if (reference.empty()) {
            reference = rendered;
            continue;
        }
        // Must be fatal: memcmp below reads rendered.size() floats from both buffers.
        ASSERT_EQ(rendered.size(), reference.size());
        // Compares bytes rather than values, so even 0.0 against -0.0 counts as a difference.
        EXPECT_EQ(std::memcmp(rendered.data(), reference.data(), rendered.size() * sizeof(float)), 0)
            << threads << " threads";
    }
}

// A helper thread woken in one block may run only in a later one, beside the
// audio thread rendering alone: it takes a share or nothing, and the output is
// that of an engine without it, bit for bit.
TEST_F(SlotStageTest, AHelperWakingLateRendersNoSlotTwice)
{
    // Filled by the pass without the helper, which therefore has to come first in the loop.
    std::vector<float> reference;
    for (bool lateHelper : {false, true}) {
        // Two threads, so that thread index 1, which the helper poses as, has a render area of its
        // own.
        auto engine = MakeEngine(2, {2}, &slotSineVoice);
        BProgram* program = AddInstrument(*engine, 5, 0);
        ASSERT_NE(program, nullptr);
        program->volume = 0.5f;
        program->pan = -0.25f;
        program->GetBus(2)->volume = 0.7f;
        StartVoice(*engine, program, 5, BVoice::kDestinationOutputStage, 40);
        StartVoice(*engine, program, 5, BVoice::kDestinationBusBase + 2, 52);

        // Stands in for render thread 1 waking late, again and again, for
        // either stage, while the audio thread renders.
        std::atomic<bool> stop{false};
        // Started at most once per pass. From its start to the join no fatal assertion may be
        // added: it would return from the test, and destroying a joinable std::thread ends the
        // process.
        std::thread helper;
        if (lateHelper)
            helper = std::thread([&] {
                // Alternates between the two stages without waiting, so calls fall before, during
                // and after the audio thread's own work on a stage. A slot rendered twice would be
                // added twice or move its voices' positions on too far.
                for (int32_t pass = 0; !stop.load(); ++pass)
                    BEngineTestAccess::RenderPipeline(*engine).RunAuxStage(
                        1, pass % 2 == 0 ? BRenderPipeline::kStageVoices : BRenderPipeline::kStageGroupsAndBuses);
            });
        Host host(2, 100);
        std::vector<float> rendered;
        for (int32_t block = 0; block < 200; ++block) {
            engine->GetRenderPipeline().RenderBlock(host.pointers, 100, true);
            for (const auto& channel : host.channels)
                rendered.insert(rendered.end(), channel.begin(), channel.end());
        }
        // The flag must be set before the join, or the helper would loop forever. The join must
        // come before the engine, which the helper uses by reference, is destroyed at the end of
        // the pass.
        stop.store(true);
        // In the pass without a helper the thread object is empty, and joining it would throw.
        if (helper.joinable())
            helper.join();
        if (!lateHelper) {
            reference = rendered;
            continue;
        }
        ASSERT_EQ(rendered.size(), reference.size());
        EXPECT_EQ(std::memcmp(rendered.data(), reference.data(), rendered.size() * sizeof(float)), 0);
    }
}

// Counts voices by level: with unit voices at unity gain the output equals the number of sources
// mixed in. A second writer that replaced would give too little, a first writer that added would
// bring in the previous block or the host's 7.0.
TEST_F(SlotStageTest, AnOutputsFirstWriterReplacesAndLaterWritersAdd)
{
    for (int32_t threads : {1, 4}) {
        auto engine = MakeEngine(threads, {2}, &slotUnitVoice);
        BProgram* first = AddInstrument(*engine, 0, 0);
        BProgram* second = AddInstrument(*engine, 9, 0);
        // Kept so that this slot can be silenced later, which hands the role of first writer to
        // slot 9.
        BVoice* a = StartVoice(*engine, first, 0, BVoice::kDestinationOutputStage, 60);
        StartVoice(*engine, second, 9, BVoice::kDestinationOutputStage, 61);
        StartVoice(*engine, second, 9, BVoice::kDestinationBusBase + 4, 62); // bus 4 into slot 9's own output
        Host host(2, 128);
        engine->GetRenderPipeline().RenderBlock(host.pointers, 128, true);
        // Slot 0's voice, slot 9's voice and slot 9's bus 4 make 3.0. Every 17th frame is enough,
        // as the signal is constant.
        for (int32_t i = 0; i < 128; i += 17)
            ASSERT_EQ(host.channels[0][i], 3.0f) << threads << " threads, frame " << i;

        // Slot 0 falls silent: what it wrote last block must not linger.
        a->state = BVoice::kStopped;
        a->retire = true;
        // Rendered twice because the host buffer keeps just the last block: what is checked is the
        // settled state, not the block in which the voice is retired.
        engine->GetRenderPipeline().RenderBlock(host.pointers, 128, true);
        engine->GetRenderPipeline().RenderBlock(host.pointers, 128, true);
        // Slot 9's voice and its bus remain, so 2.0. A stale buffer of slot 0 would leave 3.0.
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 128; i += 17)
                ASSERT_EQ(host.channels[c][i], 2.0f) << threads << " threads, channel " << c << " frame " << i;
    }
}

// Sends are addressed by aux index, not by output number. The send level table has one row per
// slot, and an output takes part through its auxIdx.
TEST_F(SlotStageTest, AuxSendsReachTheFirstOutputOfTheirAuxIndexAboveTheSmallestLevel)
{
    auto engine = MakeEngine(1, {2, 2, 2, 2}, &slotUnitVoice);
    BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
    // Output 1 answers to aux 2 and output 2 to aux 0, so the two numberings differ and mixing
    // them up shows.
    outputs.partitions[1].auxIdx = 2;
    outputs.partitions[2].auxIdx = 0;
    outputs.partitions[3].auxIdx = 2; // a second output of aux 2 gets nothing
    BProgram* program = AddInstrument(*engine, 4, 0);
    // The row of slot 4, the slot the instrument is in. The pointer goes straight into the rack's
    // table, so later writes through it take effect in the next render.
    float* levels = engine->GetRack()->slotSendLevels[4];
    levels[0] = 0x1p-17f; // below the smallest level
    levels[1] = 0.5f;     // no output has aux 1
    levels[2] = 0.25f;
    levels[3] = 0.0f;
    StartVoice(*engine, program, 4, BVoice::kDestinationOutputStage, 60);
    Host host(8, 64);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // Two host channels per output: the direct signal at 1.0, aux 2 at 0.25, then aux 0, whose
    // level is too small, and the second aux 2 output, both silent.
    const float expected[8] = {1.0f, 1.0f, 0.25f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t h = 0; h < 8; ++h)
        EXPECT_EQ(host.channels[h][20], expected[h]) << "host " << h;
    // Twice the level that was dropped above, and now it passes: the limit lies above 2^-17 and no
    // higher than 2^-16.
    levels[0] = 0x1p-16f;
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // Exact, as the unit signal times a power of two does not round. It also shows that a send
    // which opens starts at its level without a glide.
    EXPECT_EQ(host.channels[4][20], 0x1p-16f);
}

// Bus meters read behind the bus's volume, and the instrument's meters read the sum of its buses
// and its direct voices.
TEST_F(SlotStageTest, BusesAndTheInstrumentsSignalFeedTheInstrumentsMeters)
{
    auto engine = MakeEngine(1, {2}, &slotUnitVoice);
    BProgram* program = AddInstrument(*engine, 0, 0);
    program->GetBus(3)->volume = 0.5f;
    StartVoice(*engine, program, 0, BVoice::kDestinationBusBase + 3, 60);
    StartVoice(*engine, program, 0, BVoice::kDestinationOutputStage, 61);
    Host host(2, 64);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_EQ(program->levelMeters[3][0].peakHold, 0.5f);
    EXPECT_EQ(program->levelMeters[3][1].peakHold, 0.5f);
    EXPECT_EQ(program->levelMeters[3][2].idle, 1); // a stereo bus
    // Nothing is sent to bus 4, so its meter is marked idle instead of showing a level.
    EXPECT_EQ(program->levelMeters[4][0].idle, 1);
    // Bus 3 gives 1.0 * 0.5 and the direct voice 1.0, together 1.5.
    EXPECT_EQ(program->busMeters[0].peakHold, 1.5f);
    EXPECT_EQ(program->busMeters[1].peakHold, 1.5f);
    // Shown from the next block on: the two channels fed, nothing on the others.
    program->busUseTable = uint16_t(1u << 3);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    const float row[4] = {0.5f, 0.5f, 0.0f, 0.0f};
    const float bus[4] = {1.5f, 1.5f, 0.0f, 0.0f};
    for (int32_t m = 0; m < 4; ++m) {
        EXPECT_EQ(program->displayedLevels[3][m], row[m]) << "bus 3 meter " << m;
        EXPECT_EQ(program->displayedBusLevels[m], bus[m]) << "meter " << m;
    }
}

// The instrument's meters show its signal as it reaches the slot's volume,
// whether that volume holds or glides, at any block length.
TEST_F(SlotStageTest, TheInstrumentsMetersReadItsSignalBeforeTheSlotsVolume)
{
    struct Case {
        float from, to;
    };
    // The lengths include a single frame and odd counts, so that code working in groups of frames
    // also has to deal with a remainder.
    for (const int32_t frames : {1, 17, 33, 100, 441})
        for (const Case c : {Case{0.5f, 0.5f}, Case{0.25f, 1.0f}}) {
            SCOPED_TRACE(std::to_string(frames) + " frames, volume " + std::to_string(c.from) + " to " +
                         std::to_string(c.to));
            auto engine = MakeEngine(1, {2}, &slotUnitVoice);
            BProgram* program = AddInstrument(*engine, 0, 0);
            program->volume = c.from;
            StartVoice(*engine, program, 0, BVoice::kDestinationOutputStage, 60);
            StartVoice(*engine, program, 0, BVoice::kDestinationOutputStage, 61);
            Host host(2, frames);
            // Settles the volume at `from`; without this block the change below would not start
            // from a known gain.
            engine->GetRenderPipeline().RenderBlock(host.pointers, frames, true);
            program->volume = c.to;
            for (int32_t block = 0; block < 3; ++block) {
                engine->GetRenderPipeline().RenderBlock(host.pointers, frames, true);
                // Copies both meters after the block, so each pass looks at the state this render
                // left.
                for (const BLevelMeter& meter : {program->busMeters[0], program->busMeters[1]}) {
                    // The cursor has already moved past the block's entry, so the last one is one
                    // step back. The mask wraps it in the ring of 32: a cursor at 0 gives entry
                    // 31.
                    EXPECT_EQ(meter.peaks[(meter.writeIndex - 1) & 31], 2.0f) << "block " << block;
                    EXPECT_EQ(meter.peakHold, 2.0f) << "block " << block;
                }
                // The volume is heard all the same.
                EXPECT_LT(host.channels[1][size_t(frames - 1)], 2.0f) << "block " << block;
            }
        }
}

// A bus with an output of its own is the instrument's only metered signal:
// its row shows the two channels it plays on.
TEST_F(SlotStageTest, ABusOnItsOwnOutputShowsItsMetersWithoutTheInstrumentsSignal)
{
    auto engine = MakeEngine(1, {2, 2}, &slotUnitVoice);
    BProgram* program = AddInstrument(*engine, 0, 0);
    program->GetBus(3)->volume = 0.5f;
    // Moves the bus from the instrument's output to output 1, host channels 2 and 3.
    program->GetBus(3)->output = 1;
    // One bit per bus; bit 3 stands for bus 3, whose levels are to be displayed.
    program->busUseTable = uint16_t(1u << 3);
    StartVoice(*engine, program, 0, BVoice::kDestinationBusBase + 3, 60);
    Host host(4, 64);
    // The first block fills the meters and the second one shows them.
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_EQ(host.channels[2][20], 0.5f);
    const float row[4] = {0.5f, 0.5f, 0.0f, 0.0f};
    for (int32_t m = 0; m < 4; ++m)
        EXPECT_EQ(program->displayedLevels[3][m], row[m]) << "bus 3 meter " << m;
    // The bus goes past the instrument's sum, so the instrument's own display stays at 0 although
    // its bus is heard.
    EXPECT_EQ(program->displayedBusLevels[0], 0.0f);
}

// Two programs in one slot are scaled by their own volumes and then by the bank's. The expected
// gain is modelled frame by frame and carried across the block border.
TEST_F(SlotStageTest, ABankGlidesItsOwnVolumeAnEighteenHundredthPerFrameOverEachProgramsOwn)
{
    auto engine = MakeEngine(1, {1}, &slotUnitVoice);
    BProgram* first = AddInstrument(*engine, 2, 0);
    BProgram* second = engine->GetRack()->CreateProgram(2 * 128 + 1);
    ASSERT_NE(second, nullptr);
    BProgramContainer& bank = *engine->GetRack()->GetSlot(2);
    // With this kind the slot's own volume applies on top of its programs' volumes.
    bank.slotKind = BProgramContainer::kKindBank;
    bank.volume = 0.5f;
    second->volume = 0.5f;
    StartVoice(*engine, first, 2, BVoice::kDestinationOutputStage, 60);
    BVoice* voice = StartVoice(*engine, second, 2, BVoice::kDestinationOutputStage, 61);
    // StartVoice wrote 256, the slot's first program; 257 makes the index agree with `second`.
    voice->instrumentIndex = 2 * 128 + 1;
    Host host(1, 64);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // 0.5 * 1.0 for the first program and 0.5 * 0.5 for the second make 0.75.
    EXPECT_EQ(host.channels[0][30], 0.75f);

    // The bank's gain glides once per block, whatever number of programs sound.
    bank.volume = 1.0f;
    // The model of the bank's gain. It lives outside the block loop because the glide goes on from
    // where the last block stopped.
    float g = 0.5f;
    for (int32_t block = 0; block < 2; ++block) {
        engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
        for (int32_t i = 0; i < 64; ++i) {
            // Compared before the step, so the first frame after the change still has the old gain
            // of 0.5.
            ASSERT_FLOAT_EQ(host.channels[0][i], g * 1.0f + g * 0.5f) << "block " << block << " frame " << i;
            // Covers 1/1800 of the remaining distance per frame: 0.5, then about 0.50028, and
            // about 0.534 after both blocks. Gliding once per program would move twice as fast and
            // fail here.
            g += (1.0f - g) * 0.00055555557f;
        }
    }
}

// An aux output turned down while the instrument sends it nothing starts at
// its new level once the send opens, with no glide down from the old one.
TEST_F(SlotStageTest, AnAuxOutputTurnedDownWhileUnfedStartsAtItsNewLevel)
{
    for (int32_t frames : {1, 17, 33, 64}) {
        SCOPED_TRACE(frames);
        auto engine = MakeEngine(1, {2, 2}, &slotUnitVoice);
        BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
        outputs.partitions[1].auxIdx = 0;
        BProgram* program = AddInstrument(*engine, 4, 0);
        float* levels = engine->GetRack()->slotSendLevels[4];
        StartVoice(*engine, program, 4, BVoice::kDestinationOutputStage, 60);
        Host host(4, frames);
        // Runs the output at its old volume while nothing is sent to it, so there is an old gain a
        // glide could wrongly start from.
        for (int32_t block = 0; block < 4; ++block)
            engine->GetRenderPipeline().RenderBlock(host.pointers, frames, true);
        outputs.partitions[1].volume = 0.25f;
        engine->GetRenderPipeline().RenderBlock(host.pointers, frames, true);
        // The output is unfed but still written: 0.0 and not the 7.0 the host buffer started with.
        EXPECT_EQ(host.channels[2][0], 0.0f);
        levels[0] = 1.0f;
        engine->GetRenderPipeline().RenderBlock(host.pointers, frames, true);
        EXPECT_EQ(host.channels[0][0], 1.0f);
        // Frame 0 is already at 1.0 * 0.25. A glide from the old volume would start higher.
        EXPECT_EQ(host.channels[2][0], 0.25f);
        // The last frame has the same level, so nothing moves within the block either. With one
        // frame this is frame 0 of the other channel.
        EXPECT_EQ(host.channels[3][frames - 1], 0.25f);
    }
}

// Checks each frame against a one-pole glide, or against the target itself when the change is too
// small to glide.
TEST_F(SlotStageTest, BusGainGlidesAHundredEightiethPerFrameUnlessWithinATenthOfAPercent)
{
    struct Case {
        float from, to;
        bool glides;
    };
    // The last case changes the gain by 0.05 percent, below the tenth of a percent, so it must
    // jump at frame 0.
    for (const Case& c : {Case{1.0f, 0.5f, true}, Case{0.25f, 1.0f, true}, Case{1.0f, 1.0005f, false}}) {
        auto engine = MakeEngine(1, {1}, &slotUnitVoice);
        BProgram* program = AddInstrument(*engine, 0, 0);
        BInsertBus& bus = *program->GetBus(3);
        bus.volume = c.from;
        StartVoice(*engine, program, 0, BVoice::kDestinationBusBase + 3, 60);
        Host host(1, 256);
        // One block at the starting volume, so that the change below has a settled gain to leave
        // from.
        engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
        ASSERT_FLOAT_EQ(host.channels[0][100], c.from);
        bus.volume = c.to;
        engine->GetRenderPipeline().RenderBlock(host.pointers, 256, true);
        float g = c.from;
        for (int32_t i = 0; i < 256; ++i) {
            const float expected = c.glides ? g : c.to;
            ASSERT_FLOAT_EQ(host.channels[0][i], expected) << c.from << " to " << c.to << ", frame " << i;
            // Covers 1/180 of the remaining distance per frame. From 1.0 to 0.5 the first step is
            // 0.5 / 180, giving 0.99722, and after 256 frames the gain is near 0.62.
            g += (c.to - g) * 0.0055555557f;
        }
    }
}

// Unlike the volume, the pan moves in equal steps and reaches its target in a fixed time, a
// twentieth of a second.
TEST_F(SlotStageTest, APanFromCentreToRightGlidesOver2400FramesAt48kHz)
{
    auto engine = MakeEngine(1, {2}, &slotUnitVoice, 48000.0f);
    BProgram* program = AddInstrument(*engine, 0, 0);
    BInsertBus& bus = *program->GetBus(6);
    StartVoice(*engine, program, 0, BVoice::kDestinationBusBase + 6, 60);
    Host host(2, 1000);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 1000, true);
    bus.pan = 1.0f;
    // Collects three blocks of 1000 frames, since the glide of 2400 crosses two block borders and
    // must run on smoothly over them.
    std::vector<float> left;
    for (int32_t block = 0; block < 3; ++block) {
        engine->GetRenderPipeline().RenderBlock(host.pointers, 1000, true);
        left.insert(left.end(), host.channels[0].begin(), host.channels[0].end());
        for (int32_t i = 0; i < 1000; i += 37)
            ASSERT_EQ(host.channels[1][i], 1.0f); // the right side stays whole
    }
    // 20 / 48000 is 1/2400 per frame, so the left gain is 0.5 at frame 1200 and 0 at frame 2400.
    // The tolerance of 2e-4 below is less than half a step, so a glide one frame early or late
    // fails.
    const float step = 20.0f / 48000.0f;
    for (int32_t i = 0; i < 2400; i += 50)
        ASSERT_NEAR(left[static_cast<size_t>(i)], 1.0f - step * static_cast<float>(i), 2e-4f) << "frame " << i;
    EXPECT_GT(left[2399], 0.0f);
    EXPECT_LE(left[2400], 1e-6f);
    // Exactly 0.0 from here on: the pan has landed on its target, with no remainder from adding up
    // rounded steps.
    for (int32_t i = 2401; i < 3000; ++i)
        ASSERT_EQ(left[static_cast<size_t>(i)], 0.0f) << "frame " << i;
}

// Follows a chain of two effects, with empty slots between them, from the last input to silence.
TEST_F(SlotStageTest, ARingingEffectKeepsItsChainRunningAfterTheVoicesEnd)
{
    auto engine = MakeEngine(2, {2}, &slotUnitVoice);
    BProgram* program = AddInstrument(*engine, 0, 0);
    BInsertBus& bus = *program->GetBus(1);
    TailEffect* reverb = PlaceEffect(bus, 0);
    TailEffect* next = PlaceEffect(bus, 3);
    ASSERT_TRUE(reverb != nullptr && next != nullptr);
    // `next` keeps tail 0, so it stays active just as long as the effect in front of it still
    // rings.
    reverb->tail = 2;
    // Enabled for the check of the idle chain at the end; the slot it measures holds `reverb`.
    bus.chain.loadMeters[0].enabled = 1;
    BVoice* voice = StartVoice(*engine, program, 0, BVoice::kDestinationBusBase + 1, 60);
    Host host(2, 64);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_EQ(host.channels[0][10], 0.25f); // both effects halve
    voice->state = BVoice::kStopped;
    voice->retire = true;
    // More blocks than the tail needs, so the counts below also prove that a stopped chain is not
    // run again.
    for (int32_t block = 0; block < 5; ++block)
        engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);

    // Input in block 0, then the tail: in block 1 the effect still rings and
    // the next one hears it; in block 2 both fall silent and the chain stops.
    EXPECT_EQ(reverb->blocks, 3);
    EXPECT_EQ(next->blocks, 3);
    EXPECT_EQ(next->inputActiveSeen, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(reverb->silentCalls, 1);
    EXPECT_EQ(next->silentCalls, 1);
    EXPECT_EQ(bus.chain.chainActive, 0);

    // An idle chain does not run; its enabled load meters fall towards -1.
    std::vector<float> rows(2 * 64, 0.0f);
    // Two rows of 64 frames inside `rows`, which has to outlive the buffer.
    BChannelBuffer buffer{rows.data(), 64, 2, 0};
    bus.chain.loadMeters[0].state = 0.2f;
    auto* area = BRenderThreadArea::FromMemory(BEngineTestAccess::RenderPipeline(*engine).GetRenderArea(0));
    // Calls the chain directly, without voices or input, to see what an idle chain returns and
    // does to its meters.
    EXPECT_FALSE(bus.chain.Process({engine->GetSampleRate(), false}, buffer, *area, 64, nullptr, 0, 1));
    EXPECT_EQ(reverb->blocks, 3);
    EXPECT_EQ(bus.chain.loadMeters[0].current, -1.0f);
    // The display moves a twentieth of the way towards `current`: 0.95 * 0.2 + 0.05 * -1 = 0.14.
    EXPECT_FLOAT_EQ(bus.chain.loadMeters[0].display, 0.95f * 0.2f - 0.05f);
}

// A real reverb in an insert chain: its tail keeps the chain running after the
// voices end, for exactly the tail the core asked for, and then the chain
// tells it that it fell silent.
TEST_F(SlotStageTest, AQuorinReverbKeepsItsChainRunningUntilItsTailEnds)
{
    auto engine = MakeEngine(2, {2}, &slotUnitVoice);
    BProgram* program = AddInstrument(*engine, 0, 0);
    BInsertBus& bus = *program->GetBus(1);
    BModuleSlot& slot = bus.effectInstances[0];
    // Built by hand rather than with PlaceEffect, as this class takes the pool and then needs its
    // rate and channel count before the first block.
    slot.Create<BEffectQuorinReverb>(GetGlobalEnginePool());
    slot.keep = 1;
    auto* reverb = static_cast<BEffectQuorinReverb*>(slot.object);
    ASSERT_NE(reverb, nullptr);
    reverb->typeCode = (BParFX::kQuorinReverb | 0x400) << 8;
    reverb->SetValue(44100.0f);
    reverb->SetChannelCount(2);
    BVoice* voice = StartVoice(*engine, program, 0, BVoice::kDestinationBusBase + 1, 60);
    constexpr int32_t kFrames = 64;
    Host host(2, kFrames);
    engine->GetRenderPipeline().RenderBlock(host.pointers, kFrames, true);
    voice->state = BVoice::kStopped;
    voice->retire = true;

    // The input stops in the next block: the core's tail at its defaults
    // then runs 46215 frames.
    constexpr int32_t kTailBlocks = (46215 + kFrames - 1) / kFrames;
    float tailPeak = 0.0f;
    int32_t activeBlocks = 0;
    // Ends when the chain goes idle. The 20 spare blocks are a limit, so a reverb that never falls
    // silent fails the test instead of hanging it.
    for (int32_t block = 0; block < kTailBlocks + 20 && bus.chain.chainActive != 0; ++block) {
        engine->GetRenderPipeline().RenderBlock(host.pointers, kFrames, true);
        ++activeBlocks;
        for (int32_t c = 0; c < 2; ++c)
            for (float x : host.channels[static_cast<size_t>(c)]) {
                ASSERT_TRUE(std::isfinite(x));
                tailPeak = std::max(tailPeak, std::fabs(x));
            }
    }
    // Without this a reverb that put out silence for the right length of time would pass.
    EXPECT_GT(tailPeak, 1e-4f);
    EXPECT_EQ(bus.chain.chainActive, 0);
    // 46215 frames at 64 per block round up to 723 blocks. Two more are allowed for the blocks in
    // which the voice ends and the silence is noticed.
    EXPECT_GE(activeBlocks, kTailBlocks);
    EXPECT_LE(activeBlocks, kTailBlocks + 2);
    // Silent: the chain suspended the core.
    EXPECT_FALSE(reverb->IsSounding());
    EXPECT_TRUE(reverb->core.suspended);
}

// The chain handles two of the bus's four channels. The bus's volume still has to reach the other
// two, and so does the clearing once the voices are gone.
TEST_F(SlotStageTest, AWiderBusThanItsChainIsGainedOnEveryRowAndCleanWhenItRingsOn)
{
    auto engine = MakeEngine(1, {4}, &slotUnitVoice);
    BProgram* program = AddInstrument(*engine, 0, 0);
    BInsertBus& bus = *program->GetBus(1);
    bus.volume = 0.5f;
    PlaceEffect(bus, 0)->tail = 1; // a stereo effect on a 4-channel bus
    BVoice* voice = StartVoice(*engine, program, 0, BVoice::kDestinationBusBase + 1, 60);
    Host host(4, 64);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // The first two rows pass the effect and the volume, 0.5 * 0.5; the last two get the volume
    // alone, 0.5.
    const float first[4] = {0.25f, 0.25f, 0.5f, 0.5f};
    for (int32_t h = 0; h < 4; ++h)
        EXPECT_EQ(host.channels[h][9], first[h]) << "host " << h;
    voice->state = BVoice::kStopped;
    voice->retire = true;
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true); // the tail block
    // The effect rings on cleared input. Rows 2 and 3, which it does not touch, would repeat the
    // last block if they were not cleared as well.
    for (int32_t h = 0; h < 4; ++h)
        for (int32_t i = 0; i < 64; i += 7)
            ASSERT_EQ(host.channels[h][i], 0.0f) << "host " << h << " frame " << i;
}

// Holds the thread for half a millisecond per block.
struct SlowEffect : BEffectBase {
    // Spins instead of sleeping, as a sleep may overrun by much more than half a millisecond. The
    // steady clock is not moved by changes to the system time.
    void ProcessBlock(BRenderThreadArea&, bool) override
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
};

// The time is spent in a bus effect, not in a voice, so it shows up only if the slot stage itself
// is measured.
TEST_F(SlotStageTest, TheSlotStagesTimeCountsIntoTheSlotsLoad)
{
    auto engine = MakeEngine(1, {2}, &slotUnitVoice);
    BProgram* program = AddInstrument(*engine, 3, 0);
    BModuleSlot& slot = program->GetBus(0)->effectInstances[0];
    slot.Create<SlowEffect>();
    slot.keep = 1;
    StartVoice(*engine, program, 3, BVoice::kDestinationBusBase + 0, 60);
    // Must be on before the blocks below; the load is to be gathered while they render.
    engine->GetRenderState().profiling.store(true);
    Host host(2, 64);
    // The effect's share is 0.5 / 1.45, about 0.34. Smoothing from 0 gives about 0.017 after one
    // block and 0.049 after three, so the limit of 0.01 leaves room for either.
    for (int32_t block = 0; block < 3; ++block)
        engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // A 64-frame block lasts 1.45 ms: the effect alone takes a third of it,
    // smoothed in by a twentieth per block.
    EXPECT_GT(engine->GetRenderState().slotCpuDisplay[3].load(), 0.01f);
    // The next slot has no instrument, so time booked to a wrong slot would show here.
    EXPECT_EQ(engine->GetRenderState().slotCpuDisplay[4].load(), 0.0f);
}

// Channel set-up around a surround panner: the slots before it run with its
// input count, the panner widens to the chain's count, the rest run wide.
TEST_F(SlotStageTest, ASurroundPannerSetsTheChannelCountsAroundIt)
{
    auto engine = MakeEngine(1, {6}, &slotUnitVoice);
    BProgram* program = AddInstrument(*engine, 0, 0);
    BInsertBus& bus = *program->GetBus(0);
    bus.channelCount = 6;
    // Slots 0, 2 and 5 leave gaps, so the counts have to be carried over empty slots.
    TailEffect* before = PlaceEffect(bus, 0);
    TailEffect* panner = PlaceEffect(bus, 2, BEffectChain::kSurroundPannerKind);
    TailEffect* after = PlaceEffect(bus, 5);
    ASSERT_TRUE(before && panner && after);
    // Must be set before the chain is asked or run: the panner's input count decides the width of
    // what comes before it.
    panner->inputChannelCount = 2;
    // The chain takes its input width from the panner, 2, although the bus has 6 channels.
    EXPECT_EQ(bus.chain.GetInputChannelCount(), 2);
    StartVoice(*engine, program, 0, BVoice::kDestinationBusBase + 0, 60);
    Host host(6, 64);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_EQ(before->inputsSeen, 2);
    EXPECT_EQ(before->outputsSeen, 2);
    EXPECT_EQ(panner->inputsSeen, 2);
    EXPECT_EQ(panner->outputsSeen, 6);
    EXPECT_EQ(after->inputsSeen, 6);
    EXPECT_EQ(after->outputsSeen, 6);
}

// A lookup first wants the exact place and kind, in use or not. With `reuse` it may also take an
// unused collector of the same kind from a place of the same class.
TEST_F(SlotStageTest, CollectorsAreFoundByPlaceOrReusedWithinTheirClass)
{
    auto engine = MakeEngine(1, {2}, &slotUnitVoice);
    BProgram* program = AddInstrument(*engine, 0, 0);
    // Hands the collector to the program and returns a plain pointer for comparing. The pointer
    // stays valid as the vector grows, since only the unique_ptr moves, not the object.
    auto add = [&](std::unique_ptr<BFXDataCollector> c, int32_t group, int32_t chain, int32_t position,
                   int32_t kind, int32_t uses) {
        c->instrument = 0, c->group = group, c->chain = chain, c->position = position, c->kind = kind;
        c->useCount = uses;
        program->fxDataCollectors.push_back(std::move(c));
        return program->fxDataCollectors.back().get();
    };
    // The class shows in group and chain: -1 with a bus index is an insert bus, a group index with
    // chain -1 a group, -1 with -1 the main chain and -2 with -2 the sends.
    BFXDataCollector* busComp = add(std::make_unique<BFXDataCollBusComp>(), -1, 3, 1, 28, 0);
    BFXDataCollector* groupComp = add(std::make_unique<BFXDataCollBusComp>(), 2, -1, 0, 28, 0);
    // The only collector with a use count, so an exact match must still find it but a reuse must
    // not.
    BFXDataCollector* mainLimiter = add(std::make_unique<BFXDataCollLimiter>(), -1, -1, 4, 3, 1);
    BFXDataCollector* sendComp = add(std::make_unique<BFXDataCollBusComp>(), -2, -2, 0, 28, 0);
    struct Case {
        int32_t group, chain, position, kind;
        bool reuse;
        BFXDataCollector* expected;
    };
    // `reuse` alone separates the second case from the third: the same place gives null without it
    // and busComp with it.
    const Case cases[] = {
        {-1, 3, 1, 28, false, busComp},      // exact
        {-1, 5, 2, 28, false, nullptr},      // no exact match, no reuse asked
        {-1, 5, 2, 28, true, busComp},       // another insert bus
        {4, -1, 1, 28, true, groupComp},     // another group
        {-1, -1, 4, 3, false, mainLimiter},  // exact, in use
        {-1, -1, 5, 3, true, nullptr},       // the only limiter is in use
        {-2, -2, 3, 28, true, sendComp},     // chain -2 keyed alike
        {-1, 3, 1, 26, true, nullptr},       // another kind
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindDataCollector(*engine, 0, c.group, c.chain, c.position, c.kind, c.reuse), c.expected)
            << c.group << " " << c.chain << " " << c.position << " " << c.kind;
    // Index 640 is slot 5, which is empty. The place matches busComp, so null shows that the
    // instrument is looked at too.
    EXPECT_EQ(FindDataCollector(*engine, 5 * 128, -1, 3, 1, 28, true), nullptr); // no such instrument
}

// Within a block the swap comes first and the collecting after the effect has run. The other way
// round, a block's data would be shown or cleared too early.
TEST_F(SlotStageTest, CollectorsAreFedAfterTheirEffectAndSwappedAtBlockStart)
{
    auto engine = MakeEngine(1, {2}, &slotUnitVoice);
    BProgram* program = AddInstrument(*engine, 0, 0);
    BInsertBus& bus = *program->GetBus(5);
    TailEffect* panner = PlaceEffect(bus, 4, BEffectChain::kSurroundPannerKind);
    ASSERT_NE(panner, nullptr);
    panner->gain = 0.5f;
    panner->inputChannelCount = 2;
    auto surround = std::make_unique<BFXDataCollSurroundPanner>();
    // Taken before the unique_ptr is moved into the program, after which `surround` is null.
    auto* meters = surround.get();
    meters->instrument = 0, meters->group = -1, meters->chain = 5, meters->position = 4;
    meters->kind = BEffectChain::kSurroundPannerKind;
    meters->useCount = 1;
    program->fxDataCollectors.push_back(std::move(surround));
    // The render finds collectors through these list heads, one list per place, and not through
    // fxDataCollectors, which owns them.
    program->fxCollectorLists[BFXDataCollector::ListOf(-1, 5)] = meters;
    auto limiter = std::make_unique<BFXDataCollLimiter>();
    // With publishIndex 0 the half read is values[0], so values[1] is the one being collected
    // into.
    limiter->values[1][0] = -3.0f; // collected in the last period
    auto* published = limiter.get();
    program->fxDataCollectors.push_back(std::move(limiter));
    published->link = nullptr;
    // Hangs the limiter behind the panner's collector in the same list, so it is swapped although
    // no effect feeds it.
    meters->link = published;

    StartVoice(*engine, program, 0, BVoice::kDestinationBusBase + 5, 60);
    Host host(2, 64);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // The swap came first: the limiter's collected half is now the one read.
    EXPECT_EQ(published->publishIndex, 1);
    // The half that is collected into next has to start from 0.
    EXPECT_EQ(published->values[0][0], 0.0f);
    EXPECT_EQ(published->values[1][0], -3.0f);
    // The swap moved the channel meters on, then the panner's output reached them.
    EXPECT_EQ(meters->meters[0].writeIndex, 1);
    // Entry 1, because the swap moved the cursor from 0 before the panner's output arrived: 1.0 *
    // 0.5. Collecting before the swap would have put it into entry 0.
    EXPECT_EQ(meters->meters[0].peaks[1], 0.5f);
    EXPECT_EQ(meters->meters[1].peaks[1], 0.5f);
    // The signal has two channels, so the third meter is idle.
    EXPECT_EQ(meters->meters[2].idle, 1);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_EQ(meters->meters[0].writeIndex, 2);
    EXPECT_EQ(meters->meters[0].peaks[2], 0.5f);
}

// An output has a chain of its own, which stops by the same rule as a bus chain, while its
// collectors are swapped whether it runs or not.
TEST_F(SlotStageTest, OutputEffectsRunWhileTheyHaveInputOrRingAndPublishTheirMeters)
{
    auto engine = MakeEngine(1, {2, 2}, &slotUnitVoice);
    BOutputConfiguration::OutputPartition& output = engine->GetRack()->GetOutputConfiguration().partitions[1];
    output.mainSlots[0].Create<TailEffect>();
    output.mainSlots[0].keep = 1;
    auto* effect = static_cast<TailEffect*>(output.mainSlots[0].object);
    ASSERT_NE(effect, nullptr);
    effect->tail = 1;
    effect->typeCode = (3 | 0x400) << 8;
    // This collector belongs to the render pipeline, so it is changed in place and not handed to a
    // program.
    BFXDataCollLimiter& meter = BEngineTestAccess::RenderPipeline(*engine).GetOutputCollectors().fxLimiter;
    meter.instrument = BBank::kProgramIndexCount + 1, meter.group = -1, meter.chain = -1, meter.position = 0;
    meter.kind = 3;
    meter.useCount = 1;
    BEngineTestAccess::RenderPipeline(*engine).GetOutputCollectors().fxEngineCollectors = &meter;

    // Acquired directly instead of through StartVoice, as a voice that goes straight to an output
    // has no program.
    BVoice* voice = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
    ASSERT_NE(voice, nullptr);
    voice->destination = 1; // straight into output 1
    voice->keyHeld = true;
    Host host(4, 64);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_EQ(host.channels[2][5], 0.5f);
    EXPECT_EQ(host.channels[0][5], 0.0f); // output 0 has neither input nor effects
    voice->state = BVoice::kStopped;
    voice->retire = true;
    for (int32_t block = 0; block < 3; ++block)
        engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // The block after the input stops runs on cleared channels; then the chain is idle.
    EXPECT_EQ(effect->blocks, 2);
    EXPECT_EQ(effect->inputActiveSeen, (std::vector<bool>{true, false}));
    EXPECT_EQ(effect->silentCalls, 1);
    EXPECT_EQ(output.chainActive, 0);
    EXPECT_EQ(host.channels[2][5], 0.0f);
    // Published once per block, input or not.
    EXPECT_EQ(meter.publishIndex, 0);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_EQ(meter.publishIndex, 1);
}

// Samples wait in the send's process buffer, go through the effect and are added to the
// instrument's signal, after which the buffer counts as empty.
TEST_F(SlotStageTest, SendReturnsJoinTheInstrumentsSignal)
{
    auto engine = MakeEngine(1, {2}, &slotUnitVoice);
    BProgram* program = AddInstrument(*engine, 0, 0);
    BModuleSlot& slot = program->sendEffectInstances[2];
    slot.Create<TailEffect>();
    slot.keep = 1;
    auto* send = static_cast<TailEffect*>(slot.object);
    ASSERT_NE(send, nullptr);
    send->UseProcessBuffer(0, 2);
    BMultiChannelProcessBuffer& back = send->processBuffers[0];
    ASSERT_TRUE(back.HasStorage());
    // Something sent 0.5 into the first 40 frames of the return.
    for (int32_t c = 0; c < 2; ++c)
        std::fill(back.GetChannel(c), back.GetChannel(c) + 1024, 0.5f);
    // The storage holds 0.5 well past this point, so frames from 40 on show whether the count is
    // respected rather than the contents.
    back.validFrames = 40;
    StartVoice(*engine, program, 0, BVoice::kDestinationOutputStage, 60);
    Host host(2, 64);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // 1.0 from the voice and 0.5 * 0.5 from the return.
    EXPECT_EQ(host.channels[0][10], 1.25f); // the voice and the halved return
    EXPECT_EQ(host.channels[1][50], 1.0f);  // past the filled frames the return is cleared
    // Set back to 0 when used, or the same frames would be heard again in the next block.
    EXPECT_EQ(back.validFrames, 0);
    EXPECT_EQ(send->inputActiveSeen, (std::vector<bool>{true}));
    // Nothing sent and nothing ringing: the send does not run.
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // With tail 0 and an empty buffer the second block has no reason to run the send.
    EXPECT_EQ(send->blocks, 1);
    EXPECT_EQ(send->silentCalls, 1);
    EXPECT_EQ(host.channels[0][10], 1.0f);
}

// Records channel 0 of its input and of its side-chain buffer per block, and
// counts as sounding while its rings hold bus input.
struct BusFedEffect : TailEffect {
    // Records before calling the base class, which scales the outputs in place; afterwards `heard`
    // could hold halved values.
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override
    {
        heard.insert(heard.end(), inputs[0], inputs[0] + blockLength);
        // Buffer 0 is where the signal sent from the several threads is gathered by the time the
        // effect runs.
        const float* side = processBuffers[0].GetChannel(0);
        sideChain.insert(sideChain.end(), side, side + blockLength);
        sideValid.push_back(processBuffers[0].validFrames);
        TailEffect::ProcessBlock(context, overwrite);
    }
    bool IsSideChainEnabled() const override { return sideChainOn; }
    bool HasSideChainInput() const override { return sideChainOn; }
    // Asks BEffectBase and not TailEffect, because the frames waiting in the rings have to count;
    // the tail of its own is then added.
    bool IsSounding() const override { return BEffectBase::IsSounding() || tailLeft > 0; }

    bool sideChainOn = false;
    std::vector<float> heard, sideChain;
    std::vector<int32_t> sideValid;
};

// Threads `t` send `value` on both channels at `delay` into `target`'s bus input.
void SendFrom(BEngine& engine, int32_t thread, BEffectBase& target, float value, int32_t delay, int32_t frames)
{
    // The thread is only simulated: its render area is filled from the test while no block is
    // being rendered.
    BRenderThreadArea& area
        = *BRenderThreadArea::FromMemory(BEngineTestAccess::RenderPipeline(engine).GetRenderArea(thread));
    // Fatal for this helper alone; the calling test goes on.
    ASSERT_EQ(area.threadIndex, thread);
    for (int32_t c = 0; c < 2; ++c)
        std::fill(area.sendChannels[c], area.sendChannels[c] + frames, value);
    // Takes the samples from the area's send channels, so these must be filled first.
    target.AddToInputBus(area, delay, frames);
}

// Covers both ways into a send: through delay rings when there is latency, and straight through
// the process buffers when there is none.
TEST_F(SlotStageTest, ASendEffectFedFromSeveralThreadsHearsTheirSumItsDelayLater)
{
    auto engine = MakeEngine(2, {2}, &slotUnitVoice);
    BProgram* program = AddInstrument(*engine, 0, 0);
    BModuleSlot& slot = program->sendEffectInstances[2];
    slot.Create<BusFedEffect>();
    slot.keep = 1;
    auto* send = static_cast<BusFedEffect*>(slot.object);
    ASSERT_NE(send, nullptr);
    // One buffer per render thread, so that threads can send at the same time without sharing one.
    for (int32_t t = 0; t < 2; ++t)
        send->UseProcessBuffer(t, 2);
    constexpr int32_t kDelay = 48;
    // Must come before the sends below: it sets up the rings that hold the delayed frames.
    UpdateSendLatencies(*program, kDelay, nullptr);
    ASSERT_TRUE(send->delayBuffers[1].IsUsable());
    SendFrom(*engine, 0, *send, 0.5f, kDelay, 64);
    SendFrom(*engine, 1, *send, 0.25f, kDelay, 64);

    StartVoice(*engine, program, 0, BVoice::kDestinationOutputStage, 60);
    Host host(2, 64);
    // Frames 48 to 111 carry the signal: the last 16 of the first block and the first 48 of the
    // second. The third block finds the rings empty and the send does not run.
    for (int32_t block = 0; block < 3; ++block)
        engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    ASSERT_EQ(send->heard.size(), 128u); // the third block had nothing to hear
    EXPECT_EQ(send->heard[kDelay - 1], 0.0f);
    // The sum of what both threads sent, 0.5 + 0.25, so neither overwrote the other.
    EXPECT_EQ(send->heard[kDelay], 0.75f);
    EXPECT_EQ(send->heard[kDelay + 63], 0.75f);
    EXPECT_EQ(send->heard[kDelay + 64], 0.0f);
    EXPECT_EQ(send->silentCalls, 1);

    // Without latency there is no ring: what thread 1 sent straight into its
    // process buffer is heard in the same block.
    UpdateSendLatencies(*program, 0, nullptr);
    EXPECT_FALSE(send->delayBuffers[0].IsUsable());
    BMultiChannelProcessBuffer& direct = send->processBuffers[1];
    std::fill_n(direct.GetChannel(0), 1024, 1.0f);
    // Only 16 of the 1024 filled frames count, so frame 143 of `heard` is the last at 1.0 and 144
    // is silent.
    direct.validFrames = 16;
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // One more block of 64 after the 128 heard before.
    ASSERT_EQ(send->heard.size(), 192u);
    EXPECT_EQ(send->heard[128], 1.0f);
    EXPECT_EQ(send->heard[143], 1.0f);
    EXPECT_EQ(send->heard[144], 0.0f);
    EXPECT_EQ(direct.validFrames, 0);
}

// A side chain is fed through the same rings as a send, but its samples reach the effect beside
// the bus signal and not as its input.
TEST_F(SlotStageTest, ASideChainIsFedBeforeItsEffectAndKeepsTheChainActiveWhilePending)
{
    auto engine = MakeEngine(2, {2}, &slotUnitVoice);
    BProgram* program = AddInstrument(*engine, 0, 0);
    BInsertBus& bus = *program->GetBus(3);
    bus.effectInstances[1].Create<BusFedEffect>();
    bus.effectInstances[1].keep = 1;
    auto* effect = static_cast<BusFedEffect*>(bus.effectInstances[1].object);
    ASSERT_NE(effect, nullptr);
    effect->typeCode = 0x4FF << 8;
    effect->sideChainOn = true;
    for (int32_t t = 0; t < 2; ++t)
        effect->UseProcessBuffer(t, 2);
    // Sets up the rings for 100 frames of latency, so it has to come before the send below.
    bus.UpdateInsertChainLatencies(100, nullptr);
    ASSERT_TRUE(effect->delayBuffers[0].IsUsable());
    SendFrom(*engine, 1, *effect, 0.5f, 100, 32);

    BVoice* voice = StartVoice(*engine, program, 0, BVoice::kDestinationBusBase + 3, 60);
    Host host(2, 64);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    voice->retire = true;
    for (int32_t block = 0; block < 4; ++block)
        engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // Sent 100 frames ahead: from frame 36 of the second block of 64 into the third.
    ASSERT_GE(effect->sideChain.size(), 192u);
    // The first block holds none of the sent frames yet, but the buffer is still filled with a
    // whole block of zeros.
    EXPECT_EQ(effect->sideValid[0], 64);
    EXPECT_EQ(effect->sideChain[99], 0.0f);
    // The 32 frames lie at 100 to 131, which is frame 36 of the second block to frame 3 of the
    // third.
    EXPECT_EQ(effect->sideChain[100], 0.5f);
    EXPECT_EQ(effect->sideChain[131], 0.5f);
    EXPECT_EQ(effect->sideChain[132], 0.0f);
    // Without input the chain ran on while the ring held frames, then fell silent.
    EXPECT_EQ(effect->blocks, 3);
    EXPECT_EQ(effect->silentCalls, 1);
    EXPECT_EQ(bus.chain.chainActive, 0);
}

// Covers two bits of upkeep that must go on in silence: the idle marks of the buses and the
// cursors of the history rings.
TEST_F(SlotStageTest, AnInstrumentWithoutOutputMarksItsBusesIdleAndTheMeterRingsMoveOn)
{
    auto engine = MakeEngine(1, {2}, &slotUnitVoice);
    BProgram* program = AddInstrument(*engine, 0, 0);
    PlaceEffect(*program->GetBus(3), 0)->tail = 1;
    BVoice* voice = StartVoice(*engine, program, 0, BVoice::kDestinationBusBase + 3, 60);
    // Planted in the entry the first block moves to, so finding 0.0 there proves that moving on
    // clears the entry.
    engine->GetHistoryRing(5).peaks[1] = 0.7f;
    Host host(2, 64);
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    EXPECT_EQ(program->GetBus(3)->chain.idle, 0);
    const BLevelMeter& ring = engine->GetHistoryRing(5);
    EXPECT_EQ(ring.writeIndex, 1);
    EXPECT_EQ(ring.peaks[1], 0.0f);

    // The voice ends; the slot still runs for its ringing bus, whose effect
    // falls silent at once: nothing comes out, and every bus is idle.
    voice->state = BVoice::kStopped;
    voice->retire = true;
    // Cleared by hand, so the marks found after the next block were set by that block.
    for (int32_t b = 0; b < BProgram::kBusCount; ++b)
        program->GetBus(b)->chain.idle = 0;
    engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    for (int32_t b = 0; b < BProgram::kBusCount; ++b)
        EXPECT_EQ(program->GetBus(b)->chain.idle, 1) << "bus " << b;
    EXPECT_EQ(engine->GetHistoryRing(5).writeIndex, 2);

    // A ring asked for after more than a turn is cleared and its cursor where
    // one advance a block would have put it.
    engine->GetHistoryRing(5).peaks[7] = 0.5f;
    // More than the 32 entries of the ring. From 2 the cursor comes to 39 % 32 = 7, the very entry
    // the 0.5 was planted in.
    for (int32_t b = 0; b < 37; ++b)
        engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // Asked for again instead of using the earlier reference, as asking is what brings the ring up
    // to date.
    const BLevelMeter& later = engine->GetHistoryRing(5);
    EXPECT_EQ(later.writeIndex, (2 + 37) % 32);
    for (const float peak : later.peaks)
        EXPECT_EQ(peak, 0.0f);
}

// Calls the collectors directly, without an engine, so each swap is under the test's control.
TEST(FXDataCollector, SendLevelsShowThePeakOverTheSendsChannels)
{
    BFXDataCollSendLevels sends;
    EXPECT_EQ(sends.WantsBuffers(), 1);
    std::vector<float> left(64, 0.25f), right(64, -0.75f);
    // A single negative sample in the second channel: the peak must go by absolute value and cover
    // both channels.
    right[10] = -0.9f;
    float* channels[2] = {left.data(), right.data()};
    sends.CollectBuffers(3, 2, 64, 1.0f, channels);
    EXPECT_FLOAT_EQ(sends.meters[3].peaks[0], 0.9f);
    EXPECT_EQ(sends.meters[2].idle, 1);
    sends.Swap();
    EXPECT_EQ(sends.meters[3].writeIndex, 1);
    EXPECT_EQ(sends.meters[3].peaks[1], 0.0f);
    // The next period's first collection takes the finished peak into the hold.
    sends.CollectBuffers(3, 1, 64, 0.5f, channels);
    EXPECT_FLOAT_EQ(sends.meters[3].peakHold, 0.9f);
    EXPECT_FLOAT_EQ(sends.meters[3].peaks[1], 0.125f);

    BFXDataCollTorquon torquon;
    // Written to the half not being read. The first swap publishes it, and the second makes it the
    // collecting half again, which clears it.
    torquon.values[1][0] = 4.0f;
    torquon.values[1][1] = 5.0f;
    torquon.Swap();
    EXPECT_EQ(torquon.publishIndex, 1);
    torquon.Swap();
    EXPECT_EQ(torquon.publishIndex, 0);
    EXPECT_EQ(torquon.values[1][0], 0.0f);
    EXPECT_EQ(torquon.values[1][1], 0.0f);
    torquon.Reset();
    EXPECT_EQ(torquon.instrument, -1);
    EXPECT_EQ(torquon.kind, -1);
}

// The voice stamps wrap after 2^32 renders (hours at a few hundred voices): a
// row written under a stamp the count reaches again must not count then.
TEST_F(SlotStageTest, ARowWrittenBeforeTheVoiceStampsWrapCountsForNoVoiceAfterIt)
{
    auto engine = MakeEngine(1, {2}, &slotRowCheckVoice);
    BProgram* program = AddInstrument(*engine, 0, 0);
    auto* area = BRenderThreadArea::FromMemory(BEngineTestAccess::RenderPipeline(*engine).GetRenderArea(0));
    float row[BRenderThreadArea::kControlValues] = {};
    // A row under stamp 1, which no voice of this render has written.
    area->modSlots.Set(kAnyTarget, 0, 1, row, false);
    // Puts the count on its last value instead of rendering 2^32 voices.
    engine->GetRenderState().stamps[0].voice = UINT32_MAX;
    StartVoice(*engine, program, 0, BVoice::kDestinationOutputStage, 60);
    Host host(2, 64);
    // Must be cleared here, as the flag is global and never goes back to false by itself.
    foreignRowSeen = false;
    for (int32_t block = 0; block < 3; ++block)
        engine->GetRenderPipeline().RenderBlock(host.pointers, 64, true);
    // Rendered under the last stamp, then 1 and 2.
    EXPECT_EQ(engine->GetRenderState().stamps[0].voice, 3u);
    EXPECT_EQ(host.channels[0][10], 1.0f);
    EXPECT_FALSE(foreignRowSeen);
}

} // namespace
