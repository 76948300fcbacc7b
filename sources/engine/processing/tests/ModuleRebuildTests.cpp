// A group's module slots rebuilt while its voices play a real sample through
// the real render: renewed modules reach every voice as fresh copies, edits
// that keep the kind keep every copy's running state, and a full pool costs
// modules and voices but never audio.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/machines/BToneMachine.h"
#include "engine/machines/BMachineCreation.h"
#include "engine/modulation/BEnvelopeAHDSR.h"
#include "engine/modulation/BEnvelopeDBD.h"
#include "engine/units/BEffectBase.h"
#include "engine/machines/BTimeMachine3.h"
#include "engine/machines/TM3ResourceManager.h"
#include "engine/modulation/BExtMod.h"
#include "engine/modulation/BGlide.h"
#include "engine/modulation/BZEnvMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/UnitKindKeys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kRebuildHostFrames = 512;
constexpr int32_t kPlayingVoices = 32;
constexpr int32_t kFirstSource = BGroup::kInternalModulators;

class ModuleRebuild : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        engine_test::MakeUnityPath(*engine, *program);
        host.assign(2, std::vector<float>(kRebuildHostFrames, 0.0f));
        // Long enough to hold every voice through the test.
        sample = std::make_unique<BSamplePoolItem>(BPath(), BSample::kFileWav);
        sample_signals::FillPlain(*sample, sample_signals::Signal(2, std::vector<float>(400000, 0.01f)));
        ASSERT_NE(engine_test::AddSampleZone(*program, *sample), nullptr);
    }

    void TearDown() override
    {
        for (void* block : taken)
            GetGlobalEnginePool()->Free(block);
        taken.clear();
        engine_test::ReleaseZoneSamples(program);
        engine.reset();
        sample.reset();
        EngineTest::TearDown();
    }

    BGroup& Group() { return *program->GetGroup(0); }

    // External source `index` (slot 16 + index) aimed at `targets` destinations.
    BParExternalMod& Source(int32_t index, int32_t targets, int32_t kind = BParExternalMod::kPitchBend)
    {
        BParExternalMod* block = Group().externalModulators.Get(index);
        if (block == nullptr)
            block = Group().externalModulators.ResetSlot(index);
        EXPECT_NE(block, nullptr);
        block->sourceClass = BParExternalMod::kSource;
        block->sourceKind = kind;
        for (int32_t a = 0; a < targets; ++a) {
            block->assignments[a].targetKind = 7 + a;
            block->assignments[a].intensity = 0.5f;
        }
        block->assignmentCount = targets;
        return *block;
    }

    void Rebuild() { Group().RebuildModulation(true, false, false, true); }

    // One host buffer on this thread, which then is the audio thread.
    float Process()
    {
        float* outputs[128] = {host[0].data(), host[1].data()};
        engine->ProcessBlock(outputs, kRebuildHostFrames);
        return host[0][kRebuildHostFrames - 1];
    }

    void PlayVoices()
    {
        for (int32_t k = 0; k < kPlayingVoices; ++k)
            engine->QueueMidiEvent(0x90, 40 + k, 100, 0, 0);
        Process();
        ASSERT_EQ(Voices().size(), size_t(kPlayingVoices));
    }

    std::vector<BVoice*> Voices()
    {
        std::vector<BVoice*> voices;
        for (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            voices.push_back(v);
        return voices;
    }

    static BContMod* CopyOf(BVoice& voice, int32_t slot)
    {
        for (int32_t m = 0; m < voice.moduleCount; ++m)
            if (voice.moduleIds[m] == slot)
                return voice.modules[m];
        return nullptr;
    }

    // Takes every block of the engine pool (it no longer grows), but for a
    // hole of `spare` bytes when asked.
    void ExhaustPool(size_t spare = 0)
    {
        BPoolMem& pool = *GetGlobalEnginePool();
        pool.SetFixed(true);
        for (size_t size = size_t(1) << 28; size >= 64; size /= 2)
            while (void* block = pool.Allocate(size))
                taken.push_back(block);
        if (spare == 0)
            return;
        // Give back blocks until the hole exists, the smallest first.
        for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
            if (BPoolMem::BlockSize(*it) >= spare) {
                pool.Free(*it);
                taken.erase(std::next(it).base());
                return;
            }
        }
    }

    std::unique_ptr<BInstrument> engine;
    std::unique_ptr<BSamplePoolItem> sample;
    BProgram* program = nullptr;
    std::vector<std::vector<float>> host;
    std::vector<void*> taken;
};

