/*
 * Runs the mapping editor's panel: sets up its controls, shows the selected zones' values in them
 * and writes edits back through the engine. Control notices enter at onControlEvent, ticks, mouse
 * and keys at onEvent; tool switches and menu entries meet in OnEditMenuCommand. What has to
 * outlast the panel, such as list mode, scroll positions and MIDI switches, sits on the BProgram
 * or in BAppSettings, and RefreshFromEngine brings the controls back in line with it. Methods
 * fetch program() anew instead of keeping the pointer, and fetch it again under the slot guard
 * before they walk the zones.
 */
#include "tessaroui/editor/MapEditorModule.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BPanelQueries.h"
#include "engine/editing/GroupRemoval.h"
#include "engine/editing/GroupSoloEdits.h"
#include "engine/editing/SampleExchange.h"
#include "engine/editing/ZoneEnvelopeEdits.h"
#include "engine/editing/ZoneSelection.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/GroupClipboard.h"
#include "gp/MessageBox.h"
#include "gp/TextEncoding.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/editor/MorphMapCommands.h"
#include "vux/core/src/containers/FormManager.h"
#include "tessaroui/editor/ZoneMapForm.h"
#include "tessaroui/panels/ZoneCommands.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/ZoneList.h"
#include "tessaroui/widgets/ZoneMap.h"
#include "tessaroui/widgets/ZoneRows.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "uia/BMessage.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/MenuHost.h"
#include "vux/core/src/menus/PopupMenuControl.h"

#include <algorithm>
#include <cstdio>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

namespace {

using OV::VUX::AlphaNumericalValue;
using OV::VUX::ValueEditControl;

constexpr const char* kMapEditorNoneSelected = "(none selected)";
constexpr const char* kMapEditorEmptyUserZone = "Empty User Zone";
constexpr const char* kMapEditorNoCurrentZone = "-";

// Value edits by id, from 61: type, range and display format.
struct MapEditorEditSetup {
    int32_t id;
    int32_t type;
    // Both limits are in the units the edit shows, not in those the zone stores; mapEditorValuesOf
    // and ApplyValueEdit convert between the two.
    double minimum;
    double maximum;
    const char* format;
};
// The rows must stay in the order of the values in mapEditorValuesOf, as UpdateZoneEdits uses one
// index for both. An empty format leaves the edit's own format in place.
constexpr MapEditorEditSetup kMapEditorEdits[] = {
    {61, AlphaNumericalValue::kMidiValue, 0, 127, ""}, {62, AlphaNumericalValue::kMidiValue, 0, 127, ""},
    {63, AlphaNumericalValue::kInt, 1, 127, "%d"},     {64, AlphaNumericalValue::kInt, 1, 127, "%d"},
    {65, AlphaNumericalValue::kMidiValue, 0, 127, ""}, {66, AlphaNumericalValue::kFloat, -36, 36, "%.2f"},
    {67, AlphaNumericalValue::kFloat, -100, 100, "%.1f"}, {68, AlphaNumericalValue::kFloat, -36, 36, "%.2f"},
};
// Has to equal the number of rows above: it sizes the value arrays and bounds the loop that
// indexes the table.
constexpr int32_t kMapEditorEditCount = 8;

// Each tool switch runs its Edit menu command.
struct MapEditorTool {
    int32_t switchId;
    int32_t command;
};
constexpr MapEditorTool kMapEditorTools[] = {
    {MapEditorModule::kSpreadKeysId, MapEditorModule::kAutoSpreadKeyRanges},
    {MapEditorModule::kSpreadVelocitiesId, MapEditorModule::kAutoSpreadVelocityRanges},
    {MapEditorModule::kSpreadRootKeysId, MapEditorModule::kAutoSpreadKeyRangesViaRootKeys},
    {MapEditorModule::kAutoMapId, MapEditorModule::kAutoMapSelected},
    {MapEditorModule::kResolveKeysId, MapEditorModule::kResolveKeyOverlaps},
    {MapEditorModule::kResolveVelocitiesId, MapEditorModule::kResolveVelocityOverlaps},
};

// What the edits show of one zone, in their order.
struct MapEditorZoneValues {
    double values[kMapEditorEditCount];
    bool selected;
    bool userZone;
};

// Six units for each doubling: gain 1 shows 0, gain 2 shows 6, gain 0.5 shows -6. Near zero the
// logarithm has no useful value, so minus infinity is returned and UpdateZoneEdits shows the
// edit's minimum in its place.
double mapEditorVolumeDb(float gain)
{
    return gain < 1e-9f ? -INFINITY : 6.0 * std::log2(double(gain));
}

// Turns the stored values into shown ones: pan 0.5 becomes 50, and a tune ratio of 2 becomes 12
// semitones, 0.5 becomes -12. ApplyValueEdit holds the inverse formulas, so a change to one needs
// the same change in the other.
MapEditorZoneValues mapEditorValuesOf(const BZone& zone)
{
    return {{double(zone.lowKey), double(zone.highKey), double(zone.lowVelocity), double(zone.highVelocity),
             double(zone.rootKey), mapEditorVolumeDb(zone.zoneVolume), double(zone.zonePan) * 100.0,
             12.0 * std::log2(double(zone.zoneTune))},
            zone.selected != 0,
            zone.userZone != 0};
}

// Wraps a plain number in the type its edit was set up with. Notes and integers are cut, not
// rounded, which loses nothing for the whole key and velocity numbers passed here.
AlphaNumericalValue mapEditorTyped(int32_t type, double value)
{
    if (type == AlphaNumericalValue::kFloat) return AlphaNumericalValue::fromFloat(float(value));
    if (type == AlphaNumericalValue::kMidiValue) return AlphaNumericalValue::fromNote(int32_t(value));
    return AlphaNumericalValue::fromInt(int32_t(value));
}

// The zone list's fonts and its open and closed group icons.
constexpr uint32_t kZoneListFont = 16;
constexpr uint32_t kZoneListSecondFont = 21;
constexpr uint32_t kZoneListOpenIcon = 468;
constexpr uint32_t kZoneListClosedIcon = 469;
// The sample name's hint: its least size, and how far above the name it shows.
constexpr OV::UIA::Size kMapEditorHintMinimum{56, 22};
constexpr int32_t kMapEditorHintRise = 16;

// The zone list calls these two as plain functions and hands back its engineContext, which
// initialize sets to this module. The cast is right only as long as that pointer is a
// MapEditorModule.
BEngineOperations* mapEditorListEngine(void* context) { return static_cast<MapEditorModule*>(context)->GetEngine(); }
int32_t mapEditorListSlot(void* context) { return static_cast<MapEditorModule*>(context)->GetProgramIndex(); }

// The position in this list is the map mode itself, as stored in the settings and added to
// kFirstMapMode for the menu ids; reordering the names would change what a stored mode means.
constexpr const char* kMapModeNames[] = {"Chromatic", "White keys only", "Black keys only", "Snap to white keys",
                                         "Snap to black keys"};

} // namespace

