/*
 * Runs the group editor: it picks the current group, edits that group's voice group, runs the
 * group commands and lays out the start criteria rows. The program's activeGroupIdx ties the parts
 * together, and the menu, the arrow keys and played notes change it through setCurrentGroup. Most
 * handlers write to the engine or the program and then call notifyPanels, while RefreshFromEngine
 * fills the controls from the program again. The select-by-MIDI setting and its key counts live in
 * the panel itself. The functions at the end register the panel and the controls its form needs.
 */
#include "tessaroui/editor/GroupEditorModule.h"

#include "engine/editing/GroupSoloEdits.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/editing/ZoneMoves.h"
#include "engine/editing/ZoneSelection.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BPanelQueries.h"
#include "engine/parblocks/BParStartCriteria.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BVoiceLimit.h"
#include "tessaroui/panels/GroupCommands.h"
#include "tessaroui/editor/GroupListForm.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/editor/StartCriteriaForms.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/BasicValueEdit.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/menus/MenuHost.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// One row of a fixed menu. The value becomes the item's id, which showMenuState selects by and
// writeVoiceLimit stores.
struct Choice {
    const char* label;
    const char* caption;
    int32_t value;
};

constexpr Choice kStealingModes[] = {{"kill any  ", "any", BVoiceLimit::kKillAny},
                                     {"kill oldest  ", "oldest", BVoiceLimit::kKillOldest},
                                     {"kill newest  ", "newest", BVoiceLimit::kKillNewest},
                                     {"kill highest  ", "highest", BVoiceLimit::kKillHighest},
                                     {"kill lowest  ", "lowest", BVoiceLimit::kKillLowest}};
constexpr Choice kPreferReleased[] = {{"yes  ", "yes", 1}, {"no  ", "no", 0}};
constexpr int32_t kExclusionGroups = 16;
constexpr int32_t kNoVoiceGroup = -1;
constexpr int32_t kMaxVoiceGroupVoices = 128;
// In milliseconds, as it bounds msFadeTime.
constexpr int32_t kMaxFadeTime = 1000;

// The array's length is deduced, so a table can grow without a count to keep in step.
template <size_t N> void fillChoices(ButtonMenuControlWrapper& menu, const Choice (&choices)[N])
{
    OV::VUX::PopupMenu& popup = menu.GetPopupMenu();
    popup.clear();
    for (const Choice& c : choices) popup.addItem(c.label, c.caption, c.value);
}

void showMenuState(ButtonMenuControlWrapper* menu, bool enabled, int32_t value)
{
    if (menu == nullptr) return;
    menu->setEnabled(enabled);
    // Without a voice group the value is ignored: the button shows a dash and the menu's selection
    // stays untouched.
    if (!enabled) {
        menu->setText("-");
        return;
    }
    // The value has to be the id of an item filled in before; the button then takes its text from
    // the selection.
    menu->GetPopupMenu().selectItemById(value);
    menu->SyncFromMenu();
}

std::string voiceGroupLabel(int32_t n, const std::string& name)
{
    char text[16];
    // Number 7 named Bass becomes "v007: Bass", and without a name "v007". The buffer holds any
    // 32-bit number.
    std::snprintf(text, sizeof text, "v%03d", n);
    return name.empty() ? std::string(text) : std::string(text) + ": " + name;
}

std::string voiceGroupCaption(int32_t n)
{
    // Twelve characters of text, up to eleven for any 32-bit number and the terminator come to
    // exactly 24; longer text needs a larger buffer.
    char text[24];
    std::snprintf(text, sizeof text, "voice grp. v%03d", n);
    return text;
}

// Null when the id is absent or belongs to a control of another class, so callers test the result.
template <class T> T* controlOf(OV::VUX::Form& form, int32_t id)
{
    return dynamic_cast<T*>(form.findControl(id));
}

} // namespace

// Null without an engine, without a selected program or for an empty slot. A result other than
// null therefore proves that the engine exists, which callers rely on when they use GetEngine()
// without a test of its own.
BProgram* GroupEditorModule::program() const
{
    BEngineOperations* engine = GetEngine();
    const int32_t index = GetProgramIndex();
    return engine != nullptr && index >= 0 && engine->IsProgramSlotUsed(index) ? engine->GetProgram(index) : nullptr;
}

