/*
 * Ties the shared controls of a group modulator's panel to the engine in both directions. The
 * modulator is not kept between calls: GetModulator finds it again from program, group and slot
 * and gives null when there is none to show, so callers test it first. initialize fills the
 * control pointers that refreshes and events work through, and has to run before them. Control
 * events, ticks and the context menu lead to engine edits or refreshes. Edits that change which
 * rows or panels are shown end in a notice to the form manager.
 */
#include "tessaroui/editor/GroupIntModBaseModule.h"

#include "engine/editing/GroupModulatorEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/core/BEngineTypes.h"
#include "engine/parameters/ModulationTargetNames.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/parameters/ModulationTargetIds.h"
#include "formats/patch/Preset.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/dialogs/ModNameDialog.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/GraphDisplay.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/ValueEditBase.h"
#include "tessaroui/widgets/ValueEditEventInfo.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/MenuHost.h"

#include <algorithm>
#include <optional>

namespace {

// Polled on ticks in onEvent; a change of it redraws the panel and its Bypass switch.
constexpr int32_t kModulatorBypassParameter = 668;
// The group effect parameters among the target kinds.
constexpr int32_t kFirstGroupEffectTargetKind = 26;
// Both ends belong to the range: kinds 26 and 128 get the effect slot suffix in TargetEntryText,
// 129 does not.
constexpr int32_t kLastGroupEffectTargetKind = 128;

// Bounds the stored count, which the loop and the index check below rely on: a stored -1 counts as
// 0, and a count above kMaxAssignments as kMaxAssignments.
int32_t modulatorTargetCount(const BParInternalMod& modulator)
{
    return std::clamp(modulator.assignmentCount, 0, BParModBase::kMaxAssignments);
}

// A kind without a name gives "?", so callers can build a std::string from the result without
// testing for null.
const char* modulationTargetText(int32_t kind, bool shortName)
{
    const char* name = shortName ? GetModulationTargetShortLabel(kind) : GetModulationTargetName(kind);
    return name != nullptr ? name : "?";
}

} // namespace

GroupIntModBaseModule::GroupIntModBaseModule(const char* presetFolder)
{
    // The folder "LFO" gives "Modulators/LFO/".
    presetSubfolder_.SetFromString(std::string("Modulators/") + presetFolder + "/");
    contextMenu_.setId(kContextMenuId);
    contextMenu_.addListener(this);
}

GroupIntModBaseModule::~GroupIntModBaseModule()
{
    // Members are destroyed after this body, so the menu is closed and the listener removed while
    // the panel can still take a call from it.
    contextMenu_.close();
    contextMenu_.removeListener(this);
}

int32_t GroupIntModBaseModule::GetPresetType()
{
    return Preset::kIntMod;
}

const BParInternalMod* GroupIntModBaseModule::GetModulator() const
{
    BEngineOperations* engine = GetEngine();
    const int32_t program = GetProgramIndex();
    // Each lookup runs only when the one before gave something. A missing engine, a negative
    // program index or a null group all end in the null return below.
    const BProgram* edited = engine != nullptr && program >= 0 ? engine->GetProgram(program) : nullptr;
    const BGroup* group = edited != nullptr ? edited->GetGroup(GetGroupIndex()) : nullptr;
    const int32_t slot = GetModulatorSlot();
    if (group == nullptr || slot < 0 || slot >= BGroup::kInternalModulators) return nullptr;
    // A block with a kind but no assigned target reads as null too, so refreshes, go-to and the
    // context menu do nothing for it.
    const BParInternalMod* block = group->internalModulators.Get(slot);
    return block != nullptr && block->modulatorKind != BParInternalMod::kNone && block->HasAssignedTarget() ? block
                                                                                                         : nullptr;
}

void GroupIntModBaseModule::ShowControl(int32_t id, bool shown)
{
    // An id that finds no control is passed over, so panels can call this for controls that only
    // some forms have.
    if (OV::VUX::Control* control = findControl(id)) {
        control->setVisible(shown);
        control->setEnabled(shown);
    }
}

