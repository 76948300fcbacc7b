// The wave editor's operations on the selected zone's loops, which its loop
// page calls.

#include "engine/core/BEngineTypes.h"
#include "tessaroui/editor/SampleEditorModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/editing/AuditionPreview.h"
#include "engine/editing/ZoneLoopEdits.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "tessaroui/widgets/LoopPointEdits.h"

#include <algorithm>

namespace {

// The loop a zone's editors work on; -1 for none.
void setCurrentLoop(BEngineOperations& engine, int32_t programIndex, BZone& zone, int32_t loop)
{
    // The guard is held for this single write, so callers must not count on the slot being held
    // before or after it.
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
    zone.selectedLoopIdx = static_cast<int16_t>(loop);
}

// Loop n on as a single loop: a loop without length takes the zone's
// playable range, a loop without mode plays until the end.
void switchLoopOn(BEngineOperations& engine, int32_t programIndex, int32_t zoneIndex, const BZone& zone, int32_t n)
{
    // The loop number must exist and the zone must have a sample, as both are used without a test;
    // ActivateLoop checks them. The record is a reference, so the mode test below reads its state
    // after the moves.
    const BLoop& record = *zone.loops.GetLoop(n);
    if (record.length < 1) {
        const int64_t frames = zone.GetSample()->info.frameCount;
        const int32_t start = zone.sampleStart;
        // With 100000 frames, a sampleEnd of -2000 and a start of 1000 the loop gets 97000 frames.
        // A range that is tiny or negative is raised to 4; the sum is 64-bit until then.
        const auto length = static_cast<int32_t>(std::max<int64_t>(frames + zone.sampleEnd - start, 4));
        MoveZoneLoopStart(*engine.GetOwnerEngine(), programIndex, zoneIndex, n, start, true, false, false);
        MoveZoneLoopEnd(*engine.GetOwnerEngine(), programIndex, zoneIndex, n, length, true, false, false);
    }
    // A loop that already has a mode keeps it, so one set to play until release isn't changed to
    // play until the end.
    if (record.mode == BLoop::kModeNone)
        SetZoneLoopMode(*engine.GetOwnerEngine(), programIndex, zoneIndex, n, BLoop::kModeUntilEnd, false);
}

// Every loop that holds a loop but is off back on, with its own option; the
// lowest of them, or -1 when there was none.
int32_t switchDefinedLoopsOn(BEngineOperations& engine, int32_t programIndex, int32_t zoneIndex, const BZone& zone)
{
    int32_t lowest = -1;
    // Counting down makes the last assignment the lowest number: with loops 1 and 3 defined but
    // off, lowest is first 3 and then 1.
    for (int32_t n = BLoopArray::kLoopCount - 1; n >= 0; --n) {
        const BLoop& record = *zone.loops.GetLoop(n);
        if (record.length <= 0 || record.mode != BLoop::kModeNone) continue;
        SetZoneLoopMode(*engine.GetOwnerEngine(), programIndex, zoneIndex, n, BLoop::kModeUntilEnd,
                        record.alternating != 0);
        lowest = n;
    }
    return lowest;
}

} // namespace

void SampleEditorModule::ActivateLoop(int32_t loop)
{
    BEngineOperations* e = GetEngine();
    int32_t zoneIndex = -1;
    BZone* zone = selectedZone(&zoneIndex);
    // The sample is required because switchLoopOn reads its frame count for a loop without length.
    if (e == nullptr || zone == nullptr || zone->GetSample() == nullptr) return;
    const int32_t index = GetProgramIndex();
    // Any number but a loop's means all of them.
    const bool all = zone->loops.GetLoop(loop) == nullptr;
    {
        BUndoSteps::CompoundStep step(e->UndoSteps(), index, BEngineTypes::kUndoLoopType, zoneIndex, all ? -1 : loop);
        int32_t current = all ? switchDefinedLoopsOn(*e, index, zoneIndex, *zone) : loop;
        // With all loops asked for and none found to switch on, -1 becomes 0 and loop 0 is
        // switched on, with the playable range if it has no length. If some were found, this is
        // skipped and the lowest becomes current. A single loop always passes through here.
        if (current < 0 || !all) {
            current = std::max(current, 0);
            switchLoopOn(*e, index, zoneIndex, *zone, current);
        }
        setCurrentLoop(*e, index, *zone, current);
        // A loop made current is a change of its own, even with nothing else.
        e->RecordUndoStep(index, BEngineTypes::kUndoLoopType, zoneIndex, current);
    }
    RefreshFromEngine();
}

void SampleEditorModule::DeactivateLoop(int32_t loop)
{
    // Only a negative number means all loops here, unlike in ActivateLoop, where a number too high
    // does as well. SetLoopMode ignores a number too high.
    if (loop >= 0) {
        SetLoopMode(loop, BLoop::kModeNone, false);
        return;
    }
    BEngineOperations* e = GetEngine();
    int32_t zoneIndex = -1;
    BZone* zone = selectedZone(&zoneIndex);
    if (e == nullptr || zone == nullptr || zone->GetSample() == nullptr) return;
    const int32_t index = GetProgramIndex();
    {
        BUndoSteps::CompoundStep step(e->UndoSteps(), index, BEngineTypes::kUndoLoopType, zoneIndex, -1);
        // Two calls in a row clear everything: the first switches the playing loops off with their
        // points kept, the second finds them off and resets them. ActivateLoop with -1 between the
        // two brings them back.
        for (int32_t n = 0; n < BLoopArray::kLoopCount; ++n) {
            // A loop already off gives up its points; one that played keeps
            // them for switching all loops on again.
            if (zone->loops.GetLoop(n)->mode == BLoop::kModeNone)
                ResetZoneLoop(*e->GetOwnerEngine(), index, zoneIndex, n);
            SetZoneLoopMode(*e->GetOwnerEngine(), index, zoneIndex, n, BLoop::kModeNone, false);
        }
        setCurrentLoop(*e, index, *zone, -1);
    }
    RefreshFromEngine();
}