TEST_F(ModuleRebuild, KindChangesRenewTheirModuleAndValueEditsKeepEveryCopysState)
{
    Source(0, 3);
    Source(1, 1, BParExternalMod::kController).controllerNumber = 1;
    Group().RebuildModulation(true, true, false, true); // as a load does
    BModuleSlot& bend = Group().modulatorInstances[kFirstSource];
    BModuleSlot& controller = Group().modulatorInstances[kFirstSource + 1];
    ASSERT_TRUE(bend.IsLive());
    ASSERT_TRUE(controller.IsLive());
    EXPECT_EQ(bend.object->typeCode, (0x201 << 8) | BParExternalMod::kPitchBend);
    EXPECT_EQ(controller.object->typeCode, (((1 << 16) | 0x201) << 8) | BParExternalMod::kController);
    EXPECT_GT(controller.object->serial, bend.object->serial);
    PlayVoices();
    EXPECT_EQ(static_cast<BContMod*>(bend.object)->voiceCopies, kPlayingVoices);
    // One block per voice: the copies in slot order, each on a 64-byte boundary.
    EXPECT_EQ(Group().cloneBytes.load(), bend.size + controller.size + 2 * 64);
    for (BVoice* voice : Voices()) {
        ASSERT_EQ(voice->moduleCount, 2);
        EXPECT_EQ(static_cast<void*>(voice->modules[0]), voice->moduleBlock);
        const auto offset = reinterpret_cast<uint8_t*>(voice->modules[1]) - static_cast<uint8_t*>(voice->moduleBlock);
        EXPECT_EQ(offset, (bend.size + 63) / 64 * 64);
        EXPECT_EQ(voice->moduleIds[1], kFirstSource + 1);
    }

    // Running state a voice's copies carry.
    auto mark = [&](int32_t slot) {
        float marker = 100.0f;
        for (BVoice* voice : Voices())
            static_cast<BExtMod*>(CopyOf(*voice, slot))->pending = ++marker;
    };
    auto marksKept = [&](int32_t slot) {
        float marker = 100.0f;
        for (BVoice* voice : Voices()) {
            auto* copy = static_cast<BExtMod*>(CopyOf(*voice, slot));
            if (copy == nullptr || copy->pending != ++marker)
                return false;
        }
        return true;
    };
    auto copiesOf = [&](const BModuleSlot& slot) {
        int32_t count = 0;
        for (BVoice* voice : Voices()) {
            const BContMod* copy = CopyOf(*voice, int32_t(&slot - Group().modulatorInstances));
            count += copy != nullptr && copy->serial == slot.object->serial && copy->prototype == slot.object;
        }
        return count;
    };
    mark(kFirstSource);
    mark(kFirstSource + 1);

    // An amount edit: the same module, no task (the request stays set for
    // the next block), then every copy takes the amount and keeps its state.
    BSoundObj* const bendModule = bend.object;
    const int32_t bendSerial = bendModule->serial;
    Source(0, 3).assignments[1].intensity = 0.75f;
    Rebuild();
    EXPECT_EQ(bend.object, bendModule);
    EXPECT_EQ(bend.object->serial, bendSerial);
    EXPECT_TRUE(engine->GetRenderState().IsVoiceResyncRequested());
    EXPECT_EQ(static_cast<BExtModWithTargets<3>*>(bend.object)->targets[1].amount, 0.75f);
    Process();
    EXPECT_FALSE(engine->GetRenderState().IsVoiceResyncRequested());
    for (BVoice* voice : Voices())
        EXPECT_EQ(static_cast<BExtModWithTargets<3>*>(CopyOf(*voice, kFirstSource))->targets[1].amount, 0.75f);
    EXPECT_TRUE(marksKept(kFirstSource));

    // 3 -> 4 targets renews the module; only its copies start afresh.
    Source(0, 4);
    Rebuild();
    ASSERT_TRUE(bend.IsLive());
    EXPECT_GT(bend.object->serial, controller.object->serial);
    EXPECT_EQ(static_cast<BContMod*>(bend.object)->GetTargetCount(), 4);
    EXPECT_EQ(copiesOf(bend), kPlayingVoices);
    EXPECT_FALSE(marksKept(kFirstSource));
    EXPECT_TRUE(marksKept(kFirstSource + 1));
    EXPECT_FALSE(engine->GetRenderState().IsVoiceResyncRequested()); // the commit ran

    // Another source kind in the slot: a zone envelope.
    Source(0, 4).sourceClass = BParExternalMod::kOtherClass;
    Rebuild();
    ASSERT_NE(dynamic_cast<BZEnvMod*>(bend.object), nullptr);
    EXPECT_EQ(copiesOf(bend), kPlayingVoices);
    for (BVoice* voice : Voices())
        EXPECT_NE(dynamic_cast<BZEnvMod*>(CopyOf(*voice, kFirstSource)), nullptr);

    // A controller selector that differs only above the kind key's low byte
    // still gets a source of its own.
    const int32_t controllerSerial = controller.object->serial;
    Source(1, 1, BParExternalMod::kController).controllerNumber = 257;
    Rebuild();
    EXPECT_NE(controller.object->serial, controllerSerial);
    EXPECT_EQ(static_cast<BExtMod*>(controller.object)->controllerNumber, 257);
    EXPECT_EQ(copiesOf(controller), kPlayingVoices);

    // A source aimed at nothing is retired and its copies go.
    Source(1, 1, BParExternalMod::kController).assignments[0].targetKind = 0;
    Rebuild();
    EXPECT_EQ(controller.object, nullptr);
    for (BVoice* voice : Voices())
        EXPECT_EQ(CopyOf(*voice, kFirstSource + 1), nullptr);
    EXPECT_EQ(Voices().size(), size_t(kPlayingVoices));

    // Nothing left to copy: the voices give their blocks back and play on.
    Source(0, 4).assignments[0].targetKind = 0;
    for (int32_t a = 1; a < 4; ++a)
        Group().externalModulators.Get(0)->assignments[a].targetKind = 0;
    Rebuild();
    EXPECT_EQ(Group().cloneBytes.load(), 0);
    for (BVoice* voice : Voices()) {
        EXPECT_EQ(voice->moduleBlock, nullptr);
        EXPECT_EQ(voice->moduleCount, 0);
    }
    EXPECT_EQ(Voices().size(), size_t(kPlayingVoices));
    const BModuleCopyArea& copies = engine->GetVoicePool().GetModuleCopies();
    EXPECT_EQ(copies.GetFreeCount(), copies.GetBlockCount());
}

