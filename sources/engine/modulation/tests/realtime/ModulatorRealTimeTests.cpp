// What a voice does with its modulators during a render must never reach the
// heap: note start and end, rendering, the target pass and state copies.

#include "../ModulationTestSupport.h"
#include "AllocationCounter.h"

#include "engine/modulation/BEnvelopeAHDSR.h"
#include "engine/modulation/BEnvelopeCreation.h"
#include "engine/modulation/BEnvelopeDBD.h"
#include "engine/modulation/BExtMod.h"
#include "engine/modulation/BGlide.h"
#include "engine/modulation/BZEnvMod.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BZoneLevelEnv.h"

#include <gtest/gtest.h>

namespace {

using namespace modulation_test;

using ModulatorRealTime = PoolTest;

// Runs three kinds of modulator through the cycle of a render: start, render, apply to the
// targets, copy. All of them write into one output buffer, so each must apply its targets before
// the next one renders.
TEST_F(ModulatorRealTime, RenderingAndDrivingTargetsNeedNoHeap)
{
    constexpr int32_t kValues = 32;
    // A straight line from 0 to 1 over 128 entries, used as the shaping table of some targets.
    float shape[128];
    for (int i = 0; i < 128; ++i)
        shape[i] = static_cast<float>(i) / 127.0f;
    const BZoneEnvPoint points[3] = {{0, 0.0f, 0.3f}, {4000, 1.0f, -0.2f}, {9000, -1.0f, 0.0f}};
    BZoneLevelEnv zoneData;
    ASSERT_TRUE(zoneData.SetPoints(points, 3));
    zoneData.loopOn = 1;
    zoneData.loopLength = 2000;
    zoneData.releasePoint = 2;

    BModuleSlot slots[4];
    // Slots 0 and 3 hold the same type with the same number of targets, since slot 3 receives the
    // state of slot 0.
    slots[0].Create<BExtModWithTargets<3>>();
    slots[1].Create<BZEnvModWithTargets<2>>();
    slots[2].Create<BGlideWithTargets<1>>();
    slots[3].Create<BExtModWithTargets<3>>();
    auto* source = static_cast<BExtModWithTargets<3>*>(slots[0].object);
    auto* envelope = static_cast<BZEnvModWithTargets<2>*>(slots[1].object);
    auto* glide = static_cast<BGlideWithTargets<1>*>(slots[2].object);
    auto* voiceCopy = static_cast<BExtModWithTargets<3>*>(slots[3].object);
    ASSERT_TRUE(source && envelope && glide && voiceCopy);
    const int32_t ids[3] = {2, 27, 21};
    for (int i = 0; i < 3; ++i) {
        source->targets[i].targetId = ids[i];
        source->targets[i].subIndex = 1;
        source->targets[i].amount = 0.5f;
        // Only the middle target gets the shape, so the target pass runs chains with and without a
        // table.
        InstallChain(source->targets[i], i == 1 ? shape : nullptr);
    }
    envelope->targets[0].targetId = 2;
    // The type has room for two targets, but only the first is set up.
    envelope->targets[0].amount = 1.0f;
    InstallChain(envelope->targets[0], shape);
    glide->targets[0].targetId = 6;
    glide->targets[0].amount = 1.0f;
    InstallChain(glide->targets[0]);
    for (BContMod* modulator : {static_cast<BContMod*>(source), static_cast<BContMod*>(envelope),
                                static_cast<BContMod*>(glide)})
        modulator->SetValue(1378.125f);
    // The envelope points at the local zone data, so that data must stay intact until the slots
    // are released.
    envelope->envelope = &zoneData;
    envelope->playRate = 1.0f;
    // 32 values times 32 gives a render length of 1024.
    envelope->renderLength = kValues * 32;
    glide->glideTime = 50.0f;
    DestinationTable table(kValues);
    table.SetModulatorTargetCount(1, 3);
    float output[kValues];

    testing_support::AllocationScope scope;
    for (int note = 0; note < 3; ++note) {
        source->ClearRetrigger(0);
        envelope->ClearRetrigger(note * 100);
        // The glide starts from -4, 1 and 6 over the three notes, which covers both signs.
        glide->Start(static_cast<float>(note * 5 - 4));
        // Pending value and countdown are written directly: 0 with 0, 0.2 with 1 and 0.4 with 2,
        // so the first note has no countdown and the later ones do.
        source->pending = 0.2f * note;
        source->countdown = note;
        for (int block = 0; block < 40; ++block) {
            // The table begins a new render in each block, before any modulator writes to it.
            table.BeginRender();
            // The last ten of the 40 blocks run after the note end. The zone data is marked as
            // changed in the same block, so the envelope meets a change while it is ending.
            if (block == 30) {
                source->NoteOff(0);
                envelope->NoteOff(0);
                zoneData.MarkChanged();
            }
            source->Render(output, kValues);
            // A null buffer stands for a constant output, so the targets are also driven without a
            // curve of values.
            source->ApplyTargets(source->IsOutputConstant() ? nullptr : output, kValues, false, table);
            // A constant envelope is skipped entirely, both the render and the target pass, unlike
            // the source above it.
            if (!envelope->IsOutputConstant()) {
                envelope->Render(output, kValues);
                envelope->ApplyTargets(output, kValues, false, table);
            }
            glide->Render(output, kValues);
            glide->ApplyTargets(output, kValues, false, table);
            voiceCopy->CopyState(*source);
            (void)envelope->IsFinished();
        }
    }
    EXPECT_EQ(scope.count(), 0u);
    // Confirms that the target passes wrote to the table, as a run that drove nothing would also
    // count zero allocations.
    EXPECT_GT(table.WrittenCount(), 0);

    // The modulators go first and the zone data after them, because the envelope still points at
    // it.
    for (BModuleSlot& slot : slots)
        slot.Release();
    zoneData.Reset();
}

// Runs an AHDSR and a DBD envelope over three notes and copies their state into a second pair of
// the same types after each block.
TEST_F(ModulatorRealTime, EnvelopesRestartRenderReleaseAndCopyWithoutHeap)
{
    constexpr int32_t kTicks = 32;
    BModuleSlot slots[4];
    CreateEnvelopeModulator(slots[0], BParEnv::kAHDSR, 4);
    CreateEnvelopeModulator(slots[1], BParEnv::kDBD, 2);
    CreateEnvelopeModulator(slots[2], BParEnv::kAHDSR, 4);
    CreateEnvelopeModulator(slots[3], BParEnv::kDBD, 2);
    auto* ahdsr = dynamic_cast<BEnvelopeAHDSR*>(slots[0].object);
    auto* dbd = dynamic_cast<BEnvelopeDBD*>(slots[1].object);
    auto* ahdsrVoice = dynamic_cast<BEnvelopeAHDSR*>(slots[2].object);
    auto* dbdVoice = dynamic_cast<BEnvelopeDBD*>(slots[3].object);
    // The casts give null if the creation made a different type, so this checks both the creation
    // and the types before any pointer is used.
    ASSERT_TRUE(ahdsr && dbd && ahdsrVoice && dbdVoice);
    for (BEnvelopeBase* envelope : {static_cast<BEnvelopeBase*>(ahdsr), static_cast<BEnvelopeBase*>(dbd),
                                    static_cast<BEnvelopeBase*>(ahdsrVoice), static_cast<BEnvelopeBase*>(dbdVoice)})
        envelope->SetValue(1378.125f);
    ahdsr->SetParameters(-0.3f, 20.0f, 5.0f, 100.0f, 0.4f, 60.0f);
    dbd->SetParameters(50.0f, 0.6f, 80.0f);
    // The envelopes keep pointers to the elements, so the array has to outlive the rendering. The
    // DBD envelope reads the first three of the values that the AHDSR envelope uses.
    const float inputs[5] = {0.2f, 0.1f, 0.4f, 0.7f, 0.3f};
    for (int i = 0; i < 5; ++i)
        ahdsr->inputs[i] = &inputs[i];
    for (int i = 0; i < 3; ++i)
        dbd->inputs[i] = &inputs[i];
    float output[kTicks];

    testing_support::AllocationScope scope;
    for (int note = 0; note < 3; ++note) {
        ahdsr->ClearRetrigger(0);
        dbd->ClearRetrigger(0);
        for (int block = 0; block < 40; ++block) {
            // Only the AHDSR envelope is told of the note end, at offsets 0, 7 and 14, all inside
            // the block of 32. The DBD envelope gets no note end and still has to finish.
            if (block == 20)
                ahdsr->NoteOff(note * 7);
            // The AHDSR render is skipped while its output is constant, whereas the DBD envelope
            // renders in every block.
            if (!ahdsr->IsOutputConstant())
                ahdsr->Render(output, kTicks);
            dbd->Render(output, kTicks);
            ahdsrVoice->CopyState(*ahdsr);
            ahdsrVoice->CopyPhaseState(*ahdsr);
            dbdVoice->CopyState(*dbd);
            (void)ahdsr->IsFinished();
        }
    }
    EXPECT_EQ(scope.count(), 0u);
    // Both must have run out within the 40 blocks of the last note, which shows that the loop went
    // through whole envelopes and not just their beginnings.
    EXPECT_TRUE(ahdsr->IsFinished());
    EXPECT_TRUE(dbd->IsFinished());
    for (BModuleSlot& slot : slots)
        slot.Release();
}

} // namespace
