/*
 * Shows and edits the start criteria of a group. A row picks a criterion's kind and its connector,
 * and hosts a sub-form with the values that kind needs. Control changes go straight to engine
 * parameters, and RefreshFromEngine reads them back; the slot index tells which criterion is
 * meant. The row hands its slot to the host before it picks the sub-form, then refreshes the panel
 * inside. Number edits share one table-driven base, while the slice sub-form refills its two menus
 * on each refresh, as their entries depend on the program's zones.
 */
#include "tessaroui/editor/StartCriteriaForms.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BPanelQueries.h"
#include "engine/parblocks/BParStartCriteria.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/BasicValueEdit.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The slice sub-form reads these three by number because it fills and selects its menus itself.
// Writes go through the menu and switch handlers, which take no number from here.
constexpr int32_t kTriggerZoneParameter = 551;
constexpr int32_t kSliceParameter = 552;
constexpr int32_t kInternalOnlyParameter = 553;
// Takes the place of the sample's name in the zone menu: zone index 2 without a sample reads "zone
// #3 (Empty User Zone)".
constexpr const char* kEmptyUserZone = "Empty User Zone";

// `label` is the text in the open menu and `caption` the shorter one that goes with it; `value`
// becomes the item's id.
struct MenuEntry {
    const char* label;
    const char* caption;
    int32_t value;
};

// In the menus' order; the ids are the stored values.
constexpr MenuEntry kKindEntries[] = {{"always", "always", BParStartCriteria::kAlways},
                                      {"start on key", "on key", BParStartCriteria::kOnKey},
                                      {"start on controller", "on ctrl.", BParStartCriteria::kOnController},
                                      {"cycle round robin", "rd. robin", BParStartCriteria::kRoundRobin},
                                      {"cycle random", "random", BParStartCriteria::kRandom},
                                      {"slice trigger", "slice", BParStartCriteria::kSliceTrigger}};
constexpr MenuEntry kLinkEntries[] = {{"and", "and", BParStartCriteria::kAnd},
                                      {"or", "or", BParStartCriteria::kOr},
                                      {"and not", "and not", BParStartCriteria::kAndNot}};

// Clears the popup first, so that filling it again leaves no entry twice. The array goes in by
// reference to let the compiler supply its length.
template <size_t N> void fillMenu(ButtonMenuControlWrapper& menu, const MenuEntry (&entries)[N])
{
    OV::VUX::PopupMenu& popup = menu.GetPopupMenu();
    popup.clear();
    for (const MenuEntry& e : entries) popup.addItem(e.label, e.caption, e.value);
}

// The highest 7-bit MIDI value, used alike for keys, controller numbers and controller values.
constexpr int32_t kMidiMaximum = 127;
// The round-robin place is stored from 0 and shown from 1.
constexpr int32_t kRoundRobinPlaces = 128;

// Null both when the form has no such control and when the control is of another class, so one
// test at the caller covers both.
template <class T> T* controlOf(OV::VUX::Form& form, int32_t id)
{
    return dynamic_cast<T*>(form.findControl(id));
}

// Null unless there is an engine, a used program, a group and a slot from 0 to kPerGroup - 1; the
// program's slot is tested before it is fetched. The refreshes call this as their test for having
// a criterion at all. The result points into the group's own array, so it is used at once and not
// kept.
const BParStartCriteria* criterionOf(const InstEditModule& panel)
{
    const BEngineOperations* engine = panel.GetEngine();
    const int32_t program = panel.GetProgramIndex();
    const BProgram* shown = engine != nullptr && program >= 0 && engine->IsProgramSlotUsed(program)
                                ? engine->GetProgram(program)
                                : nullptr;
    const BGroup* group = shown != nullptr ? shown->GetGroup(panel.GetGroupIndex()) : nullptr;
    const int32_t slot = panel.GetSlotIndex();
    return group != nullptr && slot >= 0 && slot < BParStartCriteria::kPerGroup ? &group->startCriteria[slot] : nullptr;
}