TEST_F(ModuleRebuild, AFullPoolLeavesTheSlotEmptyWithItsSizeAndDropsVoicesRefusedTheirCopies)
{
    Source(0, 3);
    Group().RebuildModulation(true, true, false, true);
    PlayVoices();
    const float level = Process();
    ASSERT_GT(level, 0.0f);

    ExhaustPool();
    Source(0, 4);
    Rebuild();
    BModuleSlot& bend = Group().modulatorInstances[kFirstSource];
    EXPECT_EQ(bend.object, nullptr);
    EXPECT_EQ(bend.size, int32_t(sizeof(BExtModWithTargets<4>)));
    // Audio passes without the module; every voice plays on without a copy.
    EXPECT_EQ(Process(), level);
    ASSERT_EQ(Voices().size(), size_t(kPlayingVoices));
    for (BVoice* voice : Voices())
        EXPECT_EQ(voice->moduleCount, 0);

    // Room for a module, none for bigger copy blocks: the voices that now
    // need a bigger block are dropped, and so is every new one.
    for (void* block : taken)
        GetGlobalEnginePool()->Free(block);
    taken.clear();
    Source(1, 2).assignmentCount = 0; // its block exists before the pool fills
    ExhaustPool(4096);
    Source(1, 2);
    Rebuild();
    EXPECT_TRUE(Group().modulatorInstances[kFirstSource + 1].IsLive());
    EXPECT_GT(Group().cloneBytes.load(), engine->GetVoicePool().GetModuleCopies().GetBlockBytes());
    EXPECT_EQ(Voices().size(), 0u);
    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    EXPECT_EQ(Process(), 0.0f);
    EXPECT_EQ(Voices().size(), 0u);
}

