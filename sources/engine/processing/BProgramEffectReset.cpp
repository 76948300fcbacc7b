/*
 * Resets the running state of a program's or an output's effects by giving each processing object
 * its current rate again. Effects come in pairs, and a pending or live second object is reset in
 * place of the first. Depending on the entry point, it then also takes over the first one's state.
 */
#include "engine/processing/BProgramEffectReset.h"

#include "engine/patch/BInsertBus.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"

#include <cstring>

namespace {

// A processing object resets its running state when it is given its rate again.
void resetObject(BModuleSlot& slot)
{
    if (slot.object != nullptr)
        slot.object->SetValue(slot.object->rate);
}

// With a pending object the active one is left unreset and serves at most as the source of the
// copy. The copy comes after the reset, so the reset cannot undo it.
void resetSlotPair(BModuleSlot& active, BModuleSlot& pending, bool handOver)
{
    if (pending.object != nullptr) {
        resetObject(pending);
        if (handOver && active.object != nullptr)
            pending.object->CopyState(*active.object);
    } else {
        resetObject(active);
    }
}

void resetBus(BInsertBus& bus)
{
    for (int32_t t = 0; t < bus.threadBuffers.GetCount(); ++t) {
        BMultiChannelProcessBuffer& buffer = bus.threadBuffers[t];
        // The cast comes first so that the whole product is computed in size_t; 2 channels of 512
        // frames clear 1024 floats.
        if (buffer.samples != nullptr && buffer.channels > 0 && buffer.frames > 0)
            std::memset(buffer.samples, 0, sizeof(float) * static_cast<size_t>(buffer.channels) * buffer.frames);
    }
    for (int32_t s = 0; s < BInsertBus::kEffectSlots; ++s)
        resetSlotPair(bus.effectInstances[s], bus.pendingEffectInstances[s], true);
}

} // namespace

void ResetAllProgramEffects(BProgram& program)
{
    resetBus(program.GetAuxBus());
    resetBus(program.GetMainBus());
    // A numbered bus may be absent, unlike the aux and main buses, which come as references.
    for (int32_t b = 0; b < BInsertBus::kNumberedBusCount; ++b)
        if (BInsertBus* bus = program.GetBus(b))
            resetBus(*bus);
    for (int32_t s = 0; s < BProgram::kSendEffectSlots; ++s)
        resetSlotPair(program.sendEffectInstances[s], program.pendingSendEffectInstances[s], true);
}

// Narrower than the full reset: aux and numbered buses are left alone, no buffer is zeroed and
// pending objects take over no state.
void ResetInstrumentEffects(BProgram& program)
{
    BInsertBus& main = program.GetMainBus();
    for (int32_t s = 0; s < BInsertBus::kEffectSlots; ++s)
        resetSlotPair(main.effectInstances[s], main.pendingEffectInstances[s], false);
    for (int32_t s = 0; s < BProgram::kSendEffectSlots; ++s)
        resetSlotPair(program.sendEffectInstances[s], program.pendingSendEffectInstances[s], false);
}

void ResetOutputEffects(BOutputConfiguration& outputs)
{
    for (BOutputConfiguration::OutputPartition& output : outputs.partitions) {
        for (int32_t s = 0; s < BOutputConfiguration::kEffectSlots; ++s) {
            BModuleSlot& first = output.mainSlots[s];
            BModuleSlot& second = output.secondSlots[s];
            // The copy below relies on a live slot having an object.
            if (!second.IsLive()) {
                resetObject(first);
                continue;
            }
            resetObject(second);
            if (first.object != nullptr)
                second.object->CopyState(*first.object);
        }
    }
}
