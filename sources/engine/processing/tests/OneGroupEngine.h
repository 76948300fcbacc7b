#pragma once
// A prepared engine (44.1 kHz unless told otherwise) with one stereo output
// and, in rack slot 0, an instrument of one stereo group: where tests that
// play real voices start.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/LoaderHeldOff.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace engine_test {

// The engine above from one made elsewhere (one a host owns, say).
inline void PrepareOneGroupEngine(BInstrument& engine, BProgram*& program, float rate = 44100.0f)
{
    engine.SetSampleRate(rate);
    engine.SetVoiceCapacity(64);
    ASSERT_EQ(engine.Prepare(), 0);
    engine.GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    ASSERT_EQ(engine.PrepareRender(), 0);
    program = engine.GetRack()->CreateProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->AddGroup(), 0);
    program->outputChannelCount = 2;
}

inline void MakeOneGroupEngine(std::unique_ptr<BInstrument>& engine, BProgram*& program, float rate = 44100.0f)
{
    engine = std::make_unique<BInstrument>(nullptr);
    PrepareOneGroupEngine(*engine, program, rate);
}

// Group `group` and the instrument's output at unity, each voice channel
// straight to its output channel: the output is the voice itself.
inline void MakeUnityPath(BInstrument& engine, BProgram& program, int32_t group = 0)
{
    program.volume = 1.0f;
    program.pan = 0.0f;
    program.GetGroup(group)->volume = 1.0f;
    program.GetGroup(group)->pan = 0.0f;
    for (int32_t i = 0; i < 2; ++i)
        engine.GetVoiceRenderer().SetRoutingCode(0, group, i, i, 4);
}

// A square LFO of `hz` from phase 0 (up first) in the group's first
// modulator slot on `target` at `intensity`, restarted by each note; the
// parameter block only, put into service by a rebuild or a load.
inline void SetSquareLfo(BGroup& group, int32_t target, float intensity, float hz)
{
    BParInternalMod* block = group.internalModulators.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->modulatorKind = BParInternalMod::kLFO;
    block->retrigger = 1;
    block->lfo.waveform = BParLFO::kRectangle;
    block->lfo.values[BParLFO::Freq] = hz;
    block->lfo.values[BParLFO::FadeIn] = 0.0f;
    block->lfo.values[BParLFO::PW] = 0.5f;
    block->assignments[0].targetKind = target;
    block->assignments[0].qualifier = 0;
    block->assignments[0].intensity = intensity;
    block->assignmentCount = 1;
}

// An AHDSR on the volume in the group's first modulator slot, as a loaded
// instrument has it: the parameter block, put into service by the rebuild.
struct VolumeEnvelope {
    float curve, attackMs, holdMs, decayMs, sustain, releaseMs;
};

inline void SetVolumeEnvelope(BGroup& group, const VolumeEnvelope& e)
{
    BParInternalMod* block = group.internalModulators.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->modulatorKind = BParInternalMod::kEnvelope;
    block->env.envelopeType = BParEnv::kAHDSR;
    float* values = block->env.ahdsr.values;
    values[BParEnv_AHDSR::Curve] = e.curve;
    values[BParEnv_AHDSR::Attack] = e.attackMs;
    values[BParEnv_AHDSR::Hold] = e.holdMs;
    values[BParEnv_AHDSR::Decay] = e.decayMs;
    values[BParEnv_AHDSR::Sustain] = e.sustain;
    values[BParEnv_AHDSR::Release] = e.releaseMs;
    block->assignments[0].targetKind = 2; // volume
    block->assignments[0].intensity = 1.0f;
    block->assignmentCount = 1;
    group.RebuildModulation(true, true, false, true);
    ASSERT_TRUE(group.modulatorInstances[0].IsLive());
}

// External source `index` of the group: a source of `kind` on one target.
// The caller rebuilds the group's modulation.
inline void SetExternalSource(BGroup& group, int32_t index, int32_t kind, int32_t target, float intensity)
{
    BParExternalMod* block = group.externalModulators.ResetSlot(index);
    ASSERT_NE(block, nullptr);
    block->sourceClass = BParExternalMod::kSource;
    block->sourceKind = kind;
    block->assignments[0].targetKind = target;
    block->assignments[0].intensity = intensity;
    block->assignmentCount = 1;
}

// A zone of `group` over the keys, all velocities, root key 60, playing `sample`.
inline BZone* AddSampleZone(BProgram& program, BSamplePoolItem& sample, int16_t lowKey = 0, int16_t highKey = 127,
                            int32_t group = 0)
{
    const int32_t index = program.AddZone(group);
    BZone* zone = index >= 0 ? program.GetZone(index) : nullptr;
    if (zone == nullptr)
        return nullptr;
    zone->lowKey = lowKey;
    zone->highKey = highKey;
    zone->lowVelocity = 1;
    zone->highVelocity = 127;
    zone->rootKey = 60;
    zone->SetSample(&sample);
    return zone;
}

// Lets every zone of `program` go of its sample, so the samples can go before
// the engine does.
inline void ReleaseZoneSamples(BProgram* program)
{
    if (program == nullptr)
        return;
    {
        // A test's own samples leave the loader's queues as they leave their zones.
        LoaderHeldOff loader;
        for (int32_t i = 0; i < program->GetZoneCount(); ++i) {
            BZone& zone = *program->GetZone(i);
            if (zone.sample != nullptr && zone.sample->pool == nullptr) {
                loader.Withdraw(*zone.sample);
                zone.SetSample(nullptr);
            }
        }
    }
    // Pooled samples go through their pool, which takes the lock itself.
    for (int32_t i = 0; i < program->GetZoneCount(); ++i)
        program->GetZone(i)->SetSample(nullptr);
}

// A test that owns an engine, its instrument and the samples its zones
// play; the zones let go of their samples before the engine goes.
class EngineWithSamples : public EngineTest {
protected:
    void TearDown() override
    {
        ReleaseZoneSamples(program);
        program = nullptr;
        engine.reset();
        samples.clear();
        EngineTest::TearDown();
    }

    BSamplePoolItem& NewSample(int32_t type = BSample::kFileWav)
    {
        samples.push_back(std::make_unique<BSamplePoolItem>(BPath(), type));
        return *samples.back();
    }

    BSamplePoolItem& PlainSample(const sample_signals::Signal& signal)
    {
        BSamplePoolItem& sample = NewSample();
        sample_signals::FillPlain(sample, signal);
        return sample;
    }

    std::vector<std::unique_ptr<BSamplePoolItem>> samples;
    std::unique_ptr<BInstrument> engine;
    BProgram* program = nullptr;
};

} // namespace engine_test
