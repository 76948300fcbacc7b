/*
 * Shows one modulation assignment of a group and writes the user's changes back to the engine. The
 * slot index picks the source block, internal ones first and external ones after them, and the
 * location kind picks the assignment within it. GetAssignment resolves both afresh, and its null
 * result tells refreshes and handlers that there is nothing to show or edit. Control notices enter
 * through onControlEvent, which writes a parameter or calls an engine edit; where the change
 * alters what the row shows, RefreshFromEngine and notifyProgram follow. The refresh also sets the
 * row's height, since the rescaler area can be folded away.
 */
#include "tessaroui/editor/GroupRouterModule.h"

#include "engine/editing/MidiExports.h"
#include "engine/editing/ModulationSourceEdits.h"
#include "engine/editing/ModulationTableImport.h"
#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/parameters/ModulationTargetIds.h"
#include "formats/files/BPath.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/editor/GroupIntModBaseModule.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/CurveEditor.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/StepEditor.h"
#include "tessaroui/widgets/ValueEditEventInfo.h"
#include "tessaroui/widgets/ValueEditEx.h"
#include "tessaroui/widgets/ValueEditSubFormBase.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "uia/BMessage.h"
#include "vux/core/src/frames/WindowingFrame.h"

#include <cstdio>
#include <initializer_list>

namespace {

constexpr int32_t kSecondControllerParameter = 693;
constexpr int32_t kStartValueParameter = 694;
constexpr int32_t kTargetParameter = 697;
// 702 carries the value of one step, while 703 is sent with value 0 and the same kind of packed
// index.
constexpr int32_t kTableValueParameter = 702;
constexpr int32_t kTableRecomputeParameter = 703;
// Tells the engine the assignment's shape changed.
constexpr int32_t kShapeChangedParameter = 705;
constexpr int32_t kTableModeParameter = 706;
// 702's index: the step, plus the assignment in the upper half.
constexpr int32_t kTableAssignmentStride = 65536;
constexpr int32_t kRescalerPresetType = 3;
// Shown with the area, hidden when it collapses; the editors by mode.
constexpr int32_t kRescalerAreaControls[] = {GroupRouterModule::kRescalerAreaId, GroupRouterModule::kRescalerActiveId,
                                             GroupRouterModule::kTableModeSwitchId, 28,
                                             GroupRouterModule::kRescalerPresetMenuId};

// One entry per value edit, from which initialize sets caption and limits in a single loop. An
// edit the form does not have is passed over.
struct RouterEditRange {
    int32_t id;
    const char* caption;
    int32_t minimum, maximum;
};
constexpr RouterEditRange kRouterEditRanges[] = {
    {GroupRouterModule::kSmoothingEditId, "smooth", -4999, 4999},
    {GroupRouterModule::kControllerEditId, "CC#", 0, 127},
    {GroupRouterModule::kStartValueEditId, "start", -1, 127},
    {GroupRouterModule::kSecondControllerEditId, "value", 0, 1000},
};

const BParModBase* routedBlockOf(const BGroup& group, int32_t slot)
{
    // One slot number covers both kinds of block: below kFirstExternalSlot it is an internal
    // index, and from there on the external index is the slot minus that constant, so
    // kFirstExternalSlot itself is external modulator 0.
    if (slot < 0 || slot >= BGroup::kModulatorSlots) return nullptr;
    if (slot < GroupRouterModule::kFirstExternalSlot) return group.internalModulators.Get(slot);
    return group.externalModulators.Get(slot - GroupRouterModule::kFirstExternalSlot);
}

bool isRoutedBlockActive(const BParModBase& block, bool external)
{
    // An assigned target is not enough: the block also needs a real source. The external flag must
    // match the block's actual type, because the casts below check nothing.
    if (!block.HasAssignedTarget()) return false;
    if (!external) return static_cast<const BParInternalMod&>(block).modulatorKind != BParInternalMod::kNone;
    const auto& source = static_cast<const BParExternalMod&>(block);
    return (source.sourceClass == BParExternalMod::kSource && source.sourceKind != BParExternalMod::kNoSource) ||
           source.sourceClass == BParExternalMod::kOtherClass;
}

} // namespace