void GroupEditorModule::initialize()
{
    if (isInitialised()) return;
    InstEditModule::initialize();
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : {kEditAllGroupsId, kGroupSoloId, kSelectByMidiId, kCreateEmptyGroupId}) AttachControl(button, id);
    AttachControl(startOptions_, kStartOptionsId);
    if (AttachControl(editMenu_, kEditMenuId)) {
        // The command ids start at kGroupCommandIdBase, which onControlEvent subtracts again.
        AddGroupCommandMenu(editMenu_->getMenu(), {}, kGroupCommandIdBase);
    }
    ButtonMenuControlWrapper* menu = nullptr;
    for (int32_t id : {kCurrentGroupMenuId, kVoiceGroupMenuId, kStealingModeMenuId, kPreferReleasedMenuId,
                       kExclusionGroupMenuId})
        if (AttachControl(menu, id)) menu->SetCaptionFollowsSelection(true);
    BasicValueEdit* edit = nullptr;
    for (const auto& [id, maximum] : {std::pair{kMaxVoicesEditId, kMaxVoiceGroupVoices}, std::pair{kFadeTimeEditId, kMaxFadeTime}})
        if (AttachControl(edit, id)) {
            // Voices run from 1 to 128 and the fade time from 0 to 1000, the same limits
            // writeVoiceLimit clamps to.
            edit->SetRange(nullptr, id == kMaxVoicesEditId ? 1 : 0, maximum, 1);
            // A drag writes the voice group once, where it ends.
            edit->finalOnly = 1;
        }
    // Tells each row which of the group's start criteria it edits.
    for (int32_t row = 0; row < BParStartCriteria::kPerGroup; ++row)
        if (auto* host = controlOf<InstEditSubFormCtrl>(*this, kCriteriaRowIds[row])) host->SetSlotIndex(row);
    // If the host has no list yet, list_ stays null and the refresh passes over it.
    if (auto* host = controlOf<GroupListSubFormCtrl>(*this, kGroupListId); host != nullptr && host->GetList() != nullptr) {
        list_ = host->GetList();
        list_->SetOwner(this);
    }
    // Must come before the first refresh, which selects items by id and would find the menus
    // empty.
    fillVoiceMenus();
    ApplyDefaultLocationStyle();
    Subscribe(kNotificationPass);
    RefreshFromEngine();
}

void GroupEditorModule::fillVoiceMenus()
{
    ButtonMenuControlWrapper* menu = nullptr;
    // These three menus hold the same items for any program, so one filling is enough. The current
    // group and voice group menus show names from the program and are rebuilt at each refresh.
    if (GetSwitchControl(menu, kStealingModeMenuId)) fillChoices(*menu, kStealingModes);
    if (GetSwitchControl(menu, kPreferReleasedMenuId)) fillChoices(*menu, kPreferReleased);
    if (GetSwitchControl(menu, kExclusionGroupMenuId)) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.clear();
        popup.addItem("off  ", "off", -1);
        // Shown from 1 but stored from 0: the item "3" carries id 2, and -1 stands for off.
        for (int32_t g = 0; g < kExclusionGroups; ++g)
            popup.addItem(std::to_string(g + 1) + "  ", std::to_string(g + 1), g);
    }
}

void GroupEditorModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    BProgram* shown = program();
    if (shown == nullptr) return;
    if (list_ != nullptr) list_->Refresh();
    ArrangeStartCriteriaRows();
    refreshCurrentGroupMenu(*shown);
    if (auto* solo = controlOf<OV::VUX::SwitchControl>(*this, kGroupSoloId)) solo->setState(shown->groupSolo != 0);
    const auto& groups = shown->GetGroups();
    // all_of is true for an empty list, so without this test a program with no groups would show
    // the switch as on.
    const bool all = !groups.empty() &&
                     std::all_of(groups.begin(), groups.end(), [](const BGroup* g) { return g->selectedForEdit != 0; });
    if (auto* editAll = controlOf<OV::VUX::SwitchControl>(*this, kEditAllGroupsId)) editAll->setState(all ? 1 : 0);
    // This state comes from the panel, not from the program.
    if (auto* follow = controlOf<OV::VUX::SwitchControl>(*this, kSelectByMidiId)) follow->setState(selectByMidi_ ? 1 : 0);
    refreshVoiceGroup(*shown);
}

