// A voice's copies of its group's modules: made at voice start, kept while
// their group module keeps its serial, renewed when it changes.

#include "engine/processing/VoiceModuleCopies.h"

#include "engine/patch/BGroup.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BModuleCopyArea.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BContMod.h"
#include "engine/units/BEffectBase.h"
#include "engine/units/BMachineBase.h"
#include "engine/units/BUnitCreation.h"

#include <cstddef>

namespace {

constexpr size_t kCopyAlignment = BModuleCopyArea::kAlignment;

int32_t LiveSerial(const BModuleSlot& slot)
{
    return slot.IsLive() && slot.clone != nullptr ? slot.object->serial : -1;
}

int32_t CopySerial(const BSoundObj* copy)
{
    return copy != nullptr ? copy->serial : -1;
}

// A machine copy that leaves its voice gives its kit instance back.
void ReleaseMachineVoiceData(BMachineBase* machine)
{
    if (machine != nullptr && machine->UsesVoiceDataPool())
        machine->ReleaseVoiceData();
}

// Places a copy of `from` at the cursor and moves the cursor past it.
BSoundObj* PlaceCopy(const BModuleSlot& slot, const BSoundObj& from, uint8_t*& cursor)
{
    BSoundObj* copy = slot.clone(from, cursor);
    const size_t bytes = static_cast<size_t>(slot.size);
    cursor += (bytes + kCopyAlignment - 1) / kCopyAlignment * kCopyAlignment;
    return copy;
}

// Delay lines an effect copy carves from the rest of the voice's block. A
// block sized before the copy needed them (say, just after a rate change)
// leaves the copy without: it plays without its lines until the next resize.
void GiveVoiceMemory(BEffectBase& copy, const BEffectBase* previous, uint8_t*& cursor, const uint8_t* end)
{
    const int32_t need = copy.VoiceMemoryBytes();
    if (need <= 0)
        return;
    const size_t bytes = (static_cast<size_t>(need) + kCopyAlignment - 1) / kCopyAlignment * kCopyAlignment;
    if (static_cast<size_t>(end - cursor) < bytes) {
        copy.UseVoiceMemory(nullptr, 0, previous);
        return;
    }
    copy.UseVoiceMemory(cursor, need, previous);
    cursor += bytes;
}

// The set-up a fresh modulator copy gets for its voice.
void StartFreshModulator(BContMod& copy, BContMod& groupModule, int32_t slot, const BVoice& voice, BModelServices* engine)
{
    groupModule.voiceCopies += 1;
    if ((copy.capabilityFlags & BContMod::kZoneEnvelope) != 0) {
        BZoneLevelEnv* envelope = nullptr;
        if (voice.zone != nullptr && slot >= BGroup::kInternalModulators) {
            for (int32_t e = 0; e < BZone::kLevelEnvelopes; ++e) {
                BZoneLevelEnv& level = voice.zone->levelEnvelopes[e];
                if (level.target >= 0 && level.points != nullptr &&
                    level.target + BGroup::kInternalModulators == slot) {
                    envelope = &level;
                    break;
                }
            }
        }
        UnitCreation().bindZoneEnvelope(copy, envelope);
    }
    BContModTargetSpan span;
    copy.GetTargets(span);
    for (int32_t e = 0; e < span.count; ++e) {
        BContModTargetChain& chain = span.entries[e].chain;
        // Every destination counts as changed until the first pass ran.
        chain.workingFlags = static_cast<uint8_t>((span.entries[e].options & BContModTargetChain::kOptionBits) |
                                                  BContModTargetChain::kForceVarying);
        if (BContModTargetNode* node = chain.nodes[BContModTargetChain::kHeadNode])
            node->StartNote(chain);
    }
    copy.ClearRetrigger(static_cast<int32_t>(static_cast<float>(voice.position) + voice.positionFrac));
    if (groupModule.IsActive() && groupModule.sharedOutput != 0)
        copy.CopyPhaseState(groupModule);
    // A glide starts from the instrument's previous note.
    const int32_t rackSlot = voice.GetSlot();
    if ((copy.capabilityFlags & BContMod::kGlide) != 0 && engine != nullptr && rackSlot >= 0 &&
        rackSlot < BEventStage::kSlots) {
        const BEventStage& events = engine->GetEventStage();
        const int32_t interval = events.GetLastNote(rackSlot) - events.GetPreviousNote(rackSlot);
        UnitCreation().startGlide(copy, static_cast<float>(interval));
    }
}

} // namespace

