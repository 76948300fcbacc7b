// The panel factories of the edit view: which panel each engine object of
// the edited instrument gets, kept while the object stays what it was and
// replaced or removed when it changes.

#include "tessaroui/editor/InstEdit.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/editor/InstEditModule.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/editor/UpDownMixModule.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/panels/Module.h"
#include "vux/core/src/controls/LabelControl.h"

namespace {

constexpr int32_t kFactorySendLevelsType = 12;
constexpr int32_t kPanelWidth = 633;
constexpr int32_t kFilterSubtitleId = 6;

// Modes 1 to 9 except 4 get the machine form in RebuildEditorPanels; the others, 0 and 4 included,
// get the compact one.
bool isMachineSourceMode(int32_t mode)
{
    return mode >= 1 && mode <= 9 && mode != 4;
}

// Gathers the checks on owner, engine, index and slot in one place, so the updaters below test a
// single pointer. The sign of the index is tested before the engine is asked about it.
BProgram* editedProgramOf(const Module* owner, int32_t programIndex)
{
    BEngineOperations* engine = owner != nullptr ? owner->GetEngine() : nullptr;
    if (engine == nullptr || programIndex < 0 || !engine->IsProgramSlotUsed(programIndex)) return nullptr;
    return engine->GetProgram(programIndex);
}

// Type and filter type of a chain's slot; 0 for an empty one.
void readSlotType(const BParFX* slot, int32_t& type, int32_t& filterType)
{
    type = slot != nullptr ? slot->effectType : BParFX::kNone;
    // The filter settings are read for filter effects only; other types report 0, so whatever
    // their block holds there cannot change the panel key.
    filterType = slot != nullptr && type == BParFX::kFilter ? slot->filter.filterType : 0;
}

} // namespace

// A slot counts as empty both when it has no block and when its block is of type kNone. The count
// picks the form of the send-levels panel, so updateEffectPanel asks for it when keeping a panel
// as well as when making one.
int32_t InstEdit::sendEffectCount() const
{
    const BProgram* program = editedProgramOf(owner_, GetEditedProgram());
    int32_t count = 0;
    for (int32_t s = 0; program != nullptr && s < BProgram::kSendEffectSlots; ++s) {
        const BParFX* slot = program->sendEffects[s];
        if (slot != nullptr && slot->effectType != BParFX::kNone) ++count;
    }
    return count;
}

void InstEdit::removePanel(InstEditModule*& panel)
{
    if (panel == nullptr) return;
    InstEditSubFormCtrl* host = panel->GetHostControl();
    // The caller's pointer is cleared before the control is deleted, so code that runs during the
    // deletion finds null and not a dying panel. The host has to be fetched first, as the panel is
    // the way to it.
    panel = nullptr;
    if (host != nullptr) deleteControl(host->getId());
}