void GroupIntModBaseModule::initialize()
{
    // A second call returns here, before any control is attached twice. Derived panels make the
    // same test before their own steps, as they call this method from within theirs.
    if (isInitialised()) return;
    InstEditModule::initialize();
    AttachControl(modSwitch_, kModSwitchId);
    AttachControl(presetMenu_, kPresetMenuId);
    AttachControl(bypassSwitch_, kBypassSwitchId);
    AttachControl(goToSwitch_, kGoToSwitchId);
    AttachControl(goToMenu_, kGoToMenuId);
    GetSwitchControl(targetLabel_, kTargetLabelId);
    // Panels without the Mod switch keep the control, blank and disabled.
    // SetModulationSwitchShown(false) has to come before this point, since nothing later blanks
    // the switch.
    if (!modulationSwitchShown_ && modSwitch_ != nullptr) {
        modSwitch_->setEnabled(false);
        modSwitch_->setText("");
    }
    SetCaptionHighlight(true);
    EnableSelectionFrame(true);
    SetSelectionFrame(false);
    PlaceSelectionFrame(0, 0, 0, 0, 2);
    ApplyLocationStyle(0);
    Subscribe(kNotificationPass);
}

std::string GroupIntModBaseModule::TargetCaption(const BParInternalMod& modulator)
{
    const int32_t count = modulatorTargetCount(modulator);
    if (count <= 0) return kNoTargetCaption;
    if (count > 1) return kMultiCaption;
    return modulationTargetText(modulator.assignments[0].targetKind, true);
}

// Adds the slot id where the name alone would not tell two targets apart: kind 26 with slot 3
// gives its name followed by " - Group FX Slot ID 3". A kind that is neither a group effect
// parameter nor a modulator target gets the bare name.
std::string GroupIntModBaseModule::TargetEntryText(int32_t targetKind, int32_t slotId)
{
    std::string text = modulationTargetText(targetKind, false);
    if (targetKind >= kFirstGroupEffectTargetKind && targetKind <= kLastGroupEffectTargetKind)
        text += " - Group FX Slot ID " + std::to_string(slotId);
    else if (IsModulatorTargetId(targetKind))
        text += " - Mod Slot ID " + std::to_string(slotId);
    return text;
}

// The menu's rows follow the order of the assignments, because goToTarget takes the chosen row as
// the assignment's index. Sorting or leaving out entries here would lead the user to the wrong
// target.
void GroupIntModBaseModule::refreshTargets(const BParInternalMod& modulator)
{
    const int32_t count = modulatorTargetCount(modulator);
    if (count > 1 && goToMenu_ != nullptr) {
        OV::VUX::PopupMenu& popup = goToMenu_->GetPopupMenu();
        popup.clear();
        for (int32_t i = 0; i < count; ++i) {
            const BModAssignment& entry = modulator.assignments[i];
            const std::string text = TargetEntryText(entry.targetKind, entry.qualifier);
            popup.addItem(text, text, 0);
        }
    }
    // One target shows the plain switch, which goes to entry 0; any other count shows the menu in
    // its place.
    const bool single = count == 1;
    ShowControl(kGoToSwitchId, single);
    ShowControl(kGoToMenuId, !single);
    if (targetLabel_ != nullptr) targetLabel_->setText(TargetCaption(modulator));
}

void GroupIntModBaseModule::RefreshFromEngine()
{
    // When the panel can't refresh now or has no modulator, the controls keep what they last
    // showed.
    if (!CanRefreshNow()) return;
    const BParInternalMod* modulator = GetModulator();
    if (modulator == nullptr) return;
    // GetModulator gave a block, which it can't do without an engine, so the pointer needs no test
    // here.
    BEngineOperations* engine = GetEngine();
    if (modSwitch_ != nullptr && modulationSwitchShown_)
        modSwitch_->setState(IsGroupModulatorRowsShown(*engine->GetOwnerEngine(), GetProgramIndex(), GetGroupIndex(),
                                                       GetModulatorSlot())
                                 ? 1
                                 : 0);
    refreshTargets(*modulator);
    if (bypassSwitch_ != nullptr) RefreshSwitch(*bypassSwitch_);
}

void GroupIntModBaseModule::RefreshControls(std::initializer_list<int32_t> ids)
{
    // The refresh is picked by the control's run-time class, and the first match wins, so the
    // order matters for a control that fits more than one class. An id without a control gives
    // null, which fails each cast and is passed over.
    for (const int32_t id : ids) {
        OV::VUX::Control* control = findControl(id);
        if (auto* knob = dynamic_cast<ComboKnob*>(control))
            RefreshKnob(*knob);
        else if (auto* edit = dynamic_cast<ValueEditBase*>(control))
            RefreshValueEdit(*edit);
        else if (auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(control))
            RefreshButtonMenu(*menu);
        else if (auto* button = dynamic_cast<OV::VUX::SwitchControl*>(control))
            RefreshSwitch(*button);
    }
}