// A zone without a sample gives the placeholder text, so the result can go straight into the hint.
std::string GetZoneSamplePathText(const BZone& zone)
{
    return zone.sample != nullptr ? zone.sample->path.ToString() : kMapEditorEmptyUserZone;
}

// The gate to the instrument: null without an engine, with a negative index or for an unused slot.
// The index is tested before the slot is asked about, so a negative one never reaches the engine.
BProgram* MapEditorModule::program() const
{
    BEngineOperations* e = GetEngine();
    const int32_t index = GetProgramIndex();
    if (e == nullptr || index < 0 || !e->IsProgramSlotUsed(index)) return nullptr;
    return e->GetProgram(index);
}

void MapEditorModule::listenForMidi(int32_t mode)
{
    if (BEngineOperations* e = GetEngine()) SetMappingMidiListen(*e->GetOwnerEngine(), GetProgramIndex(), mode);
}

void MapEditorModule::notifyOwnInstrument()
{
    const ModuleNotification entry{GetProgramIndex(), 1};
    NotifyFormManager(&entry, true);
}

void MapEditorModule::initialize()
{
    // A second call must not attach the controls or subscribe again.
    if (isInitialised()) return;
    InstEditModule::initialize();
    // One variable serves for all the switches: they are only attached here and looked up again by
    // id when needed.
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : {kSelectedGroupsOnlyId, kAutoSelectGroupId, kLockZonesId, kCloseId, kSoloZoneId,
                       kSelectZoneViaMidiId, kVelocityRangesViaMidiId, kKeyRangesViaMidiId, kPreviousSampleId,
                       kNextSampleId, kListViewId, kDetachId})
        AttachControl(button, id);
    for (const MapEditorTool& tool : kMapEditorTools) AttachControl(button, tool.switchId);
    if (AttachControl(zoneList_, kZoneListId)) {
        zoneList_->SetResources(kZoneListFont, kZoneListSecondFont, kZoneListClosedIcon, kZoneListOpenIcon);
        // The list reaches the engine and the slot through the two callbacks, so it follows the
        // module when its program index changes.
        zoneList_->engineContext = this;
        zoneList_->getEngine = &mapEditorListEngine;
        zoneList_->getSlot = &mapEditorListSlot;
        // Hidden until LayoutListView, called by the refresh at the end, decides which view the
        // instrument uses.
        zoneList_->setVisible(false);
    }
    if (OV::VUX::Control* backing = findControl(kListBackingId)) backing->setVisible(false);
    OV::VUX::SubFormControl* host = nullptr;
    if (GetSwitchControl(host, kZoneMapHostId)) {
        // The full place of the map is kept before the list view can narrow it; LayoutListView
        // starts from this one each time.
        mapPlace_ = host->getRect();
        // If the host holds another kind of form the cast gives null, and the code using the map
        // checks for that.
        zoneMapForm_ = dynamic_cast<ZoneMapForm*>(host->getSubForm());
        if (zoneMapForm_ != nullptr) {
            zoneMapForm_->SetOwner(this);
            const OV::GP::Rect r = host->getRect();
            zoneMapForm_->setViewSize({r.width(), r.height()});
        }
    }
    if (AttachControl(editMenu_, kEditMenuId)) BuildEditMenu();
    ValueEditControl* edit = nullptr;
    for (const MapEditorEditSetup& setup : kMapEditorEdits) {
        // A missing edit is passed over and the remaining ones are still set up.
        if (!AttachControl(edit, setup.id)) continue;
        edit->setValueType(setup.type);
        edit->setMinimum(mapEditorTyped(setup.type, setup.minimum));
        edit->setMaximum(mapEditorTyped(setup.type, setup.maximum));
        if (*setup.format != '\0') edit->setFormat(setup.format);
    }
    Subscribe(kNotificationPass);
    // Comes last, since it fills the controls attached above.
    RefreshFromEngine();
}

