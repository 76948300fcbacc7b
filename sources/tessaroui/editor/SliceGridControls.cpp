#include "tessaroui/editor/SliceGridControls.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/widgets/SliceGrid.h"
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

ValueEditControl* editOf(OV::VUX::Form& form, int32_t id) { return dynamic_cast<ValueEditControl*>(form.findControl(id)); }

double editNumber(OV::VUX::Form& form, int32_t id)
{
    const ValueEditControl* edit = editOf(form, id);
    return edit != nullptr ? edit->value().getNumber() : 0.0;
}

void show(OV::VUX::Form& form, int32_t id, AlphaNumericalValue value, bool enabled)
{
    if (ValueEditControl* edit = editOf(form, id)) {
        edit->setValue(value, false, 0, nullptr, true);
        edit->setEnabled(enabled);
    }
}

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

} // namespace

void Refresh(OV::VUX::Form& form, SampleEditorModule& panel)
{
    const GridState state = readGrid(panel);
    const bool editable = state.zone && state.mode != BZone::kGridNone && !state.fixedTempo;
    const bool fixed = state.zone && state.mode == BZone::kGridFixed;
    show(form, kTempoEditId, AlphaNumericalValue::fromDouble(state.tempo), editable);
    enable(form, kTempoDoubleId, editable);
    enable(form, kTempoHalfId, editable);
    show(form, kSignatureNumeratorId, AlphaNumericalValue::fromInt(state.signatureNumerator), editable);
    show(form, kSignatureDenominatorId, AlphaNumericalValue::fromInt(state.signatureDenominator), editable);
    show(form, kWidthNumeratorId, AlphaNumericalValue::fromInt(state.widthNumerator), fixed);
    show(form, kWidthDenominatorId, AlphaNumericalValue::fromInt(state.widthDenominator), fixed);
    enable(form, kWidthHalfId, fixed);
    enable(form, kWidthDoubleId, fixed);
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

bool OnControl(OV::VUX::Form& form, SampleEditorModule& panel, int32_t controlId)
{
    switch (controlId) {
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
