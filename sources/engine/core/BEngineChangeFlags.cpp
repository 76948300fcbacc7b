#include "engine/core/BEngine.h"
#include "engine/core/BChangeFlags.h"
#include "engine/patch/BBank.h"
#include "engine/processing/BEventStage.h"

#include <memory>
#include <string>

void BEngine::MarkParameterChanged(int32_t index, int32_t id) { changeFlags_->MarkParameterChanged(index, id); }

bool BEngine::IsParameterChanged(int32_t programIndex, int32_t id) const
{
    return changeFlags_->IsParameterChanged(programIndex, id);
}

void BEngine::RollParameterFlags() { changeFlags_->RollParameterFlags(); }

bool BEngine::IsParameterMarked(int32_t programIndex, int32_t id) const
{
    return changeFlags_->IsParameterMarked(programIndex, id);
}

void BEngine::ClearParameterMark(int32_t programIndex, int32_t id) { changeFlags_->ClearParameterMark(programIndex, id); }

bool BEngine::WasControllerReceived(int32_t controller) const { return changeFlags_->WasControllerReceived(controller); }

void BEngine::ClearControllerFlags() { changeFlags_->ClearControllerFlags(); }

void BEngine::ClearKeyboardDisplay(bool all)
{
    if (eventStage_)
        eventStage_->ClearKeyDisplay(all);
}

bool BEngine::ConsumeMetronomeBlink() { return changeFlags_->ConsumeMetronomeBlink(); }

std::shared_ptr<void> BEngine::ConnectMultiNameListener(MultiNameListener callback)
{
    return changeFlags_->ConnectMultiNameListener(std::move(callback));
}

void BEngine::SetMultiName(const std::string& name)
{
    if (BBank* rack = GetRack())
        rack->GetSoundInfo().soundName = name;
    changeFlags_->NotifyMultiName(name);
}

std::string BEngine::GetMultiName() const
{
    const BBank* rack = GetRack();
    return rack ? rack->GetName() : std::string();
}
