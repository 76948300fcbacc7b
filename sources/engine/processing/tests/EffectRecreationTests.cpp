// Bus and send effect instances rebuilt from their blocks while a real render
// thread plays: what leaves service, what is created, what the audio thread
// copies later, and the latencies the sections report.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/effects/BEffectQuorinReverb.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/BEventStage.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BEffectBase.h"
#include "engine/units/UnitKindKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

// What the probes saw, reset by every test.
struct ProbeLog {
    // Raised by the constructor and lowered by the destructor, so TearDown can demand 0 once the
    // engine is gone, and the live tests can count pairs. Atomic because a test may run an audio
    // thread beside its own.
    std::atomic<int32_t> alive{0};
    // Destructions of an instance whose slot still had it in service.
    std::atomic<int32_t> destroyedInService{0};
    std::atomic<int32_t> stateCopies{0};
};
// One shared log, because the engine default-constructs the probes through creators that receive
// only a slot and a block and so have no way to be handed one.
ProbeLog gProbes;

// A stand-in effect: latency and bus input as its type's creator sets them.
class RecreationProbe : public BEffectBase {
public:
    // Leaves the signal as it is: these tests judge service, copies and latency, not sound.
    void ProcessBlock(BRenderThreadArea&, bool) override {}
    RecreationProbe() { ++gProbes.alive; }
    ~RecreationProbe() override
    {
        // The slot must have dropped keep before its object dies. While home is still null,
        // between construction and the end of createProbe, a destruction isn't counted.
        if (home != nullptr && home->keep != 0)
            ++gProbes.destroyedInService;
        --gProbes.alive;
    }
    // Counted on the receiving instance. The base copy has to run too, since the tests read the
    // outputLevelTarget that it brings across.
    void CopyState(const BSoundObj& other) override
    {
        BEffectBase::CopyState(other);
        ++stateCopies;
        ++gProbes.stateCopies;
    }
    // Notes which thread ran the latest reset, so a test can tell the editing thread's work from
    // the audio thread's.
    void Reset() override
    {
        BEffectBase::Reset();
        resetThread = std::this_thread::get_id();
    }
    int32_t GetLatency() const override { return latencySamples; }
    // On a bus, true gives the sounding instance its own process buffers; a send's sounding
    // instance gets them either way.
    bool AcceptsBusInput() const override { return busInput; }

    // Set by createProbe to the slot of creation and not touched afterwards. An order change moves
    // the object to another slot but leaves this pointer behind, so destroyedInService says
    // nothing useful after a reorder.
    BModuleSlot* home = nullptr;
    int32_t latencySamples = 0;
    bool busInput = false;
    std::atomic<int32_t> stateCopies{0};
    std::thread::id resetThread;
};

// Latency and bus input are template arguments because a creator is a plain function with a fixed
// signature: each combination needs a function of its own to put in the table.
template <int32_t Latency, bool BusInput>
void createProbe(BModuleSlot& slot, const BParFX&)
{
    slot.Create<RecreationProbe>(GetGlobalEnginePool());
    // The null check covers a slot that was left without an object.
    if (auto* probe = static_cast<RecreationProbe*>(slot.object)) {
        probe->home = &slot;
        probe->latencySamples = Latency;
        probe->busInput = BusInput;
    }
}

// Unchecked cast: use it only on slots of a type listed in kRegistered. An empty slot gives null,
// which the tests rely on; the slot holding a real reverb is read with dynamic_cast instead.
RecreationProbe* probeIn(const BModuleSlot& slot)
{
    return static_cast<RecreationProbe*>(slot.object);
}

