// Send Levels modules heard through the host's render entry: what a voice
// sends reaches the send effects from its start frame on, at its level, fades
// to silence, sums over groups and keeps its time across a send's latency;
// side chains go where the first dynamics slot of a chain lets them.

#include "engine/effects/BEffectCreation.h"
#include "engine/effects/BEffectSends.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BInsertBus.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/SendLevelsStage.h"
#include "engine/processing/tests/FixedLatencyEffect.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "memory/SampleMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace send_levels_heard {

using engine_test::FixedLatencyEffect;
using sample_signals::Signal;

int32_t gSendLatency = 0;

// Send effects of the test: their return is their input, `gSendLatency` later.
void CreateDelaySend(BModuleSlot& slot, const BParFX&)
{
    slot.Create<FixedLatencyEffect>(GetGlobalEnginePool());
    if (auto* effect = static_cast<FixedLatencyEffect*>(slot.object))
        effect->SetLatencyFrames(gSendLatency);
}

// A dynamics effect of a bus chain as the send stage sees it: its kind, its
// side-chain switch, and what reached its side-chain input per block.
struct SideChainProbe : BEffectBase {
    void ProcessBlock(BRenderThreadArea&, bool) override
    {
        const BMultiChannelProcessBuffer& side = processBuffers[0];
        const int32_t valid = std::min(side.validFrames, blockLength);
        for (int32_t i = 0; i < valid; ++i)
            peak = std::max(peak, std::fabs(side.GetChannel(0)[i]));
    }
    bool HasSideChainInput() const override { return switchOn; }
    bool IsSideChainEnabled() const override { return switchOn; }

    bool switchOn = false;
    float peak = 0.0f;
};

// After the amplifier, so that what is sent is what the group plays.
constexpr int32_t kModuleSlot = 7;
// The modulation target of a Send Levels module's first level.
constexpr int32_t kFirstLevelTarget = 103;

double Db(double gain) { return std::pow(10.0, gain / 20.0); }

class SendLevelsHeard : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        previous_ = SetEffectCreatorForTesting(BParFX::kPhaser, &CreateDelaySend);
    }
    void TearDown() override
    {
        ReleaseOthers();
        HostedGroupTest::TearDown();
        SetEffectCreatorForTesting(BParFX::kPhaser, previous_);
        gSendLatency = 0;
    }

    // Send slot s of the instrument holds a send effect of `latency` frames.
    static FixedLatencyEffect* AddSend(BProgram& program, int32_t s, int32_t latency = 0)
    {
        gSendLatency = latency;
        BParFX* block = program.sendEffects.ResetSlot(s);
        EXPECT_NE(block, nullptr);
        block->effectType = BParFX::kPhaser;
        RecreateSendEffects(program, true, false, false, -1);
        BModuleSlot& slot = program.pendingSendEffectInstances[s].IsLive() ? program.pendingSendEffectInstances[s]
                                                                           : program.sendEffectInstances[s];
        return dynamic_cast<FixedLatencyEffect*>(slot.object);
    }

    // Insert slot 7 of the group holds a Send Levels module: all levels 0
    // but those given (level index, gain).
    static BEffectSends* UseSendLevels(BProgram& program, int32_t group,
                                       std::initializer_list<std::pair<int32_t, float>> levels)
    {
        BGroup& g = *program.GetGroup(group);
        BParFX* block = g.insertEffects.ResetSlot(kModuleSlot);
        EXPECT_NE(block, nullptr);
        block->effectType = BParFX::kSendLevels;
        std::fill(std::begin(block->sendLevels.values), std::end(block->sendLevels.values), 0.0f);
        for (auto [index, gain] : levels)
            block->sendLevels.values[index] = gain;
        g.RebuildModulation(true, true, false, true);
        return dynamic_cast<BEffectSends*>(g.effectInstances[kModuleSlot].object);
    }

    // The group's own signal routed to the output, or nowhere.
    void RouteDry(int32_t instrument, int32_t group, bool on)
    {
        for (int32_t i = 0; i < 2; ++i)
            rack_->GetVoiceRenderer().SetRoutingCode(instrument, group, i, i, on ? 4 : 0);
    }

    // A new host with program 0 of one group; the old one's samples leave their zones first.
    void MakeFresh()
    {
        ReleaseOthers();
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(44100.0f);
    }

    void ReleaseOthers()
    {
        for (BProgram* other : others_)
            engine_test::ReleaseZoneSamples(other);
        others_.clear();
    }

    BEffectCreator previous_ = nullptr;
    std::vector<BProgram*> others_;
};

