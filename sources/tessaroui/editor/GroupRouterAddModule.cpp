/*
 * Turns a pick in the source menu into a modulation edit on the engine's program. Opening the menu
 * refills it through the virtual FillSourceMenu; a value change then reads the picked item, clears
 * the selection and hands the item's id to applyCommand, which unpacks it and calls the matching
 * edit. The base class holds this flow, and the subclasses supply the object and target a new
 * modulation aims at. The group is looked up again at each question, so the answers follow the
 * edited slot and its current type. Target 0 is the shared sign for nothing to modulate: it
 * disables the menu and also stops applyCommand.
 */
#include "tessaroui/editor/GroupRouterAddModule.h"
#include "tessaroui/editor/GroupRouterModule.h"

#include "engine/editing/ModulationSourceEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "uia/BMessage.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/menus/PopupMenu.h"

namespace {

// Values of the command's bits 16 to 23 that applyCommand tells apart; a command with another
// value there is taken as an external source.
constexpr int32_t kRouterNewModulator = 1;
constexpr int32_t kRouterExistingModulator = 5;
// Compared with the effect's type in GroupRouterAddModuleFX::GetDefaultTarget, the one type there
// whose target depends on the rest of the program.
constexpr int32_t kRouterSendLevelsType = 12;
// Starts of two runs of target numbers: send slot s becomes 103 + s and bus b becomes 111 + b.
constexpr int32_t kRouterFirstSendLevel = 103;
constexpr int32_t kRouterFirstSideChain = 111;
constexpr int32_t kRouterInsertSideChain = 127;
constexpr int32_t kRouterMessageInformation = 4;
constexpr int32_t kRouterMessageOk = 0;

// Null without an engine, with a negative program index or when the program is not found, so
// callers test the result. The group belongs to the engine's program and is not copied.
const BGroup* routedGroupOf(const InstEditModule& row)
{
    BEngineOperations* engine = row.GetEngine();
    const BProgram* program = engine != nullptr && row.GetProgramIndex() >= 0 ? engine->GetProgram(row.GetProgramIndex())
                                                                              : nullptr;
    return program != nullptr ? program->GetGroup(row.GetGroupIndex()) : nullptr;
}

int32_t filterDefaultRouterTarget(int32_t subtype)
{
    // The single subtypes have to come before the range test: 66, 67 and 82 lie within 2 to 83 and
    // would otherwise end at 27. Subtypes 0, 1 and 84 give 34, while 40 gives 27.
    if (subtype == 66 || subtype == 67) return 30;
    if (subtype == 82) return 50;
    if (subtype < 2 || subtype > 83) return 34;
    return 27;
}

} // namespace

void GroupRouterAddModule::initialize()
{
    // A repeated call must not attach the menu or subscribe again.
    if (isInitialised()) return;
    InstEditModule::initialize();
    // Attached before the refresh below, which returns at once while menu_ is null.
    AttachControl(menu_, kMenuId);
    ApplyDefaultLocationStyle();
    Subscribe(kNotificationPass);
    RefreshFromEngine();
}

void GroupRouterAddModule::FillSourceMenu(OV::VUX::PopupMenu& menu)
{
    // -1 stands for no modulator as the target; GroupRouterAddModuleIntMod passes its slot in this
    // place.
    FillModulationSourceMenu(menu, false, -1);
}

void GroupRouterAddModule::RefreshFromEngine()
{
    if (!CanRefreshNow() || menu_ == nullptr || GetEngine() == nullptr) return;
    FillSourceMenu(menu_->GetPopupMenu());
    menu_->SyncFromMenu();
    // Asked at each refresh, because the default target changes with the effect or modulator in
    // the slot.
    menu_->setEnabled(GetDefaultTarget() != 0);
}

OV::VUX::PopupMenu* GroupRouterAddModule::AddModulationAssignment()
{
    // The choice can sit in a submenu, and selectedIndex counts within the menu that holds it, so
    // the item is looked up in that menu and not in the top one.
    OV::VUX::PopupMenu* chosen = menu_ != nullptr ? menu_->GetPopupMenu().findMenuWithSelection() : nullptr;
    if (chosen == nullptr) return nullptr;
    const OV::VUX::PopupMenu::Item* item = chosen->getItem(chosen->selectedIndex());
    if (item == nullptr) return chosen;
    // The id is copied before the selection goes, so nothing below needs the item. Clearing before
    // the edit keeps a later call from finding the same choice and adding the modulation twice.
    const auto command = static_cast<int32_t>(item->id);
    chosen->clearSelection();
    applyCommand(command);
    return chosen;
}