void GroupEditorModule::refreshCurrentGroupMenu(BProgram& shown)
{
    auto* menu = controlOf<ButtonMenuControlWrapper>(*this, kCurrentGroupMenuId);
    if (menu == nullptr) return;
    OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
    popup.clear();
    const int32_t count = shown.GetGroupCount();
    // Ids are indexes from 0 while the caption counts from 1: the second of five groups has id 1
    // and the caption "group 2 / 5".
    for (int32_t g = 0; g < count; ++g)
        popup.addItem(shown.GetGroup(g)->name, "group " + std::to_string(g + 1) + " / " + std::to_string(count), g);
    popup.selectItemById(shown.activeGroupIdx);
    menu->SyncFromMenu();
}

void GroupEditorModule::refreshVoiceGroup(BProgram& shown)
{
    auto* menu = controlOf<ButtonMenuControlWrapper>(*this, kVoiceGroupMenuId);
    if (menu != nullptr) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.clear();
        popup.addItem("<no voicegroup>", "voice grp. <off>", kNoVoiceGroup);
        // Starts at 1, because voice group 0 counts as none in the test for a valid number below.
        for (int32_t n = 1; n < BProgram::kVoiceLimitCount; ++n)
            popup.addItem(voiceGroupLabel(n, shown.GetVoiceLimit(n).name), voiceGroupCaption(n), n);
        RefreshButtonMenu(*menu);
    }
    const BGroup* group = shown.GetGroup(shown.activeGroupIdx);
    // A missing group is treated like one without a voice group, so the fields below are disabled
    // rather than left with old values.
    const int32_t voiceGroup = group != nullptr ? group->voiceGroup : kNoVoiceGroup;
    const bool has = voiceGroup > 0 && voiceGroup < BProgram::kVoiceLimitCount;
    // Null exactly when has is false, so each use below is guarded by has.
    const BVoiceLimit* limit = has ? &shown.GetVoiceLimit(voiceGroup) : nullptr;
    for (int32_t id : {kMaxVoicesEditId, kFadeTimeEditId}) {
        auto* edit = controlOf<BasicValueEdit>(*this, id);
        if (edit == nullptr || edit->subForm == nullptr || edit->subForm->valueEdit == nullptr) continue;
        edit->setEnabled(has);
        if (!has) {
            // Shows the field as unknown instead of leaving the number of the group shown before.
            edit->subForm->valueEdit->setUnknownValue(true);
            continue;
        }
        const int32_t value = id == kMaxVoicesEditId ? limit->maxNumVoices : limit->msFadeTime;
        edit->subForm->valueEdit->setValue(OV::VUX::AlphaNumericalValue::fromDouble(value), false, 0, nullptr, false);
        // Clears the unknown state that an earlier group without a voice group may have left.
        edit->subForm->valueEdit->setUnknownValue(false);
    }
    // The 0 is a placeholder that keeps limit from being read when null; a disabled menu ignores
    // it.
    showMenuState(controlOf<ButtonMenuControlWrapper>(*this, kStealingModeMenuId), has, has ? limit->mode : 0);
    showMenuState(controlOf<ButtonMenuControlWrapper>(*this, kPreferReleasedMenuId), has,
                  has ? limit->preferReleased : 0);
    showMenuState(controlOf<ButtonMenuControlWrapper>(*this, kExclusionGroupMenuId), has,
                  has ? limit->exclusionGroup : 0);
}