// Tests the classes in the same order as RefreshControls, so a control is read and written by the
// same kind of path. True means the event belonged to such a control, even when it came without
// data and nothing was written.
bool GroupIntModBaseModule::WriteControlValue(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    OV::VUX::Control* control = findControl(controlId);
    if (dynamic_cast<ComboKnob*>(control) != nullptr) {
        // The pointer doesn't carry the record's type; it follows only from the control's class,
        // so this cast must stay behind the matching dynamic_cast.
        if (data != nullptr) OnKnobEvent(*static_cast<KnobEventInfo*>(data));
        return true;
    }
    if (dynamic_cast<ValueEditBase*>(control) != nullptr) {
        if (data != nullptr) OnValueEditEvent(*static_cast<const ValueEditEventInfo*>(data));
        return true;
    }
    if (auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(control)) {
        OnMenuControlEvent(*menu);
        return true;
    }
    if (auto* button = dynamic_cast<OV::VUX::SwitchControl*>(control)) {
        OnSwitchControlEvent(*button);
        return true;
    }
    return false;
}

int32_t GroupIntModBaseModule::DisplayPoints(const GraphDisplay& display)
{
    // A negative width counts as 0, so the result can size a vector.
    return std::max(display.getRect().width(), 0) * GraphDisplay::kSubSamples;
}

void GroupIntModBaseModule::DrawValues(GraphDisplay& display, const std::vector<float>& values)
{
    // The smaller count wins: a short vector leaves the remaining points as they were, a long one
    // is cut off. A full-scale value of 1 is drawn at 0.95, which keeps the curve off the
    // display's edge.
    const int32_t points = std::min(DisplayPoints(display), static_cast<int32_t>(values.size()));
    for (int32_t i = 0; i < points; ++i) display.SetValue(i, values[size_t(i)] * 0.95f, false);
    display.invalidate(0);
}

float GroupIntModBaseModule::Normalized(int32_t parameterId)
{
    return ReadParameter(parameterId, kValueNormalized).GetFloat();
}

float GroupIntModBaseModule::Plain(int32_t parameterId)
{
    return ReadParameter(parameterId, kValuePlain).GetFloat();
}

bool GroupIntModBaseModule::AnyParameterChanged(std::initializer_list<int32_t> ids) const
{
    BEngineOperations* engine = GetEngine();
    const int32_t program = GetProgramIndex();
    // Without an engine or a program nothing counts as changed, so ticks pass without a redraw.
    if (engine == nullptr || program < 0) return false;
    return std::any_of(ids.begin(), ids.end(), [&](int32_t id) { return engine->IsParameterChanged(program, id); });
}

bool GroupIntModBaseModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // Polling lets the switch follow a bypass change whatever made it. The pointer test keeps
    // ticks before initialize out, and the event goes on to the base class either way.
    if (event == OV::VUX::ToolkitEvent::kTick && bypassSwitch_ != nullptr && AnyParameterChanged({kModulatorBypassParameter})) {
        invalidateAll();
        RefreshSwitch(*bypassSwitch_);
    }
    return InstEditModule::onEvent(event, record, extra);
}

void GroupIntModBaseModule::goToTarget(int32_t entry)
{
    const BParInternalMod* modulator = GetModulator();
    // The entry is checked against the present count, since the targets may have changed after the
    // menu was filled.
    if (modulator == nullptr || entry < 0 || entry >= modulatorTargetCount(*modulator)) return;
    // The panel sits in a host control whose parent has to be the edit view; anywhere else the
    // click does nothing.
    auto* view = GetHostControl() != nullptr ? dynamic_cast<InstEdit*>(GetHostControl()->getParent()) : nullptr;
    if (view == nullptr) return;
    const BModAssignment& target = modulator->assignments[entry];
    view->NavigateTo(InstEdit::kNavigateTarget, target.targetKind, target.qualifier, GetModulatorSlot(), false);
}

void GroupIntModBaseModule::onModSwitch(const OV::VUX::SwitchControl& button)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || !modulationSwitchShown_) return;
    // An edit that reports false returns before the notice, so the form manager hears only of
    // edits that took effect.
    if (!SetGroupModulatorRowsShown(*engine->GetOwnerEngine(), GetProgramIndex(), GetGroupIndex(), GetModulatorSlot(),
                                    button.getState() > 0))
        return;
    const ModuleNotification entry{GetProgramIndex(), 0};
    NotifyFormManager(&entry, true);
}

