// The output section's insert panel: the effect panel of the selected insert
// slot, above the strips. It reads the selected slot itself, so a panel of the
// same kind stays when another slot is chosen.

#include "tessaroui/frontend/OutputSection.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "tessaroui/editor/EffectPanelTable.h"
#include "tessaroui/editor/InstEditModule.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "vux/core/src/controls/LabelControl.h"

namespace {

constexpr int32_t kOutputPanelSubtitleId = 6;

} // namespace

int32_t OutputModule::InsertSelection() const
{
    const BEngineOperations* engine = FaceOf(GetEngineObject());
    const BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    return rack != nullptr && rack->outputEffectTarget >= 0 ? rack->outputEffectTarget : -1;
}

void OutputModule::SetInsertSelection(int32_t selection)
{
    BEngineOperations* engine = FaceOf(GetEngineObject());
    if (BBank* rack = engine != nullptr ? engine->GetRack() : nullptr) rack->outputEffectTarget = selection;
}

void OutputModule::removeInsertPanel()
{
    if (insertPanel_ == nullptr) return;
    insertPanel_ = nullptr;
    deleteControl(kInsertPanelId);
}

bool OutputModule::UpdateInsertPanel()
{
    BEngineOperations* engine = FaceOf(GetEngineObject());
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    const int32_t selection = InsertSelection();
    const int32_t channel = selection >> 8;
    BOutputConfiguration::OutputPartition* output =
        rack != nullptr && selection >= 0 && channel < rack->GetOutputConfiguration().GetUsedOutputCount()
            ? rack->GetOutputConfiguration().GetPartition(channel)
            : nullptr;
    const BParFX* slot = output != nullptr && output->IsConfigured() ? output->GetEffect(selection & 0xFF) : nullptr;
    const int32_t type = slot != nullptr ? slot->effectType : BParFX::kNone;
    const int32_t filterType = type == BParFX::kFilter ? slot->filter.filterType : 0;
    const bool wanted = type != BParFX::kNone && InsertsVisible() && insertEditor != 0;
    const int32_t key = EffectPanelKindKey(type, filterType);
    if (insertPanel_ != nullptr && wanted && insertPanel_->GetPanelKindKey() == key) return false;
    removeInsertPanel();
    if (!wanted) return false;
    EffectPanelChoice choice;
    if (!ChooseEffectPanel(type, EffectPanelHost::Output, 0, choice, filterType)) return false;
    ModuleHost* host = GetHost();
    if (host != nullptr) host->BeginModuleCreation();
    auto* control = new InstEditSubFormCtrl();
    control->SetLocationKind(InstEditModule::kOutputChain);
    control->SetFollowsSelectedBus(false);
    control->SetSlotIndex(selection & 0xFF);
    control->setId(kInsertPanelId);
    control->setFormId(choice.formId);
    control->setFormTypeName(choice.className);
    control->setRect({0, 0, 1, 1});
    control->setLayer(3);
    addControl(control);
    insertPanel_ = control->GetPanel();
    if (insertPanel_ != nullptr) {
        insertPanel_->UpdateAppearance();
        if (choice.setsSubtitle)
            if (auto* subtitle = dynamic_cast<OV::VUX::LabelControl*>(insertPanel_->findControl(kOutputPanelSubtitleId)))
                subtitle->setText(choice.subtitle);
    } else {
        deleteControl(kInsertPanelId);
    }
    if (host != nullptr) host->EndModuleCreation();
    if (insertPanel_ == nullptr) return false;
    insertPanel_->SetPanelKindKey(key);
    const ModuleNotification entry{kOutputEntryBase | channel, 0};
    BroadcastChange(&entry, false);
    return true;
}