// Packs the identity of a block's source into one number. 0 is kept for a null block, since the
// marks 0x100 and 0x200 make the key of an existing block non-zero.
int32_t GroupRouterModule::RoutingKey(const BParModBase* block, bool external)
{
    if (block == nullptr) return 0;
    if (!external) {
        // The type code holds the kind in bits 8 to 15 and the subtype below. Code 0x0203 becomes
        // 0x010203, unless the kind is the envelope follower, whose subtype is dropped so that all
        // followers share one key.
        const int32_t code = static_cast<const BParInternalMod*>(block)->GetTypeCode();
        const int32_t kind = (code >> 8) & 0xFF;
        return ((kind | 0x100) << 8) | (kind == BParInternalMod::kEnvelopeFollower ? 0 : code & 0xFF);
    }
    const auto* source = static_cast<const BParExternalMod*>(block);
    // Controllers and script values need their number in the key, or two different ones would look
    // alike. It lands in the top byte: controller 7 contributes 0x07000000. Other sources leave
    // that byte 0.
    int32_t extra = 0;
    if (source->sourceKind == BParExternalMod::kController) extra = source->controllerNumber & 0xFF;
    else if (source->sourceKind == BParExternalMod::kScriptValue) extra = source->scriptValueIndex & 0xFF;
    return (((extra << 16) | source->sourceClass | 0x200) << 8) | (source->sourceKind & 0xFF);
}

// Visibility and enabled state move together, so a hidden control takes no input. Showing
// therefore enables as well, and a caller that wants a visible but disabled control has to disable
// it afterwards. An id the form lacks is ignored.
void GroupRouterModule::showControl(int32_t id, bool shown)
{
    if (OV::VUX::Control* control = findControl(id)) {
        control->setVisible(shown);
        control->setEnabled(shown);
    }
}

// Walks from engine to program, group and slot on each call and gives null at the first gap. The
// block stays the group's own, so do not hold the pointer across an edit that can remove or
// replace it.
const BParModBase* GroupRouterModule::routedBlock() const
{
    BEngineOperations* engine = GetEngine();
    const BProgram* program = engine != nullptr && GetProgramIndex() >= 0 ? engine->GetProgram(GetProgramIndex()) : nullptr;
    const BGroup* group = program != nullptr ? program->GetGroup(GetGroupIndex()) : nullptr;
    return group != nullptr ? routedBlockOf(*group, GetSlotIndex()) : nullptr;
}

const BModAssignment* GroupRouterModule::GetAssignment() const
{
    const BParModBase* block = routedBlock();
    const int32_t index = GetLocationKind();
    // The index is held against the block's count and the array's size, so even a count above
    // kMaxAssignments cannot lead past the array.
    if (block == nullptr || !isRoutedBlockActive(*block, isExternal()) || index < 0 || index >= block->assignmentCount ||
        index >= BParModBase::kMaxAssignments)
        return nullptr;
    return &block->assignments[index];
}

int32_t GroupRouterModule::ShownTarget(const BModAssignment& assignment)
{
    // Both conditions are needed: kind 21 without the flag stays 21, and the flag on another kind
    // changes nothing. The result serves to select the entry in the target menu, not as the stored
    // kind.
    return assignment.targetKind == 21 && (assignment.flags & BModAssignment::kFlagPresentedAs224) != 0
               ? 224
               : assignment.targetKind;
}

int32_t GroupRouterModule::externalClass() const
{
    // isExternal is asked before the cast, which would misread an internal block. 0 stands for an
    // internal or missing block.
    const auto* source = isExternal() ? static_cast<const BParExternalMod*>(routedBlock()) : nullptr;
    return source != nullptr ? source->sourceClass : 0;
}

// For external rows only: the engine is given the external index counted from 0, which would be
// negative for an internal slot. arrangeSourceControls and refreshSourceControls therefore check
// externalClass before they call this.
int32_t GroupRouterModule::readSourceParameter(int32_t parameterId) const
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return 0;
    BParameterCell cell;
    engine->GetEngineParameter(&cell, GetProgramIndex(), parameterId, kValueNormalized,
                               GetSlotIndex() - kFirstExternalSlot, GetGroupIndex(), GetLocationKind());
    return cell.GetInt();
}

