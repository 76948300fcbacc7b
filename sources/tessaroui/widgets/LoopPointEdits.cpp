/*
 * Each edit resolves the zone and loop from the indexes in LoopRef, gives up if either is missing,
 * limits the wanted points in 64-bit arithmetic and writes them through the engine's zone calls. A
 * loop is stored as a start and a length, so moving the start alone would drag the end along;
 * keepEnd puts the end back by setting a new length. The writes of one edit share one
 * CompoundStep.
 */
#include "tessaroui/widgets/LoopPointEdits.h"

#include "engine/core/BEngineTypes.h"
#include "engine/editing/ZoneLoopEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"

#include <algorithm>

namespace loop_point_edits {
namespace {

BZone* zoneOf(const LoopRef& ref)
{
    BProgram* program = ref.engine.GetProgram(ref.programIndex);
    return program != nullptr ? program->GetZone(ref.zoneIndex) : nullptr;
}

const BLoop* loopOf(const LoopRef& ref)
{
    const BZone* zone = zoneOf(ref);
    return zone != nullptr ? zone->loops.GetLoop(ref.loop) : nullptr;
}

// Brings a 64-bit position into the engine's 32-bit frame range; a negative one becomes 0.
int32_t toFrames(int64_t value) { return int32_t(std::clamp<int64_t>(value, 0, INT32_MAX)); }

// The end set again from the current start, with no snapping that would move it.
void keepEnd(const LoopRef& ref, BZone& zone, int64_t end, bool final)
{
    // Must run after the start was written, since the length is taken from the start now stored.
    // With an end of 1000 and a start that snapped to 210, the length becomes 790. Callers have
    // already checked that the loop exists.
    const BLoop& loop = *zone.loops.GetLoop(ref.loop);
    const int16_t snap = zone.loopSnapMode;
    // The snap mode belongs to the zone, not to this call, so it is put back right after the
    // write.
    zone.loopSnapMode = zone_loop::kSnapNone;
    SetZoneLoopEnd(*ref.engine.GetOwnerEngine(), ref.programIndex, ref.zoneIndex, ref.loop,
                   toFrames(std::max<int64_t>(end - loop.start, kMinLoopLength)), true, false, !final);
    zone.loopSnapMode = snap;
}

} // namespace

void SetStartKeepingEnd(const LoopRef& ref, int64_t start, bool forwards, bool snap, bool final, int32_t undoAction)
{
    BZone* zone = zoneOf(ref);
    const BLoop* loop = loopOf(ref);
    if (zone == nullptr || loop == nullptr) return;
    // Taken before the start is written: loop points at the live data, whose start changes below.
    const int64_t end = int64_t{loop->start} + loop->length;
    // A loop from 200 to 1000 asked to start at 998 starts at 996. The inner max keeps the upper
    // bound from going below 0, as std::clamp needs ordered bounds.
    const int64_t moved = std::clamp<int64_t>(start, 0, std::max<int64_t>(end - kMinLoopLength, 0));
    BUndoSteps::CompoundStep step(ref.engine.UndoSteps(), ref.programIndex, undoAction, ref.zoneIndex, ref.loop,
                                  final);
    SetZoneLoopStart(*ref.engine.GetOwnerEngine(), ref.programIndex, ref.zoneIndex, ref.loop, toFrames(moved),
                     forwards, snap, !final);
    keepEnd(ref, *zone, end, final);
}

void SetEnd(const LoopRef& ref, int64_t end, bool forwards, bool snap, bool final, int32_t undoAction)
{
    const BLoop* loop = loopOf(ref);
    if (loop == nullptr) return;
    const int64_t length = std::max<int64_t>(end - loop->start, kMinLoopLength);
    BUndoSteps::CompoundStep step(ref.engine.UndoSteps(), ref.programIndex, undoAction, ref.zoneIndex, ref.loop,
                                  final);
    SetZoneLoopEnd(*ref.engine.GetOwnerEngine(), ref.programIndex, ref.zoneIndex, ref.loop, toFrames(length),
                   forwards, snap, !final);
}

void Move(const LoopRef& ref, int64_t start, int64_t frames, bool final, int32_t undoAction)
{
    BZone* zone = zoneOf(ref);
    const BLoop* loop = loopOf(ref);
    if (zone == nullptr || loop == nullptr) return;
    const int64_t length = loop->length;
    // With 1000 frames and a length of 300, a wanted start of 900 becomes 700. A loop longer than
    // the sample goes to 0.
    const int64_t moved = std::clamp<int64_t>(start, 0, std::max<int64_t>(frames - length, 0));
    BUndoSteps::CompoundStep step(ref.engine.UndoSteps(), ref.programIndex, undoAction, ref.zoneIndex, ref.loop,
                                  final);
    // A value crossing would match the old end, which moves along.
    const int16_t snap = zone->loopSnapMode;
    if (snap == zone_loop::kSnapValueCrossing) zone->loopSnapMode = zone_loop::kSnapNone;
    // The direction is judged against the old start, which is read before the call changes it.
    SetZoneLoopStart(*ref.engine.GetOwnerEngine(), ref.programIndex, ref.zoneIndex, ref.loop, toFrames(moved),
                     moved > loop->start, false, !final);
    zone->loopSnapMode = snap;
    // The start is read again here, so the length holds even if the start written differs from the
    // one asked for.
    keepEnd(ref, *zone, int64_t{loop->start} + length, final);
}

void Create(const LoopRef& ref, int64_t start, int64_t length)
{
    const BZone* zone = zoneOf(ref);
    if (zone == nullptr || zone->GetSample() == nullptr || loopOf(ref) == nullptr) return;
    // Drawn past the sample's end, the loop takes its last frames.
    const int64_t frames = zone->GetSample()->info.frameCount;
    // Also keeps both ranges below in order. With 1000 frames, a start of 998 and a length of 50
    // become 996 and 4.
    if (frames < kMinLoopLength) return;
    start = std::clamp<int64_t>(start, 0, frames - kMinLoopLength);
    length = std::clamp<int64_t>(length, kMinLoopLength, frames - start);
    BEngine& engine = *ref.engine.GetOwnerEngine();
    {
        BUndoSteps::CompoundStep step(ref.engine.UndoSteps(), ref.programIndex, BEngineTypes::kUndoLoop,
                                      ref.zoneIndex, ref.loop, false);
        ResetZoneLoop(engine, ref.programIndex, ref.zoneIndex, ref.loop);
        // The start goes before the end, which is given as a length from it.
        MoveZoneLoopStart(engine, ref.programIndex, ref.zoneIndex, ref.loop, toFrames(start), true, false, true);
        MoveZoneLoopEnd(engine, ref.programIndex, ref.zoneIndex, ref.loop, toFrames(length), true, false, true);
        SetZoneLoopMode(engine, ref.programIndex, ref.zoneIndex, ref.loop, BLoop::kModeUntilEnd, false);
    }
    Select(ref);
}

void Select(const LoopRef& ref)
{
    BZone* zone = zoneOf(ref);
    if (zone == nullptr) return;
    // The guard is held to the end of the function, so the selection is written under it.
    BProcessingLocks::SlotGuard guard(ref.engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(ref.programIndex));
    zone->selectedLoopIdx = int16_t(ref.loop);
}

} // namespace loop_point_edits
