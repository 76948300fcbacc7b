/*
 * Turns key presses and control notices of the edit view's strip into changes on the edited
 * program or steps in its undo history. The program index is read afresh from the engine through
 * the owner each time, so nothing here goes stale when another instrument is edited. Group choices
 * and history steps queue a notification with the program index for the rest of the interface,
 * while Refresh and UpdateGroupMenu bring the strip itself up to date. The control pointers are
 * found in initialize and may stay null, so the code checks them before use.
 */
#include "tessaroui/frontend/MultiControlsEditForm.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BAppSettings.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/UndoRedoDialog.h"
#include "tessaroui/panels/GroupCommands.h"
#include "tessaroui/panels/EndTextEditing.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/TranslateText.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/MenuEntry.h"

#include <memory>
#include <string>

namespace {

// Hiding and disabling go together, and a control the form does not have is passed over.
void editStripShow(OV::VUX::Control* control, bool shown)
{
    if (control == nullptr) return;
    control->setVisible(shown);
    control->setEnabled(shown);
}

} // namespace

void MultiControlsEditForm::initialize()
{
    Form::initialize();
    groupMenu_ = dynamic_cast<ButtonMenuControl2*>(findControlOfType(kGroupMenuId, ButtonMenuControl2::kTypeName));
    editAll_ = dynamic_cast<OV::VUX::SwitchControl*>(findControlOfType(kEditAllId, OV::VUX::SwitchControl::kTypeName));
    editedLabel_ = dynamic_cast<OV::VUX::LabelControl*>(findControlOfType(kEditedLabelId, OV::VUX::LabelControl::kTypeName));
    // The caption is the active group's name, set from the instrument on
    // every refresh (a caption following the last choice would blank it).
    if (groupMenu_ != nullptr) groupMenu_->addListener(this);
    // Ids without a switch on the form are skipped. The listener is what brings the notices to
    // onControlEvent, so a new switch needs its id here as well as a case there.
    for (const int32_t id : {kEditAllId, kUndoId, kUndoListId, kPreviousInstrumentId, kQuickSaveId, kNextInstrumentId,
                             kRedoId, kRedoListId, kUndoOffId, kRedoOffId})
        if (OV::VUX::Control* control = findControlOfType(id, OV::VUX::SwitchControl::kTypeName)) control->addListener(this);
}

// Gives -1 without an owner or engine, the same value that stands for no edited instrument, so
// callers need just one test for a negative index.
int32_t MultiControlsEditForm::editedProgram() const
{
    const BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    return engine != nullptr ? engine->GetEditedProgram() : -1;
}

void MultiControlsEditForm::Refresh()
{
    // Read on each refresh because the setting can change outside this form. The two sets of
    // switches are exact opposites: either the off pair shows or the four undo and redo switches
    // do.
    const bool undoOff = BAppSettings::Get().disableUndo;
    editStripShow(findControl(kUndoOffId), undoOff);
    editStripShow(findControl(kRedoOffId), undoOff);
    for (const int32_t id : {kUndoId, kRedoId, kUndoListId, kRedoListId}) editStripShow(findControl(id), !undoOff);
    UpdateGroupMenu();
}