// Gives each form class a plain function without arguments, whose address can be registered under
// the class's type name.
template <class T> OV::VUX::Form* makePanel()
{
    return new T();
}

// Each entry holds control, lowest and highest shown number, and offset. With offset 0 the stored
// number is the one shown.
constexpr StartCriteriaSubForm::ValueField kKeyFields[] = {{StartCriteriaSubForm_Key::kLowKeyId, 0, kMidiMaximum, 0},
                                                           {StartCriteriaSubForm_Key::kHighKeyId, 0, kMidiMaximum, 0}};
constexpr StartCriteriaSubForm::ValueField kControllerFields[] = {
    {StartCriteriaSubForm_CC::kControllerId, 0, kMidiMaximum, 0},
    {StartCriteriaSubForm_CC::kLowValueId, 0, kMidiMaximum, 0},
    {StartCriteriaSubForm_CC::kHighValueId, 0, kMidiMaximum, 0}};
// The range is in shown numbers: 1 to 128 on the form is 0 to 127 in the engine.
constexpr StartCriteriaSubForm::ValueField kRoundRobinFields[] = {
    {StartCriteriaSubForm_RoundRobin::kPositionId, 1, kRoundRobinPlaces, 1}};

} // namespace

// ---- The row ------------------------------------------------------------------

StartCritRouterForm::SubFormChoice StartCritRouterForm::SubFormFor(int32_t kind)
{
    // "always" and "random" have no values to edit, so they share the default form with any kind
    // not listed here.
    switch (kind) {
    case BParStartCriteria::kOnKey: return {StartCriteriaSubForm_Key::kTypeName, StartCriteriaSubForm_Key::kFormId};
    case BParStartCriteria::kOnController: return {StartCriteriaSubForm_CC::kTypeName, StartCriteriaSubForm_CC::kFormId};
    case BParStartCriteria::kRoundRobin:
        return {StartCriteriaSubForm_RoundRobin::kTypeName, StartCriteriaSubForm_RoundRobin::kFormId};
    case BParStartCriteria::kSliceTrigger:
        return {StartCriteriaSubForm_Slice::kTypeName, StartCriteriaSubForm_Slice::kFormId};
    default: return {StartCriteriaSubForm_Default::kTypeName, StartCriteriaSubForm_Default::kFormId};
    }
}

void StartCritRouterForm::initialize()
{
    // A second call must do nothing, or the controls would be attached and the menus filled again.
    if (isInitialised()) return;
    InstEditModule::initialize();
    ButtonMenuControlWrapper* menu = nullptr;
    if (AttachControl(menu, kModeMenuId)) {
        menu->SetCaptionFollowsSelection(true);
        fillMenu(*menu, kKindEntries);
    }
    if (AttachControl(menu, kConnectorMenuId)) {
        menu->SetCaptionFollowsSelection(true);
        fillMenu(*menu, kLinkEntries);
    }
    ApplyDefaultLocationStyle();
}

// Falls back to "always" when there is no criterion, which leads to the sub-form without fields.
int32_t StartCritRouterForm::kind() const
{
    const BParStartCriteria* criterion = criterionOf(*this);
    return criterion != nullptr ? criterion->kind : BParStartCriteria::kAlways;
}

// The row keeps no pointer to the panel but asks the host each time, since a change of kind can
// put another form there.
InstEditModule* StartCritRouterForm::GetSubForm() const
{
    auto* host = dynamic_cast<InstEditSubFormCtrl*>(findControl(kSubFormId));
    return host != nullptr ? host->GetPanel() : nullptr;
}