// Stands in for the voice renderer, so voices sound without samples. The first writer sets the
// destination to 1 and later ones add 1, so two voices on one destination give 2.
void unitSignal(BVoiceRenderer&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
                int32_t frames, bool firstWriter)
{
    for (int32_t c = 0; c < voice.destinationChannels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            destination[c][i] = firstWriter ? 1.0f : destination[c][i] + 1.0f;
}

class EffectRecreationTest : public EngineTest {
protected:
    // Types with a stand-in class: 3 (bus only), 6 (main instance only), 27, and
    // the send types 37, 38, 44 (44 fed from a bus).
    struct Registration {
        int32_t type;
        BEffectCreator creator;
    };
    // The latencies 5, 10, 20 and 64 give a different total for every selection, so a wrong sum
    // tells which effect was missed or counted: 94 is 10 + 20 + 64, and 74 lacks the flanger's 20.
    // The panner and the equaliser add 0.
    static constexpr Registration kRegistered[] = {{BParFX::kLimiter, &createProbe<5, false>},
                                                   {BParFX::kSurroundPanner, &createProbe<0, false>},
                                                   {BParFX::kDIVOVA, &createProbe<0, false>},
                                                   {BParFX::kPhaser, &createProbe<10, false>},
                                                   {BParFX::kFlanger, &createProbe<20, false>},
                                                   {BParFX::kDelay, &createProbe<64, true>}};

    void SetUp() override
    {
        EngineTest::SetUp();
        gProbes.alive = gProbes.destroyedInService = gProbes.stateCopies = 0;
        // Installed before the engine exists, so no effect of a listed type is built by its real
        // creator. The replaced creators are kept under the same index for TearDown.
        for (size_t i = 0; i < std::size(kRegistered); ++i)
            previous_[i] = SetEffectCreatorForTesting(kRegistered[i].type, kRegistered[i].creator);
        // Buffers held per render thread get two entries, a count several tests check.
        SetThreads(2);
        engine_ = std::make_unique<BInstrument>(nullptr);
        engine_->SetVoiceCapacity(16);
        ASSERT_EQ(engine_->Prepare(), 0);
        // Matches the two channels that AudioThread hands to ProcessBlock.
        engine_->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        ASSERT_EQ(engine_->PrepareRender(), 0);
        engine_->GetRenderState().voiceRenderer = &unitSignal;
        program_ = engine_->GetRack()->CreateProgram(0);
        ASSERT_NE(program_, nullptr);
    }
    void TearDown() override
    {
        // The engine goes first: its slots own the probes, so the count of live ones can reach 0
        // only after this. It also has to go before the creators are given back.
        engine_.reset();
        EXPECT_EQ(gProbes.alive.load(), 0);
        // The types' own effects come back for the tests that follow.
        for (size_t i = 0; i < std::size(kRegistered); ++i)
            SetEffectCreatorForTesting(kRegistered[i].type, previous_[i]);
        EngineTest::TearDown();
    }

    // Indexed like kRegistered.
    BEffectCreator previous_[std::size(kRegistered)] = {};

    // Changes the parameter block only. Instances stay as they were until a recreation call reads
    // the block, so each test must follow this with one.
    static BParFX& Fill(BParameterArraySer<BParFX, 8>& blocks, int32_t slot, int32_t type, bool bypassed = false)
    {
        BParFX* block = blocks.ResetSlot(slot);
        EXPECT_NE(block, nullptr);
        block->effectType = type;
        block->bypassed = bypassed;
        return *block;
    }

    // Voices into the instrument's output stage and into bus 3, so that every
    // block goes past the pending copies of both.
    void StartVoices()
    {
        // The bus voice goes to number 3, the bus the live tests edit through GetBus(3). A voice
        // on another bus would not drive that bus's pending copies.
        for (int32_t destination : {BVoice::kDestinationOutputStage, BVoice::kDestinationBusBase + 3}) {
            BVoice* voice = BEngineTestAccess::VoiceRenderer(*engine_).AcquireVoice();
            ASSERT_NE(voice, nullptr);
            voice->instrumentIndex = 0;
            voice->program = program_;
            voice->destination = destination;
            voice->key = 60;
            voice->velocity = 100;
            voice->keyHeld = true;
        }
    }

    // The queue believes in an audio thread that never answers: a task would
    // wait for the time-out and count it.
    void StallAudio()
    {
        // The registered thread has already ended when join returns, so nobody drains the queue.
        // Tests that use this call MarkStopped at their end, before TearDown destroys the engine.
        std::thread([this] { engine_->GetAudioTaskQueue().RegisterAudioThread(); }).join();
    }

    // A host's audio thread rendering until the test ends it.
    class AudioThread {
    public:
        // Declare it after the blocks and voices are set up. As a local of the test body it is
        // destroyed, and its thread joined, before TearDown resets the engine it refers to.
        explicit AudioThread(BEngine& engine)
            : thread_([this, &engine] {
                  std::vector<float> left(128), right(128);
                  // The entries past the first two are null, as the engine is configured for two
                  // channels.
                  float* outputs[BEngineRenderState::kMaxChannels] = {left.data(), right.data()};
                  while (!stop_.load()) {
                      engine.ProcessBlock(outputs, 128);
                      ++buffers;
                  }
                  // Marked first, drained second: a task that arrived between a drain and the mark
                  // would have no thread left to run it, and its poster would wait for the
                  // time-out.
                  engine.GetAudioTaskQueue().MarkStopped();
                  engine.GetAudioTaskQueue().ProcessPending();
              })
        {
            // Returns after two finished buffers, so a test's first edit already meets a running
            // audio thread.
            while (buffers.load() < 2)
                std::this_thread::yield();
        }
        ~AudioThread()
        {
            stop_.store(true);
            thread_.join();
        }
        std::thread::id Id() const { return thread_.get_id(); }
        std::atomic<int32_t> buffers{0};

    private:
        std::atomic<bool> stop_{false};
        // Declared last because members are initialised in order of declaration: the thread's loop
        // reads stop_ and counts in buffers as soon as it starts, so both must exist by then.
        std::thread thread_;
    };

    std::unique_ptr<BInstrument> engine_;
    // Owned by the engine's rack; it is invalid once engine_ is reset.
    BProgram* program_ = nullptr;
};

// Covers which types get a pair, a single instance or none, what a new instance is given, and the
// conversion of an old filter block. The stalled queue turns a task posted by mistake into a
// counted time-out.
TEST_F(EffectRecreationTest, AnOfflineBusCreatesPairsByTypeWithoutATask)
{
    BInsertBus& bus = *program_->GetBus(3);
    // Set directly, before instances exist, so they are created with four inputs; a change on a
    // bus that already has effects goes through SetChannelCount.
    bus.channelCount = 4;
    Fill(bus.effects, 0, BParFX::kLimiter);
    Fill(bus.effects, 1, BParFX::kSurroundPanner);
    Fill(bus.effects, 2, 36);  // a type no effect has
    Fill(bus.effects, 4, BParFX::kDelay);
    Fill(bus.effects, 6, BParFX::kPhaser, true);
    // The filter type that stands for the console equaliser becomes one.
    BParFX& legacy = Fill(bus.effects, 7, BParFX::kFilter);
    legacy.filter.filterType = 91;
    // A marker value: the check after the recreation shows that the conversion replaced the
    // filter's old values instead of carrying them along.
    legacy.filter.values[BParFXFilter::Cutoff] = 0.123f;
    StallAudio();
    // The fourth argument picks the slot to recreate; -1 takes the whole chain.
    bus.RecreateEffects(true, false, false, -1, false);
    EXPECT_EQ(engine_->GetAudioTaskQueue().GetTimeoutCount(), 0u);

    struct Expected {
        int32_t slot;
        bool main, second;
        int32_t code;
    };
    // The codes are (type | 0x400) << 8: the limiter is type 3, giving 0x403 and then 0x40300, and
    // the delay is 44, or 0x2C, giving 0x42C00. Slot 7 was filled as a filter but must carry the
    // equaliser's 0x41B00.
    for (const Expected& e : {Expected{0, true, true, 0x40300}, Expected{1, true, false, 0x40600},
                              Expected{2, false, false, -1}, Expected{3, false, false, -1},
                              Expected{4, true, true, 0x42C00}, Expected{6, true, true, 0x42500},
                              Expected{7, true, true, 0x41B00}}) {
        // effectInstances holds the main instance, which takes edits on the calling thread.
        // pendingEffectInstances holds the sounding one, which the audio thread plays and which
        // receives its state from the main one.
        const BModuleSlot& main = bus.effectInstances[e.slot];
        const BModuleSlot& second = bus.pendingEffectInstances[e.slot];
        ASSERT_EQ(main.object != nullptr, e.main) << e.slot;
        ASSERT_EQ(second.object != nullptr, e.second) << e.slot;
        for (const BModuleSlot* s : {&main, &second}) {
            if (RecreationProbe* probe = probeIn(*s)) {
                // keep is 1 while an instance is in service; the probe's destructor checks the
                // same flag.
                EXPECT_EQ(s->keep, 1) << e.slot;
                EXPECT_EQ(probe->typeCode, e.code) << e.slot;
                EXPECT_EQ(probe->rate, engine_->GetSampleRate());
                EXPECT_EQ(probe->inputChannelCount, 4);
                EXPECT_EQ(probe->dryDisabled, 0);
            }
        }
        if (e.second) {
            // The sounding instance is filled from the main one once, at creation.
            EXPECT_EQ(probeIn(second)->stateCopies.load(), 1) << e.slot;
        }
    }
    EXPECT_EQ(legacy.effectType, BParFX::kDIVOVA);
    EXPECT_EQ(legacy.filter.filterType, 0);
    EXPECT_NE(legacy.filter.values[BParFXFilter::Cutoff], 0.123f);
    // Slots 0, 1, 4, 6 and 7. A slot counts once whether it holds a pair or the panner's single
    // instance, and a bypassed effect counts too.
    EXPECT_EQ(bus.createdCount, 5);
    EXPECT_EQ(bus.active, 1);
    // A sounding instance fed from a bus works in its own buffers, one per thread.
    RecreationProbe* delay = probeIn(bus.pendingEffectInstances[4]);
    // One buffer for each of the two render threads.
    ASSERT_EQ(delay->processBuffers.GetCount(), 2);
    EXPECT_EQ(delay->processBuffers[1].channels, 4);
    // The inputs point straight into the first thread's buffer, so they must be set again whenever
    // that buffer is rebuilt.
    EXPECT_EQ(delay->inputs[3], delay->processBuffers[0].GetChannel(3));
    // The main instance of the same slot has no buffers to point into.
    EXPECT_EQ(probeIn(bus.effectInstances[4])->inputs[0], nullptr);
    // Bypassed effects add nothing: 5 + 64.
    EXPECT_EQ(bus.latency, 69);
    engine_->GetAudioTaskQueue().MarkStopped();
}

TEST_F(EffectRecreationTest, LatencySumsOnABusAndTakesTheLargestSend)
{
    struct Case {
        bool bypassDelay, bypassFlanger;
        int32_t busLatency, sendLatency;
    };
    // The bus effects run one after another, so latencies add; the sends run side by side, so the
    // largest counts. With the delay bypassed the bus gives 10 + 20 = 30 and the sends max(10, 20)
    // = 20.
    for (const Case& c : {Case{false, false, 94, 64}, Case{true, false, 30, 20}, Case{true, true, 10, 10},
                          Case{false, true, 74, 64}}) {
        BInsertBus& bus = program_->GetMainBus();
        // The same three effects go into both sections, so sum and maximum are compared on equal
        // input.
        for (auto* blocks : {&bus.effects, &program_->sendEffects}) {
            Fill(*blocks, 0, BParFX::kPhaser);
            Fill(*blocks, 2, BParFX::kFlanger, c.bypassFlanger);
            Fill(*blocks, 5, BParFX::kDelay, c.bypassDelay);
        }
        program_->RecreateEffectInChain(true, false, false, -1, false);
        RecreateSendEffects(*program_, true, false, false, -1);
        EXPECT_EQ(bus.latency, c.busLatency) << c.bypassDelay << c.bypassFlanger;
        EXPECT_EQ(program_->sendLatency, c.sendLatency) << c.bypassDelay << c.bypassFlanger;
        // The engine lines the instruments up on the new latency at once.
        EXPECT_EQ(engine_->GetEventStage().GetMaxLatency(), c.busLatency + c.sendLatency)
            << c.bypassDelay << c.bypassFlanger;
    }
}

// An instrument's sends have to come out together, so a faster one waits in a ring for the
// engine's latency less its own: the phaser waits 74 - 10 = 64 and the delay 74 - 64 = 10.
TEST_F(EffectRecreationTest, SendRingsDelayByTheEngineLatencyLessTheirOwn)
{
    Fill(program_->GetMainBus().effects, 0, BParFX::kPhaser);
    Fill(program_->sendEffects, 0, BParFX::kPhaser);
    Fill(program_->sendEffects, 1, BParFX::kFlanger, true);
    Fill(program_->sendEffects, 2, BParFX::kDelay);
    program_->RecreateEffectInChain(true, false, false, -1, false);
    RecreateSendEffects(*program_, true, false, false, -1);
    ASSERT_EQ(engine_->GetEventStage().GetMaxLatency(), 74); // main chain 10, sends 64
    struct Case {
        int32_t slot, delay;
    };
    // The bypassed flanger's own latency counts 0.
    for (const Case& c : {Case{0, 64}, Case{1, 74}, Case{2, 10}}) {
        RecreationProbe* sounding = probeIn(program_->pendingSendEffectInstances[c.slot]);
        ASSERT_NE(sounding, nullptr) << c.slot;
        ASSERT_EQ(sounding->delayBuffers.GetCount(), 2) << c.slot;
        for (int32_t t = 0; t < 2; ++t) {
            // Compared through LengthFor, because a ring's frame count is derived from the delay
            // and need not equal it.
            EXPECT_EQ(sounding->delayBuffers[t].frames, BMultiChannelDelayBuffer::LengthFor(c.delay)) << c.slot;
            EXPECT_EQ(sounding->delayBuffers[t].channels, 2) << c.slot;
        }
        // The main instance doesn't render, so it gets no ring.
        EXPECT_EQ(probeIn(program_->sendEffectInstances[c.slot])->delayBuffers[0].frames, 0) << c.slot;
    }
    // Later than the whole engine: no ring rather than a negative one.
    UpdateSendLatencies(*program_, 30, nullptr);
    // 30 - 64 is -34, which must become 0 frames; the other thread's ring gives up its storage as
    // well.
    EXPECT_EQ(probeIn(program_->pendingSendEffectInstances[2])->delayBuffers[0].frames, 0);
    EXPECT_FALSE(probeIn(program_->pendingSendEffectInstances[2])->delayBuffers[1].HasStorage());
}

// The ring depends on the latency of the whole engine, so a change in one instrument must resize
// the rings of another whose own effects were not touched.
TEST_F(EffectRecreationTest, SendRingsFollowALatencyThatAnotherInstrumentMoved)
{
    Fill(program_->sendEffects, 0, BParFX::kPhaser);
    RecreateSendEffects(*program_, true, false, false, -1);
    RecreationProbe* phaser = probeIn(program_->pendingSendEffectInstances[0]);
    ASSERT_NE(phaser, nullptr);
    EXPECT_EQ(phaser->delayBuffers[0].frames, 0); // as late as the engine: no delay
    BProgram* other = engine_->GetRack()->CreateProgram(128);
    ASSERT_NE(other, nullptr);
    Fill(other->GetMainBus().effects, 0, BParFX::kDelay);
    other->RecreateEffectInChain(true, false, false, -1, false);
    // The second instrument's delay raises the engine from 10 to 64, so the phaser's ring now has
    // to cover 64 - 10 = 54.
    ASSERT_EQ(engine_->GetEventStage().GetMaxLatency(), 64);
    EXPECT_EQ(phaser->delayBuffers[0].frames, BMultiChannelDelayBuffer::LengthFor(54));
    EXPECT_EQ(phaser->delayBuffers[1].frames, BMultiChannelDelayBuffer::LengthFor(54));
    ASSERT_TRUE(engine_->GetRack()->RemoveProgram(128));
    // With that instrument gone the engine is back at 10, the phaser's own latency, and the ring
    // empties again.
    EXPECT_EQ(phaser->delayBuffers[0].frames, 0);
}

TEST_F(EffectRecreationTest, ABusChannelCountReachesEveryInstanceAndTheBusInputBuffers)
{
    BInsertBus& bus = *program_->GetBus(2);
    Fill(bus.effects, 0, BParFX::kPhaser);
    Fill(bus.effects, 1, BParFX::kDelay);
    bus.RecreateEffects(true, false, false, -1, false);
    bus.SetChannelCount(4);
    for (int32_t slot : {0, 1})
        for (const BModuleSlot* s : {&bus.effectInstances[slot], &bus.pendingEffectInstances[slot]}) {
            // Both instances must change: the main one would otherwise pass a stale count on, and
            // the sounding one would render with it.
            EXPECT_EQ(probeIn(*s)->inputChannelCount, 4) << slot;
            EXPECT_EQ(probeIn(*s)->outputChannelCount, 4) << slot;
        }
    // The delay takes bus input in its sounding instance: every thread's buffer
    // carries the new count, and its channels are processed in place there.
    RecreationProbe* delay = probeIn(bus.pendingEffectInstances[1]);
    for (int32_t t = 0; t < 2; ++t) {
        EXPECT_EQ(delay->processBuffers[t].channels, 4) << t;
        EXPECT_EQ(bus.threadBuffers[t].channels, 4) << t;
    }
    EXPECT_NE(delay->inputs[3], nullptr);
    EXPECT_EQ(delay->inputs[3], delay->processBuffers[0].GetChannel(3));
    // The phaser takes no bus input, so it works in the bus's buffers and has none itself.
    EXPECT_EQ(probeIn(bus.pendingEffectInstances[0])->processBuffers[0].channels, 0);
    // Out of range: nothing changes.
    bus.SetChannelCount(17);
    // The count is refused as a whole, not cut down to the largest allowed one.
    EXPECT_EQ(bus.channelCount, 4u);
}

TEST_F(EffectRecreationTest, SendSlotsServeOnlySendTypes)
{
    // Differs from the engine's two output channels, so a buffer sized from the wrong count would
    // show.
    program_->sendChannelCount = 3;
    Fill(program_->sendEffects, 0, BParFX::kLimiter);  // a bus type: no send instance
    Fill(program_->sendEffects, 1, BParFX::kCompressor);
    Fill(program_->sendEffects, 2, BParFX::kPhaser);
    RecreateSendEffects(*program_, true, false, false, -1);
    for (int32_t s : {0, 1})
        EXPECT_EQ(program_->sendEffectInstances[s].object, nullptr) << s;
    RecreationProbe* main = probeIn(program_->sendEffectInstances[2]);
    RecreationProbe* second = probeIn(program_->pendingSendEffectInstances[2]);
    ASSERT_TRUE(main != nullptr && second != nullptr);
    EXPECT_EQ(program_->createdSendCount, 1);
    // Bus instances have 0 here, as the first test checks: the flag tells the send form from the
    // insert form.
    EXPECT_EQ(main->dryDisabled, 1);
    EXPECT_EQ(second->dryDisabled, 1);
    EXPECT_EQ(main->typeCode, 0x42500);
    // A send's sounding instance always gets its buffers, with the send channel count.
    EXPECT_EQ(second->processBuffers[0].channels, 3);
    EXPECT_EQ(main->processBuffers[0].channels, 0);
    EXPECT_EQ(program_->sendEffectInstances[2].keep, 1);
    EXPECT_EQ(program_->pendingSendEffectInstances[2].keep, 1);
    EXPECT_EQ(second->stateCopies.load(), 1);
}

// The Quorin reverb is a built effect: a send slot of its type gets a pair of
// real reverbs, prepared at the engine's rate, in send form.
TEST_F(EffectRecreationTest, AQuorinSendSlotGetsAPairOfPreparedReverbs)
{
    program_->sendChannelCount = 2;
    Fill(program_->sendEffects, 0, BParFX::kQuorinReverb);
    RecreateSendEffects(*program_, true, false, false, -1);
    for (BModuleSlot* slot : {&program_->sendEffectInstances[0], &program_->pendingSendEffectInstances[0]}) {
        // kQuorinReverb is not in kRegistered, so the engine's own creator runs, and the dynamic
        // cast shows that it built the real class.
        auto* reverb = dynamic_cast<BEffectQuorinReverb*>(static_cast<BEffectBase*>(slot->object));
        ASSERT_NE(reverb, nullptr);
        EXPECT_EQ(reverb->dryDisabled, 1);
        EXPECT_EQ(reverb->typeCode, (BParFX::kQuorinReverb | 0x400) << 8);
        EXPECT_GT(reverb->rate, 0.0f);
        EXPECT_EQ(reverb->core.getNumInputs(), 2);
    }
}

// A value edit writes the main instance at once and queues the slot number; the audio thread later
// copies main to sounding. No task is needed, so the editing thread doesn't wait.
TEST_F(EffectRecreationTest, EditsOfAnUnchangedSlotLeaveOneCopyForTheAudioThread)
{
    BInsertBus& bus = *program_->GetBus(3);
    BParFX& block = Fill(bus.effects, 2, BParFX::kPhaser);
    Fill(program_->sendEffects, 5, BParFX::kFlanger);
    bus.RecreateEffects(true, false, false, -1, false);
    RecreateSendEffects(*program_, true, false, false, -1);
    RecreationProbe* sounding = probeIn(bus.pendingEffectInstances[2]);
    RecreationProbe* sendSounding = probeIn(program_->pendingSendEffectInstances[5]);
    // Creation has already copied once, so later counts are measured from here.
    const int32_t copies = sounding->stateCopies.load();
    // Cleared so that the check further down shows the audio side's copy run switching the bus
    // active again.
    bus.active = 0;

    StallAudio();
    // Two edits of one slot before the audio thread gets to it: they must share one entry, and the
    // later level, 0.25, must win.
    for (float level : {0.5f, 0.25f}) {
        block.outputLevel = level;
        bus.RecreateEffects(false, false, true, 2, false);
        RecreateSendEffects(*program_, false, false, true, 5);
    }
    EXPECT_EQ(engine_->GetAudioTaskQueue().GetTimeoutCount(), 0u);  // no task
    EXPECT_EQ(probeIn(bus.effectInstances[2])->outputLevelTarget, 0.25f);
    // The list is filled from the front and -1 marks a free entry. A second 2 would mean the same
    // copy being made twice.
    const int8_t once[8] = {2, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(std::memcmp(bus.pendingCopies, once, sizeof once), 0);
    const int8_t sendOnce[8] = {5, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(std::memcmp(program_->pendingSendCopies, sendOnce, sizeof sendOnce), 0);
    EXPECT_EQ(sounding->stateCopies.load(), copies);

    // While a recreation holds the lock the audio side leaves the copies waiting.
    bus.lock.Lock();
    // Must return at once while the lock is held. This thread holds it itself, so a version that
    // waited for the lock would hang the test here.
    bus.ProcessPendingCopies();
    bus.lock.Unlock();
    EXPECT_EQ(bus.pendingCopies[0], 2);
    EXPECT_EQ(sounding->stateCopies.load(), copies);

    bus.ProcessPendingCopies();
    program_->ProcessPendingSendCopies();
    EXPECT_EQ(sounding->stateCopies.load(), copies + 1);
    EXPECT_EQ(sounding->outputLevelTarget, 0.25f);
    // One copy at creation and one now.
    EXPECT_EQ(sendSounding->stateCopies.load(), 2);
    EXPECT_EQ(bus.active, 1);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(bus.pendingCopies[i], -1);
        EXPECT_EQ(program_->pendingSendCopies[i], -1);
    }
    EXPECT_EQ(bus.lock.Value(), 0);
    engine_->GetAudioTaskQueue().MarkStopped();
}

// Stresses the order of a replacement: the old pair leaves service on the audio thread, and only
// then is it destroyed. A wrong order shows as a destruction in service, a hang as a time-out.
TEST_F(EffectRecreationTest, ALiveTypeChangeTakesTheOldPairOutBeforeDestroyingIt)
{
    StartVoices();
    BInsertBus& bus = *program_->GetBus(3);
    for (int32_t s = 0; s < 8; ++s) {
        Fill(bus.effects, s, BParFX::kPhaser);
        Fill(program_->sendEffects, s, BParFX::kPhaser);
    }
    bus.RecreateEffects(true, false, false, -1, false);
    RecreateSendEffects(*program_, true, false, false, -1);

    AudioThread audio(*engine_);
    // Type changes (through tasks) between value edits (copies left to the
    // audio thread), on every slot, while the audio thread copies state.
    for (int32_t round = 0; round < 40; ++round) {
        const int32_t s = round % 8;
        // Each round really changes a type: rounds 0 to 7 turn the phasers into flangers, 8 to 15
        // turn them back, and so on up to round 39.
        const int32_t type = (round / 8) % 2 == 0 ? BParFX::kFlanger : BParFX::kPhaser;
        bus.effects.Get(s)->effectType = type;
        program_->sendEffects.Get(s)->effectType = type;
        bus.RecreateEffects(false, false, true, s, false);
        RecreateSendEffects(*program_, false, false, true, s);
        // A value edit on a slot whose type changes three rounds later, so its copy may still be
        // waiting when the pair is replaced.
        bus.effects.Get((s + 3) % 8)->outputLevel = 0.1f * round;
        bus.RecreateEffects(false, false, true, (s + 3) % 8, false);
        RecreateSendEffects(*program_, false, false, true, (s + 3) % 8);
    }
    EXPECT_EQ(gProbes.destroyedInService.load(), 0);
    EXPECT_EQ(engine_->GetAudioTaskQueue().GetTimeoutCount(), 0u);
    EXPECT_EQ(bus.createdCount, 8);
    EXPECT_EQ(program_->createdSendCount, 8);
    // 8 slots, 2 sections and 2 instances each; more would be a leak, fewer a lost pair.
    EXPECT_EQ(gProbes.alive.load(), 32);
    for (int32_t s = 0; s < 8; ++s) {
        EXPECT_EQ(bus.effectInstances[s].keep, 1);
        EXPECT_EQ(bus.effectInstances[s].object->typeCode, EffectTypeCode(bus.effects.Get(s)));
        EXPECT_EQ(program_->sendEffectInstances[s].object->typeCode, EffectTypeCode(program_->sendEffects.Get(s)));
    }
}

TEST_F(EffectRecreationTest, ALiveRefreshResetsSoundingInstancesOnTheAudioThread)
{
    StartVoices();
    BInsertBus& bus = *program_->GetBus(3);
    Fill(bus.effects, 1, BParFX::kPhaser);
    bus.RecreateEffects(true, false, false, -1, false);
    AudioThread audio(*engine_);
    // The last argument asks for a reset. The sounding instance is in use by the audio thread, so
    // its reset has to run there, while the main one is reset by the caller.
    bus.RecreateEffects(false, false, true, -1, true);
    EXPECT_EQ(probeIn(bus.effectInstances[1])->resetThread, std::this_thread::get_id());
    EXPECT_EQ(probeIn(bus.pendingEffectInstances[1])->resetThread, audio.Id());
}

TEST_F(EffectRecreationTest, AParameterWriteRetiresTheEffectItRemovesThroughTheAudioThread)
{
    StartVoices();
    BInsertBus& bus = program_->GetMainBus();
    Fill(bus.effects, 2, BParFX::kPhaser);
    Fill(bus.effects, 3, BParFX::kPhaser);
    program_->RecreateEffectInChain(true, false, false, -1, false);
    AudioThread audio(*engine_);
    // The effect type of main chain slot 2 set to none.
    const BParameterCell none = BParameterCell::Int(BParFX::kNone);
    EXPECT_EQ(engine_->SetEngineParameter(0, 557, kValuePlain, &none, 2, -1, 0, true, false, true, false),
              kParameterWriteDone);
    EXPECT_EQ(bus.effectInstances[2].object, nullptr);
    EXPECT_EQ(bus.pendingEffectInstances[2].object, nullptr);
    EXPECT_EQ(gProbes.destroyedInService.load(), 0);
    // The pair in slot 3 stays; the pair in slot 2 is gone by the time the write returns.
    EXPECT_EQ(gProbes.alive.load(), 2);
    EXPECT_EQ(bus.lock.Value(), 0);
}

// Creating and destroying is left to the editing thread: a recreation on the audio thread passes
// on changed values and leaves a slot whose type changed with its old pair.
TEST_F(EffectRecreationTest, OnTheAudioThreadOnlyValuesMove)
{
    BInsertBus& bus = program_->GetMainBus();
    Fill(bus.effects, 0, BParFX::kPhaser);
    BParFX& edited = Fill(bus.effects, 1, BParFX::kFlanger);
    program_->RecreateEffectInChain(true, false, false, -1, false);
    // The addresses of slot 0's pair, to show later that the same objects are still there.
    const BSoundObj* before[2] = {bus.effectInstances[0].object, bus.pendingEffectInstances[0].object};

    // A tempo change adopted on the audio thread: slot 0 changed its type,
    // slot 1 a value.
    bus.effects.Get(0)->effectType = BParFX::kDelay;
    edited.outputLevel = 0.5f;
    std::thread([this] {
        BAudioTaskQueue& queue = engine_->GetAudioTaskQueue();
        // Registers this short-lived thread as the audio thread, so the recreation below runs on
        // the side the test is about.
        queue.RegisterAudioThread();
        program_->RecreateEffectInChain(false, true, true, -1, false);
        queue.ProcessPending(); // the end of that block
    }).join();
    EXPECT_EQ(bus.effectInstances[0].object, before[0]);
    EXPECT_EQ(bus.pendingEffectInstances[0].object, before[1]);
    EXPECT_EQ(bus.effectInstances[0].keep, 1);
    // Two pairs, as before: nothing was built or destroyed.
    EXPECT_EQ(gProbes.alive.load(), 4);
    EXPECT_EQ(probeIn(bus.pendingEffectInstances[1])->outputLevelTarget, 0.5f);
    // Still 10 + 20: the latency follows the phaser that plays, not the delay that the block
    // already names.
    EXPECT_EQ(bus.latency, 30);
    // The registered thread has ended. Without this the next recreation would post its task to a
    // queue nobody drains.
    engine_->GetAudioTaskQueue().MarkStopped();

    // The next recreation from the editing thread replaces the pair.
    program_->RecreateEffectInChain(false, false, true, -1, false);
    EXPECT_EQ(gProbes.destroyedInService.load(), 0);
    EXPECT_EQ(bus.effectInstances[0].object->typeCode, 0x42C00);
    // Now 64 + 20, with the delay in the phaser's place.
    EXPECT_EQ(bus.latency, 84);
}

// A call that finds an order pending deals with the order and returns; blocks changed in the
// meantime wait for the next call. The delay put in slot 4 shows this.
TEST_F(EffectRecreationTest, APendingOrderIsAllACallDoes)
{
    BInsertBus& bus = program_->GetMainBus();
    Fill(bus.effects, 0, BParFX::kPhaser);
    Fill(bus.effects, 1, BParFX::kFlanger);
    program_->RecreateEffectInChain(true, false, false, -1, false);
    const BSoundObj* phaser = bus.effectInstances[0].object;
    // One address from the main array and one from the sounding array, so a reorder that moved
    // just one of them would fail.
    const BSoundObj* flanger = bus.pendingEffectInstances[1].object;
    Fill(bus.effects, 4, BParFX::kDelay);

    // Not a permutation: applying it would put one pair in two slots.
    const int16_t broken[8] = {1, 1, 2, 3, 4, 5, 6, 7};
    std::copy(std::begin(broken), std::end(broken), bus.effectOrder);
    bus.orderPending = 1;
    program_->RecreateEffectInChain(false, false, true, -1, false);
    // The flag is cleared even though the order is rejected, or each later call would stop at it
    // again.
    EXPECT_EQ(bus.orderPending, 0);
    EXPECT_EQ(bus.effectInstances[0].object, phaser);
    EXPECT_EQ(bus.effectInstances[1].object->typeCode, 0x42600);

    // A plain swap is its own inverse, so this doesn't settle whether an entry names the source or
    // the target slot.
    const int16_t swapped[8] = {1, 0, 2, 3, 4, 5, 6, 7};
    std::copy(std::begin(swapped), std::end(swapped), bus.effectOrder);
    bus.orderPending = 1;
    program_->RecreateEffectInChain(false, false, true, -1, false);
    EXPECT_EQ(bus.effectInstances[1].object, phaser);
    EXPECT_EQ(bus.pendingEffectInstances[0].object, flanger);
    EXPECT_EQ(bus.effectInstances[4].object, nullptr);  // nothing created in that call
    // No order is pending any more, so this call reads the blocks and creates the delay.
    program_->RecreateEffectInChain(false, false, true, -1, false);
    EXPECT_NE(bus.effectInstances[4].object, nullptr);
}

// Surround panners follow the first known channel count of the groups: a
// bus's and the instrument chain's panner built for another count take it.
TEST_F(EffectRecreationTest, SurroundPannersTakeTheFirstKnownGroupChannelCount)
{
    struct Case {
        std::vector<int32_t> groupChannels;
        int32_t expected;
    };
    // A count of 0 means not known yet and is passed over: {0, 6, 2} gives 6, neither the 0 before
    // it nor the 2 after it.
    for (const Case& c : {Case{{2, 6}, 2}, Case{{0, 6, 2}, 6}}) {
        SCOPED_TRACE(c.expected);
        // Drops the groups of the previous round, whose counts would otherwise come first.
        while (program_->GetGroupCount() > 0)
            ASSERT_TRUE(program_->DeleteGroup(0));
        for (const int32_t channels : c.groupChannels)
            program_->GetGroup(program_->AddGroup())->sampleChannelCount = channels;
        BInsertBus& bus = *program_->GetBus(3);
        Fill(bus.effects, 0, BParFX::kSurroundPanner);
        Fill(program_->GetMainBus().effects, 1, BParFX::kSurroundPanner);
        bus.RecreateEffects(true, false, false, -1, true);
        program_->RecreateEffectInChain(true, false, false, -1, true);
        BEffectBase* panners[] = {probeIn(bus.effectInstances[0]), probeIn(program_->GetMainBus().effectInstances[1])};
        for (BEffectBase* panner : panners) {
            ASSERT_NE(panner, nullptr);
            // Puts each panner on the wrong count, so the update has something to correct in both
            // cases.
            panner->SetInputChannelCount(c.expected == 2 ? 6 : 2);
        }
        // Cleared after creation, so that finding it set below is the update's doing.
        bus.effects.Get(0)->surroundPanner.layoutChanged = false;

        program_->UpdateChannelCountEffects(-1);
        // The panner is changed in place; the instance is not rebuilt.
        EXPECT_EQ(probeIn(bus.effectInstances[0]), panners[0]);
        EXPECT_EQ(panners[0]->InputChannelCount(), c.expected);
        EXPECT_EQ(panners[1]->InputChannelCount(), c.expected);
        EXPECT_TRUE(bus.effects.Get(0)->surroundPanner.layoutChanged);
    }
}

// Each sounding send effect is delayed by the instrument's bus latency and
// both chains' latencies, less its own (none below 0).
TEST_F(EffectRecreationTest, LatencyCompensationAlignsTheSendsWithTheInstrumentsChains)
{
    Fill(program_->GetBus(2)->effects, 0, BParFX::kLimiter);  // 5
    Fill(program_->GetMainBus().effects, 0, BParFX::kPhaser); // 10
    Fill(program_->GetAuxBus().effects, 0, BParFX::kFlanger); // 20
    Fill(program_->sendEffects, 0, BParFX::kPhaser);
    Fill(program_->sendEffects, 1, BParFX::kDelay);
    program_->GetBus(2)->RecreateEffects(true, false, false, -1, true);
    program_->RecreateEffectInChain(true, false, false, -1, true);
    program_->RecreateEffectInSecondChain(true, false, false, -1);
    RecreateSendEffects(*program_, true, false, false, -1);

    // Runs after every section has been recreated, because it reads the latencies those calls
    // stored.
    program_->UpdateLatencyCompensation(true);
    struct Case {
        int32_t slot, delay;
    };
    // The bus, main and aux chains add up to 5 + 10 + 20 = 35. The phaser send waits 35 - 10 = 25;
    // the delay would get 35 - 64 = -29 and so has no ring.
    for (const Case& c : {Case{0, 35 - 10}, Case{1, 0}}) {
        RecreationProbe* sounding = probeIn(program_->pendingSendEffectInstances[c.slot]);
        ASSERT_NE(sounding, nullptr) << c.slot;
        ASSERT_EQ(sounding->delayBuffers.GetCount(), 2) << c.slot;
        EXPECT_EQ(sounding->delayBuffers[0].frames, c.delay == 0 ? 0 : BMultiChannelDelayBuffer::LengthFor(c.delay))
            << c.slot;
    }
}

} // namespace