void MultiControlsEditForm::UpdateGroupMenu()
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t edited = editedProgram();
    BProgram* program = engine != nullptr && edited >= 0 ? engine->GetProgram(edited) : nullptr;
    // Without an edited program the menu, label and caption keep what they last showed.
    if (program == nullptr || groupMenu_ == nullptr) return;
    EasyPopupMenuControl& menu = groupMenu_->getMenu();
    menu.clearMenu();
    const int32_t count = program->GetGroupCount();
    int32_t selected = 0;
    for (int32_t g = 0; g < count; ++g) {
        const BGroup* group = program->GetGroups()[size_t(g)];
        // The entry's id is the group's index, which the group menu case of onControlEvent reads
        // back to pick the group.
        menu.addEntry({}, group->name, {}, g);
        if (group->selectedForEdit != 0) ++selected;
    }
    // The commands on the groups follow the groups, under ids no group has.
    menu.addMenuEntry({}, std::make_unique<OV::VUX::DETAIL::SeparatorMenuEntry>());
    AddGroupCommandMenu(menu, {}, kGroupCommandIdBase);
    // The count test keeps an instrument without groups from passing as fully selected, since 0 ==
    // 0 would hold.
    const bool all = count > 0 && selected == count;
    if (editedLabel_ != nullptr) {
        // With three groups, three selected give "All", two give "Multiple" and one gives "Group".
        // A sole group that is selected still reads "Group" in the plain font, although the
        // edit-all switch below goes on.
        editedLabel_->setFontId(selected > 1 ? kLitFont : kPlainFont);
        const std::string text = TranslateText(selected > 1 ? (all ? "All" : "Multiple") : "Group");
        if (editedLabel_->getText() != text) editedLabel_->setText(text);
    }
    if (editAll_ != nullptr) editAll_->setState(all ? 1 : 0);
    // The active index may lie outside the list, for instance when there are no groups; the
    // caption is then empty.
    const int32_t active = program->activeGroupIdx;
    const std::string caption = active >= 0 && active < count ? program->GetGroups()[size_t(active)]->name : std::string();
    if (groupMenu_->getText() != caption) groupMenu_->setText(caption);
}

bool MultiControlsEditForm::PromptEnableUndo()
{
    const std::string text = TranslateText(kEnableUndoQuestion);
    // No is the default button, and any answer but Yes leaves the setting and the histories
    // untouched.
    if (OV::GP::showMessageBox(text.c_str(), text.size(), OV::GP::kButtonsYesNo, OV::GP::kButtonNo,
                               OV::GP::kIconWarning, nullptr) != OV::GP::kButtonYes)
        return false;
    // The answer turns it on here; the options' Handling page switches it too.
    BAppSettings::Get().disableUndo = false;
    // The instruments loaded meanwhile have no history yet: each starts
    // from what it is now.
    if (BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr)
        engine->UndoSteps().ResetUndoHistory(-1);
    // Swaps the off switches for the real undo and redo ones, now that the setting has changed.
    Refresh();
    return true;
}

// Negative steps undo and positive ones redo, so -1 is one undo and 3 is three redos. Zero steps,
// no edited program or a step the engine turns down give false and queue nothing.
bool MultiControlsEditForm::StepHistory(int32_t steps)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t edited = editedProgram();
    if (engine == nullptr || edited < 0 || steps == 0 || !engine->UndoSteps().UndoRedo(edited, steps)) return false;
    if (ModuleHost* host = owner_->GetHost()) host->QueueNotification({edited, 0}, nullptr);
    return true;
}

bool MultiControlsEditForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kKeyDown && record != nullptr && isVisible() && owner_ != nullptr) {
        const uint32_t code = static_cast<const OV::UIA::KeyRecord*>(record)->key;
        const uint32_t key = code & OV::UIA::kKeyPartMask;
        // All three modifiers are masked and compared with Ctrl alone, so Ctrl+Shift+Z is not
        // taken here and goes on to the form.
        const bool ctrlOnly = (code & (OV::UIA::kKeyCtrl | OV::UIA::kKeyShift | OV::UIA::kKeyAlt)) == OV::UIA::kKeyCtrl;
        if (ctrlOnly && (key == 'Z' || key == 'z' || key == 'Y' || key == 'y')) {
            if (BAppSettings::Get().disableUndo)
                PromptEnableUndo();
            else
                StepHistory(key == 'Z' || key == 'z' ? -1 : 1);
            // The key counts as handled even when there was nothing to step or the question was
            // answered with No.
            return true;
        }
        TessaroFormManager* manager = owner_->GetFormManager();
        // A bare Escape leaves the edit view, but not while a popup is shown. An edited program of
        // 0 or more also proves that the engine exists, which the next call relies on.
        if (key == OV::UIA::kKeyEsc && (code & ~OV::UIA::kKeyPartMask) == 0 && editedProgram() >= 0 &&
            (manager == nullptr || !manager->isPopupShown())) {
            // The edited program is cleared first, so anything that asks the engine during the
            // steps below already finds none.
            owner_->GetEngine()->SetEditedProgram(-1);
            if (manager != nullptr) {
                EndTextEditingInContainer(*manager, nullptr);
                if (RackContainerForm* rack = manager->GetRackContainer()) rack->UpdateLayout();
            }
            if (ModuleHost* host = owner_->GetHost()) host->QueueNotification({-1, 0}, nullptr);
            return true;
        }
    }
    return Form::onEvent(event, record, extra);
}

