// The wave editor's auditions: what the transport, a finished selection and
// the waveform's loops and slices play with auto-prelisten on, and the
// audition's cursor in the waveform.

#include "tessaroui/editor/SampleEditorModule.h"

#include "engine/editing/AuditionPreview.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/editor/SampleLoopTransport.h"
#include "tessaroui/editor/SampleSliceTransport.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/widgets/SampleLoopsControl.h"
#include "tessaroui/widgets/SliceGrid.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <algorithm>

// Turns a request into the kind and number that StartZonePreview takes. A request without a case
// of its own, such as kWholeZone, keeps kind kZone and number -1.
void SampleEditorModule::StartPreview(int32_t request, int32_t index)
{
    BEngineOperations* e = GetEngine();
    const BProgram* p = program();
    if (e == nullptr || p == nullptr) return;
    const int32_t zoneIndex = p->selectedZoneIndex;
    const BZone* zone = p->GetZone(zoneIndex);
    if (zone == nullptr) return;
    if (request == kStop) {
        StopPreview(*e->GetOwnerEngine(), false);
        return;
    }
    // On the slice tab with the grid on, the picked slice is what plays.
    const int32_t picked = waveView_ != nullptr ? waveView_->GetSelectedSlice() : -1;
    // Replaces any request but kStop, which has already returned. With slice 3 picked and Loop on,
    // even kWholeZone becomes kSliceLooped with index 3.
    if (GetShownTab() == kSyncSliceTab && zone->gridMode != BZone::kGridNone && picked >= 0) {
        request = IsSwitchOn(kLoopId) ? kSliceLooped : kSlice;
        index = picked;
    }
    int32_t kind = preview_kind::kZone;
    int32_t number = -1;
    switch (request) {
    case kLooped:
    case kLoopedToo:
        // On the loop tab the kind stays kZone and the number names the loop: a selectedLoopIdx of
        // 2 sends kZone with 2. On other tabs the selection is looped and the number stays -1.
        if (zone->curEditorTab == kSampleLoopTab)
            number = zone->selectedLoopIdx;
        else
            kind = preview_kind::kSelectionLooped;
        break;
    case kSelectionOnce:
    case kSelectionOnceToo: kind = preview_kind::kSelectionToo; break;
    case kSlice:
    case kSliceLooped:
        // A negative index stops nothing and leaves kZone with -1, the same as kWholeZone.
        if (index >= 0) {
            // The slice follows whatever played before it, never overlaps it.
            StopPreview(*e->GetOwnerEngine(), true);
            kind = request == kSliceLooped ? preview_kind::kSliceLooped : preview_kind::kSlice;
            number = index;
        }
        break;
    default: break;
    }
    StartZonePreview(*e->GetOwnerEngine(), GetProgramIndex(), zoneIndex, kind, number);
}

// Asks the engine afresh on each call, so an audition that ends by itself also resets the play
// switch and both transports.
void SampleEditorModule::UpdatePlayCursor()
{
    auto* play = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kPlayId));
    BEngineOperations* e = GetEngine();
    if (e == nullptr) return;
    const int32_t playing = IsPreviewPlaying(*e->GetOwnerEngine()) ? 1 : 0;
    // Set only on a change, as this runs on every tick.
    if (play != nullptr && play->isVisible() && play->getState() != playing) play->setState(playing);
    SampleLoopTransport* transport = waveView_ != nullptr ? waveView_->GetLoopTransport() : nullptr;
    if (transport != nullptr) transport->SetPlaying(playing != 0);
    SampleSliceTransport* sliceTransport = waveView_ != nullptr ? waveView_->GetSliceTransport() : nullptr;
    if (sliceTransport != nullptr) sliceTransport->SetPlaying(playing != 0);
    if (waveView_ == nullptr) return;
    int32_t position = GetPreviewPosition(*e->GetOwnerEngine());
    const BZone* zone = selectedZone();
    const BSamplePoolItem* sample = zone != nullptr ? zone->GetSample() : nullptr;
    // A negative position is passed on as it is. Others are held to the last frame: with 1000
    // frames, 1005 becomes 999. An empty or missing sample gives 0.
    if (position >= 0)
        position = sample != nullptr
                       ? int32_t(std::min<int64_t>(position, std::max<int64_t>(sample->info.frameCount - 1, 0)))
                       : 0;
    waveView_->ShowPlayPosition(position, BAppSettings::Get().playbackAutoScroll);
}

void SampleEditorModule::PrelistenFromView(int32_t code)
{
    const BZone* zone = selectedZone();
    if (!IsSwitchOn(kAutoPrelistenId) || zone == nullptr) return;
    // Codes of two controls meet in this switch, so the values used here have to differ between
    // SampleLoopsControl and SliceGrid.
    switch (code) {
    case SampleLoopsControl::kSelectionChanged:
    case SampleLoopsControl::kDragged: {
        const BLoop* loop = zone->loops.GetLoop(zone->selectedLoopIdx);
        // Without a loop, or with one of length 0, there is nothing to repeat, so a running
        // audition is stopped instead.
        StartPreview(loop != nullptr && loop->length > 0 ? kLoopedToo : kStop, -1);
        break;
    }
    case SampleLoopsControl::kDragFinished: StartPreview(kStop, -1); break;
    case SliceGrid::kRegionPressed: {
        const int32_t slice = waveView_ != nullptr ? waveView_->GetSelectedSlice() : -1;
        // Comes before the test of the slice, so a press that leaves no slice picked still ends
        // the audition.
        StartPreview(kStop, -1);
        if (slice >= 0) StartPreview(IsSwitchOn(kLoopId) ? kSliceLooped : kSlice, slice);
        break;
    }
    default: break;
    }
}

void SampleEditorModule::PrelistenSelection()
{
    // On the slice tab with the grid on, StartPreview puts a picked slice before the selection
    // asked for here.
    if (IsSwitchOn(kAutoPrelistenId)) StartPreview(kSelectionOnceToo, -1);
}