TEST_F(SendLevelsHeard, AVoiceSendsFromItsStartFrameAndAClearedBufferIsSilentBefore)
{
    for (int32_t length : {1, 17, 33, 100, 441}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeFresh());
        AddZone(sample_signals::MakeSignal(4000));
        FixedLatencyEffect* send = AddSend(*program_, 0);
        ASSERT_NE(send, nullptr);
        UseSendLevels(*program_, 0, {{BEffectSends::SendLevel(0), 0.0f}});
        const std::vector<Event> note{{100, 0x90, 60, 100}};
        const Signal dry = Play(note, 600, length);

        ASSERT_NO_FATAL_FAILURE(MakeFresh());
        AddZone(sample_signals::MakeSignal(4000));
        send = AddSend(*program_, 0);
        ASSERT_NE(send, nullptr);
        UseSendLevels(*program_, 0, {{BEffectSends::SendLevel(0), 0.5f}});
        RouteDry(0, 0, false);
        // Left-overs of an earlier block: the voice's first write clears them.
        for (int32_t t = 0; t < send->processBuffers.GetCount(); ++t)
            for (int32_t c = 0; c < 2; ++c)
                std::fill_n(send->processBuffers[t].GetChannel(c), 1024, 9.0f);
        const Signal sent = Play(note, 600, length);

        for (size_t c = 0; c < 2; ++c) {
            for (size_t f = 0; f < 100; ++f)
                ASSERT_EQ(sent[c][f], 0.0f) << "frame " << f;
            double energy = 0.0;
            for (size_t f = 100; f < 600; ++f) {
                ASSERT_NEAR(sent[c][f], 0.5 * dry[c][f], 1e-6) << "frame " << f;
                energy += double(dry[c][f]) * dry[c][f];
            }
            EXPECT_GT(energy, 1.0);
        }
    }
}

// A level the note's velocity modulates: the engine's very first voice block
// sends as a later note's first block does.
TEST_F(SendLevelsHeard, AModulatedLevelIsHeardFromTheFirstVoiceTheEngineRenders)
{
    ASSERT_NO_FATAL_FAILURE(MakeFresh());
    AddZone(sample_signals::Constant(30000, 0.5f));
    ASSERT_NE(AddSend(*program_, 0), nullptr);
    BGroup& group = Group();
    ASSERT_NO_FATAL_FAILURE(engine_test::SetExternalSource(group, 0, BParExternalMod::kVelocity,
                                                           kFirstLevelTarget + BEffectSends::SendLevel(0), 1.0f));
    group.externalModulators.Get(0)->assignments[0].qualifier = uint8_t(kModuleSlot);
    UseSendLevels(*program_, 0, {{BEffectSends::SendLevel(0), 0.5f}});
    RouteDry(0, 0, false);
    constexpr int32_t kSecond = 2000;
    const std::vector<Event> notes{{0, 0x90, 60, 100}, {300, 0x80, 60, 0}, {kSecond, 0x90, 60, 100}};
    const Signal sent = Play(notes, kSecond + 300, 64);
    // The velocity scales the level down: the group plays 0.5, sent below 0.25.
    EXPECT_GT(sent[0][kSecond + 100], 0.01f);
    EXPECT_LT(sent[0][kSecond + 100], 0.24f);
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = 0; f < 256; ++f)
            ASSERT_EQ(sent[c][f], sent[c][kSecond + f]) << "channel " << c << " frame " << f;
}