// An envelope on the volume of 32 playing voices: a time or amount edit
// keeps the module, and every voice's envelope goes on mid-stage with the
// new settings; another envelope type renews it, and every voice starts a
// fresh copy.
TEST_F(ModuleRebuild, EnvelopeEditsKeepEveryVoicesRunningStageAndATypeChangeRestartsThem)
{
    BParInternalMod& block = *Group().internalModulators.ResetSlot(0);
    block.modulatorKind = BParInternalMod::kEnvelope;
    block.env.envelopeType = BParEnv::kAHDSR;
    float* ahdsr = block.env.ahdsr.values;
    ahdsr[BParEnv_AHDSR::Curve] = 0.0f;
    ahdsr[BParEnv_AHDSR::Attack] = 2000.0f;
    ahdsr[BParEnv_AHDSR::Hold] = 0.0f;
    ahdsr[BParEnv_AHDSR::Decay] = 500.0f;
    ahdsr[BParEnv_AHDSR::Sustain] = 0.5f;
    ahdsr[BParEnv_AHDSR::Release] = 500.0f;
    block.assignments[0].targetKind = 2; // volume
    block.assignments[0].intensity = 1.0f;
    block.assignmentCount = 1;
    Group().RebuildModulation(true, true, false, true);
    BModuleSlot& slot = Group().modulatorInstances[0];
    ASSERT_NE(dynamic_cast<BEnvelopeAHDSR*>(slot.object), nullptr);

    // Eight voices a block: their envelopes stand 16 ticks apart.
    for (int32_t k = 0; k < kPlayingVoices; ++k) {
        engine->QueueMidiEvent(0x90, 40 + k, 100, 0, 0);
        if (k % 8 == 7)
            Process();
    }
    ASSERT_EQ(Voices().size(), size_t(kPlayingVoices));
    struct Running {
        int32_t remaining;
        float value;
    };
    std::vector<Running> before;
    for (BVoice* voice : Voices()) {
        const auto* copy = static_cast<const BEnvelopeAHDSR*>(CopyOf(*voice, 0));
        ASSERT_EQ(copy->stage, BEnvelopeAHDSR::kAttack);
        before.push_back({copy->remaining, copy->value});
    }
    EXPECT_NE(before.front().remaining, before.back().remaining);

    // A longer attack and a smaller amount: the attack runs on from where
    // each voice stands, at the new rate per tick.
    BSoundObj* const module = slot.object;
    const int32_t serial = module->serial;
    ahdsr[BParEnv_AHDSR::Attack] = 3000.0f;
    block.assignments[0].intensity = 0.75f;
    Rebuild();
    EXPECT_EQ(slot.object, module);
    EXPECT_EQ(slot.object->serial, serial);
    Process();
    const int32_t ticks = int32_t(3000.0f * 0.001f * (44100.0f * 0.03125f));
    const double perTick = std::pow(26.0 / 25.0, 1.0 / ticks); // curve 0: x from 25 to 26
    size_t v = 0;
    for (BVoice* voice : Voices()) {
        const auto* copy = static_cast<const BEnvelopeAHDSRWithTargets<1>*>(CopyOf(*voice, 0));
        EXPECT_EQ(copy->serial, serial);
        EXPECT_EQ(copy->stage, BEnvelopeAHDSR::kAttack);
        EXPECT_EQ(copy->length[BEnvelopeAHDSR::kAttack], ticks);
        EXPECT_EQ(copy->remaining, before[v].remaining - kRebuildHostFrames / 32) << v;
        // The old rate would be 2e-3 off, a restart 0.03.
        EXPECT_NEAR(copy->value, before[v].value * std::pow(perTick, kRebuildHostFrames / 32), 1e-4) << v;
        EXPECT_EQ(copy->targets[0].amount, 0.75f);
        ++v;
    }

    // Decay, break, decay in the slot: a new module, and every voice
    // restarts it, so all stand at the same tick.
    block.env.envelopeType = BParEnv::kDBD;
    float* dbd = block.env.dbd.values;
    dbd[BParEnv_DBD::Decay1] = 1000.0f;
    dbd[BParEnv_DBD::Break] = 0.5f;
    dbd[BParEnv_DBD::Decay2] = 1000.0f;
    Rebuild();
    auto* renewed = dynamic_cast<BEnvelopeDBD*>(slot.object);
    ASSERT_NE(renewed, nullptr);
    EXPECT_GT(renewed->serial, serial);
    Process();
    ASSERT_EQ(Voices().size(), size_t(kPlayingVoices));
    const int32_t decay1 = int32_t(1000.0f * 0.001f * (44100.0f * 0.03125f) + 0.5f);
    for (BVoice* voice : Voices()) {
        const auto* copy = dynamic_cast<const BEnvelopeDBD*>(CopyOf(*voice, 0));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->serial, renewed->serial);
        EXPECT_EQ(copy->prototype, renewed);
        EXPECT_EQ(copy->stage, BEnvelopeDBD::kDecay1);
        EXPECT_EQ(copy->remaining, decay1 - kRebuildHostFrames / 32);
        EXPECT_NEAR(copy->value, 1.0 / 3.0 + (0.5 - 1.0 / 3.0) * (kRebuildHostFrames / 32) / decay1, 1e-5);
    }
    EXPECT_EQ(static_cast<BContMod*>(slot.object)->voiceCopies, kPlayingVoices);
}

// The tone machine in the machine slot: a rebuild that changes nothing keeps
// it and every voice's copy with its running state, without a task;
// toggling "DC Filter" changes its kind key, so the rebuild renews it and
// every voice gets a fresh copy of the new one.
TEST_F(ModuleRebuild, DcFilterRenewsTheToneMachineAndANoChangeRebuildKeepsIt)
{
    Group().sourceMode.sourceMode = BParSrcMode::kToneMachine;
    Group().sourceMode.dcFilter = false;
    Group().RebuildModulation(true, true, false, true);
    BModuleSlot& slot = Group().machineInstance;
    ASSERT_TRUE(slot.IsLive());
    auto* const tone = dynamic_cast<BToneMachine*>(slot.object);
    ASSERT_NE(tone, nullptr);
    const int32_t serial = tone->serial;
    PlayVoices();
    // Running state each voice's copy carries.
    double mark = 1000.0;
    for (BVoice* voice : Voices()) {
        ASSERT_NE(voice->machine, nullptr);
        EXPECT_EQ(voice->machine->serial, serial);
        static_cast<BToneMachine*>(voice->machine)->playbackPosition = ++mark;
    }

    Rebuild();
    EXPECT_EQ(slot.object, tone);
    EXPECT_EQ(slot.object->serial, serial);
    EXPECT_TRUE(engine->GetRenderState().IsVoiceResyncRequested()); // no commit task ran
    Process();
    mark = 1000.0;
    for (BVoice* voice : Voices()) {
        EXPECT_EQ(voice->machine->serial, serial);
        EXPECT_EQ(static_cast<BToneMachine*>(voice->machine)->playbackPosition, ++mark);
    }

    Group().sourceMode.dcFilter = true;
    Rebuild();
    EXPECT_FALSE(engine->GetRenderState().IsVoiceResyncRequested()); // the commit ran
    auto* renewed = dynamic_cast<BToneMachine*>(slot.object);
    ASSERT_NE(renewed, nullptr);
    EXPECT_GT(renewed->serial, serial);
    EXPECT_EQ(renewed->dcFilterOn, 1);
    EXPECT_EQ(renewed->typeCode, MachineKindKey(Group().sourceMode));
    ASSERT_EQ(Voices().size(), size_t(kPlayingVoices));
    for (BVoice* voice : Voices()) {
        auto* copy = dynamic_cast<BToneMachine*>(voice->machine);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->serial, renewed->serial);
        EXPECT_EQ(copy->prototype, renewed);
        EXPECT_EQ(copy->dcFilterOn, 1);
        // Not the old copy's grains: the fresh copy starts afresh at the voice's play position.
        EXPECT_EQ(copy->playbackPosition, double(voice->position) + voice->positionFrac);
    }
    Process();
    EXPECT_EQ(Voices().size(), size_t(kPlayingVoices));
}

