/*
 * Supplies the default reactions to a changed parameter. A request first raises its counter in the
 * shared requests_ record; some then pass work on to the group, program or bus concerned, and the
 * rest end there. Queries leave the counters alone and mostly return a fixed neutral answer. The
 * methods are virtual, so an override that still wants its requests counted has to raise the
 * counter itself.
 */
#include "engine/control/BEngineServices.h"

#include "engine/core/BEngine.h"
#include "engine/parameters/FilterValueConversions.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"


namespace {

void Count(std::atomic<int32_t>& counter)
{
    // Relaxed order keeps increments from several threads from being lost but orders nothing else:
    // a reader that sees the new count cannot conclude that the requested work is done or visible.
    counter.fetch_add(1, std::memory_order_relaxed);
}

// The bus record of an instrument chain; null for the send slots and for a
// chain that does not exist.
BInsertBus* ChainBus(BProgram& program, BChainKind chain, int32_t bus)
{
    switch (chain) {
    case BChainKind::kMain: return &program.GetMainBus();
    case BChainKind::kAux: return &program.GetAuxBus();
    case BChainKind::kBus: return program.GetBus(bus);
    default: return nullptr;
    }
}

} // namespace

// The constant 0 tells callers that no voice of the group sounds; an override has to supply a real
// count.
int32_t BEngineServices::GetActiveVoiceCount(const BGroup&) const
{
    return 0;
}

void BEngineServices::RebuildGroupModulation(BGroup& group, bool onAudioThread, bool callerNotExcluded)
{
    Count(requests_.groupRebuilds);
    group.RebuildModulation(true, false, onAudioThread, callerNotExcluded);
}

void BEngineServices::RefreshShapeTables(BGroup& group, bool onAudioThread, bool callerNotExcluded)
{
    Count(requests_.shapeTableRefreshes);
    group.RefreshShapeTables(onAudioThread, callerNotExcluded);
}

void BEngineServices::RefreshEffectChain(BProgram& program, BChainKind chain, int32_t bus, int32_t slot,
                                         bool onAudioThread, bool callerNotExcluded)
{
    // Counted before the slot is checked, so a call with an invalid slot still shows in the
    // counter. Slot -1 passes the check because it addresses the whole chain.
    Count(requests_.chainRefreshes);
    if (slot != -1 && !BInsertBus::IsEffectSlot(slot))
        return;
    // Editors exclude each other through the chain's lock; on the audio
    // thread the recreation only tries it and applies values.
    const bool useLock = callerNotExcluded || onAudioThread;
    // The sends have no bus record, so ChainBus answers null for them; without this branch their
    // refresh would silently do nothing.
    if (chain == BChainKind::kSendOnly) {
        RecreateSendEffects(program, false, onAudioThread, useLock, slot);
        return;
    }
    // A bus that is not found gives null and the refresh ends without an error.
    if (BInsertBus* record = ChainBus(program, chain, bus))
        record->RecreateEffects(false, onAudioThread, useLock, slot, false);
}

void BEngineServices::RefreshOutputChannel(int32_t, int32_t, bool, bool)
{
    Count(requests_.outputRefreshes);
}

void BEngineServices::RecompileScripts(int32_t)
{
    Count(requests_.scriptRecompiles);
}

void BEngineServices::SendAutomationValue(float, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    Count(requests_.automationValues);
}

void BEngineServices::ReconfigureSpeakerLayout(int32_t)
{
    Count(requests_.speakerLayouts);
}

float BEngineServices::GetRunningFilterCutoff(int32_t, int32_t, int32_t, int32_t) const
{
    // 0 stands for no running filter, not for a cutoff of 0 Hz.
    return 0.0f;
}

float BEngineServices::GetFilterCutoffDisplay(int32_t, float stored) const
{
    // The filter cores' own scales come with the filters; until then every
    // family shows the common cutoff scale.
    return FilterPlainFromNormalized(0, stored);
}

bool BEngineServices::ParseRunningFilterCutoff(int32_t, int32_t, int32_t, int32_t, const char*, float&)
{
    // The output reference is not written, so callers must not use it after false.
    return false;
}

void BEngineServices::ReapplyDFDSettings(int32_t)
{
    Count(requests_.dfdReapplies);
}

void BEngineServices::UpdateSlotWithProgress(int32_t, int32_t, bool, bool)
{
    Count(requests_.streamingUpdates);
}

void BEngineServices::RefreshTempoValues()
{
    Count(requests_.tempoRefreshes);
}

void BEngineServices::LockSpeedToZones(int32_t, int32_t, float)
{
    Count(requests_.speedLocks);
}

void BEngineServices::PrepareSourceMachine(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t mode)
{
    Count(requests_.machinePreparations);
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return;
    // Two modes share the period markers, while the other two have a preparation of their own. Any
    // other mode gets no further than the count.
    if (mode == BParSrcMode::kToneMachine || mode == BParSrcMode::kTimeMachine)
        program->PreparePeriodMarkers(groupIndex);
    else if (mode == BParSrcMode::kTimeMachine2)
        program->PreparePitchMarks(groupIndex);
    else if (mode == BParSrcMode::kWavetable)
        program->PrepareWavetableGroup(groupIndex);
}

void BEngineServices::RebuildMachineState(BEngine& engine, int32_t programIndex)
{
    Count(requests_.machineStateRebuilds);
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return;
    // Resizing detaches and destroys kit instances voices may be running.
    const int32_t slot = programIndex / 128;
    // The slot comes from integer division, so 128 consecutive programs share one lock: programs 0
    // to 127 use slot 0 and program 130 uses slot 1. The lock has to span the whole resize, and a
    // return added before UnlockProgram would leave the slot locked.
    engine.GetProcessingLocks().LockProgram(slot);
    program->UpdateTimeMachineResources();
    engine.GetProcessingLocks().UnlockProgram(slot);
}

bool BEngineServices::CanStreamFromDisk(const BProgram&, const BGroup&) const
{
    return true;
}

void BEngineServices::UpdateExternalSources(int32_t)
{
    Count(requests_.externalSourceUpdates);
}

void BEngineServices::SetBusy(bool busy)
{
    // Just the start of a busy phase counts, so a true and false pair adds 1, not 2.
    if (busy)
        Count(requests_.busyScopes);
}

int32_t BEngineServices::GetScriptControlCount(int32_t, int32_t, int32_t) const
{
    return 0;
}

int32_t BEngineServices::GetScriptControlValue(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) const
{
    return 0;
}

const char* BEngineServices::GetScriptControlText(int32_t, int32_t, int32_t, int32_t) const
{
    // A literal rather than null: it lives as long as the program and must not be freed, and
    // callers can build a string from it directly.
    return "";
}

int32_t BEngineServices::GetScriptControlProperty(int32_t, int32_t, int32_t, int32_t, int32_t) const
{
    return 0;
}

void BEngineServices::SetScriptControlValue(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    Count(requests_.scriptControlWrites);
}

double BEngineServices::GetScriptXYValue(int32_t, int32_t, int32_t, int32_t) const
{
    return 0.0;
}

std::string BEngineServices::GetScriptXYLabel(int32_t, int32_t, int32_t, int32_t) const
{
    return {};
}

void BEngineServices::SetScriptXYValue(int32_t, int32_t, int32_t, int32_t, float)
{
    // Shares its counter with SetScriptControlValue, so the count does not tell XY pad writes from
    // other control writes.
    Count(requests_.scriptControlWrites);
}

void BEngineServices::NotifyScriptControlChanged(int32_t, int32_t, int32_t, int32_t)
{
    Count(requests_.scriptNotifications);
}
