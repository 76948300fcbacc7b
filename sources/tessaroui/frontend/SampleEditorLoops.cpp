// The wave editor's operations on the selected zone's loops, which its loop
// page calls.

#include "tessaroui/frontend/SampleEditorModule.h"

#include "engine/core/BEngine.h"
#include "engine/core/BUndoRecorder.h"
#include "engine/editing/ZoneLoopEdits.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"

#include <algorithm>

namespace {

// The loop a zone's editors work on; -1 for none.
void setCurrentLoop(BEngine& engine, int32_t programIndex, BZone& zone, int32_t loop)
{
    // The guard lasts until the function returns, so the index is written while the program's slot
    // is held.
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
    zone.selectedLoopIdx = static_cast<int16_t>(loop);
}

} // namespace

// Makes the loop current, gives it bounds if it has none and a mode if it is off, all inside one
// compound undo step. The inner block closes that step before the page is refreshed.
void SampleEditorModule::ActivateLoop(int32_t loop)
{
    BEngine* e = engine();
    BProgram* p = program();
    BZone* zone = p != nullptr ? p->GetZone(p->selectedZoneIndex) : nullptr;
    // Only a loop by number: the page offers no other.
    if (e == nullptr || zone == nullptr || zone->GetSample() == nullptr || zone->loops.GetLoop(loop) == nullptr) return;
    const int32_t index = GetProgramIndex();
    const int32_t zoneIndex = p->selectedZoneIndex;
    {
        BUndoRecorder::CompoundStep step(e->UndoRecorder(), index, BEngineTypes::kUndoLoopType, zoneIndex, loop);
        setCurrentLoop(*e, index, *zone, loop);
        const BLoop& record = *zone->loops.GetLoop(loop);
        if (record.length < 1) {
            const int64_t frames = zone->GetSample()->info.frameCount;
            const int32_t start = zone->sampleStart;
            // An empty loop is stretched over the zone's sample range, with at least 4 frames.
            // With 1000 frames, sampleStart 100 and sampleEnd -50 the length is 850.
            const auto length = static_cast<int32_t>(std::max<int64_t>(frames + zone->sampleEnd - start, 4));
            MoveZoneLoopStart(*e, index, zoneIndex, loop, start, true, false, false);
            MoveZoneLoopEnd(*e, index, zoneIndex, loop, length, true, false, false);
        }
        // A loop that already has a mode keeps it; one switched off earlier comes back as
        // until-end, since its former mode is not stored.
        if (record.mode == BLoop::kModeNone) SetZoneLoopMode(*e, index, zoneIndex, loop, BLoop::kModeUntilEnd, false);
        // A loop made current is a change of its own, even with nothing else.
        e->RecordUndoStep(index, BEngineTypes::kUndoLoopType, zoneIndex, loop);
    }
    RefreshFromEngine();
}

void SampleEditorModule::DeactivateLoop(int32_t loop) { SetLoopMode(loop, BLoop::kModeNone, false); }

// Moves the start while the end stays put, so the length changes. The first call of a series
// stores the old start as anchor, deferred calls keep it, and the closing call with deferred false
// resets it to -1.
void SampleEditorModule::SetCurrentLoopStart(int32_t start, bool grid, bool deferred)
{
    BEngine* e = engine();
    BProgram* p = program();
    BZone* zone = p != nullptr ? p->GetZone(p->selectedZoneIndex) : nullptr;
    const BLoop* loop = zone != nullptr ? zone->loops.GetLoop(zone->selectedLoopIdx) : nullptr;
    if (e == nullptr || loop == nullptr) return;
    const int32_t index = GetProgramIndex();
    const int32_t zoneIndex = p->selectedZoneIndex;
    const int32_t l = zone->selectedLoopIdx;
    if (loopStartAnchor_ < 0) loopStartAnchor_ = loop->start;
    const int64_t end = int64_t{loop->start} + loop->length;
    // The start stays at least 4 frames before the end and never below 0. For a loop from 100 to
    // 150, a request for 200 gives 146. The sum is 64-bit so that start plus length cannot
    // overflow.
    const auto moved = static_cast<int32_t>(std::clamp<int64_t>(start, 0, std::max<int64_t>(end - 4, 0)));
    {
        BUndoRecorder::CompoundStep step(e->UndoRecorder(), index, BEngineTypes::kUndoLoopStart, zoneIndex, l,
                                         !deferred);
        SetZoneLoopStart(*e, index, zoneIndex, l, moved, moved > loopStartAnchor_, grid, deferred);
        // The end stays where it was: no snapping moves it.
        const int16_t snap = zone->loopSnapMode;
        zone->loopSnapMode = 0;
        // The length is taken from loop->start as it stands after the move, which snapping may
        // have placed elsewhere than at the requested frame.
        SetZoneLoopEnd(*e, index, zoneIndex, l, static_cast<int32_t>(std::max<int64_t>(end - loop->start, 4)), true,
                       false, deferred);
        zone->loopSnapMode = snap;
    }
    if (!deferred) loopStartAnchor_ = -1;
}

void SampleEditorModule::SetLoopMode(int32_t loop, int32_t mode, bool alternate)
{
    BEngine* e = engine();
    BProgram* p = program();
    BZone* zone = p != nullptr ? p->GetZone(p->selectedZoneIndex) : nullptr;
    if (e == nullptr || zone == nullptr || zone->loops.GetLoop(loop) == nullptr) return;
    const int32_t index = GetProgramIndex();
    {
        BUndoRecorder::CompoundStep step(e->UndoRecorder(), index, BEngineTypes::kUndoLoopType,
                                         p->selectedZoneIndex, loop);
        SetZoneLoopMode(*e, index, p->selectedZoneIndex, loop, mode, alternate);
        // Switching off the current loop leaves the zone without one; switching off another loop
        // does not touch the selection.
        if (mode == BLoop::kModeNone && zone->selectedLoopIdx == loop) setCurrentLoop(*e, index, *zone, -1);
    }
    RefreshFromEngine();
}