// A time-stretch group's voices each hold one kit instance of the program's
// pool: a fresh machine copy claims it, a copy that replaces a kept machine
// takes it over, and removing the machine or ending the voice gives it back.
TEST_F(ModuleRebuild, TimeStretchVoicesClaimKeepAndGiveBackTheirKitInstances)
{
    Group().sourceMode.sourceMode = BParSrcMode::kDuvuDuzavudEvu;
    program->UpdateTimeMachineResources();
    TM3ResourceManager& pool = *TimeStretchResources(program->GetTimeStretchResources());
    ASSERT_TRUE(pool.IsReady());
    const int32_t free = pool.CountFreeInstances(0, true);
    ASSERT_GE(free, 3);
    Group().RebuildModulation(true, true, false, true);
    ASSERT_TRUE(Group().machineInstance.IsLive());

    for (int32_t k = 0; k < 3; ++k)
        engine->QueueMidiEvent(0x90, 50 + k, 100, 0, 0);
    Process();
    ASSERT_EQ(Voices().size(), 3u);
    std::vector<const TM3VoiceData*> entries;
    for (BVoice* voice : Voices()) {
        auto* machine = dynamic_cast<BTimeMachine3*>(voice->machine);
        ASSERT_NE(machine, nullptr);
        EXPECT_TRUE(machine->IsReady());
        entries.push_back(machine->voiceEntry);
    }
    EXPECT_EQ(pool.CountFreeInstances(0, true), free - 3);

    // A new modulator renews the voices' copy blocks; the machine is kept and
    // each copy goes on with its voice's own instance.
    Source(0, 1);
    Rebuild();
    Process();
    size_t v = 0;
    for (BVoice* voice : Voices()) {
        auto* machine = static_cast<BTimeMachine3*>(voice->machine);
        ASSERT_NE(CopyOf(*voice, kFirstSource), nullptr);
        EXPECT_TRUE(machine->IsReady());
        EXPECT_EQ(machine->voiceEntry, entries[v++]);
    }
    EXPECT_EQ(pool.CountFreeInstances(0, true), free - 3);

    // No machine: every instance is free again; back to time stretching,
    // each voice claims a fresh one.
    Group().sourceMode.sourceMode = BParSrcMode::kSampler;
    Rebuild();
    Process();
    EXPECT_EQ(pool.CountFreeInstances(0, true), free);
    Group().sourceMode.sourceMode = BParSrcMode::kDuvuDuzavudEvu;
    Rebuild();
    Process();
    EXPECT_EQ(pool.CountFreeInstances(0, true), free - 3);

    // Ended voices give theirs back.
    for (int32_t k = 0; k < 3; ++k)
        engine->QueueMidiEvent(0x80, 50 + k, 0, 0, 0);
    for (int32_t b = 0; b < 20 && !Voices().empty(); ++b)
        Process();
    EXPECT_TRUE(Voices().empty());
    EXPECT_EQ(pool.CountFreeInstances(0, true), free);
}

