/*
 * Carries requests from the instrument data to the engine. Most methods hand their arguments on
 * and return the engine's answer unchanged, some through a part of the engine such as its script
 * bridge, voice pool or render state. The methods that do more are the slot edit, which runs a
 * callback under a lock, and the three walks over the active voices, which bring playing voices in
 * line with a changed group or program. Constructing the object also registers the lookup by which
 * a file's objects find these services.
 */
#include "engine/control/BEngineModelServices.h"

#include "engine/core/BEngine.h"
#include "engine/core/BUndoRecorder.h"
#include "engine/effects/morph/MorphVoiceSetup.h"
#include "engine/patch/BGroup.h"
#include "engine/renderdata/BVoice.h"
#include "engine/scripting/BScriptBridge.h"
#include "engine/scripting/BScriptWaitList.h"

#include "formats/serialization/PatchStreamContext.h"

#include <algorithm>
#include <iterator>

namespace {

// Holds no state and works from the engine it is given, which must not be null.
BModelServices* engineModelServices(BEngine* engine) { return &engine->GetModelServices(); }

}

BEngineModelServices::BEngineModelServices(BEngine& engine) : engine_(engine)
{
    // A file's objects reach these services through their stream's context.
    PatchStreamContext::SetServicesLookup(&engineModelServices);
}

BBank* BEngineModelServices::GetRack() const { return engine_.GetRack(); }
BProgram* BEngineModelServices::GetProgram(int32_t programIndex) const { return engine_.GetProgram(programIndex); }
BPoolMem* BEngineModelServices::GetEnginePool() { return engine_.GetEnginePool(); }
BAudioTaskQueue& BEngineModelServices::GetAudioTaskQueue() { return engine_.GetAudioTaskQueue(); }
// Takes the address of the engine's own bridge, so the result is never null and stays the engine's
// property.
ScriptHost* BEngineModelServices::GetScriptHost() { return &engine_.GetScriptBridge(); }
MIDIScanner* BEngineModelServices::GetScriptLexer() const { return engine_.GetScriptBridge().GetScriptLexer(); }
float BEngineModelServices::GetSampleRate() const { return engine_.GetSampleRate(); }
float BEngineModelServices::GetTempoBpm() const { return engine_.GetTempoBpm(); }
int32_t BEngineModelServices::GetProcessingThreadCount() const { return engine_.GetProcessingThreadCount(); }
int32_t BEngineModelServices::LockProcessing(bool flushStreaming) { return engine_.LockProcessing(flushStreaming); }
void BEngineModelServices::UnlockProcessing() { engine_.UnlockProcessing(); }
void BEngineModelServices::LockProgram(int32_t slot) { engine_.GetProcessingLocks().LockProgram(slot); }
void BEngineModelServices::UnlockProgram(int32_t slot) { engine_.GetProcessingLocks().UnlockProgram(slot); }
void BEngineModelServices::UpdateLatency() { engine_.UpdateLatency(); }
void BEngineModelServices::UpdateAllSendLatencies() { engine_.UpdateAllSendLatencies(); }
BParameterCell* BEngineModelServices::GetEngineParameter(BParameterCell* result, int32_t programIndex, int32_t id,
                                                         int32_t valueKind, int32_t slotIndex, int32_t groupIndex,
                                                         int32_t genericIndex)
{
    return engine_.GetEngineParameter(result, programIndex, id, valueKind, slotIndex, groupIndex, genericIndex);
}

int32_t BEngineModelServices::SetEngineParameter(int32_t programIndex, int32_t id, int32_t valueKind,
                                                 const BParameterCell* value, int32_t slotIndex, int32_t groupIndex,
                                                 int32_t genericIndex, bool singleObject, bool callerExcluded,
                                                 bool refreshEffects, bool streaming)
{
    // Neighbouring arguments share a type, four of them bool in a row, so a swapped pair would
    // still compile; keep the order the same here, in the header and in the engine.
    return engine_.SetEngineParameter(programIndex, id, valueKind, value, slotIndex, groupIndex, genericIndex,
                                      singleObject, callerExcluded, refreshEffects, streaming);
}

int32_t BEngineModelServices::SetGroupChannelCount(int32_t programIndex, int32_t groupIndex, int32_t count)
{
    return engine_.SetGroupChannelCount(programIndex, groupIndex, count);
}

