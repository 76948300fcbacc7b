// Binding zone envelopes to their zones and rendering them, on the audio
// thread and on processing threads, must never reach the heap: voices forward
// and backwards, with a pitch modulator giving the speed and a zone without
// envelope data beside one with it, notes released in the block they start
// in, and the envelope's level read with a caller's cache.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BZoneLevelEnv.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/RenderedOutput.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zone_envelope_real_time_test {

using ZoneEnvelopeRealTime = EngineTest;

TEST_F(ZoneEnvelopeRealTime, BindingAndRenderingZoneEnvelopesNeedNoHeap)
{
    BSamplePoolItem sample(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(sample, sample_signals::MakeSignal(60000));
    const BZoneEnvPoint points[] = {{0, 0.2f, 0.0f}, {5000, 1.0f, 0.3f}, {20000, 0.1f, -0.2f}, {40000, 0.6f, 0.0f}};
    for (const int32_t threads : {1, 4}) {
        for (const uint8_t reverse : {uint8_t(0), uint8_t(1)}) {
            SetThreads(threads);
            std::unique_ptr<BInstrument> engine;
            BProgram* program = nullptr;
            ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
            engine_test::MakeUnityPath(*engine, *program);
            BGroup& group = *program->GetGroup(0);
            group.reverse = reverse;
            // Keys below 64 have envelope data, the others none.
            BZone* withData = engine_test::AddSampleZone(*program, sample, 0, 63);
            BZone* without = engine_test::AddSampleZone(*program, sample, 64, 127);
            ASSERT_NE(withData, nullptr);
            ASSERT_NE(without, nullptr);
            for (int32_t e = 0; e < 2; ++e) {
                ASSERT_TRUE(withData->levelEnvelopes[e].SetPoints(points, 4));
                withData->levelEnvelopes[e].target = int16_t(e);
            }
            withData->levelEnvelopes[0].releasePoint = 2;
            // A pitch envelope first, then zone envelopes on volume and pitch.
            BParInternalMod* pitch = group.internalModulators.ResetSlot(0);
            ASSERT_NE(pitch, nullptr);
            pitch->modulatorKind = BParInternalMod::kEnvelope;
            pitch->env.envelopeType = BParEnv::kAHDSR;
            pitch->env.ahdsr.values[BParEnv_AHDSR::Attack] = 20.0f;
            pitch->env.ahdsr.values[BParEnv_AHDSR::Sustain] = 1.0f;
            pitch->assignments[0].targetKind = 6;
            pitch->assignments[0].intensity = 0.25f;
            pitch->assignmentCount = 1;
            const int32_t targets[] = {2, 6};
            for (int32_t e = 0; e < 2; ++e) {
                BParExternalMod* block = group.externalModulators.ResetSlot(e);
                ASSERT_NE(block, nullptr);
                block->sourceClass = BParExternalMod::kOtherClass;
                block->assignments[0].targetKind = targets[e];
                block->assignments[0].intensity = e == 0 ? 1.0f : 0.1f;
                block->assignmentCount = 1;
            }
            group.RebuildModulation(true, true, false, true);
            ASSERT_TRUE(group.modulatorInstances[BGroup::kInternalModulators + 1].IsLive());

            std::vector<float> left(441), right(441);
            float* outputs[128] = {left.data(), right.data()};
            float curveCache[2] = {0.0f, -1.0f};
            float envelopeLevel = 0.0f;
            {
                testing_support::AllocationScope scope;
                for (int32_t buffer = 0; buffer < 48; ++buffer) {
                    if (buffer % 6 == 0)
                        for (const int32_t key : {48, 60, 72, 90})
                            engine->QueueMidiEvent(0x90, key + buffer / 6, 100, 0, (buffer * 37 % 400) * 1024);
                    if (buffer % 6 == 4)
                        engine->QueueMidiEvent(0x80, 48 + buffer / 6, 64, 0, 100 * 1024);
                    // Released in the block it starts in: the release point is
                    // taken at the first render.
                    if (buffer % 6 == 2) {
                        engine->QueueMidiEvent(0x90, 30 + buffer / 6, 100, 0, 10 * 1024);
                        engine->QueueMidiEvent(0x80, 30 + buffer / 6, 64, 0, 200 * 1024);
                    }
                    engine->ProcessBlock(outputs, 441);
                    // The level read on the audio thread with a caller's cache.
                    envelopeLevel += withData->levelEnvelopes[0].GetValue(buffer * 900.0, curveCache);
                }
                EXPECT_EQ(scope.count(), 0u);
            }
            EXPECT_GT(rendered_output::ActiveVoices(*engine), 0);
            EXPECT_GT(envelopeLevel, 0.0f);
            for (int32_t e = 0; e < 2; ++e)
                withData->levelEnvelopes[e].Reset();
            engine_test::ReleaseZoneSamples(program);
        }
    }
}

} // namespace zone_envelope_real_time_test