TEST_F(SendLevelsHeard, ALevelDroppedToZeroFadesByAnEighteenHundredthPerFrameThenIsNotSent)
{
    ASSERT_NO_FATAL_FAILURE(MakeFresh());
    AddZone(sample_signals::Constant(30000, 0.5f));
    ASSERT_NE(AddSend(*program_, 0), nullptr);
    UseSendLevels(*program_, 0, {{BEffectSends::SendLevel(0), 0.5f}});
    RouteDry(0, 0, false);
    constexpr uint32_t kLength = 441;
    NoteOn(0);
    const std::vector<float> before = RenderLeft(kLength, kLength);
    // What the group plays of the constant, sent at 0.5.
    const double played = before.back() / 0.5;
    ASSERT_GT(played, 0.1);
    EXPECT_NEAR(before[kLength - 2], before.back(), 1e-6f);

    // The voice's module takes the new target; its level glides there.
    BVoice* voice = rack_->GetVoicePool().GetFirstActiveVoice();
    ASSERT_NE(voice, nullptr);
    auto* module = dynamic_cast<BEffectSends*>(voice->insertSlots[kModuleSlot]);
    ASSERT_NE(module, nullptr);
    module->target[BEffectSends::SendLevel(0)] = 0.0f;
    const std::vector<float> fade = RenderLeft(24 * 1024, kLength);

    double b = 0.5;
    size_t silentFrom = fade.size();
    for (size_t n = 0; n < fade.size(); ++n) {
        const double expected = played * b;
        if (n % kLength == 0 && b < 0x1p-16 && silentFrom == fade.size())
            silentFrom = n;
        if (n >= silentFrom)
            ASSERT_EQ(fade[n], 0.0f) << "frame " << n;
        else
            ASSERT_NEAR(fade[n], expected, 1e-4 * expected + 1e-7) << "frame " << n;
        b -= b / 1800.0;
    }
    // 0.5 falls below 2^-16 after 1800 x 15 ln 2 = 18715 frames; the next buffer is not sent.
    EXPECT_GE(silentFrom, 18715u);
    EXPECT_LT(silentFrom, 18715u + kLength);
}

TEST_F(SendLevelsHeard, TwoGroupsAtMinusSixAndMinusTwelveDecibelsSumInOneSend)
{
    const Signal first = sample_signals::MakeSignal(3000, 0.5);
    const Signal second = sample_signals::MakeSignal(3000, 0.3);
    for (uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(length);
        Signal dry[2];
        for (int32_t heard = 0; heard < 3; ++heard) {
            ASSERT_NO_FATAL_FAILURE(MakeFresh());
            ASSERT_EQ(program_->AddGroup(), 1);
            engine_test::MakeUnityPath(*rack_, *program_, 1);
            AddZone(first);
            engine_test::AddSampleZone(*program_, NewSample(second), 0, 127, 1);
            ASSERT_NE(AddSend(*program_, 3), nullptr);
            const bool sending = heard == 2;
            UseSendLevels(*program_, 0, {{BEffectSends::SendLevel(3), sending ? float(Db(-6.0)) : 0.0f}});
            UseSendLevels(*program_, 1, {{BEffectSends::SendLevel(3), sending ? float(Db(-12.0)) : 0.0f}});
            // Each group dry alone, then both only through the send.
            RouteDry(0, 0, heard == 0);
            RouteDry(0, 1, heard == 1);
            NoteOn(0);
            const Signal out = Render(2000, length);
            if (!sending) {
                dry[heard] = out;
                continue;
            }
            for (size_t c = 0; c < 2; ++c)
                for (size_t f = 0; f < 2000; ++f)
                    ASSERT_NEAR(out[c][f], Db(-6.0) * dry[0][c][f] + Db(-12.0) * dry[1][c][f], 2e-6)
                        << "channel " << c << " frame " << f;
        }
    }
}

TEST_F(SendLevelsHeard, ABusChainSendsItsSignalAndPassesItOnUnchanged)
{
    const Signal signal = sample_signals::MakeSignal(3000);
    constexpr int32_t kBus = 2;
    for (uint32_t length : {33u, 441u}) {
        SCOPED_TRACE(length);
        Signal heard[2];
        for (int32_t sending = 0; sending < 2; ++sending) {
            ASSERT_NO_FATAL_FAILURE(MakeFresh());
            AddZone(signal);
            Group().output = BVoice::kDestinationBusBase + kBus;
            ASSERT_NE(AddSend(*program_, 0), nullptr);
            BInsertBus& bus = *program_->GetBus(kBus);
            BParFX* block = bus.effects.ResetSlot(0);
            ASSERT_NE(block, nullptr);
            block->effectType = BParFX::kSendLevels;
            std::fill(std::begin(block->sendLevels.values), std::end(block->sendLevels.values), 0.0f);
            block->sendLevels.values[BEffectSends::SendLevel(0)] = sending == 1 ? 0.5f : 0.0f;
            bus.RecreateEffects(true, false, false, -1, true);
            ASSERT_TRUE(bus.effectInstances[0].IsLive());
            NoteOn(0);
            heard[sending] = Render(1500, length);
        }
        // The bus is heard as before, its send's return on top.
        for (size_t c = 0; c < 2; ++c)
            for (size_t f = 0; f < 1500; ++f)
                ASSERT_NEAR(heard[1][c][f], 1.5 * heard[0][c][f], 2e-6) << "frame " << f;
    }
}