// Takes the context menu first, then the preset menu's opening notice, then value changes of the
// frame's own controls. True tells a derived panel that the event is used up; false leaves it free
// to handle its own ids.
bool GroupIntModBaseModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId == kContextMenuId) {
        if (code != OV::VUX::ControlNotice::kValueChanged || data == nullptr) return false;
        const int32_t command =
            getEventEntryId(contextMenu_, *static_cast<const OV::VUX::MenuPathNoticeRecord*>(data));
        // Deleting may drop the panel, so after it only the local command is read and no member.
        if (command == kDeleteCommand) DeleteModule();
        if (command == kRenameCommand) RenameModulator();
        return true;
    }
    if (code == ButtonMenuControl2::kOpeningNotice && controlId == kPresetMenuId && presetMenu_ != nullptr) {
        // Built once: the ids of its files stay valid for the panel's life.
        if (presetMenu_->GetPopupMenu().itemCount() == 0) FillPresetMenu(presetMenu_->GetPopupMenu());
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    switch (controlId) {
    case kModSwitchId:
        if (modSwitch_ != nullptr) onModSwitch(*modSwitch_);
        return true;
    case kBypassSwitchId:
        if (bypassSwitch_ != nullptr) OnSwitchControlEvent(*bypassSwitch_);
        return true;
    case kPresetMenuId:
        if (presetMenu_ != nullptr) HandlePresetMenuChoice(presetMenu_->GetPopupMenu(), GetPresetType());
        return true;
    case kGoToSwitchId:
        goToTarget(0);
        return true;
    case kGoToMenuId: {
        // Without a menu or a selection the index is negative and nothing happens, yet the event
        // counts as handled.
        const int32_t chosen = goToMenu_ != nullptr ? goToMenu_->GetPopupMenu().selectedIndex() : -1;
        if (chosen >= 0) goToTarget(chosen);
        return true;
    }
    default: return false;
    }
}

void GroupIntModBaseModule::DeleteModule()
{
    BEngineOperations* engine = GetEngine();
    const int32_t program = GetProgramIndex();
    if (engine == nullptr || program < 0) return;
    // A result of 0 means nothing was removed: no undo step is recorded, no notice goes out and
    // the panel stays.
    if (RemoveGroupModulator(*engine->GetOwnerEngine(), program, GetGroupIndex(), GetModulatorSlot()) == 0) return;
    // Recorded before the notice, while the panel still exists.
    engine->RecordUndoStep(program, BEngineTypes::kUndoModulatorsRemoved, 0, 0);
    // The edit view drops this panel on the notice: nothing of it is used after.
    const ModuleNotification entry{program, 0};
    NotifyFormManager(&entry, true);
}

bool GroupIntModBaseModule::OnRightButtonUp(OV::UIA::Point point)
{
    return OpenContextMenu(point);
}

bool GroupIntModBaseModule::OpenContextMenu(OV::UIA::Point point)
{
    // A slot without a modulator opens no menu, so neither command can be chosen for it.
    return GetModulator() != nullptr && ShowContextMenu(*this, contextMenu_, point, true);
}

bool GroupIntModBaseModule::ShowContextMenu(InstEditModule& panel, EasyPopupMenuControl& menu, OV::UIA::Point point,
                                            bool withRename)
{
    OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(&panel);
    if (manager == nullptr) return false;
    // The same menu object serves each opening. Without emptying it, every right click would add
    // the entries once more.
    menu.close();
    menu.clearMenu();
    menu.addEntry({}, kDeleteText, "", kDeleteCommand);
    if (withRename) menu.addEntry({}, kRenameText, "", kRenameCommand);
    // The point arrives in form coordinates and is turned into window coordinates in place before
    // the menu is shown there.
    OV::GP::Point at{point.x, point.y};
    panel.formPointToWindow(at);
    menu.showAtPoint(at, manager);
    return true;
}

void GroupIntModBaseModule::RenameModulator()
{
    if (GetModulator() != nullptr) RenameModulatorOf(*this, GetModulatorSlot());
}

// Works only through the given panel's engine and indexes, so any panel of a modulator can share
// it. The current name is fetched first and handed to the dialog.
void GroupIntModBaseModule::RenameModulatorOf(InstEditModule& panel, int32_t slot)
{
    BEngineOperations* engine = panel.GetEngine();
    if (engine == nullptr) return;
    BEngine& owner = *engine->GetOwnerEngine();
    const std::string current = GetGroupModulatorName(owner, panel.GetProgramIndex(), panel.GetGroupIndex(), slot);
    // Cancel and the close box leave the name as it was.
    const std::optional<std::string> name = AskModulatorName(panel.getResourceManager(), current);
    if (name) SetGroupModulatorName(owner, panel.GetProgramIndex(), panel.GetGroupIndex(), slot, *name);
}