void GroupRouterModule::initialize()
{
    if (isInitialised()) return;
    InstEditModule::initialize();
    // Only the menus are kept in members; the other controls are attached through locals and
    // looked up again by id where they are needed.
    ComboFader* fader = nullptr;
    AttachControl(fader, kIntensityFaderId);
    OV::VUX::SwitchControl* invert = nullptr;
    AttachControl(invert, kInvertSwitchId);
    if (AttachControl(targetMenu_, kTargetMenuId)) targetMenu_->SetCaptionFollowsSelection(true);
    AttachControl(sourceMenu_, kSourceMenuId);
    if (sourceMenu_ != nullptr) sourceMenu_->SetCaptionFollowsSelection(true);
    for (const RouterEditRange& range : kRouterEditRanges) {
        ValueEditEx* edit = nullptr;
        if (AttachControl(edit, range.id)) edit->SetRange(range.caption, range.minimum, range.maximum, 1);
    }
    OV::VUX::SwitchControl* rescalerSwitch = nullptr;
    AttachControl(rescalerSwitch, kRescalerSwitchId);
    OV::VUX::SwitchControl* active = nullptr;
    AttachControl(active, kRescalerActiveId);
    OV::VUX::SwitchControl* tableMode = nullptr;
    AttachControl(tableMode, kTableModeSwitchId);
    StepEditor* table = nullptr;
    // The step count has to equal the table's size, because refreshRescaler sets one step per
    // table entry.
    if (AttachControl(table, kTableEditorId)) table->SetStepCount(BModTable::kSize);
    CurveEditor* curve = nullptr;
    AttachControl(curve, kCurveEditorId);
    // Left empty here; its entries are built when the menu first opens.
    AttachControl(presetMenu_, kRescalerPresetMenuId);
    OV::VUX::SwitchControl* quickJump = nullptr;
    AttachControl(quickJump, kQuickJumpSwitchId);
    showControl(kInputGaugeId, false);
    EnableSelectionFrame(true);
    ApplyDefaultLocationStyle();
    Subscribe(kNotificationPass);
    // Has to precede the refresh: it fills the source menu, in which the refresh selects by id,
    // and shows the edits, of which the refresh skips the hidden ones.
    arrangeSourceControls();
    RefreshFromEngine();
}

// A source of a kind shows its menu and, by kind, the controller edits; an
// internal modulator or another source shows its name.
void GroupRouterModule::arrangeSourceControls()
{
    const bool sourceMenu = externalClass() == BParExternalMod::kSource;
    showControl(kSourceMenuId, sourceMenu);
    showControl(kSourceCaptionId, !sourceMenu);
    showControl(kQuickJumpSwitchId, !sourceMenu);
    const int32_t kind = sourceMenu ? readSourceParameter(kSourceParameter) : 0;
    showControl(kControllerEditId, kind == BParExternalMod::kController);
    showControl(kStartValueEditId, kind == BParExternalMod::kController);
    showControl(kSecondControllerEditId, kind == BParExternalMod::kScriptValue);
    // RefreshFromEngine selects in this menu but does not fill it, so the items have to be in
    // place by then.
    if (sourceMenu && sourceMenu_ != nullptr) FillMidiLearnMenu(sourceMenu_->GetPopupMenu(), true);
}

void GroupRouterModule::refreshSourceControls()
{
    if (externalClass() != BParExternalMod::kSource) return;
    if (sourceMenu_ != nullptr) {
        // Select first, then sync, so that the button takes over the new selection.
        sourceMenu_->GetPopupMenu().selectItemById(readSourceParameter(kSourceParameter));
        sourceMenu_->SyncFromMenu();
    }
    const std::initializer_list<std::pair<int32_t, int32_t>> edits = {
        {kControllerEditId, kControllerParameter},
        {kStartValueEditId, kStartValueParameter},
        {kSecondControllerEditId, kSecondControllerParameter}};
    for (const auto& [id, parameter] : edits) {
        auto* edit = dynamic_cast<ValueEditEx*>(findControl(id));
        // Hidden edits do not apply to the current kind of source. A locked one keeps what it
        // shows and is not overwritten with the engine's value.
        if (edit == nullptr || !edit->isVisible() || edit->subForm == nullptr || edit->subForm->valueEdit == nullptr ||
            edit->subForm->isLocked())
            continue;
        edit->subForm->valueEdit->setValue(OV::VUX::AlphaNumericalValue::fromDouble(readSourceParameter(parameter)),
                                           false, 0, nullptr, false);
    }
}