// Brings the whole panel in line with the instrument and the settings. When it cannot refresh now,
// or there is no program, it returns before dirty_ is cleared, so the need for a refresh is not
// forgotten.
void MapEditorModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    const BProgram* p = program();
    if (p == nullptr) return;
    RefreshEditMenu();
    dirty_ = false;
    UpdateZoneEdits();
    OV::VUX::SwitchControl* button = nullptr;
    if (GetSwitchControl(button, kSelectedGroupsOnlyId)) button->setState(p->mapEditSelGroupsOnly != 0 ? 1 : 0);
    if (GetSwitchControl(button, kLockZonesId)) button->setState(p->mapEditLocked != 0 ? 1 : 0);
    if (GetSwitchControl(button, kAutoSelectGroupId))
        button->setState(BAppSettings::Get().mapEditAutoSelectGroups ? 1 : 0);
    if (GetSwitchControl(button, kListViewId)) button->setState(p->mapEditListMode != 0 ? 1 : 0);
    SetMidiSwitches(*p);
    // The switch is stored on the instrument, so a panel opened with it already on has to start
    // the listening itself.
    if (p->mapEditSelectZoneViaMidi != 0) listenForMidi(BProgram::MappingMidiListen::kSelectZone);
    LayoutListView(p->mapEditListMode != 0);
}

// Turns the panel into its popup form, once and for good: there is no way back here, and inPopup_
// makes later calls do nothing. The detach and close switches are hidden and disabled.
void MapEditorModule::PrepareForPopup()
{
    if (inPopup_) return;
    inPopup_ = true;
    for (int32_t id : {kDetachId, kCloseId})
        if (OV::VUX::Control* control = findControl(id)) {
            control->setVisible(false);
            control->setEnabled(false);
        }
    // From here on a new size lays the controls out by their anchors.
    setMinimumSize(true, {kPopupMinimumWidth, kPopupMinimumHeight});
}

void MapEditorModule::layoutControls(OV::UIA::Size oldSize)
{
    InstEditModule::layoutControls(oldSize);
    // The base class has just moved the controls. Top, right and bottom are taken over from the
    // host, but not left: in the list view the host starts to the right of the list, and storing
    // that would keep the map narrow after switching back.
    if (const OV::VUX::Control* host = findControl(kZoneMapHostId)) {
        mapPlace_.top = host->getRect().top;
        mapPlace_.right = host->getRect().right;
        mapPlace_.bottom = host->getRect().bottom;
    }
    if (isInitialised() && zoneMapForm_ != nullptr) LayoutListView(IsListView());
}

bool MapEditorModule::IsListView() const
{
    const BProgram* p = program();
    return p != nullptr && p->mapEditListMode != 0;
}

// Shows or hides the list beside the map and gives the map the space that is left. It is called on
// each refresh and new size, so it touches the scroll position only when the view has really
// switched.
void MapEditorModule::LayoutListView(bool listView)
{
    // Also the index into the two stored scroll positions: 0 for the map view, 1 for the list
    // view.
    const int32_t shown = listView ? 1 : 0;
    const bool switched = shownListView_ != shown;
    // While the map changes views its scrolling belongs to neither.
    if (switched) shownListView_ = -1;
    OV::VUX::Control* host = findControl(kZoneMapHostId);
    OV::VUX::Control* backing = findControl(kListBackingId);
    if (zoneList_ != nullptr) {
        zoneList_->setVisible(listView);
        zoneList_->rowHeight = listView ? kListRowHeight : 0;
        zoneList_->invalidate(OV::VUX::Control::kAllDirty);
    }
    if (backing != nullptr) {
        backing->setVisible(listView);
        backing->setEnabled(listView);
    }
    if (host != nullptr) {
        OV::GP::Rect place = mapPlace_;
        // With the list's right edge at 200 the map starts at 202, while its right edge stays
        // where it was.
        if (listView && zoneList_ != nullptr) place.left = zoneList_->getRect().right + 2;
        // Only left and right are compared, because layoutControls copies top and bottom from the
        // host itself.
        if (place.left != host->getRect().left || place.right != host->getRect().right) {
            host->setRect(place);
            if (zoneMapForm_ != nullptr) zoneMapForm_->setViewSize({place.width(), place.height()});
        }
    }
    if (zoneMapForm_ == nullptr) return;
    // Done before the scroll position is restored, so that the position is applied to the new
    // layout and not to the old one.
    zoneMapForm_->Relayout();
    // Each view comes back where it was left.
    if (const BProgram* p = program(); p != nullptr && switched) {
        // Set before the scrolling, so that a report it causes is stored for the new view. Without
        // a program the value stays -1, and the next call counts as a switch and tries again.
        shownListView_ = shown;
        zoneMapForm_->setScrollPosition({p->mapEditScrollX[shown], p->mapEditScrollY[shown]}, false);
    }
}

// Stores the offset for the view being shown and moves the list along. Offsets that arrive while
// shownListView_ is -1 are not stored, as they come from the change of views and not from the
// user.
void MapEditorModule::OnZoneMapScrolled(OV::GP::Point offset)
{
    // Kept on the instrument: a new panel, for this instrument or after the
    // editor was closed, comes back where the map was left.
    if (BProgram* p = program(); p != nullptr && shownListView_ >= 0) {
        p->mapEditScrollX[shownListView_] = offset.x;
        p->mapEditScrollY[shownListView_] = offset.y;
    }
    if (zoneList_ == nullptr) return;
    // The rows follow the map's vertical offset only, which keeps each row level with the map
    // beside it.
    zoneList_->rowTop = offset.y;
    zoneList_->invalidate(OV::VUX::Control::kAllDirty);
}