void StartCritRouterForm::showSubForm(int32_t criterionKind)
{
    auto* host = dynamic_cast<InstEditSubFormCtrl*>(findControl(kSubFormId));
    if (host == nullptr) return;
    // Set on each call and before any new sub-form is made, because a sub-form addresses its
    // criterion by this slot.
    host->SetSlotIndex(GetSlotIndex());
    const SubFormChoice choice = SubFormFor(criterionKind);
    // The form is exchanged only when its id differs. Going from "always" to "random" therefore
    // keeps the panel, as both use the default form.
    if (host->getFormId() != choice.formId) {
        // Made inside the host's bracket, so that the new sub-form adopts it.
        ModuleCreationScope creation(GetHost());
        host->setFormTypeName(choice.className);
        host->setFormId(choice.formId);
    }
    // Needed even when the form stayed, since the values can change while the kind does not.
    if (InstEditModule* panel = host->GetPanel()) panel->RefreshFromEngine();
}

// Without a criterion the controls stay as they are. Otherwise the sub-form comes first, then the
// row's own two menus, then the connector's visibility.
void StartCritRouterForm::RefreshFromEngine()
{
    if (!CanRefreshNow() || criterionOf(*this) == nullptr) return;
    const int32_t shownKind = kind();
    showSubForm(shownKind);
    for (int32_t id : {kModeMenuId, kConnectorMenuId})
        if (auto* menu = controlOf<ButtonMenuControlWrapper>(*this, id)) RefreshButtonMenu(*menu);
    // "always" joins nothing: its connector is hidden.
    const bool joins = shownKind >= BParStartCriteria::kOnKey && shownKind <= BParStartCriteria::kSliceTrigger;
    // Frame and menu change together, and a hidden connector is disabled too. The range test
    // relies on kOnKey and kSliceTrigger being the first and last of the joining kinds; a kind
    // outside that range hides the connector as well.
    for (int32_t id : {kConnectorMenuId, kConnectorFrameId})
        if (OV::VUX::Control* control = findControl(id)) {
            control->setVisible(joins);
            control->setEnabled(joins);
        }
}

// Takes value changes of the row's two menus and nothing else. The sub-form is not exchanged here:
// that happens in showSubForm, which runs from RefreshFromEngine.
bool StartCritRouterForm::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || (controlId != kModeMenuId && controlId != kConnectorMenuId))
        return false;
    if (auto* menu = controlOf<ButtonMenuControlWrapper>(*this, controlId)) OnMenuControlEvent(*menu);
    // The group editor lays its rows out again: a new criterion adds one.
    const ModuleNotification entry{GetProgramIndex(), 0};
    NotifyFormManager(&entry, true);
    return true;
}

// ---- The sub-forms ------------------------------------------------------------

StartCriteriaSubForm_Key::StartCriteriaSubForm_Key() : StartCriteriaSubForm(kKeyFields, 2) {}
// The count is given by hand and must match the table's length, since the base keeps only a
// pointer and this number. The tables live as long as the program, so the pointer stays valid.
StartCriteriaSubForm_CC::StartCriteriaSubForm_CC() : StartCriteriaSubForm(kControllerFields, 3) {}
StartCriteriaSubForm_RoundRobin::StartCriteriaSubForm_RoundRobin() : StartCriteriaSubForm(kRoundRobinFields, 1) {}

void StartCriteriaSubForm::initialize()
{
    if (isInitialised()) return;
    InstEditModule::initialize();
    // A field whose control is absent from the form is skipped and the remaining ones are still
    // set up.
    for (int32_t i = 0; i < fieldCount_; ++i) {
        BasicValueEdit* edit = nullptr;
        if (!AttachControl(edit, fields_[i].controlId)) continue;
        // The limits are in shown numbers, so the offset plays no part here; it is applied when a
        // value is read or written.
        edit->SetRange(nullptr, fields_[i].minimum, fields_[i].maximum, 1);
        // A drag writes once, where it ends.
        edit->finalOnly = 1;
    }
    ApplyDefaultLocationStyle();
}

