/*
 * Edits one loop of a zone. Each edit looks up its loop with Find, works out a value that fits the
 * sample and hands the change to Apply, which brings it to the voices. Start, length and crossfade
 * exist twice: the plain field holds the edited value, the live field the one taken over through
 * Apply. With `defer` a streamed sample gets only the plain field, until a call without it copies
 * the value across. The Move functions leave the undo step to their caller; the Set functions
 * record it themselves.
 */
#include "engine/editing/ZoneLoopEdits.h"

#include "engine/core/BEngine.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ZonePositions.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/sync/BAudioTaskQueue.h"

#include <algorithm>
#include <cmath>

namespace zone_loop_edits {

// In frames. The sample's end wins over it: a loop starting 2 frames before the end is 2 frames
// long.
constexpr int32_t kMinLoopLength = 4;

struct Target {
    BProgram* program = nullptr;
    BZone* zone = nullptr;
    BLoop* loop = nullptr;
    // Frames in the zone's sample, not in the loop.
    int64_t length = 0;
};

// The loop asked for, when its zone has a sample; the edit is then counted.
bool Find(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loopIndex, Target& target)
{
    target.program = engine.GetProgram(programIndex);
    target.zone = target.program != nullptr ? target.program->GetZone(zoneIndex) : nullptr;
    if (target.zone == nullptr || !target.zone->HasSample())
        return false;
    target.loop = target.zone->loops.GetLoop(loopIndex);
    if (target.loop == nullptr)
        return false;
    target.length = target.zone->GetSample()->info.frameCount;
    // Counted before the new value is known, so an edit that ends up keeping the old point counts
    // too.
    ++target.program->changeCounter;
    return true;
}

// Crossings and slopes are judged on the first channel alone, in stereo samples as well.
float Level(const BSample& sample, int64_t frame)
{
    return sample.ReadFrameValue(frame, 0);
}

// Slope at `frame`: +1 rising, -1 falling (a flat spot counts as rising).
int32_t SlopeAt(const BSample& sample, int64_t frame)
{
    return Level(sample, frame) >= Level(sample, frame - 1) ? 1 : -1;
}

// `position` on the zone's slices when the grid is on and it has any,
// else at the crossing its snap mode asks for; -1 when no crossing is found.
int64_t Snap(const BZone& zone, int64_t position, int64_t reference, bool forwards, bool snapToSlice)
{
    // A grid that yields no slice leaves the position as asked; the crossing search is not tried
    // then.
    if (snapToSlice && zone.gridMode != BZone::kGridNone)
        return NearestSlice(zone, position).value_or(position);
    return SnapLoopPoint(zone, position, reference, forwards);
}

// What the voices read changes between two blocks, so a held note plays on
// into the edited loop; a streamed sample points its stream elsewhere only
// with the slot suspended. The slices follow unless a drag goes on.
template <class Change>
void Apply(BEngine& engine, int32_t programIndex, BZone& zone, bool rebuildSlices, Change change)
{
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), slot);
    if (zone.IsSampleStreamed()) {
        BEngine::EditLock lock(engine, slot);
        change();
    } else {
        // The callers' lambdas capture their locals by reference, so the change must have run by
        // the time Apply returns.
        BAudioTaskQueue::Task task(change);
        engine.GetAudioTaskQueue().RunSync(task);
    }
    if (rebuildSlices)
        zone.RebuildSlices(false);
}

void Record(BEngine& engine, int32_t programIndex, int32_t action, int32_t zoneIndex, int32_t loop)
{
    engine.RecordUndoStep(programIndex, action, zoneIndex, loop);
}

} // namespace zone_loop_edits

namespace loop_edits = zone_loop_edits;

// A frame is compared with the one before it, so frame 0 is never returned and the result is the
// first frame on the far side: with level 0, the values -0.2 and 0.1 cross at the second. A value
// equal to the level counts as above it, so 0.2, 0, 0.2 is no crossing. The search includes `from`
// itself; slope 0 accepts both directions.
int32_t FindSampleCrossing(const BSample& sample, int64_t from, bool forwards, float level, int32_t slope)
{
    const int64_t frames = sample.info.frameCount;
    const auto crosses = [&](int64_t f) {
        const float before = loop_edits::Level(sample, f - 1) - level;
        const float at = loop_edits::Level(sample, f) - level;
        const bool rising = before < 0.0f && at >= 0.0f;
        const bool falling = before >= 0.0f && at < 0.0f;
        return slope > 0 ? rising : slope < 0 ? falling : rising || falling;
    };
    if (forwards) {
        for (int64_t f = std::max<int64_t>(from, 1); f < frames; ++f)
            if (crosses(f))
                return int32_t(f);
    } else {
        for (int64_t f = std::min(from, frames - 1); f >= 1; --f)
            if (crosses(f))
                return int32_t(f);
    }
    return -1;
}