// Ends the hint in any of its states: a running count is just dropped, and only a hint that has
// really been shown is hidden.
void MapEditorModule::HideHint()
{
    if (hintCountdown_ == kHintShown) HideValueHint();
    hintCountdown_ = 0;
}

// Advances the hint by one tick. hintCountdown_ is 0 when idle, counts up from 1 while the pointer
// is over the label, and stands at kHintShown once the hint is due. If kHintShown were 5, the hint
// would appear on the fourth tick.
void MapEditorModule::StepHint()
{
    if (hintCountdown_ < 1 || hintCountdown_ >= kHintShown) return;
    if (++hintCountdown_ < kHintShown) return;
    const BProgram* p = program();
    const BZone* zone = p != nullptr ? p->GetZone(p->selectedZoneIndex) : nullptr;
    const OV::VUX::Control* label = findControl(kSampleLabelId);
    if (zone == nullptr || label == nullptr) {
        // Back to idle and not left at kHintShown, as there is no hint to hide; the next pointer
        // move over the label starts a new count.
        hintCountdown_ = 0;
        return;
    }
    OV::GP::Point at{label->getRect().left, label->getRect().top - kMapEditorHintRise};
    formPointToPopup(at);
    // The path is cleaned to valid UTF-8 before it goes to the hint as a C string.
    const std::string path = OV::GP::sanitizeUTF8(GetZoneSamplePathText(*zone));
    ShowValueHint(at, kMapEditorHintMinimum, path.c_str());
}

void MapEditorModule::PointerMoved(OV::GP::Point point)
{
    const OV::VUX::Control* label = findControl(kSampleLabelId);
    // Without a visible label the rectangle is empty, and no point lies inside it, so the pointer
    // counts as outside and the hint goes away.
    const OV::GP::Rect r = label != nullptr && label->isVisible() ? label->getRect() : OV::GP::Rect{};
    const bool over = point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
    if (over) {
        // Only an idle count is started; moving on within the label neither restarts the count nor
        // brings back a hint already shown.
        if (hintCountdown_ == 0) hintCountdown_ = 1;
        return;
    }
    HideHint();
}

bool MapEditorModule::IsEditMixed(int32_t controlId) const
{
    const auto* edit = dynamic_cast<const ValueEditControl*>(findControl(controlId));
    return edit != nullptr && edit->shownText() == "???";
}

// Fills the value edits from the selected zones. It copies the values under the guard, compares
// the copies, and only then touches the controls. A value that is the same in all selected zones
// is shown; one that differs is shown as unknown.
void MapEditorModule::UpdateZoneEdits()
{
    BEngineOperations* e = GetEngine();
    const BProgram* p = program();
    if (e == nullptr || p == nullptr) return;
    // A copy taken under the slot's guard: no undo or load replaces the
    // zones while it is read.
    std::vector<MapEditorZoneValues> zones;
    int32_t current = -1;
    std::string currentSample;
    bool currentHasSample = false;
    {
        // The guard ends with this block, so the slot is not held during the work on the controls.
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        BProgram* held = program();
        if (held == nullptr) return;
        // Zones came or went: the list view's rows follow.
        SyncZoneRowList(*held);
        zones.reserve(size_t(held->GetZoneCount()));
        for (int32_t i = 0; i < held->GetZoneCount(); ++i) zones.push_back(mapEditorValuesOf(*held->GetZone(i)));
        current = held->selectedZoneIndex;
        if (const BZone* zone = held->GetZone(current)) {
            currentHasSample = zone->sample != nullptr;
            if (currentHasSample) currentSample = OV::GP::sanitizeUTF8(zone->sample->path.GetFileName().ToString());
        } else {
            // The stored index can point to no zone; -1 makes the label show a dash for it.
            current = -1;
        }
    }
    // Empty until the first selected zone sets it, so that no real value has to stand for "none
    // yet".
    std::optional<double> reference[kMapEditorEditCount];
    bool mixed[kMapEditorEditCount] = {};
    bool anySelected = false;
    bool userSelected = false;
    for (const MapEditorZoneValues& zone : zones) {
        if (!zone.selected) continue;
        anySelected = true;
        userSelected = userSelected || zone.userZone;
        for (int32_t i = 0; i < kMapEditorEditCount; ++i) {
            // Low keys 48, 48 and 60 give the reference 48 and, at the third zone, mixed. The
            // comparison is exact, so volumes that differ slightly count as mixed even if they
            // would read the same.
            if (!reference[i]) reference[i] = zone.values[i];
            else if (*reference[i] != zone.values[i]) mixed[i] = true;
        }
    }
    for (int32_t i = 0; i < kMapEditorEditCount; ++i) {
        auto* edit = dynamic_cast<ValueEditControl*>(findControl(kMapEditorEdits[i].id));
        if (edit == nullptr) continue;
        edit->setVisible(anySelected);
        // With a user zone in the selection the values stay readable but cannot be changed.
        edit->setEnabled(anySelected && !userSelected);
        edit->setUnknownValue(false);
        if (!anySelected) continue;
        if (mixed[i]) {
            edit->setUnknownValue(true);
        } else {
            // A silent zone has minus infinity as its volume and is shown as -36, the edit's
            // minimum.
            const double shown = std::isfinite(*reference[i]) ? *reference[i] : kMapEditorEdits[i].minimum;
            edit->setValue(mapEditorTyped(kMapEditorEdits[i].type, shown), false, 0, nullptr, true);
        }
    }
    // A script's zone keeps its ranges and sample: its tools are off.
    for (int32_t id : {kVelocityRangesViaMidiId, kKeyRangesViaMidiId, kPreviousSampleId, kNextSampleId})
        if (OV::VUX::Control* control = findControl(id)) control->setEnabled(!userSelected);
    for (const MapEditorTool& tool : kMapEditorTools)
        if (OV::VUX::Control* control = findControl(tool.switchId)) control->setEnabled(!userSelected);
    if (BProgram* writable = program(); writable != nullptr) {
        // Capture is turned off as well as disabled; otherwise a pair of notes played later could
        // still be taken as a range.
        if (userSelected) writable->mapEditKeyRangesViaMidi = writable->mapEditVelocityRangesViaMidi = 0;
        SetMidiSwitches(*writable);
        OV::VUX::SwitchControl* solo = nullptr;
        if (GetSwitchControl(solo, kSoloZoneId)) solo->setState(writable->playSelectedZonesOnly != 0 ? 1 : 0);
    }
    // The text depends on the selection first and the current zone second: nothing selected, no
    // valid current zone, then the sample's file name or the placeholder for a zone without one.
    if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(kSampleLabelId))) {
        if (!anySelected) label->setText(kMapEditorNoneSelected);
        else if (current < 0) label->setText(kMapEditorNoCurrentZone);
        else label->setText(currentHasSample ? currentSample : kMapEditorEmptyUserZone);
    }
    if (zoneMapForm_ != nullptr && zoneMapForm_->GetZoneMap() != nullptr)
        zoneMapForm_->GetZoneMap()->invalidate(OV::VUX::Control::kAllDirty);
    if (zoneList_ != nullptr) zoneList_->invalidate(OV::VUX::Control::kAllDirty);
}