void GroupRouterModule::refreshCaption()
{
    auto* caption = dynamic_cast<OV::VUX::LabelControl*>(findControl(kSourceCaptionId));
    const BParModBase* block = routedBlock();
    if (caption == nullptr || block == nullptr) return;
    // The code for the name lookup. An external block packs 2, its class and its kind into three
    // bytes, so class 1 with kind 3 gives 0x020103. Unlike RoutingKey it leaves out the controller
    // number, and all controllers share one name.
    int32_t code = 0;
    if (!isExternal()) {
        code = static_cast<const BParInternalMod*>(block)->GetTypeCode();
    } else {
        const auto* source = static_cast<const BParExternalMod*>(block);
        code = ((2 << 16) | (source->sourceClass << 8)) | (source->sourceKind & 0xFF);
    }
    const char* type = GetModuleTypeName(code, false);
    const char* subtype = GetModuleSubtypeName(code, false);
    // Holds "type (subtype)", or the type alone when the subtype is null or empty. A longer text
    // is cut to 159 characters, and a null type is replaced because %s must not be given null.
    char text[160];
    if (subtype != nullptr && subtype[0] != '\0')
        std::snprintf(text, sizeof text, "%s (%s)", type != nullptr ? type : "", subtype);
    else
        std::snprintf(text, sizeof text, "%s", type != nullptr ? type : "");
    caption->setText(text);
}

void GroupRouterModule::RefreshFromEngine()
{
    if (!CanRefreshNow() || GetEngine() == nullptr) return;
    const BModAssignment* assignment = GetAssignment();
    // Without an active assignment the controls keep what they last showed; none of them is
    // cleared.
    if (assignment == nullptr) return;
    if (auto* fader = dynamic_cast<ComboFader*>(findControl(kIntensityFaderId))) RefreshKnobValue(*fader);
    if (auto* invert = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kInvertSwitchId))) RefreshSwitch(*invert);
    if (auto* smoothing = dynamic_cast<ValueEditEx*>(findControl(kSmoothingEditId))) RefreshValueEdit(*smoothing);
    refreshSourceControls();
    refreshCaption();
    refreshRescaler(*assignment);
    // The targets are listed anew before the selection is set, since selecting by id needs the
    // item to be there. This also serves the opening of the target menu, which calls the whole
    // refresh.
    if (targetMenu_ != nullptr) {
        FillTargetMenu(targetMenu_->GetPopupMenu());
        targetMenu_->GetPopupMenu().selectItemById(ShownTarget(*assignment));
        targetMenu_->SyncFromMenu();
    }
}