// Brings one effect panel in line with its place: kept when key, slot and form still fit,
// otherwise removed and, if wanted, made again. The reference lets the caller's member follow each
// outcome, ending at null when there is no panel.
void InstEdit::updateEffectPanel(InstEditModule*& panel, const EffectPlace& place)
{
    const bool wanted = place.wanted && place.effectType != BParFX::kNone;
    const int32_t key = EffectPanelKindKey(place.effectType, place.filterType);
    if (panel != nullptr && wanted) {
        // The slot is compared besides the key, so moving to another slot with the same kind of
        // effect still makes a new panel.
        bool keep = panel->GetPanelKindKey() == key && panel->GetSlotIndex() == place.slot;
        // The send-levels panel grows a wider form beyond four send effects.
        if (keep && place.effectType == kFactorySendLevelsType && panel->GetHostControl() != nullptr)
            keep = panel->GetHostControl()->getFormId() == SendLevelsFormId(sendEffectCount());
        // A kept panel is not refreshed here; its contents follow through OnNotification.
        if (keep) return;
    }
    // The old panel must go before the new one is added, because both use place.controlId and
    // controls are found and deleted by id.
    removePanel(panel);
    if (!wanted) return;
    EffectPanelChoice choice;
    // An effect type for which no panel is chosen ends here, with the old panel gone and the
    // pointer null.
    if (!ChooseEffectPanel(place.effectType, place.host, sendEffectCount(), choice, place.filterType)) return;
    {
        ModuleCreationScope creation(owner_ != nullptr ? owner_->GetHost() : nullptr);
        auto* host = new InstEditSubFormCtrl();
        // Location, bus flag and slot are set before addControl, because the panel takes its
        // location from the host and needs it by its first refresh.
        host->SetLocationKind(place.locationKind);
        // A bus panel is stored with the first bus but asks for the selected one at each read.
        // Choosing another bus with the same kind of effect in the same slot therefore keeps the
        // panel and just changes what it shows.
        host->SetFollowsSelectedBus(place.host == EffectPanelHost::Bus);
        host->SetSlotIndex(place.slot);
        host->setId(place.controlId);
        host->setFormId(choice.formId);
        host->setFormTypeName(choice.className);
        host->setRect({0, 0, kPanelWidth, 1});
        host->setLayer(3);
        addControl(host);
        panel = host->GetPanel();
        // A host without a panel is taken out again at once; left in place it would be an empty
        // control that no member points to.
        if (panel == nullptr) {
            deleteControl(place.controlId);
            return;
        }
        panel->UpdateAppearance();
        if (choice.setsSubtitle)
            if (auto* subtitle = dynamic_cast<OV::VUX::LabelControl*>(panel->findControl(kFilterSubtitleId)))
                subtitle->setText(choice.subtitle);
    }
    // Stored only for a finished panel; this is the value the next update compares with.
    panel->SetPanelKindKey(key);
}

void InstEdit::UpdateGroupEffectPanel()
{
    BProgram* program = editedProgramOf(owner_, GetEditedProgram());
    const BGroup* group = program != nullptr ? program->GetGroup(program->activeGroupIdx) : nullptr;
    // The place starts as unwanted, so without a program or group updateEffectPanel removes the
    // panel. The four updaters below rely on the same default.
    EffectPlace place{EffectPanelHost::Group, kGroupEffectId, InstEditModule::kSendChain, -1, 0, 0, false};
    if (group != nullptr) {
        place.slot = group->idxFXBeingEdited;
        readSlotType(group->insertEffects[place.slot], place.effectType, place.filterType);
        place.wanted = group->fxBeingEdited != 0;
    }
    updateEffectPanel(groupEffect_, place);
}

void InstEdit::UpdateInsertEffectPanel()
{
    BProgram* program = editedProgramOf(owner_, GetEditedProgram());
    EffectPlace place{EffectPanelHost::Insert, kInsertEffectId, InstEditModule::kInsertChain, -1, 0, 0, false};
    if (program != nullptr) {
        place.slot = program->idxIFXBeingEdited;
        readSlotType(program->GetMainBus().effects[place.slot], place.effectType, place.filterType);
        // Two flags have to be set: the section must be unfolded and an effect opened in it.
        // Folding the section thus removes the panel but keeps the choice of slot for when it is
        // unfolded.
        place.wanted = program->ifxVisible != 0 && program->ifxBeingEdited != 0;
    }
    updateEffectPanel(insertEffect_, place);
}

void InstEdit::UpdateSendEffectPanel()
{
    BProgram* program = editedProgramOf(owner_, GetEditedProgram());
    EffectPlace place{EffectPanelHost::Send, kSendEffectId, InstEditModule::kSendChain, -1, 0, 0, false};
    if (program != nullptr) {
        place.slot = program->idxSFXBeingEdited;
        readSlotType(program->sendEffects[place.slot], place.effectType, place.filterType);
        place.wanted = program->sfxVisible != 0 && program->sfxBeingEdited != 0;
    }
    updateEffectPanel(sendEffect_, place);
}