void GroupEditorModule::ArrangeStartCriteriaRows()
{
    const BProgram* shown = program();
    const BGroup* group = shown != nullptr ? shown->GetGroup(shown->activeGroupIdx) : nullptr;
    // The rows show only while the Start Options switch is on and there is a current group.
    const bool on = startOptions_ != nullptr && startOptions_->getState() > 0 && group != nullptr;
    // -1 hides all rows, since no row index is that low.
    int32_t lastShown = -1;
    if (on) {
        // The criteria in use and the first free one, at most four rows.
        lastShown = BParStartCriteria::kPerGroup - 1;
        // A criterion of kind kAlways counts as free. With the first two in use and the third
        // free, lastShown is 2 and three rows appear; with none free, all of them do.
        for (int32_t i = 0; i < BParStartCriteria::kPerGroup; ++i)
            if (group->startCriteria[i].kind == BParStartCriteria::kAlways) {
                lastShown = i;
                break;
            }
    }
    const OV::VUX::Control* top = findControl(kRowsTopId);
    // The height starts at the bottom of the control above the rows and grows with each visible
    // one, so the panel shrinks back to that control when no row shows.
    int32_t height = top != nullptr ? top->getRect().bottom : getSize().height;
    for (int32_t row = 0; row < BParStartCriteria::kPerGroup; ++row) {
        const bool shownRow = row <= lastShown;
        for (int32_t id : {kCriteriaRowIds[row], kCriteriaDividerIds[row]}) {
            OV::VUX::Control* control = findControl(id);
            if (control == nullptr) continue;
            // A hidden row is disabled as well, and a missing control is skipped without affecting
            // the rest.
            control->setVisible(shownRow);
            control->setEnabled(shownRow);
            if (shownRow) height = std::max(height, control->getRect().bottom);
        }
        // Hidden rows are not refreshed; they catch up when this method next shows them.
        if (!shownRow) continue;
        if (auto* host = controlOf<InstEditSubFormCtrl>(*this, kCriteriaRowIds[row]))
            if (auto* criterion = dynamic_cast<StartCritRouterForm*>(host->getSubForm())) criterion->RefreshFromEngine();
    }
    panelHeight_ = height;
    // Setting the size only when it differs spares a new layout on refreshes that change nothing.
    if (getSize().height != height) setSize({getSize().width, height});
    if (InstEditSubFormCtrl* host = GetHostControl()) {
        const OV::GP::Rect r = host->getRect();
        // The host control takes the same height, or it would cut off the panel or leave a gap;
        // its position and width stay.
        if (r.height() != height) host->setRect({r.left, r.top, r.right, r.top + height});
    }
}

void GroupEditorModule::notifyPanels()
{
    const ModuleNotification entry{GetProgramIndex(), 0};
    NotifyFormManager(&entry, true);
}

void GroupEditorModule::setCurrentGroup(int32_t group)
{
    BProgram* shown = program();
    BEngineOperations* engine = GetEngine();
    // Stops an index out of range, such as the -1 followPlayedNote passes when no note chose a
    // group. The group already current stops here too, so repeated notes or arrows at the edge
    // cause neither a notice nor an undo step.
    if (shown == nullptr || group < 0 || group >= shown->GetGroupCount() || group == shown->activeGroupIdx) return;
    SetCurrentGroup(*engine->GetOwnerEngine(), GetProgramIndex(), group);
    notifyPanels();
    engine->OpenUndoStep(GetProgramIndex());
}

bool GroupEditorModule::HandleKey(uint32_t key, bool /*shift*/, bool control)
{
    const BProgram* shown = program();
    // While the user types into a text field, letters and arrows belong to that field.
    if (OV::UIA::isTextEntryActive() || shown == nullptr) return false;
    // Drops the modifier flags, so the comparisons below see the bare key.
    const uint32_t part = key & OV::UIA::kKeyPartMask;
    const int32_t index = GetProgramIndex();
    if (control) {
        switch (part) {
        case 'D': case 'd': DuplicateSelectedGroups(*this, index); return true;
        case 'C': case 'c': CopySelectedGroups(*this, index); return true;
        case 'X': case 'x': CutSelectedGroups(*this, index); return true;
        case 'V': case 'v': PasteGroupsWithSamples(*this, index); return true;
        // Arrows together with Ctrl end here as well and are left to the base.
        default: return false;
        }
    }
    const int32_t count = shown->GetGroupCount();
    const int32_t current = shown->activeGroupIdx;
    constexpr int32_t kPerRow = GroupListForm::kColumns;
    // The groups form a grid read row by row. With 3 columns, group 4 moves up to 1 and down to 7,
    // but down only if there are more than 7 groups.
    int32_t target = current;
    switch (part) {
    case OV::UIA::kKeyUp: if (current >= kPerRow) target = current - kPerRow; break;
    case OV::UIA::kKeyDown: if (current + kPerRow < count) target = current + kPerRow; break;
    case OV::UIA::kKeyLeft: if (current > 0) target = current - 1; break;
    case OV::UIA::kKeyRight: if (current + 1 < count) target = current + 1; break;
    default: return false;
    }
    setCurrentGroup(target);
    // An arrow is used even where it moves nothing.
    return true;
}

