// A new engine rate for a loaded instrument: the modules in service keep
// running, the groups, buses and sends are rebuilt for the rate.

#include "engine/patch/BProgram.h"

#include "engine/sync/BAudioTaskQueue.h"
#include "engine/patch/BModelServices.h"
#include "engine/units/BTimeStretchPool.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"

#include <cmath>
#include <functional>

namespace {

// Modulators run one value per 32 frames.
constexpr float kModulatorRatePerSampleRate = 0.03125f;

// The rate for a module in service; true when the slot had one.
bool SetLiveRate(BModuleSlot& slot, float rate)
{
    if (!slot.IsLive())
        return false;
    slot.object->SetValueDirect(rate);
    return true;
}

// A main instance and, only behind a live one, its second instance.
void SetPairRate(BModuleSlot& main, BModuleSlot& second, float rate)
{
    if (SetLiveRate(main, rate))
        SetLiveRate(second, rate);
}

} // namespace

void BInsertBus::SetSampleRate()
{
    BModelServices* engine = owner != nullptr ? owner->GetServices() : nullptr;
    if (engine == nullptr)
        return;
    const float rate = engine->GetSampleRate();
    for (int32_t s = 0; s < kEffectSlots; ++s)
        SetPairRate(effectInstances[s], pendingEffectInstances[s], rate);
    RecreateEffects(true, false, true, -1, false);
}

void BProgram::SetSampleRate()
{
    BModelServices* engine = GetServices();
    if (engine == nullptr)
        return;
    const float rate = engine->GetSampleRate();

    // The time-stretch kit instances are made for one rate: the new ones are
    // made beside them and exchanged between two blocks, the voices playing
    // on. Where one cannot be made they are rebuilt while no voice holds one.
    // Without instances there is nothing to rebuild.
    BTimeStretchPool* stretch = GetTimeStretchResources();
    const auto betweenBlocks = [engine](const std::function<void()>& work) {
        BAudioTaskQueue::Task task([&work] { work(); });
        engine->GetAudioTaskQueue().RunSync(task);
    };
    if (stretch != nullptr && !stretch->IsReady()) {
        stretch->SetSampleRate(rate);
    } else if (stretch != nullptr && std::fabs(stretch->GetSampleRate() - rate) > 0.01f &&
               !stretch->ExchangeInstancesForRate(rate, betweenBlocks)) {
        const int32_t slot = GetProgramIndex() / 128;
        if (slot < 0)
            engine->LockProcessing(false);
        else
            engine->LockProgram(slot);
        stretch->SetSampleRate(rate);
        if (slot < 0)
            engine->UnlockProcessing();
        else
            engine->UnlockProgram(slot);
    }

    for (BGroup* group : GetGroups()) {
        if (group == nullptr)
            continue;
        for (BModuleSlot& slot : group->modulatorInstances)
            SetLiveRate(slot, rate * kModulatorRatePerSampleRate);
        SetLiveRate(group->machineInstance, rate);
        for (BModuleSlot& slot : group->effectInstances)
            SetLiveRate(slot, rate);
        group->RebuildModulation(true, false, false, true);
    }

    for (int32_t b = 0; b < kBusCount; ++b)
        buses[b].SetSampleRate();
    mainBus.SetSampleRate();
    // The second bus's effects run at the engine rate as well.
    auxBus.SetSampleRate();

    for (int32_t s = 0; s < kSendEffectSlots; ++s)
        SetPairRate(sendEffectInstances[s], pendingSendEffectInstances[s], rate);
    RecreateSendEffects(*this, true, false, true, -1);
}
