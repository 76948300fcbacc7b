#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/processing/BEventStage.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

bool IsRackIndex(int32_t programIndex)
{
    return programIndex < 0 || programIndex >= BBank::kProgramIndexCount;
}

// Ids 287..294 share their display with the entries nine ids above.
constexpr int32_t kSharedFirst = 287;
constexpr int32_t kSharedLast = 294;
constexpr int32_t kSharedOffset = 9;

} // namespace

bool BEngine::IsParameterChanged(int32_t programIndex, int32_t id) const
{
    const BParameterChangeMask& raised = IsRackIndex(programIndex) ? rackChangedParameters_
                                                                   : slotChangedParameters_[BBank::SlotOfProgram(programIndex)];
    if (raised.Test(id))
        return true;
    return id >= kSharedFirst && id <= kSharedLast && raised.Test(id + kSharedOffset);
}

void BEngine::RollParameterFlags()
{
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot)
        slotChangedParameters_[slot].Roll(slotSeenParameters_[slot]);
    rackChangedParameters_.Roll(rackSeenParameters_);
}

BParameterChangeMask& BEngine::ParameterMarks(int32_t programIndex)
{
    return IsRackIndex(programIndex) ? rackParameterMarks_ : slotParameterMarks_[BBank::SlotOfProgram(programIndex)];
}

bool BEngine::IsParameterMarked(int32_t programIndex, int32_t id) const
{
    const BParameterChangeMask& marks =
        IsRackIndex(programIndex) ? rackParameterMarks_ : slotParameterMarks_[BBank::SlotOfProgram(programIndex)];
    return marks.Test(id);
}

void BEngine::ClearParameterMark(int32_t programIndex, int32_t id)
{
    ParameterMarks(programIndex).Take(id);
}

void BEngine::SetControllerReceived(int32_t controller)
{
    if (controller < 0 || controller > 127)
        return;
    receivedControllers_[controller / 64].fetch_or(uint64_t(1) << (controller % 64), std::memory_order_relaxed);
}

bool BEngine::WasControllerReceived(int32_t controller) const
{
    if (controller < 0 || controller > 127)
        return false;
    return (receivedControllers_[controller / 64].load(std::memory_order_relaxed) >> (controller % 64)) & 1u;
}

void BEngine::ClearControllerFlags()
{
    for (auto& word : receivedControllers_)
        word.store(0, std::memory_order_relaxed);
}

void BEngine::ClearKeyboardDisplay(bool all)
{
    if (eventStage_)
        eventStage_->ClearKeyDisplay(all);
}

void BEngine::SignalMetronomeClick()
{
    metronomeBlink_.store(3, std::memory_order_relaxed);
}

bool BEngine::ConsumeMetronomeBlink()
{
    // A click landing between the load and the exchange wins: the counter is
    // only lowered from the value that was read.
    int32_t count = metronomeBlink_.load(std::memory_order_relaxed);
    while (count > 0) {
        if (metronomeBlink_.compare_exchange_weak(count, count - 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

std::shared_ptr<void> BEngine::ConnectMultiNameListener(MultiNameListener callback)
{
    if (!callback)
        return nullptr;
    auto owned = std::make_shared<MultiNameListener>(std::move(callback));
    std::lock_guard<std::mutex> lock(multiNameMutex_);
    std::erase_if(multiNameListeners_, [](const std::weak_ptr<MultiNameListener>& entry) { return entry.expired(); });
    multiNameListeners_.push_back(owned);
    return owned;
}

void BEngine::SetMultiName(const std::string& name)
{
    if (BBank* rack = GetRack())
        rack->GetSoundInfo().soundName = name;
    // Called outside the mutex, so a callback may connect or set the name again.
    std::vector<std::shared_ptr<MultiNameListener>> toCall;
    {
        std::lock_guard<std::mutex> lock(multiNameMutex_);
        for (const auto& entry : multiNameListeners_)
            if (auto callback = entry.lock())
                toCall.push_back(std::move(callback));
    }
    for (const auto& callback : toCall)
        (*callback)(name);
}

std::string BEngine::GetMultiName() const
{
    const BBank* rack = GetRack();
    return rack ? rack->GetName() : std::string();
}