void GroupEditorModule::writeVoiceLimit(int32_t controlId)
{
    BProgram* shown = program();
    BEngineOperations* engine = GetEngine();
    const BGroup* group = shown != nullptr ? shown->GetGroup(shown->activeGroupIdx) : nullptr;
    // Without a valid voice group there is no limit to write, so a late edit event changes
    // nothing.
    if (group == nullptr || group->voiceGroup <= 0 || group->voiceGroup >= BProgram::kVoiceLimitCount) return;
    // Works on a copy: the one edited field changes and the whole record goes back through
    // SetVoiceGroup, so the other fields keep their values.
    BVoiceLimit values = shown->GetVoiceLimit(group->voiceGroup);
    if (controlId == kMaxVoicesEditId || controlId == kFadeTimeEditId) {
        auto* edit = controlOf<BasicValueEdit>(*this, controlId);
        if (edit == nullptr) return;
        // The added half rounds to the nearest whole number. With a divisor of 100, 0.29 comes out
        // just below 29 in floating point and would be cut to 28 without it.
        const auto value = static_cast<int32_t>(edit->GetValue() * static_cast<double>(edit->divisor) + 0.5);
        if (controlId == kMaxVoicesEditId) values.maxNumVoices = std::clamp(value, 1, kMaxVoiceGroupVoices);
        else values.msFadeTime = std::clamp(value, 0, kMaxFadeTime);
    } else {
        auto* menu = controlOf<ButtonMenuControlWrapper>(*this, controlId);
        const OV::VUX::PopupMenu::Item* item = menu != nullptr ? menu->ChosenItem() : nullptr;
        if (item == nullptr) return;
        const auto value = static_cast<int32_t>(item->id);
        if (controlId == kStealingModeMenuId) values.mode = static_cast<uint16_t>(value);
        else if (controlId == kPreferReleasedMenuId) values.preferReleased = value > 0 ? 1 : 0;
        else values.exclusionGroup = value;
    }
    // The limit belongs to the program, not to the group, so groups with the same voice group
    // number share this change.
    SetVoiceGroup(*engine->GetOwnerEngine(), GetProgramIndex(), group->voiceGroup, values);
    notifyPanels();
}

// A key pressed since the last look (let go already or not) makes the group
// of its zone current; the last such key wins.
void GroupEditorModule::followPlayedNote()
{
    BEngineOperations* engine = GetEngine();
    if (!selectByMidi_ || engine == nullptr || program() == nullptr) return;
    uint32_t presses[128];
    uint8_t velocities[128];
    engine->PanelQueries().GetKeyPresses(presses, velocities);
    int32_t group = -1;
    for (int32_t key = 0; key < 128; ++key) {
        // Compares press counts, not key states. Testing for a difference rather than an increase
        // also works when a count wraps round.
        if (presses[key] == keyPresses_[key]) continue;
        // Stored before the lookup, so a press is used up even when no group matches it.
        keyPresses_[key] = presses[key];
        const int32_t found = engine->PanelQueries().FindGroupAtKeyVelocity(GetProgramIndex(), key, velocities[key]);
        // Keys are checked upwards, so when 40 and 52 were both pressed since the last tick, the
        // group found for 52 wins.
        if (found >= 0) group = found;
    }
    setCurrentGroup(group);
}

void GroupEditorModule::setSelectByMidi(bool on)
{
    selectByMidi_ = on;
    BEngineOperations* engine = GetEngine();
    // Only notes played from now on select.
    uint8_t velocities[128];
    // Takes the present counts as the starting point. Otherwise presses made while the switch was
    // off would differ from the stored counts and change the group at the next tick.
    if (on && engine != nullptr) engine->PanelQueries().GetKeyPresses(keyPresses_, velocities);
}

bool GroupEditorModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // A hidden panel doesn't follow notes, so it can't change the current group unseen.
    if (event == OV::VUX::ToolkitEvent::kTick && isVisible()) followPlayedNote();
    if (event == OV::UIA::WindowEvent::kKeyDown && record != nullptr) {
        const auto& key = *static_cast<const OV::UIA::KeyRecord*>(record);
        // A key that HandleKey doesn't use goes on to the base class.
        if (HandleKey(key.key, (key.key & OV::UIA::kKeyShift) != 0, (key.key & OV::UIA::kKeyCtrl) != 0)) return true;
    }
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr && editMenu_ != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
        // A right click on the panel opens the Edit menu at the pointer.
        if (mouse.button == OV::UIA::kRightButton) {
            OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this);
            // The menu opens when the button is released, but the press is consumed too, so the
            // base sees neither half of a right click.
            if (mouse.click == OV::UIA::kButtonUp && manager != nullptr) {
                OV::GP::Point at{mouse.x, mouse.y};
                // Converts the point in place, from the form's coordinates to those of the window.
                formPointToWindow(at);
                editMenu_->getMenu().showAtPoint(at, manager);
            }
            return true;
        }
    }
    return InstEditModule::onEvent(event, record, extra);
}