void StartCriteriaSubForm::RefreshFromEngine()
{
    if (!CanRefreshNow() || criterionOf(*this) == nullptr) return;
    for (int32_t i = 0; i < fieldCount_; ++i) {
        auto* edit = controlOf<BasicValueEdit>(*this, fields_[i].controlId);
        // Reading needs the edit's inner form, which names the parameter, and the value edit in
        // it. A field lacking either is passed over.
        if (edit == nullptr || edit->subForm == nullptr || edit->subForm->valueEdit == nullptr) continue;
        // The parameter comes from the control and the offset from the table: a stored round-robin
        // place of 4 is shown as 5.
        const int32_t stored = ReadParameter(edit->subForm->parameterId, kValueNormalized).GetInt();
        edit->subForm->valueEdit->setValue(OV::VUX::AlphaNumericalValue::fromDouble(stored + fields_[i].shownOffset),
                                           false, 0, nullptr, false);
    }
}

bool StartCriteriaSubForm::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    for (int32_t i = 0; i < fieldCount_; ++i) {
        if (fields_[i].controlId != controlId) continue;
        auto* edit = controlOf<BasicValueEdit>(*this, controlId);
        // Still answers true when there is nothing to write to, because the notice did belong to
        // this field. Parameter 0 counts as none.
        if (edit == nullptr || edit->subForm == nullptr || edit->subForm->parameterId == 0) return true;
        // The cast cuts toward zero, so half a unit is added in the direction of the sign: 63.6
        // becomes 64.1 and then 64, and -1.5 becomes -2.
        const auto shown = static_cast<int32_t>(edit->GetValue() + (edit->GetValue() >= 0.0 ? 0.5 : -0.5));
        // Undoes the offset added by the refresh: a shown place of 5 is written as 4.
        SetParameter(edit->subForm->parameterId, shown - fields_[i].shownOffset, -1, true);
        return true;
    }
    return false;
}

void StartCriteriaSubForm_Slice::initialize()
{
    if (isInitialised()) return;
    // The base has no fields to set up here, but its call still runs the common initialisation and
    // the location style.
    StartCriteriaSubForm::initialize();
    if (AttachControl(zoneMenu_, kZoneMenuId)) zoneMenu_->SetCaptionFollowsSelection(true);
    if (AttachControl(sliceMenu_, kSliceMenuId)) sliceMenu_->SetCaptionFollowsSelection(true);
    OV::VUX::SwitchControl* internalOnly = nullptr;
    AttachControl(internalOnly, kInternalOnlyId);
}

void StartCriteriaSubForm_Slice::FillZoneMenu()
{
    if (zoneMenu_ == nullptr) return;
    OV::VUX::PopupMenu& popup = zoneMenu_->GetPopupMenu();
    popup.clear();
    // Added before any test, so the menu has an entry even without an engine or program. Its id -1
    // is the value for no zone.
    popup.addItem("no zone", "n/a", -1);
    BEngineOperations* engine = GetEngine();
    const int32_t program = GetProgramIndex();
    const BProgram* shown = engine != nullptr && program >= 0 ? engine->GetProgram(program) : nullptr;
    if (shown == nullptr) return;
    std::vector<int32_t> zones;
    engine->PanelQueries().ListZonesWithSlices(program, zones);
    for (const int32_t z : zones) {
        const BZone* zone = shown->GetZone(z);
        // A group cannot trigger itself.
        if (zone == nullptr || zone->groupIndex == GetGroupIndex()) continue;
        const std::string sample = zone->sample != nullptr ? zone->sample->path.GetBaseName() : kEmptyUserZone;
        // The id is the zone index counted from 0, the texts count from 1: index 2 gives "zone #3
        // (...)" with the caption "z:3".
        popup.addItem("zone #" + std::to_string(z + 1) + " (" + sample + ")", "z:" + std::to_string(z + 1), z);
    }
}