// Fresh copies are set up for their voice: a glide starts from the
// instrument's previous note (at most an octave), a zone envelope in slot
// 16 + i follows the zone's level envelope of modulator index i.
TEST_F(ModuleRebuild, FreshCopiesAreSetUpForTheirVoice)
{
    BParInternalMod* glide = Group().internalModulators.ResetSlot(0);
    ASSERT_NE(glide, nullptr);
    glide->modulatorKind = BParInternalMod::kGlide;
    glide->assignments[0].targetKind = 7;
    glide->assignmentCount = 1;
    Source(1, 1).sourceClass = BParExternalMod::kOtherClass;
    BZone& zone = *program->GetZone(0);
    const BZoneEnvPoint points[2] = {};
    ASSERT_TRUE(zone.levelEnvelopes[3].SetPoints(points, 2));
    zone.levelEnvelopes[3].target = 0; // not slot 16 + 0's
    ASSERT_TRUE(zone.levelEnvelopes[5].SetPoints(points, 2));
    zone.levelEnvelopes[5].target = 1;
    Group().RebuildModulation(true, true, false, true);

    engine->QueueMidiEvent(0x90, 40, 100, 0, 0);
    Process();
    engine->QueueMidiEvent(0x90, 59, 100, 0, 0); // 19 semitones up
    Process();
    const std::vector<BVoice*> voices = Voices();
    ASSERT_EQ(voices.size(), 2u);
    for (BVoice* voice : voices) {
        const auto* copy = static_cast<const BGlide*>(CopyOf(*voice, 0));
        ASSERT_NE(copy, nullptr);
        // The first note has no previous one; the second glides an octave.
        EXPECT_EQ(copy->scale, voice->key == 59 ? 1.0f : 0.0f) << voice->key;
        const auto* envelope = static_cast<const BZEnvMod*>(CopyOf(*voice, kFirstSource + 1));
        ASSERT_NE(envelope, nullptr);
        EXPECT_EQ(envelope->envelope, &zone.levelEnvelopes[5]);
    }
    EXPECT_EQ(static_cast<BZEnvMod*>(Group().modulatorInstances[kFirstSource + 1].object)->envelope, nullptr);
}

// Every modulator runs after the modulators that modulate it, in the group's
// order and in every voice's copies; cycles end in a fixed order.
TEST_F(ModuleRebuild, ModulatorsRunAfterTheModulatorsThatModulateThem)
{
    constexpr int32_t kAttackInput = 174; // a parameter of an AHDSR envelope
    struct Edge {
        int32_t from, to;
    };
    struct Case {
        const char* name;
        std::vector<int32_t> envelopes;
        std::vector<Edge> edges;
        std::vector<int32_t> order;
    };
    Case cases[] = {
        {"one modulates another", {0, 1}, {{1, 0}}, {1, 0}},
        {"a chain", {0, 1, 2, 3}, {{3, 2}, {2, 1}, {1, 0}}, {3, 2, 1, 0}},
        {"two paths into one", {0, 1, 2, 5}, {{0, 5}, {1, 5}, {5, 2}}, {0, 1, 5, 2}},
        {"each modulates the other", {0, 1}, {{0, 1}, {1, 0}}, {0, 1}},
        {"a cycle behind the start", {0, 1, 2}, {{0, 1}, {1, 2}, {2, 1}}, {0, 1, 2}},
        {"a controller source leads", {0, 1, kFirstSource + 2}, {{kFirstSource + 2, 0}, {1, 0}},
         {kFirstSource + 2, 1, 0}},
        {"every one modulates every other", {}, {}, {}},
    };
    // The last case: sixteen envelopes, each driving all the others.
    Case& dense = cases[std::size(cases) - 1];
    for (int32_t from = 0; from < BGroup::kInternalModulators; ++from) {
        dense.envelopes.push_back(from);
        dense.order.push_back(from);
        for (int32_t to = 0; to < BGroup::kInternalModulators; ++to)
            if (to != from)
                dense.edges.push_back({from, to});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t slot = 0; slot < BGroup::kInternalModulators; ++slot)
            Group().internalModulators.Free(slot);
        for (int32_t slot = 0; slot < BGroup::kExternalModulators; ++slot)
            Group().externalModulators.Free(slot);
        for (int32_t slot : c.envelopes) {
            BParModBase* block = nullptr;
            if (slot >= kFirstSource) {
                block = &Source(slot - kFirstSource, 0, BParExternalMod::kController);
            } else {
                BParInternalMod& envelope = *Group().internalModulators.ResetSlot(slot);
                envelope.modulatorKind = BParInternalMod::kEnvelope;
                envelope.env.envelopeType = BParEnv::kAHDSR;
                block = &envelope;
            }
            block->assignmentCount = 0;
            for (const Edge& edge : c.edges) {
                if (edge.from != slot)
                    continue;
                BModAssignment& entry = block->assignments[block->assignmentCount++];
                entry.targetKind = kAttackInput;
                entry.qualifier = static_cast<uint8_t>(edge.to);
                entry.intensity = 0.5f;
            }
            if (block->assignmentCount == 0) {
                block->assignments[0].targetKind = 2; // volume
                block->assignments[0].intensity = 0.5f;
                block->assignmentCount = 1;
            }
        }
        Rebuild();
        std::vector<int32_t> order;
        for (int16_t slot : Group().modulatorOrder)
            if (slot >= 0)
                order.push_back(slot);
        EXPECT_EQ(order, c.order);

        // A new voice, and those playing since earlier cases, run the new order.
        engine->QueueMidiEvent(0x90, 40 + int32_t(&c - cases), 100, 0, 0);
        Process();
        const std::vector<BVoice*> voices = Voices();
        ASSERT_EQ(voices.size(), size_t(&c - cases + 1));
        for (BVoice* voice : voices)
            EXPECT_EQ(std::vector<int32_t>(voice->moduleIds, voice->moduleIds + voice->moduleCount), c.order);
    }
}

