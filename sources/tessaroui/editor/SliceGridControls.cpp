#include "tessaroui/editor/SliceGridControls.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/editing/ZoneSliceEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/editor/SETempoSync.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/widgets/SliceGrid.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <algorithm>
#include <cmath>

namespace slice_grid_controls {
namespace {

using OV::VUX::AlphaNumericalValue;
using OV::VUX::ValueEditControl;

// The fixed grid's width: a numerator of 1 to 99 over 1 to 64.
constexpr int32_t kMostWidthNumerator = 99;
constexpr int32_t kMostWidthDenominator = 64;
// The width's label and the stroke between its edits.
constexpr int32_t kWidthLabelId = 75;
constexpr int32_t kWidthSlashId = 8;
// Shown whatever the grid: the tempo's and the time signature's labels and
// the stroke between the signature's edits, the tempo, the signature and
// the marker tools.
constexpr int32_t kRowShownIds[] = {86,
                                    87,
                                    88,
                                    kTempoEditId,
                                    kTempoDoubleId,
                                    kTempoHalfId,
                                    kSignatureNumeratorId,
                                    kSignatureDenominatorId,
                                    kLockToolId,
                                    kRemoveToolId,
                                    kAddToolId};
constexpr int32_t kWidthControlIds[] = {kWidthLabelId,       kWidthNumeratorId, kWidthSlashId,
                                        kWidthDenominatorId, kWidthHalfId,      kWidthDoubleId};
// The sensitivity's track and the bar along it up to the value.
constexpr int32_t kSensitivityTrackId = 34;
constexpr int32_t kSensitivityBarId = 33;
constexpr int32_t kAutoShownIds[] = {kSensitivityTrackId, kSensitivityBarId, kSensitivityId, kMinSliceLabelId,
                                     kMinSliceDurationId};
// While the file's own tempo sets the grid, its plate and text stand in the
// width's place: turning the grid off and on again gives the grid back to
// the hand.
constexpr int32_t kFixedTempoHintIds[] = {kFixedTempoHintPlateId, kFixedTempoHintId};

ValueEditControl* editOf(OV::VUX::Form& form, int32_t id) { return dynamic_cast<ValueEditControl*>(form.findControl(id)); }

double editNumber(OV::VUX::Form& form, int32_t id)
{
    const ValueEditControl* edit = editOf(form, id);
    return edit != nullptr ? edit->value().getNumber() : 0.0;
}

// The edit's face tells an edit the grid takes from one it keeps: the
// control draws the same either way.
void show(OV::VUX::Form& form, int32_t id, AlphaNumericalValue value, bool enabled, uint32_t font)
{
    if (ValueEditControl* edit = editOf(form, id)) {
        edit->setValue(value, false, 0, nullptr, true);
        edit->setEnabled(enabled);
        if (edit->getTextItem().setFontId(font, form.getFontManager())) edit->invalidate(OV::VUX::Control::kAllDirty);
    }
}

uint32_t editFont(bool editable) { return editable ? kEditableFont : kLockedFont; }

// The marker tools' switches and the slice grid's tool each names.
struct MarkerTool {
    int32_t id;
    int32_t mode;
};
constexpr MarkerTool kMarkerTools[] = {{kLockToolId, SliceGrid::kLockTool},
                                       {kRemoveToolId, SliceGrid::kRemoveTool},
                                       {kAddToolId, SliceGrid::kAddTool}};

SliceGrid* sliceGridOf(SampleEditorModule& panel)
{
    WaveFormForm* view = panel.GetWaveView();
    return view != nullptr ? view->GetSliceGrid() : nullptr;
}

// One tool at a time: a switch turned on takes the grid's tool, turned off
// gives the grid its plain clicks back.
void setMarkerTool(OV::VUX::Form& form, SampleEditorModule& panel, int32_t controlId)
{
    const auto* button = dynamic_cast<const OV::VUX::SwitchControl*>(form.findControl(controlId));
    SliceGrid* grid = sliceGridOf(panel);
    if (button == nullptr || grid == nullptr) return;
    for (const MarkerTool& tool : kMarkerTools)
        if (tool.id == controlId) grid->SetToolMode(button->getState() > 0 ? tool.mode : SliceGrid::kNormal);
}

void enable(OV::VUX::Form& form, int32_t id, bool enabled)
{
    if (OV::VUX::Control* control = form.findControl(id)) control->setEnabled(enabled);
}

void showControl(OV::VUX::Form& form, int32_t id, bool visible)
{
    if (OV::VUX::Control* control = form.findControl(id)) control->setVisible(visible);
}

OV::VUX::SelectorControl* sliderOf(OV::VUX::Form& form)
{
    return dynamic_cast<OV::VUX::SelectorControl*>(form.findControl(kSensitivityId));
}

// The press or release of the left button that caused a switch's notice,
// or null.
const OV::UIA::MouseButtonRecord* buttonOf(int32_t code, void* event)
{
    return code == OV::UIA::WindowEvent::kMouseButton ? static_cast<const OV::UIA::MouseButtonRecord*>(event)
                                                      : nullptr;
}

bool altHeld(const OV::UIA::MouseButtonRecord* mouse)
{
    return mouse != nullptr && (mouse->modifiers & OV::UIA::kKeyAlt) != 0;
}

// What the row shows of the selected zone, read under the slot's guard.
struct GridState {
    bool zone = false;
    int32_t mode = BZone::kGridNone;
    bool fixedTempo = false;
    float tempo = 120.0f;
    int32_t widthNumerator = 1;
    int32_t widthDenominator = 16;
    int32_t signatureNumerator = 4;
    int32_t signatureDenominator = 4;
    float sensitivity = 0.0f;
};

GridState readGrid(SampleEditorModule& panel)
{
    GridState state;
    BEngineOperations* e = panel.GetEngine();
    if (e == nullptr) return state;
    const int32_t programIndex = panel.GetProgramIndex();
    BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
    int32_t zoneIndex = -1;
    const BZone* zone = panel.selectedZone(&zoneIndex);
    if (zone == nullptr || zone->GetSample() == nullptr) return state;
    state.zone = true;
    state.mode = zone->gridMode;
    state.fixedTempo = zone->fileTempo > 0.0f;
    state.widthNumerator = zone->fixedUnitNum;
    state.widthDenominator = zone->fixedUnitDenom;
    state.sensitivity = zone->slicerSens;
    if (state.fixedTempo)
        state.tempo = zone->fileTempo;
    else
        e->ZoneOperations().GetZoneTempo(programIndex, zoneIndex, state.tempo);
    e->ZoneOperations().GetZoneTimeSignature(programIndex, zoneIndex, state.signatureNumerator,
                                             state.signatureDenominator);
    return state;
}

// The zone counts its length in whole thousandths of a beat, rounded down:
// a tempo near the lowest may come out below it, so a little more is asked
// for until it does not (a few tries; a sample too short to count stays).
constexpr int32_t kLowTempoTries = 4;

void setGridTempo(SampleEditorModule& panel, float tempo)
{
    BEngineOperations* e = panel.GetEngine();
    int32_t zoneIndex = -1;
    if (e == nullptr || panel.selectedZone(&zoneIndex) == nullptr || !std::isfinite(tempo) || !(tempo > 0.0f)) return;
    BEngineZoneOperations& zones = e->ZoneOperations();
    const int32_t programIndex = panel.GetProgramIndex();
    float wanted = std::clamp(tempo, kLowestTempo, kHighestTempo);
    zones.SetZoneTempo(programIndex, zoneIndex, wanted);
    float counted = 0.0f;
    for (int32_t i = 0; i < kLowTempoTries && zones.GetZoneTempo(programIndex, zoneIndex, counted) == 0 &&
                        counted < kLowestTempo && wanted < kHighestTempo;
         ++i) {
        wanted = std::min(wanted * kLowestTempo / counted, kHighestTempo);
        zones.SetZoneTempo(programIndex, zoneIndex, wanted);
    }
}

// The width's numerator or denominator from its edit, times `factor` when
// that is positive, kept in range; the other part as the zone has it.
void setGridWidth(OV::VUX::Form& form, SampleEditorModule& panel, int32_t which, double factor)
{
    BEngineOperations* e = panel.GetEngine();
    int32_t zoneIndex = -1;
    if (e == nullptr || panel.selectedZone(&zoneIndex) == nullptr) return;
    const GridState state = readGrid(panel);
    int32_t numerator = state.widthNumerator;
    int32_t denominator = state.widthDenominator;
    const int32_t edit = which == kWidthNumeratorId ? kWidthNumeratorId : kWidthDenominatorId;
    double value = editNumber(form, edit);
    if (factor > 0.0) value *= factor;
    const auto part = static_cast<int32_t>(std::lround(std::clamp(value, 0.0, 1000.0)));
    if (edit == kWidthNumeratorId)
        numerator = std::clamp(part, 1, kMostWidthNumerator);
    else
        denominator = std::clamp(part, 1, kMostWidthDenominator);
    e->ZoneOperations().SetZoneFixedGridUnit(panel.GetProgramIndex(), zoneIndex, numerator, denominator);
}

void setSignature(OV::VUX::Form& form, SampleEditorModule& panel)
{
    BEngineOperations* e = panel.GetEngine();
    int32_t zoneIndex = -1;
    if (e == nullptr || panel.selectedZone(&zoneIndex) == nullptr) return;
    const auto part = [&](int32_t id) {
        return static_cast<int32_t>(std::lround(std::clamp(editNumber(form, id), 0.0, 1000.0)));
    };
    e->ZoneOperations().SetZoneTimeSignature(panel.GetProgramIndex(), zoneIndex, part(kSignatureNumeratorId),
                                             part(kSignatureDenominatorId));
}

// The automatic grid cut again at the slider's sensitivity and the edit's
// shortest slice; a step of its own once the gesture is over.
void applySensitivity(OV::VUX::Form& form, SampleEditorModule& panel, bool final)
{
    BEngineOperations* e = panel.GetEngine();
    int32_t zoneIndex = -1;
    const OV::VUX::SelectorControl* slider = sliderOf(form);
    if (e == nullptr || slider == nullptr || panel.selectedZone(&zoneIndex) == nullptr) return;
    e->ZoneOperations().SetZoneSliceSensitivity(panel.GetProgramIndex(), zoneIndex, slider->getValue(), MinSliceMs(),
                                                final);
    SETempoSync::UpdateSliceSensOverlay(panel);
    if (SliceGrid* grid = sliceGridOf(panel)) grid->invalidate(OV::VUX::Control::kAllDirty);
}

void setMinSliceDuration(OV::VUX::Form& form)
{
    const auto ms = static_cast<int32_t>(std::lround(std::clamp(editNumber(form, kMinSliceDurationId),
                                                                double(kShortestMinSlice), double(kLongestMinSlice))));
    BAppSettings::Get().defaultMinSliceDuration = ms;
}

// A gesture on the slider is over at the release; a key or wheel step is
// whole by itself.
bool sliderChangeIsFinal(const void* notice)
{
    const auto* record = static_cast<const OV::VUX::SelectorNoticeRecord*>(notice);
    if (record == nullptr) return true;
    if (record->trigger.code == OV::UIA::WindowEvent::kMouseMove) return false;
    const OV::UIA::MouseButtonRecord* mouse = buttonOf(record->trigger.code, record->trigger.event);
    return mouse == nullptr || mouse->click == OV::UIA::kButtonUp;
}

// Alt and a click on Lock or Delete acts on every marker at the release,
// inside the switch; the tool stays as it was.
void onMarkerToolReleased(OV::VUX::Form& form, SampleEditorModule& panel, int32_t controlId, const void* notice)
{
    const auto* trigger = static_cast<const OV::VUX::NoticeTrigger*>(notice);
    const OV::UIA::MouseButtonRecord* mouse = trigger != nullptr ? buttonOf(trigger->code, trigger->event) : nullptr;
    const OV::VUX::Control* button = form.findControl(controlId);
    BEngineOperations* e = panel.GetEngine();
    int32_t zoneIndex = -1;
    if (!altHeld(mouse) || mouse->click != OV::UIA::kButtonUp || button == nullptr || e == nullptr) return;
    const OV::GP::Rect r = button->getRect();
    if (mouse->x < r.left || mouse->x >= r.right || mouse->y < r.top || mouse->y >= r.bottom) return;
    const GridState state = readGrid(panel);
    if (!state.zone || state.mode == BZone::kGridNone || panel.selectedZone(&zoneIndex) == nullptr) return;
    if (controlId == kLockToolId)
        LockAllZoneSlices(*e->GetOwnerEngine(), panel.GetProgramIndex(), zoneIndex);
    else
        RemoveUnlockedZoneSliceMarkers(*e->GetOwnerEngine(), panel.GetProgramIndex(), zoneIndex);
    panel.RefreshFromEngine();
    panel.NotifyProgramChanged();
}

// A press with Alt held belongs to the release: the switch keeps its state.
bool undoAltPress(OV::VUX::Form& form, int32_t controlId, const void* notice)
{
    const auto* record = static_cast<const OV::VUX::SwitchNoticeRecord*>(notice);
    auto* button = dynamic_cast<OV::VUX::SwitchControl*>(form.findControl(controlId));
    if (record == nullptr || button == nullptr || !altHeld(buttonOf(record->trigger.code, record->trigger.event)))
        return false;
    button->setState(button->getState() > 0 ? 0 : 1);
    button->invalidate(0);
    return true;
}

} // namespace

float MinSliceMs()
{
    return float(std::clamp(BAppSettings::Get().defaultMinSliceDuration, kShortestMinSlice, kLongestMinSlice));
}

void ShowSensitivity(OV::VUX::Form& form, float value)
{
    OV::VUX::SelectorControl* slider = sliderOf(form);
    if (slider == nullptr || !std::isfinite(value)) return;
    slider->setValue(value);
    slider->invalidate(0);
    const OV::VUX::Control* track = form.findControl(kSensitivityTrackId);
    OV::VUX::Control* bar = form.findControl(kSensitivityBarId);
    if (track == nullptr || bar == nullptr) return;
    OV::GP::Rect r = track->getRect();
    const float range = slider->getMaximum() - slider->getMinimum();
    const float part = range > 0.0f ? std::clamp((value - slider->getMinimum()) / range, 0.0f, 1.0f) : 0.0f;
    r.right = r.left + static_cast<int32_t>(std::lround(part * float(r.width())));
    form.invalidateRect(bar->getRect());
    bar->setRect(r);
    bar->invalidate(OV::VUX::Control::kAllDirty);
}

void Refresh(OV::VUX::Form& form, SampleEditorModule& panel, bool shown)
{
    const GridState state = readGrid(panel);
    const bool editable = state.zone && state.mode != BZone::kGridNone && !state.fixedTempo;
    const bool fixed = state.zone && state.mode == BZone::kGridFixed;
    show(form, kTempoEditId, AlphaNumericalValue::fromDouble(state.tempo), editable,
         editable ? kTempoEditableFont : kTempoLockedFont);
    enable(form, kTempoDoubleId, editable);
    enable(form, kTempoHalfId, editable);
    show(form, kSignatureNumeratorId, AlphaNumericalValue::fromInt(state.signatureNumerator), editable,
         editFont(editable));
    show(form, kSignatureDenominatorId, AlphaNumericalValue::fromInt(state.signatureDenominator), editable,
         editFont(editable));
    show(form, kWidthNumeratorId, AlphaNumericalValue::fromInt(state.widthNumerator), fixed, editFont(fixed));
    show(form, kWidthDenominatorId, AlphaNumericalValue::fromInt(state.widthDenominator), fixed, editFont(fixed));
    enable(form, kWidthHalfId, fixed);
    enable(form, kWidthDoubleId, fixed);
    // The automatic grid's controls take the width's place.
    const bool automatic = state.zone && state.mode == BZone::kGridAuto;
    for (int32_t id : kRowShownIds) showControl(form, id, shown);
    for (int32_t id : kWidthControlIds) showControl(form, id, shown && !automatic && !state.fixedTempo);
    for (int32_t id : kAutoShownIds) showControl(form, id, shown && automatic && !state.fixedTempo);
    for (int32_t id : kFixedTempoHintIds) showControl(form, id, shown && state.fixedTempo);
    enable(form, kSensitivityId, editable);
    if (automatic) ShowSensitivity(form, state.sensitivity);
    show(form, kMinSliceDurationId, AlphaNumericalValue::fromInt(int32_t(MinSliceMs())), automatic && !state.fixedTempo,
         editFont(automatic));
    const SliceGrid* grid = sliceGridOf(panel);
    for (const MarkerTool& tool : kMarkerTools)
        if (auto* button = dynamic_cast<OV::VUX::SwitchControl*>(form.findControl(tool.id))) {
            const bool on = editable && grid != nullptr && grid->toolMode == tool.mode;
            if (button->getState() != (on ? 1 : 0)) button->setState(on ? 1 : 0);
            button->setEnabled(editable);
            button->invalidate(0);
        }
}

void ScaleGridTempo(SampleEditorModule& panel, float factor)
{
    if (!(factor > 0.0f)) return;
    setGridTempo(panel, readGrid(panel).tempo * factor);
}

bool OnControl(OV::VUX::Form& form, SampleEditorModule& panel, int32_t controlId, int32_t code, const void* notice)
{
    const bool markerTool = controlId == kLockToolId || controlId == kRemoveToolId;
    if (code == OV::VUX::ControlNotice::kGestureEnded && markerTool) {
        onMarkerToolReleased(form, panel, controlId, notice);
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (markerTool && undoAltPress(form, controlId, notice)) return true;
    if (controlId == kSensitivityId) {
        const bool final = sliderChangeIsFinal(notice);
        applySensitivity(form, panel, final);
        if (!final) return true;
    }
    // A typed or dragged edit takes its value when the gesture ends.
    const auto* edit = dynamic_cast<const ValueEditControl*>(form.findControl(controlId));
    if (edit != nullptr && notice != nullptr && static_cast<const OV::VUX::ValueEditNoticeRecord*>(notice)->final == 0)
        return false;
    switch (controlId) {
    case kSensitivityId: break;
    case kMinSliceDurationId:
        setMinSliceDuration(form);
        applySensitivity(form, panel, true);
        break;
    case kTempoEditId: setGridTempo(panel, static_cast<float>(editNumber(form, kTempoEditId))); break;
    case kTempoDoubleId: ScaleGridTempo(panel, 2.0f); break;
    case kTempoHalfId: ScaleGridTempo(panel, 0.5f); break;
    case kWidthNumeratorId:
    case kWidthDenominatorId: setGridWidth(form, panel, controlId, 0.0); break;
    case kWidthHalfId: setGridWidth(form, panel, kWidthDenominatorId, 0.5); break;
    case kWidthDoubleId: setGridWidth(form, panel, kWidthDenominatorId, 2.0); break;
    case kSignatureNumeratorId:
    case kSignatureDenominatorId: setSignature(form, panel); break;
    case kLockToolId:
    case kRemoveToolId:
    case kAddToolId: setMarkerTool(form, panel, controlId); break;
    default: return false;
    }
    panel.RefreshFromEngine();
    panel.NotifyProgramChanged();
    return true;
}

} // namespace slice_grid_controls
