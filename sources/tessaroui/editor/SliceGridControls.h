#pragma once
// The slice grid's row of the wave editor's tab area, shown with the sync
// and slice tab: the tempo the grid
// counts at (typed, doubled or halved), the time signature, the fixed
// grid's slice width as a note fraction or, on the automatic grid, its
// sensitivity and shortest slice, and the wave view's marker tools (a click
// locks, removes or adds a slice marker while one is on; Alt and a click on
// Lock or Delete locks every slice or removes every unlocked marker).
// Editable while the zone's grid is on and its sample has no tempo of its
// own (a hint then says how to get it back); the width only on the fixed
// grid. UI thread only.

#include <cstdint>

class SampleEditorModule;

namespace OV::VUX {
class Form;
} // namespace OV::VUX

namespace slice_grid_controls {

inline constexpr int32_t kTempoEditId = 4;
inline constexpr int32_t kTempoDoubleId = 14;
inline constexpr int32_t kTempoHalfId = 16;
inline constexpr int32_t kWidthNumeratorId = 20;
inline constexpr int32_t kWidthDenominatorId = 21;
inline constexpr int32_t kWidthHalfId = 31;
inline constexpr int32_t kWidthDoubleId = 32;
inline constexpr int32_t kSignatureNumeratorId = 22;
inline constexpr int32_t kSignatureDenominatorId = 23;
inline constexpr int32_t kLockToolId = 104;
inline constexpr int32_t kRemoveToolId = 105;
inline constexpr int32_t kAddToolId = 106;
inline constexpr int32_t kSensitivityId = 107;
inline constexpr int32_t kMinSliceLabelId = 76;
inline constexpr int32_t kMinSliceDurationId = 12;
inline constexpr int32_t kFixedTempoHintPlateId = 77;
inline constexpr int32_t kFixedTempoHintId = 78;

// The shortest slice's range, in milliseconds.
inline constexpr int32_t kShortestMinSlice = 10;
inline constexpr int32_t kLongestMinSlice = 500;

// The grid tempo's range, also for the doubling and halving.
inline constexpr float kLowestTempo = 0.1f;
inline constexpr float kHighestTempo = 400.0f;

// The edits' faces: the tempo's and the others' while the grid takes them,
// and while it keeps them.
inline constexpr uint32_t kTempoEditableFont = 54;
inline constexpr uint32_t kTempoLockedFont = 60;
inline constexpr uint32_t kEditableFont = 16;
inline constexpr uint32_t kLockedFont = 20;

// Every control of the row, for the tab area to listen to.
inline constexpr int32_t kControlIds[] = {kTempoEditId,        kTempoDoubleId,        kTempoHalfId,
                                          kWidthNumeratorId,   kWidthDenominatorId,   kWidthHalfId,
                                          kWidthDoubleId,      kSignatureNumeratorId, kSignatureDenominatorId,
                                          kLockToolId,         kRemoveToolId,         kAddToolId};
// The automatic grid's controls, shown in the width's place.
inline constexpr int32_t kAutoControlIds[] = {kSensitivityId, kMinSliceDurationId};

// The controls show the selected zone's grid; the row is hidden unless
// `shown`.
void Refresh(OV::VUX::Form& form, SampleEditorModule& panel, bool shown);
// A control's notice (`code`, `notice` as the control sent them); false for
// a control that is none of these.
bool OnControl(OV::VUX::Form& form, SampleEditorModule& panel, int32_t controlId, int32_t code, const void* notice);
// The sensitivity slider at `value`, as the overlay over the wave is dragged.
void ShowSensitivity(OV::VUX::Form& form, float value);
// The shortest slice the automatic grid cuts, as the edit sets it.
float MinSliceMs();

// The zone's grid tempo times `factor`, kept within the range.
void ScaleGridTempo(SampleEditorModule& panel, float factor);

} // namespace slice_grid_controls