// A note that starts while a rebuild writes the group's modules does not read
// them: its copies come with the first block that gets the modulation lock.
TEST_F(ModuleRebuild, AVoiceStartedDuringARebuildTakesItsCopiesOnceTheLockIsFree)
{
    Source(0, 2);
    Group().RebuildModulation(true, true, false, true);
    engine->GetRenderState().modulationLock.Lock(); // a rebuild runs on the editing thread
    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    Process();
    ASSERT_EQ(Voices().size(), 1u);
    BVoice& voice = *Voices()[0];
    EXPECT_EQ(voice.moduleCount, 0);
    EXPECT_TRUE(voice.moduleSyncPending);
    Process();
    EXPECT_EQ(voice.moduleCount, 0);
    engine->GetRenderState().modulationLock.Unlock();
    Process();
    EXPECT_FALSE(voice.moduleSyncPending);
    ASSERT_EQ(voice.moduleCount, 1);
    EXPECT_EQ(voice.modules[0]->prototype, Group().modulatorInstances[kFirstSource].object);
}

// The tempo path rebuilds on the audio thread with all four arguments set:
// it applies values, and leaves creating, destroying and resizing to the next
// rebuild from an editing thread.
// An envelope whose retrigger is off runs once for the group: the commit
// points the group module and every copy at one shared output, the render
// keeps the group's voices on one lane; retrigger on again takes the output
// from module and copies before its memory goes.
TEST_F(ModuleRebuild, AFreeRunningEnvelopeSharesOneOutputAndGivesItBack)
{
    BParInternalMod* block = Group().internalModulators.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->modulatorKind = BParInternalMod::kEnvelope;
    block->assignments[0].targetKind = 2;
    block->assignments[0].intensity = 1.0f;
    block->assignmentCount = 1;
    block->retrigger = 0;
    Rebuild();
    auto* master = dynamic_cast<BContMod*>(Group().modulatorInstances[0].object);
    ASSERT_NE(master, nullptr);
    ASSERT_NE(master->sharedBuffer, nullptr);
    EXPECT_EQ(Group().sharesModulatorOutputs, 1);

    PlayVoices();
    Process();
    const auto voices = Voices();
    for (BVoice* voice : voices) {
        ASSERT_NE(CopyOf(*voice, 0), nullptr);
        EXPECT_EQ(CopyOf(*voice, 0)->sharedBuffer, master->sharedBuffer);
        EXPECT_EQ(voice->lane, voices.front()->lane);
    }

    block->retrigger = 1;
    Rebuild();
    EXPECT_EQ(master->sharedBuffer, nullptr);
    EXPECT_FALSE(master->outputBuffer.IsAllocated());
    EXPECT_EQ(Group().sharesModulatorOutputs, 0);
    for (BVoice* voice : Voices())
        EXPECT_EQ(CopyOf(*voice, 0)->sharedBuffer, nullptr);
    Process();
    EXPECT_EQ(Voices().size(), size_t(kPlayingVoices));
}

// An insert effect that only says which one it is.
struct OrderedEffect : BEffectBase {
    explicit OrderedEffect(int32_t id) : id(id) {}
    void ProcessBlock(BRenderThreadArea&, bool) override {}
    int32_t id;
};

// A pending effect order is all the next rebuild does: the group's effects and
// every voice's copies move together, a new module waits for the rebuild after.
TEST_F(ModuleRebuild, APendingEffectOrderMovesEffectsAndVoiceCopiesAndNothingElse)
{
    for (int32_t e = 0; e < 2; ++e) {
        BModuleSlot& slot = Group().effectInstances[e];
        slot.Create<OrderedEffect>(GetGlobalEnginePool(), e);
        ASSERT_NE(slot.object, nullptr);
        slot.object->serial = engine->NextModuleSerial();
        slot.keep = 1;
    }
    Group().UpdateCloneBytes(true);
    PlayVoices();
    for (BVoice* voice : Voices())
        ASSERT_EQ(static_cast<OrderedEffect*>(voice->insertSlots[1])->id, 1);

    Source(0, 1);
    const int16_t swapped[BGroup::kInsertEffectSlots] = {1, 0, 2, 3, 4, 5, 6, 7};
    std::copy(std::begin(swapped), std::end(swapped), Group().pendingEffectOrder);
    Group().effectOrderPending = 1;
    Rebuild();
    EXPECT_EQ(Group().effectOrderPending, 0);
    EXPECT_EQ(static_cast<OrderedEffect*>(Group().effectInstances[0].object)->id, 1);
    EXPECT_EQ(static_cast<OrderedEffect*>(Group().effectInstances[1].object)->id, 0);
    EXPECT_EQ(Group().modulatorInstances[kFirstSource].object, nullptr);
    for (BVoice* voice : Voices()) {
        EXPECT_EQ(static_cast<OrderedEffect*>(voice->insertSlots[0])->id, 1);
        EXPECT_EQ(static_cast<OrderedEffect*>(voice->insertSlots[1])->id, 0);
    }

    // An order that names one slot twice moves nothing.
    const int16_t repeated[BGroup::kInsertEffectSlots] = {0, 0, 2, 3, 4, 5, 6, 7};
    std::copy(std::begin(repeated), std::end(repeated), Group().pendingEffectOrder);
    Group().effectOrderPending = 1;
    Rebuild();
    EXPECT_EQ(static_cast<OrderedEffect*>(Group().effectInstances[0].object)->id, 1);
    EXPECT_EQ(static_cast<OrderedEffect*>(Group().effectInstances[1].object)->id, 0);
    Process();
    EXPECT_EQ(Voices().size(), size_t(kPlayingVoices));
}

