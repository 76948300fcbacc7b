#include "tessaroui/editor/SESubFormBase.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "tessaroui/editor/SampleEditorModule.h"

int32_t SESubFormBase::GetProgramIndex() const
{
    return owner_ != nullptr && owner_->GetEngine() != nullptr ? owner_->GetProgramIndex() : -1;
}

void SESubFormBase::NotifyOwner()
{
    if (owner_ != nullptr) owner_->NotifyProgramChanged();
}

int32_t SESubFormBase::GetActiveTab() const
{
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (e == nullptr) return kNoTab;
    BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
    const BZone* zone = owner_->selectedZone();
    return zone != nullptr ? zone->curEditorTab : kNoTab;
}