// The reference is the opposite loop point. Value crossing looks for that point's level, passed in
// that point's direction, so that the waveform goes on smoothly over the jump; zero crossing
// ignores it. Callers must handle -1.
int64_t SnapLoopPoint(const BZone& zone, int64_t position, int64_t reference, bool forwards)
{
    const BSample* sample = zone.GetSample();
    if (sample == nullptr)
        return position;
    switch (zone.loopSnapMode) {
    case zone_loop::kSnapZeroCrossing:
        return FindSampleCrossing(*sample, position, forwards, 0.0f, 0);
    case zone_loop::kSnapValueCrossing:
        return FindSampleCrossing(*sample, position, forwards, loop_edits::Level(*sample, reference),
                                  loop_edits::SlopeAt(*sample, reference));
    default:
        return position;
    }
}

int32_t SetZoneLoopStart(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loopIndex, int32_t start,
                         bool forwards, bool snapToSlice, bool defer)
{
    const int32_t result = MoveZoneLoopStart(engine, programIndex, zoneIndex, loopIndex, start, forwards, snapToSlice, defer);
    // A run of deferred calls followed by one without `defer` leaves a single undo step.
    if (result == 0 && !defer)
        loop_edits::Record(engine, programIndex, BEngineTypes::kUndoLoopStart, zoneIndex, loopIndex);
    return result;
}

int32_t SetZoneLoopEnd(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loopIndex, int32_t endOffset,
                       bool forwards, bool snapToSlice, bool defer)
{
    const int32_t result = MoveZoneLoopEnd(engine, programIndex, zoneIndex, loopIndex, endOffset, forwards, snapToSlice, defer);
    if (result == 0 && !defer)
        loop_edits::Record(engine, programIndex, BEngineTypes::kUndoLoopEnd, zoneIndex, loopIndex);
    return result;
}

int32_t MoveZoneLoopStart(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loopIndex, int32_t start,
                          bool forwards, bool snapToSlice, bool defer)
{
    loop_edits::Target t;
    if (!loop_edits::Find(engine, programIndex, zoneIndex, loopIndex, t))
        return -1;
    BLoop& loop = *t.loop;
    int64_t wanted = loop_edits::Snap(*t.zone, std::max(start, 0), int64_t{loop.liveStart} + loop.liveLength,
                                      forwards, snapToSlice);
    // No crossing: the start stays where it was.
    if (wanted < 0)
        wanted = loop.start;
    int64_t length = loop.length;
    // The loop keeps its length while it fits. In a sample of 10000 frames with a live length of
    // 4000, a start of 7000 cuts the length to 3000, while a start of 12000, past the sample, is
    // pulled back to 6000 with the length kept.
    if (wanted + loop.liveLength > t.length) {
        if (wanted < t.length)
            length = t.length - wanted;
        else
            wanted = std::max<int64_t>(t.length - loop.liveLength, 0);
    }
    loop.start = int32_t(wanted);
    loop.length = int32_t(length);
    // Taking over a streamed loop suspends the slot, so a drag puts that off; a sample that is not
    // streamed follows the drag at once.
    if (t.zone->IsSampleStreamed() && defer)
        return 0;
    loop_edits::Apply(engine, programIndex, *t.zone, !defer, [&] {
        // Both fields change in one task, so no block plays the new start with the old length.
        loop.liveStart = loop.start;
        loop.liveLength = loop.length;
    });
    return 0;
}

int32_t MoveZoneLoopEnd(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loopIndex, int32_t endOffset,
                        bool forwards, bool snapToSlice, bool defer)
{
    loop_edits::Target t;
    if (!loop_edits::Find(engine, programIndex, zoneIndex, loopIndex, t))
        return -1;
    BLoop& loop = *t.loop;
    // Offsets count from the live start, the one the voices use, so a start must be moved before
    // its end.
    const int64_t start = loop.liveStart;
    int64_t end = loop_edits::Snap(*t.zone, start + endOffset, start, forwards, snapToSlice);
    // No crossing: the end stays where it was.
    if (end < 0)
        end = start + loop.liveLength;
    // Covers an end snapped or dragged to before the start as well. An offset of 2 gives 4 frames;
    // from start 9000 in a sample of 10000, an offset of 3000 gives 1000.
    int64_t length = std::max<int64_t>(end - start, loop_edits::kMinLoopLength);
    if (start + length > t.length)
        length = std::max<int64_t>(t.length - start, 0);
    loop.length = int32_t(length);
    if (t.zone->IsSampleStreamed() && defer)
        return 0;
    loop_edits::Apply(engine, programIndex, *t.zone, !defer, [&] { loop.liveLength = loop.length; });
    return 0;
}