void GroupRouterModule::refreshRescaler(const BModAssignment& assignment)
{
    // The fold state is stored in the assignment itself, so it comes back with the row. The
    // rescaler switch mirrors it and is not the source of it.
    const bool expanded = assignment.storedFlag;
    if (auto* rescaler = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kRescalerSwitchId)))
        rescaler->setState(expanded ? 1 : 0);
    for (int32_t id : kRescalerAreaControls) showControl(id, expanded);
    const bool curveMode = assignment.UsesSecondSource();
    // At most one of the two editors is visible: the curve when the assignment uses a second
    // source, the table otherwise, and neither when folded. showControl enables the table too, so
    // the setEnabled call further down must stay after this to turn it off again for an inactive
    // table.
    showControl(kCurveEditorId, expanded && curveMode);
    showControl(kTableEditorId, expanded && !curveMode);
    if (expanded) {
        if (auto* active = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kRescalerActiveId))) RefreshSwitch(*active);
        if (auto* mode = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kTableModeSwitchId))) RefreshSwitch(*mode);
    }
    if (auto* curve = dynamic_cast<CurveEditor*>(findControl(kCurveEditorId)); curve != nullptr && curveMode)
        curve->SetTarget(GetEngine(), GetProgramIndex(), GetGroupIndex(), GetSlotIndex(), GetLocationKind());
    if (auto* table = dynamic_cast<StepEditor*>(findControl(kTableEditorId)); table != nullptr && !curveMode) {
        // Null unless the assignment both uses a table and has one. The editor then shows a
        // straight ramp, in which step i stands at i / kSize: the middle one at 0.5 and the last
        // just below 1.
        const auto* values = assignment.usesTable && assignment.table != nullptr
                                 ? static_cast<const BModTable*>(assignment.table.get())
                                 : nullptr;
        for (int32_t i = 0; i < BModTable::kSize; ++i)
            table->SetValue(i, values != nullptr ? values->values[i] : float(i) / float(BModTable::kSize));
        // Without an active table there is nothing to edit.
        table->setEnabled(expanded && values != nullptr && values->active != 0);
        table->invalidate(0);
    }
    fitRescalerArea(expanded);
}

void GroupRouterModule::fitRescalerArea(bool expanded)
{
    // The height is not computed but read from the bottom edge of a marker control, one for each
    // fold state. With that edge at 90 the form becomes 90 high, and a host whose top is at 200
    // ends at 290. Without the marker the size stays.
    const OV::VUX::Control* end = findControl(expanded ? kExpandedEndId : kCollapsedEndId);
    if (end == nullptr) return;
    const int32_t height = end->getRect().bottom;
    // Sizes are set only when they differ, as this runs on every refresh.
    if (getSize().height != height) setSize({getSize().width, height});
    if (InstEditSubFormCtrl* host = GetHostControl()) {
        const OV::GP::Rect r = host->getRect();
        if (r.height() != height) host->setRect({r.left, r.top, r.right, r.top + height});
    }
}

void GroupRouterModule::exportTable()
{
    BEngineOperations* engine = GetEngine();
    // Checked before the dialog opens, so the user is not asked for a file when there is no
    // assignment to export.
    if (engine == nullptr || GetAssignment() == nullptr) return;
    PanelFormServices* forms = GetFormServices();
    CustomFileDialog dialog(forms != nullptr ? forms->Forms().getWindowingFrame() : nullptr, getResourceManager());
    dialog.SetKind(CustomFileDialog::kKindSaveTextFile);
    // A cancelled dialog and an empty path both end here without a message; the error box below is
    // kept for an export that was tried and failed.
    if (!dialog.Show(BPath("rescaler.txt", false)) || dialog.GetResultPath(0).IsEmpty()) return;
    if (!ExportModulationTable(*engine->GetOwnerEngine(), GetProgramIndex(), GetGroupIndex(), GetSlotIndex(),
                               GetLocationKind(), dialog.GetResultPath(0)))
        BMessage::ShowMessageBox("", "ERROR - could not export", OV::GP::kIconError, OV::GP::kButtonsOK,
                                 OV::GP::kButtonOK);
}

void GroupRouterModule::importTable()
{
    BEngineOperations* engine = GetEngine();
    // Asked first with no file: only a table takes an import.
    if (engine == nullptr ||
        !ImportModulationTable(*engine, GetProgramIndex(), GetGroupIndex(), GetSlotIndex(), GetLocationKind(), BPath()))
        return;
    PanelFormServices* forms = GetFormServices();
    CustomFileDialog dialog(forms != nullptr ? forms->Forms().getWindowingFrame() : nullptr, getResourceManager());
    dialog.SetKind(CustomFileDialog::kKindLocateTextFile);
    // Cancelling leaves the table as it was. The row is refreshed only after an import that
    // succeeded.
    if (!dialog.Show(BPath()) || dialog.GetResultPath(0).IsEmpty()) return;
    if (ImportModulationTable(*engine, GetProgramIndex(), GetGroupIndex(), GetSlotIndex(), GetLocationKind(),
                              dialog.GetResultPath(0)))
        RefreshFromEngine();
}