// Writes the value of one edit to each selected zone that is not a user zone. While the value is
// being dragged final is false, and just the map is redrawn; the full refresh and the script
// update wait for the final call.
void MapEditorModule::ApplyValueEdit(int32_t controlId, bool final)
{
    BEngineOperations* e = GetEngine();
    const auto* edit = dynamic_cast<const ValueEditControl*>(findControl(controlId));
    if (e == nullptr || program() == nullptr || edit == nullptr) return;
    const double v = edit->value().getNumber();
    const int32_t index = GetProgramIndex();
    bool written = false;
    {
        // Every selected zone's value is one step, a drag of the value one step.
        BUndoSteps::CompoundStep step(e->UndoSteps(), index, BEngineTypes::kUndoZonesModified, controlId, -1, final);
        // No undo or load replaces the zones while they are walked.
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(index));
        const BProgram* p = program();
        if (p == nullptr) return;
        for (int32_t z = 0; z < p->GetZoneCount(); ++z) {
            const BZone* zone = p->GetZone(z);
            if (zone == nullptr || zone->selected == 0 || zone->userZone != 0) continue;
            BEngineTypes::eZonePar which = BEngineTypes::kZoneLowKey;
            int32_t value = 0;
            const auto asInt = [&](double x) { return int32_t(std::lround(x)); };
            switch (controlId) {
            // The typed key is limited by each zone's own other edge, so one value can land
            // differently: a low key of 64 becomes 60 in a zone from 48 to 60, but stays 64 in one
            // from 48 to 72.
            case kLowKeyEditId: which = BEngineTypes::kZoneLowKey; value = std::min(asInt(v), int32_t{zone->highKey}); break;
            case kHighKeyEditId: which = BEngineTypes::kZoneHighKey; value = std::max(asInt(v), int32_t{zone->lowKey}); break;
            case kLowVelocityEditId:
                which = BEngineTypes::kZoneLowVelocity;
                value = std::min(asInt(v), int32_t{zone->highVelocity});
                break;
            case kHighVelocityEditId:
                which = BEngineTypes::kZoneHighVelocity;
                value = std::max(asInt(v), int32_t{zone->lowVelocity});
                break;
            case kRootKeyEditId: which = BEngineTypes::kZoneRootKey; value = asInt(v); break;
            case kVolumeEditId:
                which = BEngineTypes::kZoneVolume;
                // SetZoneRangeValue takes an int32_t, so a float travels as its bit pattern, not
                // as a rounded number. 6 gives gain 2, 0 gives gain 1, and the minimum of -36
                // gives 1/64, which is still not silence.
                value = std::bit_cast<int32_t>(float(std::exp2(v / 6.0)));
                break;
            case kPanEditId: which = BEngineTypes::kZonePan; value = std::bit_cast<int32_t>(float(v * 0.01)); break;
            case kTuneEditId:
                which = BEngineTypes::kZoneTune;
                // Semitones to a ratio: 12 gives 2, -12 gives 0.5.
                value = std::bit_cast<int32_t>(float(std::exp2(v / 12.0)));
                break;
            // An id that is none of these edits leaves the method before a zone is written.
            default: return;
            }
            e->ZoneOperations().SetZoneRangeValue(index, z, which, value, false,
                                                  &BEngineZoneOperations::NormalizeZoneRange);
            written = true;
        }
    }
    if (written && zoneMapForm_ != nullptr && zoneMapForm_->GetZoneMap() != nullptr)
        zoneMapForm_->GetZoneMap()->invalidate(OV::VUX::Control::kAllDirty);
    if (!final) return;
    // Runs after the block above has ended, so the slot guard is already released when
    // UpdateZoneEdits takes it again.
    RefreshFromEngine();
    // The zone edits recorded the undo step themselves.
    if (controlId <= kHighVelocityEditId || controlId == kVolumeEditId) e->UpdateScripts(index);
}