bool SyncVoiceModules(BGroup& group, BVoice& voice)
{
    voice.moduleSyncPending = false;
    voice.ForgetChain();
    // The recorded rows belong to the copies as they were.
    voice.heldRows.Forget();
    BModelServices* engine = group.GetServices();
    const int32_t bytes = group.cloneBytes.load(std::memory_order_acquire);

    // Slot number -> the voice's copy.
    BContMod* byslot[BGroup::kModulatorSlots] = {};
    for (int32_t m = 0; m < voice.moduleCount && m < BVoice::kMaxModules; ++m)
        if (voice.moduleIds[m] < BGroup::kModulatorSlots)
            byslot[voice.moduleIds[m]] = voice.modules[m];

    // The copies run in the group's modulator order; live modulators the
    // order leaves out follow in slot order.
    int32_t runOrder[BGroup::kModulatorSlots];
    int32_t runCount = 0;
    bool ordered[BGroup::kModulatorSlots] = {};
    for (int16_t slot : group.modulatorOrder) {
        if (slot < 0 || slot >= BGroup::kModulatorSlots)
            break;
        if (!ordered[slot] && LiveSerial(group.modulatorInstances[slot]) >= 0) {
            ordered[slot] = true;
            runOrder[runCount++] = slot;
        }
    }
    for (int32_t slot = 0; slot < BGroup::kModulatorSlots; ++slot)
        if (!ordered[slot] && LiveSerial(group.modulatorInstances[slot]) >= 0)
            runOrder[runCount++] = slot;

    bool same = voice.moduleBlockBytes == bytes && voice.moduleCount == runCount;
    for (int32_t m = 0; same && m < runCount; ++m)
        same = voice.moduleIds[m] == runOrder[m];
    for (int32_t slot = 0; same && slot < BGroup::kModulatorSlots; ++slot)
        same = LiveSerial(group.modulatorInstances[slot]) == CopySerial(byslot[slot]);
    same = same && LiveSerial(group.machineInstance) == CopySerial(voice.machine);
    for (int32_t e = 0; same && e < BGroup::kInsertEffectSlots; ++e)
        same = LiveSerial(group.effectInstances[e]) == CopySerial(voice.insertSlots[e]);

    if (!same) {
        BMachineBase* oldMachine = voice.machine;
        BEffectBase* oldEffects[BGroup::kInsertEffectSlots];
        for (int32_t e = 0; e < BGroup::kInsertEffectSlots; ++e)
            oldEffects[e] = voice.insertSlots[e];
        void* oldBlock = voice.moduleBlock;
        voice.moduleCount = 0;
        voice.machine = nullptr;
        for (BEffectBase*& effect : voice.insertSlots)
            effect = nullptr;
        BModuleCopyArea* area = engine != nullptr ? &engine->GetModuleCopyArea() : nullptr;
        void* block = bytes > 0 && area != nullptr ? area->Take(bytes) : nullptr;
        voice.moduleBlock = block;
        voice.moduleBlockBytes = bytes;
        if (block == nullptr) {
            voice.moduleBlockBytes = 0;
            ReleaseMachineVoiceData(oldMachine);
            if (area != nullptr)
                area->Give(oldBlock);
            return bytes == 0;
        }
        // Modules without any copy-relevant change keep their running state:
        // the kept copy is built from the voice's old copy.
        auto* cursor = static_cast<uint8_t*>(block);
        const uint8_t* const blockEnd = cursor + bytes;
        for (int32_t k = 0; k < runCount; ++k) {
            const int32_t slot = runOrder[k];
            const BModuleSlot& record = group.modulatorInstances[slot];
            const int32_t g = LiveSerial(record);
            const bool kept = g == CopySerial(byslot[slot]);
            auto* copy = static_cast<BContMod*>(PlaceCopy(record, kept ? *byslot[slot] : *record.object, cursor));
            voice.modules[voice.moduleCount] = copy;
            voice.moduleIds[voice.moduleCount] = static_cast<uint8_t>(slot);
            ++voice.moduleCount;
            if (!kept)
                StartFreshModulator(*copy, static_cast<BContMod&>(*record.object), slot, voice, engine);
        }
        const int32_t machineSerial = LiveSerial(group.machineInstance);
        const bool machineKept = machineSerial >= 0 && machineSerial == CopySerial(oldMachine);
        if (!machineKept)
            ReleaseMachineVoiceData(oldMachine);
        if (machineSerial >= 0) {
            voice.machine = static_cast<BMachineBase*>(
                PlaceCopy(group.machineInstance, machineKept ? *oldMachine : *group.machineInstance.object, cursor));
            // A time-stretch machine keeps its voice's kit instance, or a
            // fresh one claims its own.
            if (voice.machine->UsesVoiceDataPool()) {
                if (machineKept)
                    voice.machine->TakeVoiceDataFrom(*oldMachine);
                else
                    voice.machine->AcquireVoiceData(voice);
            }
            // A fresh machine (a new voice, or a group switched to another
            // mode under a playing one) starts at the voice's position.
            if (!machineKept) {
                voice.machineBound = false;
                if (engine != nullptr)
                    engine->SetupVoiceMachine(group, voice);
            }
        }
        for (int32_t e = 0; e < BGroup::kInsertEffectSlots; ++e) {
            const BModuleSlot& record = group.effectInstances[e];
            const int32_t g = LiveSerial(record);
            if (g < 0)
                continue;
            const bool kept = g == CopySerial(oldEffects[e]);
            auto* copy = static_cast<BEffectBase*>(PlaceCopy(record, kept ? *oldEffects[e] : *record.object, cursor));
            voice.insertSlots[e] = copy;
            GiveVoiceMemory(*copy, kept ? oldEffects[e] : nullptr, cursor, blockEnd);
            if (!kept)
                copy->Reset();
        }
        area->Give(oldBlock);
    }

    // The tempo may have moved since the group was rebuilt (while nothing
    // played, say): the group's modulators take it before their copies take
    // their settings.
    if (engine != nullptr) {
        const float tempo = engine->GetTempoBpm();
        for (int32_t m = 0; m < voice.moduleCount; ++m) {
            // Only a modulator with a frequency input has a tempo rate: the
            // copy is of its group module's type, and a cast that fails costs
            // more than the rest of a voice's start.
            if ((voice.modules[m]->capabilityFlags & BContMod::kFrequencyInput) == 0)
                continue;
            if (auto* groupModule = dynamic_cast<BContMod*>(group.modulatorInstances[voice.moduleIds[m]].object))
                UnitCreation().applyModulatorTempo(*groupModule, tempo);
        }
    }
    // Every copy takes its group module's current settings.
    for (int32_t m = 0; m < voice.moduleCount; ++m)
        voice.modules[m]->CopyState(*group.modulatorInstances[voice.moduleIds[m]].object);
    if (voice.machine != nullptr) {
        voice.machine->CopyState(*group.machineInstance.object);
        // A zone-locked speed plays the zone's loop at the engine's tempo.
        if (group.sourceMode.speedLock && engine != nullptr && voice.zone != nullptr) {
            const float zoneTempo = voice.zone->GetTempo(false);
            if (zoneTempo > 0.0f)
                voice.machine->SetSpeed(double(engine->GetTempoBpm()) / double(zoneTempo));
        }
    }
    for (int32_t e = 0; e < BGroup::kInsertEffectSlots; ++e)
        if (voice.insertSlots[e] != nullptr)
            voice.insertSlots[e]->CopyState(*group.effectInstances[e].object);
    voice.NoteChainBuilt();
    return true;
}