void GroupRouterAddModule::applyCommand(int32_t command)
{
    BEngineOperations* engine = GetEngine();
    const int32_t target = GetDefaultTarget();
    // Target 0 modulates nothing; a modulator made for it would only hold a slot.
    if (engine == nullptr || target == 0 || command < 0) return;
    const int32_t program = GetProgramIndex();
    const int32_t group = GetGroupIndex();
    const int32_t object = GetTargetObject();
    // Command layout: the branch in bits 16 to 23, two arguments in bits 8 to 15 and 0 to 7.
    // 0x010203 makes a new modulator from 2 and 3; 0x050300 routes existing modulator 3. The
    // default branch passes the command on whole.
    switch ((command >> 16) & 0xFF) {
    case kRouterExistingModulator:
        // A negative result means that nothing was routed: the user gets the message, and the
        // return skips the notification below.
        if (RouteExistingModulator(*engine, program, group, (command >> 8) & 0xFF, target, object, false) < 0) {
            BMessage::ShowMessageBox("", kNoTargetsLeft, kRouterMessageInformation, kRouterMessageOk, 0);
            return;
        }
        break;
    case kRouterNewModulator:
        AddInternalModulationSource(*engine, program, group, (command >> 8) & 0xFF, command & 0xFF, target, object);
        break;
    default:
        // The controller number 1 serves a MIDI controller source until its row sets another.
        AddExternalModulationSource(*engine, program, group, command, 1, target, object, false);
        break;
    }
    NotifyFormManager(nullptr, true);
}

bool GroupRouterAddModule::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (controlId != kMenuId || menu_ == nullptr) return false;
    if (code == ButtonMenuControl2::kOpeningNotice) {
        RefreshFromEngine();
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    AddModulationAssignment();
    return true;
}

int32_t GroupRouterAddModuleFX::GetTargetObject() const
{
    // Read from the group at each call, so the row follows the slot being edited. The index is not
    // range-checked here; GetDefaultTarget does that before using it.
    const BGroup* group = routedGroupOf(*this);
    return group != nullptr ? group->idxFXBeingEdited : -1;
}

int32_t GroupRouterAddModuleFX::GetDefaultTarget() const
{
    const BGroup* group = routedGroupOf(*this);
    const int32_t slot = GetTargetObject();
    // A missing group, a slot out of range and an empty slot all end as kNone, which gives target
    // 0.
    const BParFX* effect = group != nullptr && slot >= 0 && slot < BGroup::kInsertEffectSlots ? group->insertEffects[slot]
                                                                                              : nullptr;
    switch (effect != nullptr ? effect->effectType : BParFX::kNone) {
    case 5: return 61;
    case 6: return 98;
    case 7: return 89;
    case BParFX::kFilter: return filterDefaultRouterTarget(effect->filter.filterType);
    case 9: return 92;
    case 10: return 86;
    case 11: return 58;
    // The first send slot holding an effect wins, then the first bus that takes a side chain, then
    // the main bus. With slot 0 empty and slot 1 filled the target is 103 + 1 = 104. If none fits,
    // the result is 0.
    case kRouterSendLevelsType: {
        BEngineOperations* engine = GetEngine();
        BProgram* program = engine != nullptr ? engine->GetProgram(GetProgramIndex()) : nullptr;
        if (program == nullptr) return 0;
        for (int32_t s = 0; s < BProgram::kSendEffectSlots; ++s)
            if (const BParFX* send = program->sendEffects[s]; send != nullptr && send->effectType != BParFX::kNone)
                return kRouterFirstSendLevel + s;
        for (int32_t b = 0; b < BProgram::kBusCount; ++b)
            if (GroupRouterModule::TakesSideChain(program->buses[b])) return kRouterFirstSideChain + b;
        return GroupRouterModule::TakesSideChain(program->GetMainBus()) ? kRouterInsertSideChain : 0;
    }
    case 13: return 66;
    case 22: return 55;
    case 24: return 81;
    case 27: return 69;
    default: return 0;
    }
}

int32_t GroupRouterAddModuleIntMod::GetDefaultTarget() const
{
    const BGroup* group = routedGroupOf(*this);
    const int32_t slot = GetTargetObject();
    const BParInternalMod* modulator =
        group != nullptr && slot >= 0 && slot < BGroup::kInternalModulators ? group->internalModulators[slot] : nullptr;
    // The two cyclic kinds share one target, whereas an envelope is told apart by its type. A kind
    // or envelope type not listed gives 0 and so disables the menu.
    switch (modulator != nullptr ? modulator->modulatorKind : BParInternalMod::kNone) {
    case BParInternalMod::kLFO:
    case BParInternalMod::kStepModulator: return 22;
    case BParInternalMod::kEnvelope:
        switch (modulator->env.envelopeType) {
        case BParEnv::kAHDSR: return 174;
        case BParEnv::kZQ3: return 196;
        case BParEnv::kDBD: return 181;
        default: return 0;
        }
    default: return 0;
    }
}

void GroupRouterAddModuleIntMod::FillSourceMenu(OV::VUX::PopupMenu& menu)
{
    const BGroup* group = routedGroupOf(*this);
    const int32_t slot = GetTargetObject();
    const BParInternalMod* modulator =
        group != nullptr && slot >= 0 && slot < BGroup::kInternalModulators ? group->internalModulators[slot] : nullptr;
    // Must use the same slot as GetDefaultTarget, so that the sources offered suit the modulator
    // that will be modulated. For other kinds the slot goes along for the cycle check.
    if (modulator != nullptr && modulator->modulatorKind == BParInternalMod::kEnvelope)
        FillMidiLearnMenu(menu, false);
    else
        FillModulationSourceMenu(menu, false, slot);
}
