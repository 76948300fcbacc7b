/*
 * Answers the parameter code's calls to the engine without doing engine work. Requests add one to
 * a counter in requests_ and drop their arguments, so a caller can tell that something was asked
 * for but not for which group, slot or value. Queries return fixed neutral answers such as zero or
 * an empty text, apart from the two cutoff displays, which derive their result from the stored
 * value. No call depends on an earlier one.
 */
#include "engine/parameters/BEngineServices.h"

#include "engine/parameters/FilterValueConversions.h"

namespace {

// The increment is atomic, so calls from several threads lose no count. Relaxed order means that
// seeing a new count says nothing about other memory written by the calling thread.
void Count(std::atomic<int32_t>& counter)
{
    counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

int32_t BEngineServices::GetActiveVoiceCount(const BGroup&) const
{
    return 0;
}

void BEngineServices::RebuildGroupModulation(BGroup&, bool, bool)
{
    Count(requests_.groupRebuilds);
}

void BEngineServices::RefreshEffectChain(BProgram&, BEffectChain, int32_t, int32_t, bool, bool)
{
    Count(requests_.chainRefreshes);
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
    return 0.0f;
}

// The family argument is ignored and 0 is passed on, so equal stored values give equal displays
// for every family.
float BEngineServices::GetFilterCutoffDisplay(int32_t, float stored) const
{
    // The filter cores' own scales come with the filters; until then every
    // family shows the common cutoff scale.
    return FilterPlainFromNormalized(0, stored);
}

float BEngineServices::GetSpiraleDisplayHertz(int32_t, float stored) const
{
    return stored;
}

// Refuses every text and leaves the output argument as it was, so the caller must look at the
// result before using the value.
bool BEngineServices::ParseRunningFilterCutoff(int32_t, int32_t, int32_t, int32_t, const char*, float&)
{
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

void BEngineServices::PrepareSourceMachine(int32_t, int32_t, int32_t)
{
    Count(requests_.machinePreparations);
}

void BEngineServices::RebuildMachineState(int32_t)
{
    Count(requests_.machineStateRebuilds);
}

// Answers yes for every program and group without looking at them.
bool BEngineServices::CanStreamFromDisk(const BProgram&, const BGroup&) const
{
    return true;
}

void BEngineServices::UpdateExternalSources(int32_t)
{
    Count(requests_.externalSourceUpdates);
}

// Only the start of a busy period counts: a true followed by a false adds one, not two.
void BEngineServices::SetBusy(bool busy)
{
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

// The result is a string literal, so it is never null, stays valid for the whole run and must not
// be freed.
const char* BEngineServices::GetScriptControlText(int32_t, int32_t, int32_t, int32_t) const
{
    return "";
}

void BEngineServices::SetScriptControlValue(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    Count(requests_.scriptControlWrites);
}

// Shares its counter with SetScriptControlValue, so one control write and one table write together
// read as 2.
void BEngineServices::SetScriptTableElement(int32_t, int32_t, int32_t, int32_t, float)
{
    Count(requests_.scriptControlWrites);
}

void BEngineServices::NotifyScriptControlChanged(int32_t, int32_t, int32_t, int32_t)
{
    Count(requests_.scriptNotifications);
}