TEST_F(ModuleRebuild, ARebuildOnTheAudioThreadOnlyAppliesValues)
{
    Source(0, 3);
    Group().RebuildModulation(true, true, false, true);
    PlayVoices();
    BModuleSlot& bend = Group().modulatorInstances[kFirstSource];
    BSoundObj* const module = bend.object;
    const int32_t serial = module->serial;
    const int32_t blockBytes = engine->GetVoicePool().GetModuleCopies().GetBlockBytes();

    Source(0, 4).assignments[0].intensity = 0.25f; // a new count and a new amount
    Source(1, 2);                                  // and a new source
    const uint64_t used = GetGlobalEnginePool()->GetUsedBytes();
    Group().RebuildModulation(true, true, true, true);
    EXPECT_EQ(bend.object, module);
    EXPECT_EQ(bend.object->serial, serial);
    EXPECT_TRUE(bend.IsLive());
    EXPECT_EQ(static_cast<BExtModWithTargets<3>*>(module)->targets[0].amount, 0.25f);
    EXPECT_EQ(Group().modulatorInstances[kFirstSource + 1].object, nullptr);
    EXPECT_EQ(GetGlobalEnginePool()->GetUsedBytes(), used);
    EXPECT_EQ(engine->GetVoicePool().GetModuleCopies().GetBlockBytes(), blockBytes);
    for (BVoice* voice : Voices())
        EXPECT_EQ(CopyOf(*voice, kFirstSource)->serial, serial);

    // The editing thread's next rebuild does the rest.
    Rebuild();
    EXPECT_NE(bend.object->serial, serial);
    EXPECT_TRUE(Group().modulatorInstances[kFirstSource + 1].IsLive());
    EXPECT_EQ(Voices().size(), size_t(kPlayingVoices));
    for (BVoice* voice : Voices())
        EXPECT_EQ(voice->moduleCount, 2);
}

// The audio thread renders without pause while the editing thread renews a
// module again and again: between any two blocks every voice runs a copy of
// the live module, never of one retired.
TEST_F(ModuleRebuild, RebuildsWhileTheAudioThreadRendersLeaveNoVoiceWithARetiredModule)
{
    Source(0, 3);
    Group().RebuildModulation(true, true, false, true);
    std::atomic<bool> stop{false};
    std::atomic<int32_t> blocks{0};
    std::thread audio([&] {
        std::vector<std::vector<float>> buffers(2, std::vector<float>(kRebuildHostFrames));
        float* outputs[128] = {buffers[0].data(), buffers[1].data()};
        int32_t key = 0;
        while (!stop.load()) {
            if (Voices().size() < size_t(kPlayingVoices))
                engine->QueueMidiEvent(0x90, 40 + (key++ % 64), 100, 0, 0);
            engine->ProcessBlock(outputs, kRebuildHostFrames);
            blocks.fetch_add(1);
        }
    });
    while (blocks.load() < 40)
        std::this_thread::yield();

    BModuleSlot& bend = Group().modulatorInstances[kFirstSource];
    int32_t stale = 0;
    int32_t checked = 0;
    for (int32_t round = 0; round < 60; ++round) {
        Source(0, 3 + round % 2);
        if (round % 3 == 0)
            Source(0, 3 + round % 2).assignments[0].intensity = 0.1f * float(round % 7);
        Rebuild();
        BAudioTaskQueue::Task check([&] {
            for (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice(); voice != nullptr;
                 voice = voice->NextActive()) {
                const BContMod* copy = CopyOf(*voice, kFirstSource);
                ++checked;
                stale += copy == nullptr || copy->serial != bend.object->serial || copy->prototype != bend.object;
            }
        });
        engine->GetAudioTaskQueue().RunSync(check);
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(stale, 0);
    EXPECT_GT(checked, 0);
    EXPECT_EQ(engine->GetRenderState().modulationLock.Value(), 0);
}

} // namespace
