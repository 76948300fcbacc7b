// The modulator panels of the edit view: one per modulator of the selected
// group that has a target, under the modulation section's title bar while
// the section is open. A panel stays while its modulator keeps its form and
// is replaced when the kind, LFO shape or envelope type asks for another.

#include "tessaroui/editor/InstEdit.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/editor/GroupEnvelopeModules.h"
#include "tessaroui/editor/GroupGlideModule.h"
#include "tessaroui/editor/GroupLFOModule.h"
#include "tessaroui/editor/GroupStepModModule.h"
#include "tessaroui/editor/GroupZQ3Module.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/panels/Module.h"

namespace {

constexpr int32_t kModulatorPanelWidth = 633;

// A form id of 0 means no panel, which is what a default-constructed choice says.
struct ModulatorPanelChoice {
    const char* className = nullptr;
    int32_t formId = 0;
};

// No panel for an LFO shape past 6, an unknown envelope type or a step
// modulator of another mode.
ModulatorPanelChoice chooseModulatorPanel(const BParInternalMod& modulator)
{
    switch (modulator.modulatorKind) {
    case BParInternalMod::kLFO:
        // Shapes 0 to 4 share one form, 5 and 6 the other; shape 7 or a negative one gets no
        // panel.
        if (modulator.lfo.waveform >= 0 && modulator.lfo.waveform <= 4)
            return {GroupLFOModule::kTypeName, GroupLFOModule::kFormId};
        if (modulator.lfo.waveform == 5 || modulator.lfo.waveform == 6)
            return {GroupLFOMultiModule::kTypeName, GroupLFOMultiModule::kFormId};
        return {};
    case BParInternalMod::kEnvelope:
        switch (modulator.env.envelopeType) {
        case BParEnv::kAHDSR: return {GroupAHDSRModule::kTypeName, GroupAHDSRModule::kFormId};
        case BParEnv::kZQ3: return {GroupZQ3Module::kTypeName, GroupZQ3Module::kFormId};
        case BParEnv::kDBD: return {GroupDBDModule::kTypeName, GroupDBDModule::kFormId};
        default: return {};
        }
    case BParInternalMod::kStepModulator:
        if (modulator.arp.mode == 0) return {GroupStepModModule::kTypeName, GroupStepModModule::kFormId};
        return {};
    case BParInternalMod::kEnvelopeFollower: return {GroupEnvFModule::kTypeName, GroupEnvFModule::kFormId};
    case BParInternalMod::kGlide: return {GroupGlideModule::kTypeName, GroupGlideModule::kFormId};
    default: return {};
    }
}

} // namespace

InstEditModule* InstEdit::GetModulatorPanel(int32_t slot) const
{
    // The bound also limits the index into modulators_, which has 16 entries.
    return slot >= 0 && slot < BGroup::kInternalModulators ? modulators_[slot] : nullptr;
}

// Compares each slot's wanted form with the panel it has and creates, replaces or removes only
// where they differ. It does not position anything; Layout stacks the panels afterwards.
void InstEdit::UpdateModulatorPanels()
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t programIndex = GetEditedProgram();
    const BProgram* program = engine != nullptr && programIndex >= 0 ? engine->GetProgram(programIndex) : nullptr;
    const BGroup* group = program != nullptr ? program->GetGroup(program->activeGroupIdx) : nullptr;
    const bool shown = program != nullptr && program->modVisible != 0;
    for (int32_t slot = 0; slot < BGroup::kInternalModulators; ++slot) {
        // A reference, so removing or making a panel below updates the array entry itself.
        InstEditModule*& panel = modulators_[slot];
        // A closed section or a missing group gives null for every slot, which leaves the choice
        // empty and removes the panels that exist.
        const BParInternalMod* modulator = shown && group != nullptr ? group->internalModulators.Get(slot) : nullptr;
        ModulatorPanelChoice choice;
        if (modulator != nullptr && modulator->modulatorKind != BParInternalMod::kNone && modulator->HasAssignedTarget())
            choice = chooseModulatorPanel(*modulator);
        // An LFO going from shape 2 to 4 keeps its panel, as both ask for the same form id; going
        // to shape 5 asks for the multi form instead.
        if (panel != nullptr && choice.formId != 0 && panel->GetPanelKindKey() == choice.formId) continue;
        removePanel(panel);
        if (choice.formId == 0) continue;
        // Lives until the end of this pass, so it covers addControl, during which the panel is
        // made. A nonzero form id implies a program, and so an owner.
        ModuleCreationScope creation(owner_->GetHost());
        auto* host = new InstEditSubFormCtrl();
        // Slot, ids and form type are set before addControl, because the panel is made from them
        // there and fetched right after it.
        host->SetSlotIndex(slot);
        host->setId(kModulatorPanelBaseId + slot);
        host->setFormId(choice.formId);
        host->setFormTypeName(choice.className);
        host->setRect({0, 0, kModulatorPanelWidth, 1});
        host->setLayer(3);
        addControl(host);
        panel = host->GetPanel();
        // Without a panel the new host is deleted again by its id, so no empty control remains.
        // The slot stays null and the next update tries once more.
        if (panel == nullptr) {
            deleteControl(kModulatorPanelBaseId + slot);
            continue;
        }
        // The key that the next update compares; without it the panel would not be recognised and
        // would be rebuilt.
        panel->SetPanelKindKey(choice.formId);
    }
}