void GroupRouterModule::onRescalerPresetChosen()
{
    if (presetMenu_ == nullptr) return;
    OV::VUX::PopupMenu& menu = presetMenu_->GetPopupMenu();
    const OV::VUX::PopupMenu* chosen = menu.findMenuWithSelection();
    // Only a choice in the top menu itself is read, because addTableEntries puts its two entries
    // there. A choice in a submenu leaves id at 0 and goes to the preset handler, so a preset's id
    // cannot be mistaken for a table command.
    const OV::VUX::PopupMenu::Item* item = chosen == &menu ? menu.getItem(menu.selectedIndex()) : nullptr;
    const int32_t id = item != nullptr ? static_cast<int32_t>(item->id) : 0;
    if (id == kImportTableId)
        importTable();
    else if (id == kExportTableId)
        exportTable();
    else
        HandlePresetMenuChoice(menu, kRescalerPresetType);
    // A save fills the menu anew with the preset trees alone.
    addTableEntries(menu);
}

void GroupRouterModule::addTableEntries(OV::VUX::PopupMenu& menu)
{
    // The export entry stands for the pair: if it is present, both are. That makes the call
    // repeatable after each choice without doubling the entries.
    for (int32_t i = 0; i < menu.itemCount(); ++i)
        if (const OV::VUX::PopupMenu::Item* item = menu.getItem(i); item != nullptr && item->id == kExportTableId)
            return;
    menu.addSeparator();
    menu.addItem("Export table...", "", kExportTableId);
    menu.addItem("Import table...", "", kImportTableId);
}

void GroupRouterModule::notifyProgram()
{
    // Names the program that changed. The entry is a local and lives only until this method
    // returns.
    const ModuleNotification entry{GetProgramIndex(), 0};
    NotifyFormManager(&entry, true);
}

void GroupRouterModule::onTargetChosen()
{
    const OV::VUX::PopupMenu::Item* item = targetMenu_ != nullptr ? targetMenu_->ChosenItem() : nullptr;
    if (item == nullptr || GetAssignment() == nullptr) return;
    // -1 is passed where table writes give a packed step index, as the target belongs to the
    // assignment as a whole. With true the running script takes the change at once, unlike the
    // single table steps.
    SetParameter(kTargetParameter, static_cast<int32_t>(item->id), -1, true);
    notifyProgram();
}