TEST_F(SendLevelsHeard, TheFirstDynamicsSlotOfABusDecidesWhetherItTakesSideChainInput)
{
    struct Slot {
        int32_t kind;
        bool switchOn;
    };
    struct Case {
        const char* name;
        std::vector<Slot> slots;
        bool fed;
    };
    const std::vector<Case> cases = {
        {"compressor off hides a limiter on", {{BParFX::kFBComp, false}, {BParFX::kHilbertLimiter, true}}, false},
        {"limiter on", {{BParFX::kHilbertLimiter, true}}, true},
        {"other kinds before it do not count", {{BParFX::kCompressor, false}, {BParFX::kTorquon, true}}, true},
        {"bus comp off", {{BParFX::kSSLGBusComp, false}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(MakeFresh());
        AddZone(sample_signals::Constant(2000, 0.5f));
        constexpr int32_t kBus = 3;
        BInsertBus& bus = *program_->GetBus(kBus);
        std::vector<SideChainProbe*> probes;
        for (size_t s = 0; s < c.slots.size(); ++s) {
            bus.effectInstances[s].Create<SideChainProbe>();
            bus.effectInstances[s].keep = 1;
            auto* probe = static_cast<SideChainProbe*>(bus.effectInstances[s].object);
            ASSERT_NE(probe, nullptr);
            probe->typeCode = (c.slots[s].kind | 0x400) << 8;
            probe->switchOn = c.slots[s].switchOn;
            for (int32_t t = 0; t < probe->processBuffers.GetCount(); ++t)
                probe->UseProcessBuffer(t, 2);
            probes.push_back(probe);
        }
        UseSendLevels(*program_, 0, {{BEffectSends::SideChainLevel(kBus), 0.5f}});
        Group().output = BVoice::kDestinationBusBase + kBus;
        NoteOn(0);
        Render(1000, 100);
        const SideChainProbe& last = *probes.back();
        if (c.fed)
            EXPECT_GT(last.peak, 0.1f);
        else
            EXPECT_EQ(last.peak, 0.0f);
    }
}

TEST_F(SendLevelsHeard, ASendOfSixtyFourFramesReturnsOnTheFrameOfADryInstrument)
{
    Signal impulse = sample_signals::Constant(400, 0.0f);
    impulse[0][10] = impulse[1][10] = 0.5f;
    for (uint32_t length : {33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeFresh());
        AddZone(impulse);
        ASSERT_NE(AddSend(*program_, 0, FixedLatencyEffect::kDefaultLatency), nullptr);
        UseSendLevels(*program_, 0, {{BEffectSends::SendLevel(0), 1.0f}});
        // A second instrument in rack slot 1 plays the impulse dry.
        BProgram* dry = rack_->GetRack()->CreateProgram(128);
        ASSERT_NE(dry, nullptr);
        ASSERT_EQ(dry->AddGroup(), 0);
        dry->outputChannelCount = 2;
        dry->volume = 1.0f;
        dry->GetGroup(0)->volume = 1.0f;
        RouteDry(0, 0, false);
        RouteDry(128, 0, true);
        rack_->GetRack()->slotNumbers[1] = 1; // on MIDI channel 1 as slot 0
        others_.push_back(dry);
        engine_test::AddSampleZone(*dry, NewSample(impulse));
        ASSERT_EQ(rack_->GetEventStage().GetMaxLatency(), FixedLatencyEffect::kDefaultLatency);

        NoteOn(5);
        const std::vector<float> out = RenderLeft(600, length);
        size_t loudest = 0;
        for (size_t f = 0; f < out.size(); ++f)
            if (std::fabs(out[f]) > std::fabs(out[loudest]))
                loudest = f;
        // Both impulses on one frame: one peak of twice the height.
        EXPECT_EQ(loudest, size_t(5 + 10 + FixedLatencyEffect::kDefaultLatency));
        EXPECT_NEAR(out[loudest], 1.0f, 1e-4f);
    }
}

} // namespace send_levels_heard
