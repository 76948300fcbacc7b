// Once the engine is prepared, the whole process step of a host buffer (MIDI
// handed over, event stage, voices reading their samples, block render) must
// never reach the heap, on the audio thread nor on the processing threads.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "TempFolder.h"
#include "engine/core/BInstrument.h"
#include "engine/modulation/BEnvelopeAHDSR.h"
#include "engine/modulation/BExtMod.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/renderdata/BVoice.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using EngineEndToEndRealTime = EngineTest;

// Voices on plain resident data (keys below 64) and on a compressed sample
// decoded block by block (keys from 64), started and released at several
// offsets within the host buffers, while controllers and pitch bend arrive.
TEST_F(EngineEndToEndRealTime, ProcessingHostBuffersWithRealVoicesNeedsNoHeap)
{
    // The folder holds the compressed sample's file and is declared first, so it outlives the
    // sample that reads from it. Both samples are made once and shared by the engines of the two
    // rounds.
    testing_support::TempFolder folder;
    const sample_signals::Signal signal = sample_signals::MakeSignal(30000);
    BSamplePoolItem plain(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(plain, signal);
    BSamplePoolItem compressed(BPath(), BSample::kFileCompressed);
    sample_signals::FillCompressed(compressed, signal, folder.path() / "voices.qcw");

    // A fresh engine is built for each thread count, since the number of threads is set before its
    // construction.
    for (const int32_t threads : {1, 4}) {
        SetThreads(threads);
        std::unique_ptr<BInstrument> engine;
        BProgram* program = nullptr;
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        program->GetGroup(0)->volume = 0.5f;
        for (int32_t i = 0; i < 2; ++i)
            engine->GetVoiceRenderer().SetRoutingCode(0, 0, i, i, 4);
        BSamplePoolItem* zoneSamples[] = {&plain, &compressed};
        for (int32_t z = 0; z < 2; ++z) {
            const int32_t zoneIndex = program->AddZone(0);
            ASSERT_GE(zoneIndex, 0);
            BZone* zone = program->GetZone(zoneIndex);
            // The two zones split the keyboard without overlap: z = 0 covers keys 0 to 63 and z =
            // 1 covers 64 to 127. A key therefore decides which kind of sample is read.
            zone->lowKey = int16_t(z * 64);
            zone->highKey = int16_t(z * 64 + 63);
            zone->lowVelocity = 1;
            zone->highVelocity = 127;
            zone->rootKey = 60;
            zone->SetSample(zoneSamples[z]);
        }
        // The wheel on the volume and the bend on the pitch: each change is
        // looked up in the instrument's routing index.
        for (int32_t slot = 0; slot < 2; ++slot) {
            // Slot 0 follows controller 1, slot 1 the pitch bend. The controller number is written
            // to both, though the second block's kind is not a controller.
            BParExternalMod* block = program->GetGroup(0)->externalModulators.ResetSlot(slot);
            ASSERT_NE(block, nullptr);
            block->sourceClass = BParExternalMod::kSource;
            block->sourceKind = slot == 0 ? BParExternalMod::kController : BParExternalMod::kPitchBend;
            block->controllerNumber = 1;
            block->assignments[0].targetKind = slot == 0 ? 2 : 6;
            block->assignments[0].intensity = 0.5f;
            block->assignmentCount = 1;
        }
        program->GetGroup(0)->RebuildModulation(true, false, false, true);
        // One route for each block. Without this check a failed connection would go unnoticed,
        // because the heap count would still be zero.
        ASSERT_EQ(program->GetModulationRouting().Routes().size(), 2u);
        BHeapArray<BAutomationObject>& assignments = program->GetAutomation();
        // The single entry listens to controller 1 too. Its fields are set before
        // RebuildAutomationLists, which has to find them filled in.
        ASSERT_EQ(assignments.Resize(1), 0);
        assignments[0].kind = BAutomationObject::kKindMidiController;
        assignments[0].number = 1;
        engine->RebuildAutomationLists(0);

        std::vector<float> left(512), right(512);
        // The pointers after the first two are null; the program renders to two channels.
        float* outputs[128] = {left.data(), right.data()};
        int32_t mostVoices = 0;
        float peak = 0.0f;
        {
            testing_support::AllocationScope scope;
            for (int32_t buffer = 0; buffer < 64; ++buffer) {
                // Three plain and three compressed voices every fourth buffer,
                // half of them released two buffers later.
                if (buffer % 4 == 0)
                    for (int32_t k = 0; k < 6; ++k)
                        engine->QueueMidiEvent(0x90, 44 + buffer % 16 + k * 8, 100, 0, (k * 50) * 1024);
                // Subtracting 2 gives back the base key of the strike: buffer 14 releases 56, 72
                // and 88, struck in buffer 12. Odd k are not released, so voices from several
                // strikes overlap.
                if (buffer % 4 == 2)
                    for (int32_t k = 0; k < 6; k += 2)
                        engine->QueueMidiEvent(0x80, 44 + (buffer - 2) % 16 + k * 8, 0, 0, (k * 30) * 1024);
                engine->QueueMidiEvent(0xB0, 1, buffer % 128, 0, 100 * 1024);
                engine->QueueMidiEvent(0xE0, 0, buffer * 3 % 128, 0, 200 * 1024);
                if (buffer == 5) {
                    // Controllers 101 and 100 select parameter 0, the pitch bend range in the MIDI
                    // standard, and 6 and 38 then set it to 2 semitones and 5 cents. The selection
                    // has to come before the data.
                    const int32_t rpn[][2] = {{101, 0}, {100, 0}, {6, 2}, {38, 5}};
                    for (const auto& cc : rpn)
                        engine->QueueMidiEvent(0xB0, cc[0], cc[1], 0, 300 * 1024);
                }
                engine->ProcessBlock(outputs, 512);
                mostVoices = std::max(mostVoices, engine->GetRenderState().voicesInLastBlock.load());
                // Scans the left channel alone, which is enough to prove that something sounded.
                for (const float value : left)
                    peak = std::max(peak, std::fabs(value));
            }
            EXPECT_EQ(scope.count(), 0u) << threads << " threads";
        }
        // One strike starts six voices at most, so eight can only be reached when strikes overlap.
        EXPECT_GE(mostVoices, 8) << threads << " threads";
        EXPECT_GT(peak, 0.01f) << threads << " threads";
        // A failed block read could leave the compressed voices silent while the plain ones still
        // pass the peak check.
        EXPECT_EQ(compressed.blockReadFailures.load(), 0u);
        // Shows that the wheel events reached the automation entry.
        EXPECT_EQ(assignments[0].valuePending, 1);
        // The samples outlive this engine and are used again by the next round, so the zones drop
        // them before the engine goes.
        for (int32_t z = 0; z < program->GetZoneCount(); ++z)
            program->GetZone(z)->SetSample(nullptr);
        engine.reset();
    }
}

// Voices whose modulators follow pitch bend and the mod wheel onto pitch,
// volume, pan, another modulator's intensities and an envelope's attack and
// release times (read at its restart and at its release), on one and four
// threads.
TEST_F(EngineEndToEndRealTime, VoiceModulationNeedsNoHeap)
{
    // Each round renders 33 buffers of 512, or 16896 samples, which leaves the 60000-sample signal
    // plenty of length.
    const sample_signals::Signal signal = sample_signals::MakeSignal(60000);
    BSamplePoolItem plain(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(plain, signal);
    constexpr int32_t kVoices = 8;

    for (const int32_t threads : {1, 4}) {
        SetThreads(threads);
        std::unique_ptr<BInstrument> engine;
        BProgram* program = nullptr;
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        for (int32_t i = 0; i < 2; ++i)
            engine->GetVoiceRenderer().SetRoutingCode(0, 0, i, i, 4);
        const int32_t zoneIndex = program->AddZone(0);
        ASSERT_GE(zoneIndex, 0);
        BZone* zone = program->GetZone(zoneIndex);
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->SetSample(&plain);

        std::vector<float> left(512), right(512);
        float* outputs[128] = {left.data(), right.data()};
        // Eight notes on keys 50 to 57 start one sample apart. This block is rendered before the
        // allocation scope, because its voices must exist before modules can be attached to them.
        for (int32_t k = 0; k < kVoices; ++k)
            engine->QueueMidiEvent(0x90, 50 + k, 100, 0, k * 1024);
        engine->ProcessBlock(outputs, 512);

        // Per voice: the bend on pitch, pan and the envelope's attack, the
        // wheel on volume, on the bend's intensities and on the envelope's
        // release; the envelope on pan, so that its end leaves the voice.
        constexpr int32_t kEnvelopeId = 5;
        // Three slots for each voice. They own the modules while the voices hold raw pointers, so
        // the vector is sized once and must not be cleared while a voice still refers to it.
        std::vector<BModuleSlot> slots(3 * kVoices);
        int32_t voices = 0;
        for (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice(); voice != nullptr;
             voice = voice->NextActive(), ++voices) {
            // Checked before the slots are indexed, since a ninth voice would run past the end of
            // the vector.
            ASSERT_LT(voices, kVoices);
            // Voice 2, for example, uses slots 6 and 7 for its two sources and slot 8 for its
            // envelope.
            BModuleSlot* pair = &slots[size_t(3 * voices)];
            // The first id belongs to the bend source, the second to the wheel. The targets below
            // use such ids to name the module they act on.
            const int32_t ids[2] = {3, 17};
            for (int32_t m = 0; m < 2; ++m) {
                pair[m].Create<BExtModWithTargets<3>>();
                auto* source = static_cast<BExtModWithTargets<3>*>(pair[m].object);
                ASSERT_NE(source, nullptr);
                source->SetValue(44100.0f / 32.0f);
                source->sourceKind = m == 0 ? BParExternalMod::kPitchBend : BParExternalMod::kController;
                source->controllerNumber = 1;
                source->countdown = -1;
                source->slotPosition = ids[m];
                // For the bend, ids 6, 3 and 174 are pitch, pan and the envelope's attack. For the
                // wheel, 2, 21 and 177 are volume, the other source's intensities and the
                // envelope's release.
                source->targets[0].targetId = m == 0 ? 6 : 2;
                source->targets[0].amount = m == 0 ? 1.0f / 6.0f : 0.5f;
                source->targets[1].targetId = m == 0 ? 3 : 21;
                // The 3 is the bend source's id, so the wheel changes the intensities of that
                // module. The bend's own second target needs no such address.
                source->targets[1].subIndex = m == 0 ? 0 : 3;
                source->targets[1].amount = 0.5f;
                source->targets[2].targetId = m == 0 ? 174 : 177;
                // Points both sources at the envelope through the id it is given below.
                source->targets[2].subIndex = kEnvelopeId;
                source->targets[2].amount = 0.5f;
                voice->modules[m] = source;
                voice->moduleIds[m] = uint8_t(ids[m]);
            }
            // The intensity source runs first.
            std::swap(voice->modules[0], voice->modules[1]);
            std::swap(voice->moduleIds[0], voice->moduleIds[1]);
            pair[2].Create<BEnvelopeAHDSRWithTargets<1>>();
            auto* envelope = static_cast<BEnvelopeAHDSRWithTargets<1>*>(pair[2].object);
            ASSERT_NE(envelope, nullptr);
            envelope->SetValue(44100.0f / 32.0f);
            envelope->SetParameters(0.0f, 20.0f, 10.0f, 50.0f, 0.5f, 100.0f);
            // Must equal the subIndex the two sources use, or their attack and release targets
            // would not find this envelope.
            envelope->slotPosition = kEnvelopeId;
            envelope->targets[0].targetId = 3;
            envelope->targets[0].amount = 0.5f;
            envelope->ClearRetrigger(0);
            voice->modules[2] = envelope;
            voice->moduleIds[2] = uint8_t(kEnvelopeId);
            // Set once the three positions are filled, so the count never covers an empty one.
            voice->moduleCount = 3;
        }
        // Fewer voices would mean that some notes did not start and the test measured less than it
        // claims.
        ASSERT_EQ(voices, kVoices);

        float peak = 0.0f;
        {
            testing_support::AllocationScope scope;
            for (int32_t buffer = 0; buffer < 32; ++buffer) {
                // The envelopes are released directly, not by note-offs, so the voices themselves
                // stay held. The release begins at offset 24 % 7 = 3 and has the eight buffers
                // from 24 to 31 to run.
                if (buffer == 24)
                    for (BModuleSlot& slot : slots)
                        if (auto* envelope = dynamic_cast<BEnvelopeAHDSR*>(slot.object))
                            envelope->NoteOff(buffer % 7);
                // The wheel climbs in steps of 4 from 0 to 124 at a fixed position. The bend moves
                // in steps of 5, wraps at 128, and arrives at a different place in each buffer.
                engine->QueueMidiEvent(0xB0, 1, buffer * 4 % 128, 0, 100 * 1024);
                engine->QueueMidiEvent(0xE0, 0, buffer * 5 % 128, 0, (buffer * 13 % 512) * 1024);
                engine->ProcessBlock(outputs, 512);
                for (const float value : left)
                    peak = std::max(peak, std::fabs(value));
            }
            EXPECT_EQ(scope.count(), 0u) << threads << " threads";
        }
        EXPECT_GT(peak, 0.01f) << threads << " threads";
        for (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice(); voice != nullptr;
             voice = voice->NextActive()) {
            // The envelope took its times from both sources and is releasing.
            const auto& envelope = static_cast<const BEnvelopeAHDSR&>(*voice->modules[2]);
            // Compared for equality, so the attack and release bits must both be set and no other
            // stage may be marked as modulated.
            EXPECT_EQ(envelope.modulatedStages, (1 << BEnvelopeAHDSR::kAttack) | (1 << BEnvelopeAHDSR::kRelease));
            // A later stage passes as well, because a short release may already be over by the
            // last buffer.
            EXPECT_GE(envelope.stage, BEnvelopeAHDSR::kRelease);
            EXPECT_EQ(envelope.pending, BEnvelopeBase::kNothingPending);
            // The voices drop their modules before the slots that own them are destroyed and
            // before the engine goes.
            voice->moduleCount = 0;
            voice->modules[0] = voice->modules[1] = voice->modules[2] = nullptr;
        }
        zone->SetSample(nullptr);
        engine.reset();
    }
}

} // namespace