bool GroupEditorModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    BProgram* shown = program();
    BEngineOperations* engine = GetEngine();
    // Past this test the engine is known to exist as well, so the cases below use it directly.
    if (shown == nullptr) return false;
    const int32_t index = GetProgramIndex();
    switch (controlId) {
    case kEditAllGroupsId: {
        const auto* editAll = controlOf<OV::VUX::SwitchControl>(*this, kEditAllGroupsId);
        const bool all = editAll != nullptr && editAll->getState() > 0;
        // Switching off leaves the current group selected rather than none: with four groups and
        // index 2 current, the flags become 0, 0, 1, 0.
        for (int32_t g = 0; g < shown->GetGroupCount(); ++g)
            shown->GetGroup(g)->selectedForEdit = all || g == shown->activeGroupIdx ? 1 : 0;
        notifyPanels();
        return true;
    }
    case kGroupSoloId: {
        const auto* solo = controlOf<OV::VUX::SwitchControl>(*this, kGroupSoloId);
        SetGroupSoloActive(*engine->GetOwnerEngine(), index, solo != nullptr && solo->getState() > 0);
        return true;
    }
    case kSelectByMidiId: {
        const auto* follow = controlOf<OV::VUX::SwitchControl>(*this, kSelectByMidiId);
        setSelectByMidi(follow != nullptr && follow->getState() > 0);
        return true;
    }
    case kCreateEmptyGroupId:
        // The engine records the step.
        AddEmptyGroup(*engine->GetOwnerEngine(), index, "");
        notifyPanels();
        return true;
    case kEditMenuId: {
        const auto* choice = static_cast<const ButtonMenuChoiceRecord*>(data);
        // An event without a usable record is still reported as handled, but no command runs.
        if (choice == nullptr || choice->trigger.event == nullptr || editMenu_ == nullptr) return true;
        const int32_t id = getEventEntryId(editMenu_->getMenu(),
                                           *static_cast<const OV::VUX::MenuPathNoticeRecord*>(choice->trigger.event));
        // An id below the base is not a group command and is dropped; the base plus 3 runs command
        // 3.
        if (id >= kGroupCommandIdBase) RunGroupCommand(id - kGroupCommandIdBase, *this, index);
        return true;
    }
    case kCurrentGroupMenuId: {
        auto* menu = controlOf<ButtonMenuControlWrapper>(*this, kCurrentGroupMenuId);
        const OV::VUX::PopupMenu::Item* item = menu != nullptr ? menu->ChosenItem() : nullptr;
        if (item != nullptr) setCurrentGroup(static_cast<int32_t>(item->id));
        return true;
    }
    case kVoiceGroupMenuId:
        // The choice is written first, so the refresh that follows the notice shows the limits of
        // the newly chosen voice group.
        if (auto* menu = controlOf<ButtonMenuControlWrapper>(*this, kVoiceGroupMenuId)) OnMenuControlEvent(*menu);
        notifyPanels();
        return true;
    case kStartOptionsId:
        // The edit view lays the panel out again with or without its rows.
        notifyPanels();
        return true;
    case kStealingModeMenuId:
    case kPreferReleasedMenuId:
    case kExclusionGroupMenuId:
    case kMaxVoicesEditId:
    case kFadeTimeEditId:
        writeVoiceLimit(controlId);
        return true;
    default:
        return false;
    }
}

namespace {

OV::VUX::Form* makeGroupEditor()
{
    return new GroupEditorModule();
}

OV::VUX::Control* makeGroupListHost()
{
    return new GroupListSubFormCtrl();
}

} // namespace

void RegisterGroupPanelTypes()
{
    // Forms and controls are created by type name, so this has to run before the first form that
    // names these types is built.
    OV::VUX::registerFormType(GroupEditorModule::kTypeName, &makeGroupEditor);
    OV::VUX::registerControlType(GroupListSubFormCtrl::kTypeName, &makeGroupListHost);
    RegisterStartCriteriaTypes();
}