void StartCriteriaSubForm_Slice::FillSliceMenu()
{
    if (sliceMenu_ == nullptr) return;
    OV::VUX::PopupMenu& popup = sliceMenu_->GetPopupMenu();
    popup.clear();
    popup.addItem("no slice", "n/a", -1);
    BEngineOperations* engine = GetEngine();
    const int32_t program = GetProgramIndex();
    // The zone is read from the engine and not from the zone menu, so a new choice must be written
    // before this menu is filled.
    const int32_t zone = ReadParameter(kTriggerZoneParameter, kValueNormalized).GetInt();
    if (engine == nullptr || program < 0 || zone < 0) return;
    // A grid of n points holds n - 1 slices; without one the count is -1.
    const int32_t points = engine->PanelQueries().GetSliceCount(program, zone);
    // Written as i + 1 < points so that counts of -1, 0 and 1 add nothing. Five points give "slice
    // #1 / 4" to "slice #4 / 4", with ids 0 to 3.
    for (int32_t i = 0; i + 1 < points; ++i)
        popup.addItem("slice #" + std::to_string(i + 1) + " / " + std::to_string(points - 1), "s:" + std::to_string(i + 1),
                      i);
}

// Each menu is filled before its entry is selected, since filling clears the popup, and
// SyncFromMenu follows so that the button shows the selection.
void StartCriteriaSubForm_Slice::RefreshFromEngine()
{
    if (!CanRefreshNow() || criterionOf(*this) == nullptr) return;
    FillZoneMenu();
    if (zoneMenu_ != nullptr) {
        zoneMenu_->GetPopupMenu().selectItemById(ReadParameter(kTriggerZoneParameter, kValueNormalized).GetInt());
        zoneMenu_->SyncFromMenu();
    }
    FillSliceMenu();
    if (sliceMenu_ != nullptr) {
        sliceMenu_->GetPopupMenu().selectItemById(ReadParameter(kSliceParameter, kValueNormalized).GetInt());
        sliceMenu_->SyncFromMenu();
    }
    if (auto* internalOnly = controlOf<OV::VUX::SwitchControl>(*this, kInternalOnlyId))
        internalOnly->setState(ReadParameter(kInternalOnlyParameter, kValueNormalized).GetInt() != 0 ? 1 : 0);
}

bool StartCriteriaSubForm_Slice::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId == kZoneMenuId && zoneMenu_ != nullptr) {
        OnMenuControlEvent(*zoneMenu_);
        // Another zone has other slices, so the slice menu is filled anew, after the zone has been
        // written. A change of slice needs no such step.
        RefreshFromEngine();
        return true;
    }
    if (controlId == kSliceMenuId && sliceMenu_ != nullptr) {
        OnMenuControlEvent(*sliceMenu_);
        return true;
    }
    if (auto* internalOnly = controlOf<OV::VUX::SwitchControl>(*this, kInternalOnlyId);
        controlId == kInternalOnlyId && internalOnly != nullptr) {
        OnSwitchControlEvent(*internalOnly);
        return true;
    }
    return false;
}

// Registers the row and each class that SubFormFor can name. A new criterion kind with its own
// form needs an entry here too, since the host is given its class by name.
void RegisterStartCriteriaTypes()
{
    OV::VUX::registerFormType(StartCritRouterForm::kTypeName, &makePanel<StartCritRouterForm>);
    OV::VUX::registerFormType(StartCriteriaSubForm_Default::kTypeName, &makePanel<StartCriteriaSubForm_Default>);
    OV::VUX::registerFormType(StartCriteriaSubForm_Key::kTypeName, &makePanel<StartCriteriaSubForm_Key>);
    OV::VUX::registerFormType(StartCriteriaSubForm_CC::kTypeName, &makePanel<StartCriteriaSubForm_CC>);
    OV::VUX::registerFormType(StartCriteriaSubForm_RoundRobin::kTypeName, &makePanel<StartCriteriaSubForm_RoundRobin>);
    OV::VUX::registerFormType(StartCriteriaSubForm_Slice::kTypeName, &makePanel<StartCriteriaSubForm_Slice>);
}