void BEngineModelServices::DropUndoHistory(int32_t programIndex) { engine_.UndoRecorder().DropUndoHistory(programIndex); }
BUIHandOver* BEngineModelServices::GetHandOver() { return &engine_.GetHandOver(); }
ov::scrivo::ScrivoDebuggingClient* BEngineModelServices::GetDebuggingClient() const
{
    return engine_.GetDebuggingClient();
}
void BEngineModelServices::RemoveScriptEntries(int32_t instrumentSlot, int32_t scriptSlot)
{
    engine_.RemoveScriptEntries(instrumentSlot, scriptSlot);
}
void BEngineModelServices::MoveScriptWaits(int32_t fromSlot, int32_t toSlot)
{
    engine_.GetScriptBridge().GetScriptWaits().MoveInstrument(fromSlot, toSlot);
}

void BEngineModelServices::RunSlotEdit(int32_t slot, const std::function<void()>& edit)
{
    // The lock lasts for this scope, so it is released after the edit even when the edit throws.
    // The edit must hold a callable: an empty std::function throws when called.
    BEngine::EditLock lock(engine_, slot);
    edit();
}

BSpinCounter& BEngineModelServices::GetModulationLock() { return engine_.GetRenderState().modulationLock; }
void BEngineModelServices::RequestVoiceResync() { engine_.GetRenderState().RequestVoiceResync(); }
void BEngineModelServices::ClearVoiceResyncRequest() { engine_.GetRenderState().ClearVoiceResyncRequest(); }
int32_t BEngineModelServices::NextModuleSerial() { return engine_.NextModuleSerial(); }
int32_t BEngineModelServices::ResizeVoicePool(int32_t cloneBytes) { return engine_.ResizeVoicePool(cloneBytes); }
BModuleCopyArea& BEngineModelServices::GetModuleCopyArea() { return engine_.GetVoicePool().GetModuleCopies(); }
void BEngineModelServices::SetupVoiceMachine(BGroup& group, BVoice& voice)
{
    engine_.GetVoiceRenderer().SetupVoiceMachine(group, voice);
}
const BEventStage& BEngineModelServices::GetEventStage() const
{
    // The cast picks the engine's const overload. Being const, this method does not make engine_
    // const, since a reference member still refers to a mutable engine.
    return static_cast<const BEngine&>(engine_).GetEventStage();
}

// Reaches only voices that are active now and belong to this very group object; the groups are
// compared by address.
void BEngineModelServices::RebuildVoiceChains(const BGroup& group)
{
    for (BVoice* voice = engine_.GetVoicePool().GetFirstActiveVoice(); voice != nullptr;) {
        // Read before the rebuild, so that the walk does not depend on what the rebuild does to
        // this voice's link.
        BVoice* following = voice->NextActive();
        if (voice->group == &group)
            engine_.RebuildVoiceChain(voice);
        voice = following;
    }
}

void BEngineModelServices::RebindMorphNodes(const BProgram& program)
{
    // The next voice is read only after the setup has run, so the setup must leave the current
    // voice's place in the active list alone.
    for (BVoice* voice = engine_.GetVoicePool().GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive())
        if (voice->program == &program)
            SetupMorphEffects(*voice, &engine_.GetMorphDisplay());
}

// Entry k of the order names the old slot whose effect moves to slot k. With an order that begins
// 2, 0, 1, slot 0 takes the old slot 2, slot 1 the old slot 0 and slot 2 the old slot 1. The order
// needs kInsertEffectSlots entries, each a valid slot and none repeated, or one effect would stand
// in two slots and another be lost.
void BEngineModelServices::ReorderVoiceInserts(const BGroup& group, const int16_t* order)
{
    for (BVoice* voice = engine_.GetVoicePool().GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
        if (voice->group != &group)
            continue;
        BEffectBase* copies[BGroup::kInsertEffectSlots];
        BEffectBypassFade fades[BGroup::kInsertEffectSlots];
        // Both arrays are copied out first: in the example above, writing slot 0 in place would
        // destroy the old slot 0 that slot 1 still needs.
        std::copy(std::begin(voice->insertSlots), std::end(voice->insertSlots), copies);
        std::copy(std::begin(voice->insertFades), std::end(voice->insertFades), fades);
        // A fade moves with its copy.
        for (int32_t k = 0; k < BGroup::kInsertEffectSlots; ++k) {
            voice->insertSlots[k] = copies[order[k]];
            voice->insertFades[k] = fades[order[k]];
        }
    }
}