OV::VUX::PopupMenuControl* MapEditorModule::GetEditMenu() const
{
    return editMenu_ != nullptr ? &editMenu_->getMenu() : nullptr;
}

// Builds the menu from scratch. The check marks and the name of the map mode are fixed when an
// entry is added, so the menu is rebuilt when a setting changes and again each time it opens.
// Without the clearing, the entries would pile up.
void MapEditorModule::BuildEditMenu()
{
    OV::VUX::PopupMenuControl* menu = GetEditMenu();
    if (menu == nullptr) return;
    menu->clearMenu();
    AddZoneClipboardMenu(*menu);
    menu->addEntry({}, "Switch to compressed samples   ", "", kSwitchToCompressedSamples);
    menu->addEntry({}, "Add volume envelope   ", "", kAddVolumeEnvelope);
    menu->addEntry({}, "Add pan envelope   ", "", kAddPanEnvelope);
    menu->addEntry({}, "Add envelope for last touched parameter   ", "", kAddLastTouchedEnvelope);
    AddZoneGroupingMenu(*menu, program());
    menu->addMenuEntry({}, std::make_unique<OV::VUX::DETAIL::SeparatorMenuEntry>());
    menu->addEntry({}, "Create OMT morph layer   ", "", kCreateMorphLayer);
    menu->addEntry({}, "Open OMT morph map editor   ", "", kEditMorphMaps);
    menu->addEntry({}, "Auto add OMT velocity morph   ", "", kAddAutoVelocityMorph);
    menu->addMenuEntry({}, std::make_unique<OV::VUX::DETAIL::SeparatorMenuEntry>());
    const BAppSettings& settings = BAppSettings::Get();
    menu->addCheckboxEntry({}, "Auto move root key   ", settings.autoMoveRootKey, kAutoMoveRootKey);
    menu->addCheckboxEntry({}, "Show sample names   ", settings.showSampleNames, kShowSampleNames);
    // The setting is used as an index into five names, so a stored 9 is read as 4 and a negative
    // value as 0.
    const int32_t mode = std::clamp(settings.mapEditMapMode, 0, 4);
    OV::VUX::DETAIL::MenuPath modes;
    // addSubMenu fills in the path that the entries below are added under, so it has to come
    // first.
    menu->addSubMenu(modes, {}, std::string("Map mode: ") + kMapModeNames[mode], kMapModeMenu);
    for (int32_t m = 0; m < 5; ++m)
        menu->addCheckboxEntry(modes, std::string(kMapModeNames[m]) + "   ", m == mode, kFirstMapMode + m);
    menu->addMenuEntry({}, std::make_unique<OV::VUX::DETAIL::SeparatorMenuEntry>());
    OV::VUX::DETAIL::MenuPath tools;
    menu->addEntry({}, "Auto map - Setup   ", "", kAutoMapSetup);
    menu->addSubMenu(tools, {}, "Auto map functions", kAutoMapFunctionsMenu);
    menu->addEntry(tools, "Auto map selected   ", "", kAutoMapSelected);
    menu->addEntry(tools, "Auto-spread zone key ranges   ", "", kAutoSpreadKeyRanges);
    menu->addEntry(tools, "Auto-spread key ranges via root keys   ", "", kAutoSpreadKeyRangesViaRootKeys);
    menu->addEntry(tools, "Auto-spread velocity ranges   ", "", kAutoSpreadVelocityRanges);
    menu->addEntry(tools, "Resolve Overlapping key ranges  ", "", kResolveKeyOverlaps);
    menu->addEntry(tools, "Resolve Overlapping velocity ranges   ", "", kResolveVelocityOverlaps);
}

// The :: picks the free function; without it the name would be looked up as this member.
void MapEditorModule::CreateMorphLayer() { ::CreateMorphLayer(*this); }

void MapEditorModule::EditMorphMaps() { OpenMorphMapEditor(*this); }

void MapEditorModule::RefreshEditMenu() { BuildEditMenu(); }