bool GroupRouterModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // The context menu is handled first and by itself. Next come the opening notices of two menus,
    // and past those only value changes get through. True means the notice was dealt with, even if
    // there was no assignment to edit.
    if (controlId == GroupIntModBaseModule::kContextMenuId) {
        if (code != OV::VUX::ControlNotice::kValueChanged || data == nullptr) return false;
        // The notice carries a path through the menu, which is resolved to an entry id against
        // contextMenu_.
        const int32_t command =
            getEventEntryId(contextMenu_, *static_cast<const OV::VUX::MenuPathNoticeRecord*>(data));
        if (command == GroupIntModBaseModule::kDeleteCommand) DeleteModule();
        if (command == GroupIntModBaseModule::kRenameCommand) renameSource();
        return true;
    }
    if (code == ButtonMenuControl2::kOpeningNotice && controlId == kTargetMenuId && targetMenu_ != nullptr) {
        RefreshFromEngine();
        return true;
    }
    if (code == ButtonMenuControl2::kOpeningNotice && controlId == kRescalerPresetMenuId && presetMenu_ != nullptr) {
        // Built once: the ids of its files stay valid for the panel's life.
        OV::VUX::PopupMenu& menu = presetMenu_->GetPopupMenu();
        if (menu.itemCount() == 0) {
            FillPresetMenu(menu);
            addTableEntries(menu);
        }
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    // What data points to depends on the control: value edits, the fader and the table each send
    // their own record. The casts are unchecked, so a new id must join a case whose record type it
    // really sends.
    switch (controlId) {
    case kSmoothingEditId:
    case kControllerEditId:
    case kStartValueEditId:
    case kSecondControllerEditId:
        if (data != nullptr) OnValueEditEvent(*static_cast<const ValueEditEventInfo*>(data));
        return true;
    case kIntensityFaderId:
        if (data != nullptr) OnFaderEvent(*static_cast<const FaderEventInfo*>(data));
        return true;
    case kInvertSwitchId:
        if (auto* invert = dynamic_cast<OV::VUX::SwitchControl*>(findControl(controlId))) OnSwitchControlEvent(*invert);
        return true;
    case kTargetMenuId: onTargetChosen(); return true;
    case kRescalerSwitchId: {
        // The new state is the inverse of the stored flag, not the switch's own state. The refresh
        // then sets the switch, the area and the height from what the engine holds, looking the
        // assignment up again.
        const BModAssignment* assignment = GetAssignment();
        BEngineOperations* engine = GetEngine();
        if (assignment == nullptr || engine == nullptr) return true;
        SetModulationRescalerExpanded(*engine, GetProgramIndex(), GetGroupIndex(), GetSlotIndex(), GetLocationKind(),
                                      !assignment->storedFlag);
        RefreshFromEngine();
        notifyProgram();
        return true;
    }
    case kTableEditorId: {
        const auto* edit = static_cast<const StepEditor::Edit*>(data);
        if (edit == nullptr || GetAssignment() == nullptr) return true;
        // The assignment goes in the upper half of the index and the step in the lower: step 5 of
        // assignment 2 is 2 * 65536 + 5 = 131077.
        const int32_t entry = kTableAssignmentStride * GetLocationKind();
        // The steps are written without the running script taking them (each
        // take waits for the audio thread: a fast drag's lines held the
        // window for seconds, and the keys pressed meanwhile came late and
        // all at once); the edit's last write hands the table over once.
        if (edit->kind == StepEditor::kStepSet) {
            SetParameter(kTableValueParameter, edit->value, edit->step + entry, false);
            lastTableStep_ = edit->step;
        } else if (edit->kind == StepEditor::kLineSet) {
            // The steps inside the line are recomputed, those at its ends
            // were marked by their own writes.
            for (int32_t step = edit->step + 1; step < edit->lastStep; ++step)
                SetParameter(kTableRecomputeParameter, 0, step + entry, false);
        } else if (edit->kind == StepEditor::kEditDone) {
            // The last step is sent once more, now with true. If the edit set no step,
            // lastTableStep_ is still -1 and this write is left out, while the shape notice goes
            // out in either case.
            if (lastTableStep_ >= 0) SetParameter(kTableRecomputeParameter, 0, lastTableStep_ + entry, true);
            // Reset so that the next edit cannot hand over a step left from this one.
            lastTableStep_ = -1;
            SetParameter(kShapeChangedParameter, 0, -1, true);
        }
        return true;
    }
    case kRescalerActiveId:
        if (auto* active = dynamic_cast<OV::VUX::SwitchControl*>(findControl(controlId))) OnSwitchControlEvent(*active);
        // The table editor is enabled by the table's active flag, so the switch's change has to be
        // followed by a refresh.
        RefreshFromEngine();
        notifyProgram();
        return true;
    case kTableModeSwitchId:
        if (auto* mode = dynamic_cast<OV::VUX::SwitchControl*>(findControl(controlId)))
            SetParameter(kTableModeParameter, mode->getState() > 0 ? 1 : 0, -1, true);
        // Lets refreshRescaler choose between curve and table editor again and fill the one that
        // applies.
        RefreshFromEngine();
        notifyProgram();
        return true;
    case kRescalerPresetMenuId: onRescalerPresetChosen(); return true;
    case kSourceMenuId: onSourceChosen(); return true;
    case kQuickJumpSwitchId: GoToSource(); return true;
    default: return false;
    }
}

void GroupRouterModule::DeleteModule()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || GetAssignment() == nullptr) return;
    // No refresh follows, because the assignment this row showed is the one just removed; the
    // notification tells the panels to catch up. Pointers taken from GetAssignment before this
    // call must not be used after it.
    RemoveModulationSource(*engine, GetProgramIndex(), GetGroupIndex(), GetSlotIndex(), GetLocationKind());
    notifyProgram();
}