bool MultiControlsEditForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code == OV::VUX::ControlNotice::kGestureBegan || code == OV::VUX::ControlNotice::kGestureEnded) return false;
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (engine == nullptr) return false;
    // The menu is rebuilt as it opens, so it lists the groups as they are now.
    if (controlId == kGroupMenuId && code == ButtonMenuControl2::kOpeningNotice) {
        UpdateGroupMenu();
        return false;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    const int32_t edited = editedProgram();
    BProgram* program = edited >= 0 ? engine->GetProgram(edited) : nullptr;
    ModuleHost* host = owner_->GetHost();
    const auto changed = [&] {
        UpdateGroupMenu();
        if (host != nullptr) host->QueueNotification({edited, 0}, nullptr);
    };
    switch (controlId) {
    case kEditAllId: {
        if (program == nullptr || editAll_ == nullptr) return true;
        const bool all = editAll_->getState() == 1;
        // With four groups and group 1 active, switching on selects all four, and switching off
        // leaves just group 1.
        for (int32_t g = 0; g < program->GetGroupCount(); ++g)
            program->GetGroups()[size_t(g)]->selectedForEdit = all || g == program->activeGroupIdx ? 1 : 0;
        changed();
        return true;
    }
    case kGroupMenuId: {
        const auto* choice = static_cast<const ButtonMenuChoiceRecord*>(data);
        if (program == nullptr || groupMenu_ == nullptr || choice == nullptr || choice->trigger.event == nullptr)
            return true;
        const int32_t group = getEventEntryId(
            groupMenu_->getMenu(), *static_cast<const OV::VUX::MenuPathNoticeRecord*>(choice->trigger.event));
        // Must come before the range test below, which would drop these ids as groups that do not
        // exist. Id 100002, for example, runs command 2. The command may change the groups, so the
        // menu is built again and the program pointer is not used afterwards.
        if (group >= kGroupCommandIdBase) {
            RunGroupCommand(group - kGroupCommandIdBase, *owner_, edited);
            UpdateGroupMenu();
            return true;
        }
        if (group < 0 || group >= program->GetGroupCount()) return true;
        program->activeGroupIdx = group;
        for (int32_t g = 0; g < program->GetGroupCount(); ++g)
            program->GetGroups()[size_t(g)]->selectedForEdit = g == group ? 1 : 0;
        // Called once the active index and the selection flags agree, so the engine follows the
        // finished choice.
        engine->FollowEditedGroup();
        changed();
        return true;
    }
    case kUndoId: StepHistory(-1); return true;
    case kRedoId: StepHistory(1); return true;
    case kUndoListId:
    case kRedoListId:
        // The index is tested first, so no dialog opens without an edited instrument. The dialog's
        // result goes to StepHistory as it is, sign included.
        if (edited >= 0) StepHistory(ShowUndoRedoDialog(getResourceManager(), edited, controlId == kRedoListId));
        return true;
    case kUndoOffId:
    case kRedoOffId:
        // Asks only if undo is still off, as the setting may have been switched elsewhere since
        // the last refresh.
        if (BAppSettings::Get().disableUndo) PromptEnableUndo();
        return true;
    case kQuickSaveId:
        // Splits the rack-wide program index into slot and program within it: 2 * kProgramsPerSlot
        // gives slot 2, program 0.
        if (edited >= 0) owner_->QuickSaveInstrument(edited / BBank::kProgramsPerSlot, edited % BBank::kProgramsPerSlot);
        return true;
    case kPreviousInstrumentId:
    case kNextInstrumentId: owner_->EditNeighbourInstrument(controlId == kNextInstrumentId); return true;
    default: return false;
    }
}