// Runs a command of the Edit menu, which also serves the tool switches and some shortcuts. In the
// second switch, break leads to the notification at the end, while return skips it for settings,
// failures and commands without a change to report here.
void MapEditorModule::OnEditMenuCommand(int32_t commandId)
{
    BEngineOperations* e = GetEngine();
    BProgram* p = program();
    if (e == nullptr || p == nullptr) return;
    const int32_t index = GetProgramIndex();
    // Zone commands are tried first; only an id that RunZoneCommand does not know goes on to the
    // switch below.
    switch (RunZoneCommand(commandId, *this, index, p->activeGroupIdx)) {
    case ZoneCommandResult::kUnchanged: return;
    case ZoneCommandResult::kChanged:
        if (commandId == kExchangeSample) RefreshFromEngine();
        notifyOwnInstrument();
        return;
    case ZoneCommandResult::kNotZoneCommand: break;
    }
    BAppSettings& settings = BAppSettings::Get();
    switch (commandId) {
    case kShowSampleNames:
        settings.showSampleNames = !settings.showSampleNames;
        RefreshFromEngine();
        return;
    case kAutoMoveRootKey: settings.autoMoveRootKey = !settings.autoMoveRootKey; RefreshEditMenu(); return;
    case kAddVolumeEnvelope:
    case kAddPanEnvelope:
    case kAddLastTouchedEnvelope: {
        // Indexed by the distance from kAddVolumeEnvelope, so the three command ids have to follow
        // one another in the order volume, pan, last touched.
        constexpr int32_t kinds[] = {zone_envelope::kVolume, zone_envelope::kPan, zone_envelope::kLastTouched};
        BEngine& owner = *e->GetOwnerEngine();
        if (AddZoneEnvelope(owner, index, p->selectedZoneIndex, kinds[commandId - kAddVolumeEnvelope]) < 0) {
            BMessage::ShowMessageBox("", "Could not add zone envelope", OV::GP::kIconInformation, OV::GP::kButtonsOK,
                                     OV::GP::kButtonOK);
            return;
        }
        break;
    }
    case kSwitchToCompressedSamples:
        // A result of 0 means there is nothing to show, so neither a refresh nor a notification
        // follows.
        if (SwitchToCompressedSamples(*e->GetOwnerEngine(), index, -1) == 0) return;
        RefreshFromEngine();
        break;
    case kAutoSpreadKeyRanges: AutoSpreadKeyRanges(); break;
    case kAutoSpreadKeyRangesViaRootKeys: AutoSpreadKeyRangesViaRootKeys(); break;
    case kAutoSpreadVelocityRanges: AutoSpreadVelocityRanges(); break;
    case kResolveKeyOverlaps: ResolveKeyOverlaps(); break;
    case kResolveVelocityOverlaps: ResolveVelocityOverlaps(); break;
    case kAutoMapSetup: OpenAutoMapSetup(); return;
    case kAutoMapSelected: AutoMapSelectedZones(); return;
    case kCreateMorphLayer: CreateMorphLayer(); break;
    case kEditMorphMaps: EditMorphMaps(); break;
    case kAddAutoVelocityMorph: ::AddAutoVelocityMorph(*this); break;
    default:
        // The reverse of the ids given in BuildEditMenu: kFirstMapMode + 3 stores mode 3. The menu
        // is rebuilt to move the check mark.
        if (commandId >= kFirstMapMode && commandId < kFirstMapMode + 5) {
            settings.mapEditMapMode = commandId - kFirstMapMode;
            RefreshEditMenu();
            return;
        }
        break;
    }
    notifyOwnInstrument();
}

// Selection changes and drags only update the edits, because these events can come in quick
// succession; the full refresh and the notice to the other panels wait until the drag has ended.
void MapEditorModule::OnZoneMapEvent(int32_t kind)
{
    switch (kind) {
    case ZoneMap::kSelectionChanged:
    case ZoneMap::kDragging: UpdateZoneEdits(); break;
    case ZoneMap::kSamplesDropped:
        UpdateZoneEdits();
        notifyOwnInstrument();
        break;
    case ZoneMap::kDragEnded: RefreshFromEngine(); notifyOwnInstrument(); break;
    default: break;
    }
}

void MapEditorModule::ShowRootKey(int32_t key)
{
    auto* edit = dynamic_cast<ValueEditControl*>(findControl(kRootKeyEditId));
    if (edit != nullptr && !IsEditMixed(kRootKeyEditId))
        edit->setValue(AlphaNumericalValue::fromNote(key), false, 0, nullptr, true);
}