void SampleEditorModule::SetCurrentLoopStart(int32_t start, bool grid, bool deferred)
{
    BEngineOperations* e = GetEngine();
    int32_t zoneIndex = -1;
    BZone* zone = selectedZone(&zoneIndex);
    const BLoop* loop = zone != nullptr ? zone->loops.GetLoop(zone->selectedLoopIdx) : nullptr;
    if (e == nullptr || loop == nullptr) return;
    // The anchor is the start at the first call of a drag, and -1 means no drag is under way.
    // Direction is measured from it and not from the previous call: from 1000 to 1200 and back to
    // 1100 still counts as moving later.
    if (loopStartAnchor_ < 0) loopStartAnchor_ = loop->start;
    loop_point_edits::SetStartKeepingEnd({*e, GetProgramIndex(), zoneIndex, zone->selectedLoopIdx}, start,
                                         start > loopStartAnchor_, grid, !deferred, BEngineTypes::kUndoLoopStart);
    // A drag has to finish with a call that isn't deferred. Otherwise the old anchor stays and the
    // next drag is measured from it.
    if (!deferred) loopStartAnchor_ = -1;
}

void SampleEditorModule::SetCurrentLoopEnd(int64_t end, bool grid, bool deferred)
{
    BEngineOperations* e = GetEngine();
    int32_t zoneIndex = -1;
    BZone* zone = selectedZone(&zoneIndex);
    const BLoop* loop = zone != nullptr ? zone->loops.GetLoop(zone->selectedLoopIdx) : nullptr;
    if (e == nullptr || loop == nullptr) return;
    // The sum is widened first because start and length can exceed 32 bits together: 2000000000
    // plus 1000000000 is past the 2147483647 limit.
    if (loopEndAnchor_ < 0) loopEndAnchor_ = int64_t{loop->start} + loop->length;
    loop_point_edits::SetEnd({*e, GetProgramIndex(), zoneIndex, zone->selectedLoopIdx}, end,
                             end > loopEndAnchor_, grid, !deferred, BEngineTypes::kUndoLoopEnd);
    if (!deferred) loopEndAnchor_ = -1;
}

void SampleEditorModule::SetLoopMode(int32_t loop, int32_t mode, bool alternate)
{
    BEngineOperations* e = GetEngine();
    int32_t zoneIndex = -1;
    BZone* zone = selectedZone(&zoneIndex);
    // The null test on the loop also turns away negative numbers and those past the last loop.
    if (e == nullptr || zone == nullptr || zone->loops.GetLoop(loop) == nullptr) return;
    const int32_t index = GetProgramIndex();
    {
        BUndoSteps::CompoundStep step(e->UndoSteps(), index, BEngineTypes::kUndoLoopType, zoneIndex, loop);
        SetZoneLoopMode(*e->GetOwnerEngine(), index, zoneIndex, loop, mode, alternate);
        // Switching off the current loop leaves the zone without one. Switching off another leaves
        // the current loop as it was.
        if (mode == BLoop::kModeNone && zone->selectedLoopIdx == loop) setCurrentLoop(*e, index, *zone, -1);
    }
    RefreshFromEngine();
}

void SampleEditorModule::ToggleLoopPreview(int32_t loop)
{
    BEngineOperations* e = GetEngine();
    int32_t zoneIndex = -1;
    BZone* zone = selectedZone(&zoneIndex);
    if (e == nullptr || zone == nullptr || zone->loops.GetLoop(loop) == nullptr) return;
    // Any running preview is stopped, whichever loop it plays: with loop 0 sounding, a call for
    // loop 2 only stops it, and the next call starts loop 2.
    if (IsPreviewPlaying(*e->GetOwnerEngine())) {
        StopPreview(*e->GetOwnerEngine(), false);
    } else {
        // The loop is made current before it sounds, so the editors show the one being heard.
        setCurrentLoop(*e, GetProgramIndex(), *zone, loop);
        StartZonePreview(*e->GetOwnerEngine(), GetProgramIndex(), zoneIndex, preview_kind::kZone, loop);
    }
    RefreshFromEngine();
}

void SampleEditorModule::RemoveLoop(int32_t loop)
{
    BEngineOperations* e = GetEngine();
    if (e == nullptr) return;
    // What plays may be the loop about to go.
    if (IsPreviewPlaying(*e->GetOwnerEngine())) StopPreview(*e->GetOwnerEngine(), false);
    // SetLoopMode also clears the current loop if it was this one, records the undo step and
    // refreshes, so none of that is repeated here.
    SetLoopMode(loop, BLoop::kModeNone, false);
}

bool SampleEditorModule::IsLoopEditViewOn() const
{
    const BProgram* p = program();
    return p != nullptr && p->loopEditView != 0;
}

void SampleEditorModule::ToggleLoopEditView()
{
    BEngineOperations* e = GetEngine();
    BProgram* p = program();
    const BZone* zone = selectedZone();
    const BLoop* loop = zone != nullptr ? zone->loops.GetLoop(zone->selectedLoopIdx) : nullptr;
    // The view can be switched, on or off, only while the current loop plays. Otherwise the flag
    // stays as it is, and the refresh still runs.
    if (e != nullptr && p != nullptr && loop != nullptr &&
        (loop->mode == BLoop::kModeUntilEnd || loop->mode == BLoop::kModeUntilRelease)) {
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        p->loopEditView = p->loopEditView != 0 ? 0 : 1;
    }
    RefreshFromEngine();
}