void InstEdit::UpdateBusEffectPanel()
{
    BProgram* program = editedProgramOf(owner_, GetEditedProgram());
    EffectPlace place{EffectPanelHost::Bus, kBusEffectId, InstEditModule::kFirstBusChain, -1, 0, 0, false};
    // The bus number is checked before it indexes the buses; outside the range the place stays
    // unwanted and the panel goes.
    if (program != nullptr && program->selectedBus >= 0 && program->selectedBus < BProgram::kBusCount) {
        place.slot = program->busChainEditedSlot;
        readSlotType(program->buses[program->selectedBus].effects[place.slot], place.effectType, place.filterType);
        place.wanted = program->busSectionFlag != 0 && program->busChainEdited != 0;
    }
    updateEffectPanel(busEffect_, place);
}

void InstEdit::UpdateMainEffectPanel()
{
    BProgram* program = editedProgramOf(owner_, GetEditedProgram());
    EffectPlace place{EffectPanelHost::Main, kMainEffectId, InstEditModule::kMainChain, -1, 0, 0, false};
    if (program != nullptr) {
        place.slot = program->masterChainEditedSlot;
        readSlotType(program->GetAuxBus().effects[place.slot], place.effectType, place.filterType);
        place.wanted = program->mainSectionFlag != 0 && program->masterChainEdited != 0;
    }
    updateEffectPanel(mainEffect_, place);
}

void InstEdit::UpdateUpDownMixPanel()
{
    const BProgram* program = editedProgramOf(owner_, GetEditedProgram());
    const bool wanted = program != nullptr && program->upDownMixOpenGroup != 0;
    if (!wanted) removePanel(upDownMix_);
    // There is just one kind of this panel, so an existing one is left alone and no key is needed.
    if (!wanted || upDownMix_ != nullptr) return;
    ModuleCreationScope creation(owner_ != nullptr ? owner_->GetHost() : nullptr);
    auto* host = new InstEditSubFormCtrl();
    host->setId(kUpDownMixId);
    host->setFormId(UpDownMixModule::kFormId);
    host->setFormTypeName(UpDownMixModule::kTypeName);
    host->setRect({0, 0, kPanelWidth, 1});
    host->setLayer(3);
    addControl(host);
    upDownMix_ = host->GetPanel();
    if (upDownMix_ == nullptr) deleteControl(kUpDownMixId);
}

void InstEdit::RebuildEditorPanels()
{
    // The header is updated before the program is looked up, so it also gets its turn when no
    // instrument is edited; the panels are then left as they are.
    UpdateHeader();
    BProgram* program = editedProgramOf(owner_, GetEditedProgram());
    if (program == nullptr) return;
    const BGroup* group = program->GetGroup(program->activeGroupIdx);
    if (sourceHost_ != nullptr && group != nullptr) {
        const int32_t form = isMachineSourceMode(group->sourceMode.sourceMode) ? kMachineSourceForm : kCompactSourceForm;
        // The form is set only when it differs, so a rebuild for some other reason does not
        // replace the source panel.
        if (form != sourceHost_->getFormId()) {
            ModuleCreationScope creation(owner_ != nullptr ? owner_->GetHost() : nullptr);
            sourceHost_->setFormId(form);
        }
    }
    UpdateGroupEffectPanel();
    UpdateRoutingPanels();
    UpdateBusEffectPanel();
    UpdateInsertEffectPanel();
    UpdateSendEffectPanel();
    UpdateMainEffectPanel();
    UpdateModulatorPanels();
    UpdateUpDownMixPanel();
}

// Takes down the panels bound to the edited instrument. The hosts of the source, mapping and wave
// sections are not deleted here; detached editors are put back first.
void InstEdit::RemoveEditorPanels()
{
    if (mapDetached_) SetMappingEditorDetached(false);
    if (waveDetached_) SetWaveEditorDetached(false);
    // Unlike endNavigation this also drops the recorded parameter and modulator, so Back cannot
    // jump to an end that belonged to the panels removed here.
    navigation_ = {};
    // The list holds the addresses of the members, so removePanel clears the members themselves
    // and not copies.
    for (InstEditModule** panel : {&groupEffect_, &busEffect_, &insertEffect_, &sendEffect_, &mainEffect_, &upDownMix_})
        removePanel(*panel);
    for (InstEditModule*& panel : modulators_) removePanel(panel);
    for (int32_t category = 0; category < kRoutingCategories; ++category) removeRoutingPanels(category);
}