// Handles the notices of the panel's controls. True means the notice is dealt with, which includes
// cases where nothing could be done, such as a menu notice without a choice.
bool MapEditorModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId == kEditMenuId && code == ButtonMenuControl2::kOpeningNotice) {
        RefreshEditMenu();
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    BProgram* p = program();
    if (p == nullptr) return false;
    // Relies on the ids of the value edits forming one unbroken range.
    if (controlId >= kLowKeyEditId && controlId <= kTuneEditId) {
        const auto* notice = static_cast<const OV::VUX::ValueEditNoticeRecord*>(data);
        // A notice without a record counts as final, so the value is refreshed and not left as an
        // unfinished drag.
        ApplyValueEdit(controlId, notice == nullptr || notice->final != 0);
        return true;
    }
    if (controlId == kEditMenuId) {
        const auto* choice = static_cast<const ButtonMenuChoiceRecord*>(data);
        if (editMenu_ == nullptr || choice == nullptr || choice->trigger.event == nullptr) return true;
        const int32_t id = getEventEntryId(editMenu_->getMenu(),
                                           *static_cast<const OV::VUX::MenuPathNoticeRecord*>(choice->trigger.event));
        if (id >= 0) OnEditMenuCommand(id);
        return true;
    }
    if (controlId == kZoneListId) {
        // A row pressed: the map and the other panels show the new selection.
        notifyOwnInstrument();
        RefreshFromEngine();
        if (zoneMapForm_ != nullptr) zoneMapForm_->ShowCurrentRootKey();
        return true;
    }
    auto* button = dynamic_cast<OV::VUX::SwitchControl*>(findControl(controlId));
    if (button == nullptr) return false;
    // Tool switches go by their table and never reach the on and off handling below; their state
    // plays no part.
    for (const MapEditorTool& tool : kMapEditorTools)
        if (tool.switchId == controlId) {
            OnEditMenuCommand(tool.command);
            return true;
        }
    const bool on = button->getState() > 0;
    switch (controlId) {
    case kSelectedGroupsOnlyId:
        p->mapEditSelGroupsOnly = on ? 1 : 0;
        if (on && GetEngine() != nullptr) DeselectZones(*GetEngine()->GetOwnerEngine(), GetProgramIndex(), false);
        notifyOwnInstrument();
        return true;
    case kAutoSelectGroupId: BAppSettings::Get().mapEditAutoSelectGroups = on; return true;
    case kSoloZoneId:
        if (GetEngine() != nullptr) SetSoloZone(*GetEngine()->GetOwnerEngine(), GetProgramIndex(), on);
        return true;
    case kSelectZoneViaMidiId:
        // Selecting by MIDI and capturing ranges exclude each other, as both need the engine's
        // single listening mode.
        p->mapEditKeyRangesViaMidi = p->mapEditVelocityRangesViaMidi = 0;
        p->mapEditSelectZoneViaMidi = on ? 1 : 0;
        // Keys pressed before do not select; the next ones do.
        if (on && GetEngine() != nullptr) {
            uint8_t velocities[128];
            // Takes the present counts as the starting point for SelectZoneOfPlayedKeys; the
            // velocities are not used. keyPresses_ is not kept up while the switch is off, so
            // without this step old presses would look new.
            GetEngine()->PanelQueries().GetKeyPresses(keyPresses_, velocities);
        }
        listenForMidi(on ? BProgram::MappingMidiListen::kSelectZone : BProgram::MappingMidiListen::kOff);
        SetMidiSwitches(*p);
        return true;
    case kKeyRangesViaMidiId:
    case kVelocityRangesViaMidiId:
        // Only the select switch is cleared: key and velocity range may both be on, and listening
        // ends when the second one goes off too.
        p->mapEditSelectZoneViaMidi = 0;
        (controlId == kKeyRangesViaMidiId ? p->mapEditKeyRangesViaMidi : p->mapEditVelocityRangesViaMidi) = on ? 1 : 0;
        if (on) listenForMidi(BProgram::MappingMidiListen::kCaptureRange);
        else if (p->mapEditKeyRangesViaMidi == 0 && p->mapEditVelocityRangesViaMidi == 0)
            listenForMidi(BProgram::MappingMidiListen::kOff);
        SetMidiSwitches(*p);
        return true;
    case kPreviousSampleId:
    case kNextSampleId:
        // Without a current zone the switch does nothing, but the notice still counts as handled.
        if (GetEngine() != nullptr && p->GetZone(p->selectedZoneIndex) != nullptr &&
            SelectNeighbourSample(*GetEngine()->GetOwnerEngine(), GetProgramIndex(), p->selectedZoneIndex,
                                  controlId == kNextSampleId)) {
            RefreshFromEngine();
            notifyOwnInstrument();
        }
        return true;
    case kLockZonesId: p->mapEditLocked = on ? 1 : 0; return true;
    case kListViewId:
        p->mapEditListMode = on ? 1 : 0;
        RefreshFromEngine();
        return true;
    case kDetachId:
        // The switch is used as a push button, so it goes straight back to off.
        button->setState(0);
        if (auto* view = GetHostControl() != nullptr ? dynamic_cast<InstEdit*>(GetHostControl()->getParent()) : nullptr)
            view->SetMappingEditorDetached(true);
        return true;
    case kCloseId:
        // Closing just clears the flag on the instrument and sends the notice; the panel does not
        // remove itself here.
        p->editorOpenMap = 0;
        notifyOwnInstrument();
        return true;
    default: return false;
    }
}

// Ticks and mouse moves are used here and still go on to the base class; keys that were handled
// and events of the right button stop here.
bool MapEditorModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // A hidden panel follows neither the hint nor MIDI. With select via MIDI on, keys pressed
    // meanwhile count as new on the first tick after it shows again.
    if (event == OV::VUX::ToolkitEvent::kTick && GetHostControl() != nullptr && GetHostControl()->isVisible()) {
        StepHint();
        FollowMidi();
    }
    if (event == OV::UIA::WindowEvent::kMouseMove && record != nullptr) {
        const auto* move = static_cast<const OV::UIA::MouseMoveRecord*>(record);
        PointerMoved({move->x, move->y});
    }
    if (event == OV::UIA::WindowEvent::kKeyDown && record != nullptr) {
        const uint32_t key = static_cast<const OV::UIA::KeyRecord*>(record)->key;
        if (HandleShortcut(key, (key & OV::UIA::kKeyShift) != 0, (key & OV::UIA::kKeyCtrl) != 0)) return true;
    }
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr && program() != nullptr) {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        // Press and release of the right button are both kept from the base class, though only the
        // release opens the menu.
        if (mouse->button == OV::UIA::kRightButton) {
            // The Edit menu opens at the pointer.
            if (mouse->click == OV::UIA::kButtonUp && editMenu_ != nullptr) {
                RefreshEditMenu();
                OV::GP::Point at{mouse->x, mouse->y};
                // The pointer is given in the form's coordinates, while the menu is placed in
                // those of the window.
                formPointToWindow(at);
                if (OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this))
                    editMenu_->getMenu().showAtPoint(at, manager);
            }
            return true;
        }
    }
    return InstEditModule::onEvent(event, record, extra);
}