int32_t SetZoneLoopCount(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loopIndex, int32_t count)
{
    loop_edits::Target t;
    if (!loop_edits::Find(engine, programIndex, zoneIndex, loopIndex, t))
        return -1;
    loop_edits::Apply(engine, programIndex, *t.zone, true, [&] { t.loop->count = std::max(count, 0); });
    loop_edits::Record(engine, programIndex, BEngineTypes::kUndoLoopCount, zoneIndex, loopIndex);
    return 0;
}

int32_t SetZoneLoopTuning(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loopIndex, float value)
{
    loop_edits::Target t;
    if (!loop_edits::Find(engine, programIndex, zoneIndex, loopIndex, t))
        return -1;
    // The value is in octaves: 0 gives factor 1, 1 gives 2 and -1 gives 0.5. A value of 200
    // overflows to infinity and -200 underflows to 0.
    const float factor = std::exp2(value);
    // A factor the voices cannot play (NaN, 0, infinite) leaves the tuning.
    if (std::isfinite(factor) && factor > 0.0f)
        loop_edits::Apply(engine, programIndex, *t.zone, false, [&] { t.loop->tune = factor; });
    loop_edits::Record(engine, programIndex, BEngineTypes::kUndoLoopTune, zoneIndex, loopIndex);
    return 0;
}

int32_t SetZoneLoopMode(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loopIndex, int32_t mode,
                        bool alternating)
{
    loop_edits::Target t;
    if (!loop_edits::Find(engine, programIndex, zoneIndex, loopIndex, t))
        return -1;
    const BGroup* group = t.program->GetGroup(t.zone->groupIndex);
    const int32_t source = group != nullptr ? group->sourceMode.sourceMode : int32_t{BParSrcMode::kSampler};
    // Other sources store the alternating option as off, whatever was asked. A zone without a
    // group is treated as a sampler's, and so is a source number above the last known mode.
    const bool playsBackwards =
        source == BParSrcMode::kSampler || source == BParSrcMode::kDFD || source > BParSrcMode::kLastMode;
    // A mode the loop record cannot store would fail the save: refused.
    if (BLoop::ModeToCode(mode) >= 0)
        loop_edits::Apply(engine, programIndex, *t.zone, true, [&] {
            t.loop->mode = mode;
            t.loop->alternating = alternating && playsBackwards ? 1 : 0;
        });
    loop_edits::Record(engine, programIndex, BEngineTypes::kUndoLoopType, zoneIndex, loopIndex);
    return 0;
}

int32_t SetZoneLoopXfade(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loopIndex, int32_t frames,
                         bool defer)
{
    loop_edits::Target t;
    if (!loop_edits::Find(engine, programIndex, zoneIndex, loopIndex, t))
        return -1;
    BLoop& loop = *t.loop;
    loop.xfadeLength = std::max(frames, 0);
    if (t.zone->IsSampleStreamed() && defer)
        return 0;
    // The slices are not rebuilt, as the crossfade leaves the loop's start and length alone.
    loop_edits::Apply(engine, programIndex, *t.zone, false, [&] { loop.liveXfadeLength = loop.xfadeLength; });
    if (!defer)
        loop_edits::Record(engine, programIndex, BEngineTypes::kUndoLoopXfade, zoneIndex, loopIndex);
    return 0;
}

int32_t ResetZoneLoop(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loopIndex)
{
    loop_edits::Target t;
    if (!loop_edits::Find(engine, programIndex, zoneIndex, loopIndex, t))
        return -1;
    // Clearing and setting the version form one change, so the voices do not meet a half-reset
    // loop. The version comes second, so that it holds whatever Clear does to the record.
    loop_edits::Apply(engine, programIndex, *t.zone, true, [&] {
        t.loop->Clear();
        t.loop->storedVersion = BLoop::kVersion;
    });
    loop_edits::Record(engine, programIndex, BEngineTypes::kUndoLoop, zoneIndex, loopIndex);
    return 0;
}
