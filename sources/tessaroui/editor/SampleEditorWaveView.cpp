// The wave editor's waveform view and the selection over it: the view is
// the panel's, and the selection shows in the zone envelopes tab.

#include "tessaroui/editor/SampleEditorModule.h"

#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/editing/AuditionPreview.h"
#include "engine/face/BEngineOperations.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/RubberBandZoom.h"
#include "tessaroui/widgets/SelectionCtrl.h"
#include "tessaroui/widgets/SliceGrid.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <algorithm>

namespace {

constexpr uint32_t kEnvelopeSelectionColour = 0x5AFF4343;
constexpr uint32_t kEnvelopeCursorColour = 0xFFFF4343;
constexpr uint32_t kSelectionColour = 0x40FFFFFF;
constexpr uint32_t kCursorColour = 0xFFE02020;

// The context must be the SampleEditorModule pointer that attachWaveView puts into the selection's
// binding; the cast from void* can't check it. The same holds for the slot's function below.
BEngineOperations* sampleEditorEngine(void* context)
{
    return static_cast<const SampleEditorModule*>(context)->GetEngine();
}

int32_t sampleEditorSlot(void* context) { return static_cast<const SampleEditorModule*>(context)->GetProgramIndex(); }

} // namespace

// Looks up the wave form and the selection overlay once and keeps their pointers. Either may be
// absent from the form and then stays null, which the methods below test before use.
void SampleEditorModule::attachWaveView()
{
    OV::VUX::SubFormControl* host = nullptr;
    if (GetSwitchControl(host, kWaveViewId)) waveView_ = dynamic_cast<WaveFormForm*>(host->getSubForm());
    if (waveView_ != nullptr) waveView_->SetOwner(this);
    if (AttachControl(selection_, kSelectionId)) {
        // The binding holds functions instead of values, so the overlay gets the engine and slot
        // that are current when it asks, even after the panel has moved to another program.
        selection_->binding.engineContext = this;
        selection_->binding.getEngine = &sampleEditorEngine;
        selection_->binding.getSlot = &sampleEditorSlot;
    }
    // This pointer is dropped at the end: IsZoomModeOn and applyZoomMode find the switch again by
    // its id.
    OV::VUX::SwitchControl* zoom = nullptr;
    AttachControl(zoom, kZoomSwitchId);
}

// Brings the view and the overlay in line with the shown tab, the selected zone and the zoom mode.
// A missing overlay ends it after the view's own refresh.
void SampleEditorModule::refreshWaveView()
{
    if (waveView_ != nullptr) waveView_->Refresh();
    if (selection_ == nullptr) return;
    // The envelopes and the sample's edits work on the selection.
    const int32_t tab = GetShownTab();
    const bool shown = (tab == kZoneEnvelopesTab || tab == kSampleEditTab) && selectedZone() != nullptr;
    selection_->selectionColour = tab == kZoneEnvelopesTab ? kEnvelopeSelectionColour : kSelectionColour;
    selection_->cursorColour = tab == kZoneEnvelopesTab ? kEnvelopeCursorColour : kCursorColour;
    selection_->setVisible(shown);
    // In zoom mode the selection stays visible but is disabled.
    selection_->setEnabled(shown && !IsZoomModeOn());
    SyncSelectionOverlay();
}

void SampleEditorModule::SyncSelectionOverlay()
{
    if (selection_ == nullptr || waveView_ == nullptr) return;
    // Frames are counted in 64 bits but the overlay takes 32, so a start at frame 3000000000 is
    // held at 2147483647 instead of wrapping to a negative one.
    selection_->viewStart = int32_t(std::min<int64_t>(waveView_->FirstVisibleFrame(), INT32_MAX));
    selection_->invalidate(OV::VUX::Control::kAllDirty);
}

bool SampleEditorModule::IsZoomModeOn() const
{
    const auto* zoom = dynamic_cast<const OV::VUX::SwitchControl*>(findControl(kZoomSwitchId));
    // The splice view has no frames to zoom to.
    return zoom != nullptr && zoom->getState() > 0 && !IsLoopEditViewOn();
}

// Call it when the zoom switch or the loop edit view changes. The loop edit view disables the
// switch without altering its state, so zoom mode returns once that view closes. The rubber band
// gets the mode first, then refreshWaveView enables or disables the selection to match.
void SampleEditorModule::applyZoomMode()
{
    if (auto* zoom = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kZoomSwitchId))) {
        zoom->setEnabled(!IsLoopEditViewOn());
        zoom->invalidate(0);
    }
    RubberBandZoom* band = waveView_ != nullptr ? waveView_->GetRubberBand() : nullptr;
    if (band != nullptr) band->SetZoomMode(IsZoomModeOn());
    refreshWaveView();
}

// Does nothing unless a zone is selected. The two flags are set before the notification, so
// whoever reacts to it already finds the mapping editor open and this one closed.
void SampleEditorModule::SwitchToMappingEditor()
{
    BProgram* p = program();
    if (p == nullptr || p->GetZone(p->selectedZoneIndex) == nullptr) return;
    p->editorOpenMap = 1;
    p->editorOpenSample = 0;
    const ModuleNotification entry{GetProgramIndex(), 1};
    NotifyFormManager(&entry, true);
}

// Any running preview counts, not just this slice's: with slice 2 playing, a call for slice 5
// stops the sound and doesn't start slice 5. A second call then starts it.
void SampleEditorModule::ToggleSlicePreview(int32_t slice)
{
    BEngineOperations* e = GetEngine();
    if (e == nullptr) return;
    if (IsPreviewPlaying(*e->GetOwnerEngine()))
        StartPreview(kStop, -1);
    else
        StartPreview(kSlice, slice);
    UpdatePlayCursor();
}

// Passes the request to the slice grid, which the wave view owns access to; without a view or grid
// nothing happens.
void SampleEditorModule::RemoveSlice(int32_t slice)
{
    SliceGrid* grid = waveView_ != nullptr ? waveView_->GetSliceGrid() : nullptr;
    if (grid != nullptr) grid->RemoveSlice(slice);
}

void SampleEditorModule::ToggleSliceLock(int32_t slice)
{
    SliceGrid* grid = waveView_ != nullptr ? waveView_->GetSliceGrid() : nullptr;
    if (grid != nullptr) grid->LockSlice(slice, true);
}
