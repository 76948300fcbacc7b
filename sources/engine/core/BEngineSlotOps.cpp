// The engine's named slot operations, forwarded to BSlotOperations.

#include "engine/core/BEngine.h"
#include "engine/editing/BSlotOperations.h"

bool BEngine::IsProgramSlotUsed(int32_t programIndex) const { return slotOps_->IsProgramSlotUsed(programIndex); }

void BEngine::SetStatusText(const std::string& text) { slotOps_->Status().SetStatusText(text); }

int32_t BEngine::LoadInstrument(int32_t programIndex, int32_t loadFlags, BPath path, int32_t quietOption)
{
    return slotOps_->LoadInstrument(programIndex, loadFlags, path, quietOption);
}

void BEngine::NewDefaultInstrument(int32_t programIndex) { slotOps_->NewDefaultInstrument(programIndex); }

int32_t BEngine::ClearSlot(int32_t slot) { return slotOps_->ClearSlot(slot); }

int32_t BEngine::RemoveProgram(int32_t programIndex) { return slotOps_->RemoveProgram(programIndex); }

int32_t BEngine::SaveProgram(int32_t slot, BPath file, BPath sampleFolder, int32_t o1, int32_t o2, int32_t o3,
                             int32_t o4, int32_t o5)
{
    return slotOps_->SaveProgram(slot, std::move(file), std::move(sampleFolder), o1, o2, o3, o4, o5);
}

int32_t BEngine::SaveBankProgram(int32_t programIndex, int32_t kind, BPath file, BPath sampleFolder, int32_t o1,
                                 int32_t o2, int32_t o3)
{
    return slotOps_->SaveBankProgram(programIndex, kind, std::move(file), std::move(sampleFolder), o1, o2, o3);
}

int32_t BEngine::UpdateSlotWithProgress(int32_t programIndex, int32_t groupIndex, bool selectedGroups, bool direct)
{
    return slotOps_->UpdateSlotWithProgress(programIndex, groupIndex, selectedGroups, direct);
}

int32_t BEngine::ReloadSamples(int32_t programIndex, int32_t groupIndex, bool selectedGroups,
                               VUXProgressDialogFrontend* progress)
{
    return slotOps_->ReloadSamples(programIndex, groupIndex, selectedGroups, progress);
}

void BEngine::SetSlotMidiChannel(int32_t slot, int32_t channel) { slotOps_->SetSlotMidiChannel(slot, channel); }

int32_t BEngine::GetSlotMidiChannel(int32_t slot) const { return slotOps_->GetSlotMidiChannel(slot); }

void BEngine::SetSlotMute(int32_t slot, bool mute) { slotOps_->SetSlotMute(slot, mute); }

void BEngine::SetSlotSolo(int32_t slot, bool solo) { slotOps_->SetSlotSolo(slot, solo); }

int32_t BEngine::ResetSlotSoloMute(int32_t slot) { return slotOps_->ResetSlotSoloMute(slot); }

void BEngine::RemoveEmptyGroups(int32_t programIndex) { slotOps_->RemoveEmptyGroups(programIndex); }

void BEngine::SetEditedProgram(int32_t programIndex) { slotOps_->Status().SetEditedProgram(programIndex); }

int32_t BEngine::GetEditedProgram() const { return slotOps_->Status().GetEditedProgram(); }

void BEngine::SetEngineBusy(bool busy) { slotOps_->Status().SetEngineBusy(busy); }

void BEngine::UpdateUsageFlag() { slotOps_->UpdateUsageFlag(); }

bool BEngine::GetEffectFlagSummary() const { return slotOps_->GetEffectFlagSummary(); }
