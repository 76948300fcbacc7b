/*
 * Edits the level envelopes of zones and the group modulator slots that connect them to a target.
 * Point edits copy the points into a vector, change them there and install them through Commit,
 * which swaps the finished envelope in on the audio task queue; single settings go through
 * StoreSetting in the same way. While a point is dragged, deferred edits gather in the engine's
 * one working copy until CommitZoneEnvelopeEdit installs them. Edits that bypass this copy
 * invalidate it, and the point getters read through it.
 */
#include "engine/editing/ZoneEnvelopeEdits.h"

#include "engine/core/BEngine.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/editing/BZoneEnvelopeClipboard.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/MonotonicClock.h"
#include "engine/patch/ZonePositions.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "platform/Clipboard.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace zone_envelope_edits {

// Modulation target ids of the two envelope kinds.
constexpr int32_t kVolumeTarget = 2;
constexpr int32_t kPanTarget = 3;
// The wildcard for the module: a slot stored with it serves a request for any module.
constexpr uint8_t kAnyModule = 255;

// The result of a lookup, borrowed from the program and owning nothing. It is looked up anew in
// each call, since zones can move or go between calls.
struct Target {
    BProgram* program = nullptr;
    BZone* zone = nullptr;
    BZoneLevelEnv* envelope = nullptr;
};

// Each step is tried only when the one before succeeded, so a true result means that all three
// pointers are set. After a false one, program and zone may still be set.
bool Find(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex, Target& target)
{
    target.program = engine.GetProgram(programIndex);
    target.zone = target.program != nullptr ? target.program->GetZone(zoneIndex) : nullptr;
    target.envelope = target.zone != nullptr ? target.zone->GetLevelEnvelope(envelopeIndex) : nullptr;
    return target.envelope != nullptr;
}

// An envelope is in use when it is bound to a modulator slot and has at least one point. A bound
// one without points counts as free.
bool IsTaken(const BZoneLevelEnv& envelope)
{
    return envelope.target >= 0 && envelope.points != nullptr && envelope.pointCount > 0;
}

// A copy, so that an edit can be worked out or given up without touching the points that are
// playing.
std::vector<BZoneEnvPoint> PointsOf(const BZoneLevelEnv& envelope)
{
    if (envelope.points == nullptr || envelope.pointCount <= 0)
        return {};
    return {envelope.points, envelope.points + envelope.pointCount};
}

// The group's zone-envelope slot for the target (of any module, or of the
// given one), -1 when it has none.
int32_t FindBinding(const BGroup& group, int32_t target, uint8_t module = kAnyModule)
{
    for (int32_t m = 0; m < BGroup::kExternalModulators; ++m) {
        const BParExternalMod* block = group.externalModulators.Get(m);
        // The match is not symmetric. A slot stored for any module fits every request, but a
        // request for any module fits only a slot stored that way, not one for a certain module.
        // Just the first assignment is compared.
        if (block != nullptr && BParExternalMod::IsPresentInArray(*block) &&
            block->sourceClass == BParExternalMod::kOtherClass && block->assignments[0].targetKind == target &&
            (block->assignments[0].qualifier == kAnyModule || block->assignments[0].qualifier == module))
            return m;
    }
    return -1;
}

// A new zone-envelope slot on the target, -1 when all 32 are in use.
int32_t MakeBinding(BGroup& group, int32_t target, uint8_t module = kAnyModule)
{
    // The first slot without a modulator is taken, and occupied ones are passed over untouched.
    // The group's modulation is rebuilt once the slot is filled in, so the caller must hold the
    // slot's edit lock.
    for (int32_t m = 0; m < BGroup::kExternalModulators; ++m) {
        const BParExternalMod* block = group.externalModulators.Get(m);
        if (block != nullptr && BParExternalMod::IsPresentInArray(*block))
            continue;
        BParExternalMod* fresh = group.externalModulators.ResetSlot(m);
        if (fresh == nullptr)
            return -1;
        fresh->sourceClass = BParExternalMod::kOtherClass;
        fresh->assignmentCount = 1;
        fresh->assignments[0].targetKind = target;
        fresh->assignments[0].qualifier = module;
        fresh->assignments[0].ApplyDefaultIntensity();
        fresh->labelDirty = true;
        group.RebuildModulation(true, false, false, true);
        return m;
    }
    return -1;
}

// The points installed into a copy of the envelope, which takes the zone's
// place between two blocks; the old points go here, on this thread. A new
// list drops the release point unless the edit only moved values.
bool Commit(BEngine& engine, int32_t programIndex, BZoneLevelEnv& envelope, const std::vector<BZoneEnvPoint>& points,
            bool keepRelease = false)
{
    // The new envelope is built completely on the side, so a failing SetPoints returns with the
    // zone's envelope unchanged and nothing recorded.
    BZoneLevelEnv fresh;
    fresh.CopySettingsFrom(envelope);
    if (!fresh.SetPoints(points.data(), int32_t(points.size())))
        return false;
    // Put back after the points are set. This is right only for a list with the same number of
    // points, since the release point is an index into it.
    if (keepRelease)
        fresh.releasePoint = envelope.releasePoint;
    {
        BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
        // The task refers to locals of this function, so it has to be finished before the scope
        // ends; RunSync is used for that reason.
        BAudioTaskQueue::Task swap([&envelope, &fresh] {
            // After the swap, fresh holds the old points and frees them when this function
            // returns, which keeps the deallocation off the audio side.
            envelope.Swap(fresh);
            envelope.MarkChanged();
        });
        engine.GetAudioTaskQueue().RunSync(swap);
    }
    // Recorded after the guard is released. Raising the program's change counter is left to the
    // callers, who do so when this returns true.
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, 0, 0);
    return true;
}

// Envelopes whose slot no longer holds a zone-envelope modulator with one
// entry on their target are unbound; zone-envelope slots no envelope of the
// group's zones uses go. Slot suspended by the caller.
int32_t PurgeBindings(BProgram& program, int32_t groupIndex)
{
    BGroup* group = program.GetGroup(groupIndex);
    if (group == nullptr)
        return 0;
    // Two marks for each modulator slot: whether it is a zone-envelope slot at all, and whether an
    // envelope still needs it. A slot is freed below when the first holds and the second doesn't,
    // so modulators of other kinds stay.
    bool envelopeSlot[BGroup::kExternalModulators] = {};
    for (int32_t m = 0; m < BGroup::kExternalModulators; ++m) {
        const BParExternalMod* block = group->externalModulators.Get(m);
        envelopeSlot[m] = block != nullptr && BParExternalMod::IsPresentInArray(*block) &&
                          block->sourceClass == BParExternalMod::kOtherClass;
    }
    bool used[BGroup::kExternalModulators] = {};
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        BZone& zone = *program.GetZone(z);
        if (zone.groupIndex != groupIndex)
            continue;
        for (int32_t e = 0; e < BZone::kLevelEnvelopes; ++e) {
            BZoneLevelEnv& envelope = zone.levelEnvelopes[e];
            if (envelope.target < 0 || envelope.points == nullptr || envelope.pointCount <= 0)
                continue;
            // The envelope's target is the index of a modulator slot in the group, not the
            // modulation target itself; that one is read from the slot's assignment.
            const int32_t m = envelope.target;
            int32_t target = -1;
            uint8_t module = kAnyModule;
            if (m < BGroup::kExternalModulators && envelopeSlot[m]) {
                const BParExternalMod& block = *group->externalModulators.Get(m);
                // A slot with several assignments has no single target to compare, so the target
                // stays -1 and an envelope bound there is reset below.
                if (block.assignmentCount == 1) {
                    target = block.assignments[0].targetKind;
                    module = block.assignments[0].qualifier;
                }
            }
            // A target the registry did not know is kept for the save.
            if (envelope.unknownTargetName.Get() != nullptr) {
                // The index comes from the envelope and may lie past the table, so it is checked
                // before it is used to mark a slot.
                if (m < BGroup::kExternalModulators)
                    used[m] = true;
                continue;
            }
            // A target not yet bound takes the slot's.
            if (envelope.parameterId <= 0 && target > 0) {
                envelope.parameterId = target;
                envelope.envelopeByte = module;
            }
            // With target 5, the envelope is kept if slot 5 holds one assignment and its target
            // and module equal the envelope's. An envelope for target 2 whose slot now drives
            // target 3 falls through and is reset.
            if (target > 0 && envelope.parameterId == target && envelope.envelopeByte == module) {
                used[m] = true;
                continue;
            }
            envelope.Reset();
            // The zone must not go on showing an envelope that has just been emptied.
            if (zone.zleIdxDisplayed == e)
                zone.zleIdxDisplayed = -1;
        }
    }
    int32_t deleted = 0;
    // Slots are freed only after all zones have been visited, because several zones of the group
    // can share one. The modulation is then rebuilt once for all of them.
    for (int32_t m = 0; m < BGroup::kExternalModulators; ++m)
        if (envelopeSlot[m] && !used[m]) {
            group->externalModulators.Free(m);
            ++deleted;
        }
    if (deleted > 0)
        group->RebuildModulation(true, false, false, true);
    return deleted;
}

BZoneEnvelopeEditCache& CacheOf(BEngine& engine) { return engine.GetZoneEnvelopeEditCache(); }

// A setting of the zone's envelope written between two blocks, where no
// voice's modulator reads it.
template <typename Store>
void StoreSetting(BEngine& engine, int32_t programIndex, Store store)
{
    // The guard is held until the queued store has run. The stores passed in refer to the caller's
    // locals, which is fine because the caller waits here.
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
    BAudioTaskQueue::Task task(store);
    engine.GetAudioTaskQueue().RunSync(task);
}

// A switch of the envelope stored as one undo step.
int32_t SetSwitch(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                  uint8_t BZoneLevelEnv::*field, bool on)
{
    // The working copy is dropped first, even when the switch turns out to have the wanted value
    // already.
    CacheOf(engine).Invalidate();
    Target t;
    if (!Find(engine, programIndex, zoneIndex, envelopeIndex, t))
        return 0;
    const uint8_t value = on ? 1 : 0;
    // No change means no undo step and no raised change counter.
    if ((*t.envelope).*field == value)
        return 0;
    StoreSetting(engine, programIndex, [&t, field, value] { (*t.envelope).*field = value; });
    ++t.program->changeCounter;
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, 0);
    return 0;
}

// The points an edit of the cache's own envelope starts from: the cache's.
std::vector<BZoneEnvPoint> EditedPoints(BEngine& engine, int32_t programIndex, int32_t zoneIndex,
                                        int32_t envelopeIndex, const Target& t)
{
    // Successive deferred edits build on each other this way. Starting from the zone's envelope
    // instead would lose the earlier moves of the same drag.
    BZoneEnvelopeEditCache& cache = CacheOf(engine);
    return cache.Holds(t.program, programIndex, zoneIndex, envelopeIndex) ? PointsOf(cache.GetEnvelope())
                                                                           : PointsOf(*t.envelope);
}

// A cache edit stays aside while `defer`; else the points go in place and
// the cache, when it holds that envelope, follows what is there now.
bool FinishPointEdit(BEngine& engine, const Target& t, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                     const std::vector<BZoneEnvPoint>& points, bool defer)
{
    BZoneEnvelopeEditCache& cache = CacheOf(engine);
    if (defer) {
        // The first deferred edit of a drag loads the copy; later ones find it loaded. When it
        // can't be loaded, the edit is given up and the zone stays as it is.
        if (!cache.Holds(t.program, programIndex, zoneIndex, envelopeIndex) &&
            !cache.Load(*t.envelope, t.program, programIndex, zoneIndex, envelopeIndex))
            return false;
        BZoneLevelEnv& edited = cache.GetEnvelope();
        // Saved across SetPoints, as the deferred edits change values and positions but not the
        // number of points, so the index still names the same point.
        const int16_t release = edited.releasePoint;
        if (!edited.SetPoints(points.data(), int32_t(points.size())))
            return false;
        edited.releasePoint = release;
        edited.MarkChanged();
        return true;
    }
    const bool held = cache.Holds(t.program, programIndex, zoneIndex, envelopeIndex);
    // The release point is kept for the same reason: the edits that arrive here leave the count of
    // points alone.
    if (!Commit(engine, programIndex, *t.envelope, points, true))
        return false;
    ++t.program->changeCounter;
    // Reloaded from what was installed, so the getters go on showing the zone's real state. If
    // that fails, an empty cache is better than an outdated one.
    if (held && !cache.Load(*t.envelope, t.program, programIndex, zoneIndex, envelopeIndex))
        cache.Invalidate();
    return true;
}

// The part of the curve of the segment holding `position` before it (or
// after it); the last point's open segment keeps its whole curve.
float SegmentPart(const std::vector<BZoneEnvPoint>& points, int32_t position, bool before)
{
    // When a point is put into a curved segment, each half gets its share of the curve by length.
    // In a segment from 1000 to 2000 with curve 0.8, position 1250 gives 0.2 before it and 0.6
    // after it.
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const BZoneEnvPoint& from = points[k];
        const BZoneEnvPoint& to = points[k + 1];
        // The end of a segment belongs to the next one, so a match also proves that the span is
        // above zero and the division below is sound.
        if (position < from.position || position >= to.position)
            continue;
        const double span = double(to.position) - double(from.position);
        const double part = before ? double(position) - from.position : double(to.position) - position;
        return float(double(from.curve) * part / span);
    }
    return points.empty() ? 0.0f : points.back().curve;
}

// Levels in -1..1 from a 32-bit generator: its low 23 bits as the mantissa
// of a float in 2..4, less 3.
float NextRandomLevel(uint32_t& state)
{
    // The multiplication wraps modulo 2 to the 32nd, which is defined for unsigned values and is
    // part of the generator.
    state = state * 196314165u + 907633515u;
    // The fixed bits are those of 2.0f. Mantissa bits of 0 give 2 - 3 = -1, 0x400000 gives 3 - 3 =
    // 0, and all bits set end just below 1, so 1 itself is not reached.
    return std::bit_cast<float>(0x40000000u | (state & 0x7FFFFFu)) - 3.0f;
}

// The working copy for the envelope, loaded when it holds another; null
// without the envelope or room in the pool.
const BZoneLevelEnv* LoadedCopy(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex)
{
    // Reading can load the cache and so replace what it held for another envelope. The pointer
    // returned leads into the cache and must not be kept across a later load or invalidation.
    Target t;
    if (!Find(engine, programIndex, zoneIndex, envelopeIndex, t))
        return nullptr;
    BZoneEnvelopeEditCache& cache = CacheOf(engine);
    if (!cache.Holds(t.program, programIndex, zoneIndex, envelopeIndex) &&
        !cache.Load(*t.envelope, t.program, programIndex, zoneIndex, envelopeIndex))
        return nullptr;
    return &cache.GetEnvelope();
}

const BZoneEnvPoint* LoadedPoint(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                                 int32_t point)
{
    const BZoneLevelEnv* copy = LoadedCopy(engine, programIndex, zoneIndex, envelopeIndex);
    // The index is checked against the copy's own count, so it fits the list that the returned
    // pointer leads into.
    if (copy == nullptr || copy->points == nullptr || point < 0 || point >= copy->pointCount)
        return nullptr;
    return &copy->points[point];
}

} // namespace zone_envelope_edits

namespace envelope_edits = zone_envelope_edits;

// Ends a run of deferred edits by installing the working copy's points as one undo step. Returns 0
// whether or not there was something to install.
int32_t CommitZoneEnvelopeEdit(BEngine& engine, int32_t programIndex)
{
    BZoneEnvelopeEditCache& cache = envelope_edits::CacheOf(engine);
    // A negative index means that the cache holds nothing; a copy belonging to another program is
    // left for that program's own commit.
    if (cache.GetProgramIndex() < 0 || cache.GetProgramIndex() != programIndex)
        return 0;
    envelope_edits::Target t;
    const BZoneLevelEnv& edited = cache.GetEnvelope();
    // The zones may have moved since the cache was loaded, or another
    // instrument taken the index: only the same envelope takes it.
    if (!envelope_edits::Find(engine, programIndex, cache.GetZoneIndex(), cache.GetEnvelopeIndex(), t) ||
        t.program != cache.GetProgram() || t.envelope->target != edited.target || t.envelope->parameterId != edited.parameterId) {
        cache.Invalidate();
        return 0;
    }
    // The points are copied out of the cache before the call, which matters because the cache is
    // loaded again once they are in place.
    envelope_edits::FinishPointEdit(engine, t, programIndex, cache.GetZoneIndex(), cache.GetEnvelopeIndex(),
                                    envelope_edits::PointsOf(edited), false);
    return 0;
}

// Binds a free envelope of the zone to a modulator slot for the wanted target, making that slot in
// the group if none fits. Returns 0 when the envelope was added or the zone already has one on
// that slot, and -1 when the target is unknown or no slot or envelope is free.
int32_t AddZoneEnvelope(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t kind)
{
    envelope_edits::CacheOf(engine).Invalidate();
    int32_t target = kind == zone_envelope::kVolume ? envelope_edits::kVolumeTarget
                     : kind == zone_envelope::kPan  ? envelope_edits::kPanTarget
                                                    : 0;
    uint8_t module = envelope_edits::kAnyModule;
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    BGroup* group = zone != nullptr ? program->GetGroup(zone->groupIndex) : nullptr;
    if (kind == zone_envelope::kLastTouched && zone != nullptr) {
        // The parameter last moved, when it is one of this zone's group.
        const BLastTouchedParameter& last = engine.SlotOperations().LastTouched();
        const int32_t id = last.id.load(std::memory_order_relaxed);
        if (last.touched.load(std::memory_order_acquire) != 0 &&
            last.programIndex.load(std::memory_order_relaxed) == programIndex &&
            last.groupIndex.load(std::memory_order_relaxed) == zone->groupIndex && id > 0 &&
            id < ParameterDescriptorTable::kCount) {
            target = GetModTargetKind(id);
            const int32_t slot = last.slotIndex.load(std::memory_order_relaxed);
            // Slot indices 0 to 127 fit the module byte; anything else is stored as the wildcard
            // 255.
            module = slot >= 0 && slot < 128 ? uint8_t(slot) : envelope_edits::kAnyModule;
        }
    }
    // Catches an unknown kind, a last-touched parameter that does not belong here or has no
    // modulation target, and a missing program, zone or group, all before the lock is taken.
    if (target <= 0 || group == nullptr)
        return -1;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    int32_t binding = envelope_edits::FindBinding(*group, target, module);
    const bool madeBinding = binding < 0;
    if (madeBinding)
        binding = envelope_edits::MakeBinding(*group, target, module);
    if (binding < 0)
        return -1;
    int32_t free = -1;
    bool exists = false;
    // One pass answers both questions: whether an envelope in use already has this binding, and
    // which is the first free one.
    for (int32_t e = 0; e < BZone::kLevelEnvelopes && !exists; ++e) {
        const BZoneLevelEnv& envelope = zone->levelEnvelopes[e];
        exists = envelope_edits::IsTaken(envelope) && envelope.target == binding;
        if (free < 0 && !envelope_edits::IsTaken(envelope))
            free = e;
    }
    if (exists || free < 0) {
        // A slot made for the group stays (an envelope bound to it before
        // plays again): a change of the instrument like any other.
        if (madeBinding) {
            ++program->changeCounter;
            engine.RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, 0);
        }
        // An envelope that is already there counts as success; having no free one does not.
        return exists ? 0 : -1;
    }
    BZoneLevelEnv& envelope = zone->levelEnvelopes[free];
    // One point at frame 0 with level 0. An envelope without points would count as free, so it
    // needs at least this one.
    const BZoneEnvPoint first{0, 0.0f, 0.0f};
    if (!envelope.SetPoints(&first, 1))
        return -1;
    // Two different numbers: target is the modulator slot's index, parameterId the modulation
    // target it drives. PurgeBindings later compares parameterId and envelopeByte with the slot's
    // assignment, so the three must be stored to match.
    envelope.target = int16_t(binding);
    envelope.parameterId = target;
    envelope.envelopeByte = module;
    envelope.MarkChanged();
    zone->zleIdxDisplayed = int16_t(free);
    ++program->changeCounter;
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, 0);
    return 0;
}

int32_t RemoveZoneEnvelope(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex)
{
    envelope_edits::CacheOf(engine).Invalidate();
    envelope_edits::Target t;
    if (!envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t))
        return 0;
    {
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        // Emptied before the purge, so this envelope no longer counts as a user of its slot. The
        // slot then goes unless another envelope of the group's zones still needs it.
        t.envelope->Reset();
        envelope_edits::PurgeBindings(*t.program, t.zone->groupIndex);
        t.zone->zleIdxDisplayed = -1;
    }
    ++t.program->changeCounter;
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, 0);
    return 0;
}

int32_t AddZoneEnvelopePoint(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                             int32_t position, float level, bool snap)
{
    envelope_edits::CacheOf(engine).Invalidate();
    envelope_edits::Target t;
    if (!envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t) ||
        !envelope_edits::IsTaken(*t.envelope))
        return 0;
    // Where no slice is found, the position stays as it was asked for.
    if (snap && t.zone->gridMode != BZone::kGridNone)
        position = NearestSlice(*t.zone, position).value_or(position);
    if (position < 0)
        return 0;
    std::vector<BZoneEnvPoint> points = envelope_edits::PointsOf(*t.envelope);
    // Keeps the list in order of position: among points at 0, 500 and 1000, a new one at 700 goes
    // before the 1000.
    const auto at = std::find_if(points.begin(), points.end(),
                                 [position](const BZoneEnvPoint& p) { return p.position >= position; });
    points.insert(at, BZoneEnvPoint{position, level, 0.0f});
    // Committed without keepRelease, since an inserted point shifts the indices behind it and the
    // old release index could name another point.
    if (envelope_edits::Commit(engine, programIndex, *t.envelope, points))
        ++t.program->changeCounter;
    return 0;
}

int32_t DeleteZoneEnvelopePoint(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                                int32_t point)
{
    envelope_edits::CacheOf(engine).Invalidate();
    envelope_edits::Target t;
    if (!envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t))
        return 0;
    std::vector<BZoneEnvPoint> points = envelope_edits::PointsOf(*t.envelope);
    // The first point can't be deleted, so the envelope keeps at least one point and stays in use.
    if (point <= 0 || point >= int32_t(points.size()))
        return 0;
    points.erase(points.begin() + point);
    if (envelope_edits::Commit(engine, programIndex, *t.envelope, points))
        ++t.program->changeCounter;
    return 0;
}

int32_t SetZoneEnvelopePointLevel(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                                  int32_t point, float level, bool defer)
{
    envelope_edits::Target t;
    if (!envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t))
        return 0;
    std::vector<BZoneEnvPoint> points =
        envelope_edits::EditedPoints(engine, programIndex, zoneIndex, envelopeIndex, t);
    // NaN is refused here because clamp would let it through. The index is checked against the
    // edited points, which may come from the working copy.
    if (point < 0 || point >= int32_t(points.size()) || std::isnan(level))
        return 0;
    points[size_t(point)].value = std::clamp(level, -1.0f, 1.0f);
    // With defer the change stays in the working copy and records no undo step; a drag ends with a
    // call without defer or with CommitZoneEnvelopeEdit.
    envelope_edits::FinishPointEdit(engine, t, programIndex, zoneIndex, envelopeIndex, points, defer);
    return 0;
}

int32_t SetZoneEnvelopePointCurve(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                                  int32_t point, float curve, bool defer)
{
    envelope_edits::Target t;
    if (!envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t))
        return 0;
    std::vector<BZoneEnvPoint> points =
        envelope_edits::EditedPoints(engine, programIndex, zoneIndex, envelopeIndex, t);
    if (point < 0 || point >= int32_t(points.size()) || std::isnan(curve))
        return 0;
    // The curve belongs to the segment that starts at this point and runs to the next one.
    points[size_t(point)].curve = std::clamp(curve, -1.0f, 1.0f);
    envelope_edits::FinishPointEdit(engine, t, programIndex, zoneIndex, envelopeIndex, points, defer);
    return 0;
}

int32_t MoveZoneEnvelopePoint(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                              int32_t point, int32_t position, bool shiftFollowing, bool snap, bool defer)
{
    envelope_edits::Target t;
    if (!envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t))
        return 0;
    std::vector<BZoneEnvPoint> points =
        envelope_edits::EditedPoints(engine, programIndex, zoneIndex, envelopeIndex, t);
    const auto count = int32_t(points.size());
    if (point < 0 || point >= count)
        return 0;
    if (snap && t.zone->gridMode != BZone::kGridNone)
        position = NearestSlice(*t.zone, position).value_or(position);
    // Calculated in 64 bits, so that adding the gap or a shift to a position near the 32-bit limit
    // can't overflow.
    constexpr int64_t gap = BZoneLevelEnv::kMinPointGap;
    int64_t wanted = position;
    // The point stays at least the minimum gap behind its predecessor, so a move can't change the
    // order of the points.
    if (point > 0)
        wanted = std::max<int64_t>(wanted, points[size_t(point - 1)].position + gap);
    // The upper limit applies only when the later points stay where they are; when they move
    // along, they keep their distance.
    if (!shiftFollowing && point < count - 1)
        wanted = std::min<int64_t>(wanted, points[size_t(point + 1)].position - gap);
    wanted = std::max<int64_t>(wanted, 0);
    // Measured after the limits, so the followers move as far as the point really did. With points
    // at 0, 1000 and 3000, moving the second to 1500 takes the third to 3500.
    const int64_t moved = wanted - points[size_t(point)].position;
    points[size_t(point)].position = int32_t(wanted);
    if (shiftFollowing)
        for (int32_t i = point + 1; i < count; ++i)
            points[size_t(i)].position = int32_t(std::clamp<int64_t>(points[size_t(i)].position + moved, 0, INT32_MAX));
    envelope_edits::FinishPointEdit(engine, t, programIndex, zoneIndex, envelopeIndex, points, defer);
    return 0;
}

int32_t SetZoneEnvelopeLoopRange(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                                 int32_t start, int32_t length, bool snap)
{
    envelope_edits::CacheOf(engine).Invalidate();
    envelope_edits::Target t;
    if (!envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t))
        return 0;
    if (snap && t.zone->gridMode != BZone::kGridNone) {
        const int64_t first = NearestSlice(*t.zone, start).value_or(start);
        // The end is measured from the snapped start. With slices at 0, 1000 and 2000, start 900
        // and length 1200, the start becomes 1000 and the end 2200 snaps to 2000, giving a length
        // of 1000.
        const int64_t end = NearestSlice(*t.zone, first + length).value_or(first + length);
        start = int32_t(first);
        // When both ends snap to the same slice, the loop still gets the minimum gap as its length
        // instead of 0.
        length = int32_t(std::max<int64_t>(end, first + BZoneLevelEnv::kMinPointGap) - first);
    }
    if (t.envelope->loopStart == start && t.envelope->loopLength == length)
        return 0;
    // Both values are written in one task, so the audio side can't see a new start with an old
    // length.
    envelope_edits::StoreSetting(engine, programIndex, [&t, start, length] {
        t.envelope->loopStart = start;
        t.envelope->loopLength = length;
    });
    ++t.program->changeCounter;
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, 0);
    return 0;
}

int32_t SetZoneEnvelopeLoop(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex, bool on)
{
    return envelope_edits::SetSwitch(engine, programIndex, zoneIndex, envelopeIndex, &BZoneLevelEnv::loopOn, on);
}

int32_t SetZoneEnvelopeFollowsSpeed(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                                    bool on)
{
    return envelope_edits::SetSwitch(engine, programIndex, zoneIndex, envelopeIndex, &BZoneLevelEnv::firstFlag, on);
}

bool SetZoneEnvelopePen(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex, bool on)
{
    envelope_edits::Target t;
    if (!envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t))
        return false;
    // The pen needs a grid. Asking for it on a zone without one clears the bit and returns false,
    // so the result is the state now in force.
    const bool drawn = on && t.zone->gridMode != BZone::kGridNone;
    // Each envelope has its own bit in the zone's mask; envelope 3 uses the value 8.
    const auto bit = uint16_t(1u << envelopeIndex);
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
    t.zone->zlePenMask = drawn ? uint16_t(t.zone->zlePenMask | bit) : uint16_t(t.zone->zlePenMask & ~bit);
    return drawn;
}

// The grid is checked as well as the bit, because the bit can still be set from a time when the
// zone had a grid.
bool GetZoneEnvelopePen(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex)
{
    envelope_edits::Target t;
    return envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t) &&
           t.zone->gridMode != BZone::kGridNone && (t.zone->zlePenMask & (1u << envelopeIndex)) != 0;
}

bool GetZoneEnvelopeLoop(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex)
{
    envelope_edits::Target t;
    return envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t) && t.envelope->loopOn != 0;
}

bool GetZoneEnvelopeFollowsSpeed(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex)
{
    envelope_edits::Target t;
    return envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t) && t.envelope->firstFlag != 0;
}

bool GetZoneEnvelopeLoopRange(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                              int32_t& start, int32_t& length)
{
    envelope_edits::Target t;
    // Cleared before the lookup, so the caller gets zeros and not old values when the envelope is
    // missing.
    start = length = 0;
    if (!envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t))
        return false;
    start = t.envelope->loopStart;
    length = t.envelope->loopLength;
    return true;
}

// -1 stands both for an envelope without a release point and for a missing envelope.
int32_t GetZoneEnvelopeReleasePoint(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex)
{
    envelope_edits::Target t;
    return envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t) ? t.envelope->releasePoint : -1;
}

int32_t SetZoneEnvelopeReleasePoint(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                                    int32_t point)
{
    envelope_edits::CacheOf(engine).Invalidate();
    envelope_edits::Target t;
    if (!envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t))
        return 0;
    // The last point can't be the release point: with 4 points, 0 to 2 are accepted, while 3 and
    // anything out of range store -1 for none.
    const int32_t release = point >= 0 && point < t.envelope->pointCount - 1 ? point : -1;
    envelope_edits::StoreSetting(engine, programIndex, [&t, release] { t.envelope->releasePoint = int16_t(release); });
    return 0;
}

bool HasZoneEnvelope(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex)
{
    envelope_edits::Target t;
    return envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t) &&
           envelope_edits::IsTaken(*t.envelope);
}

std::vector<uint8_t> EncodeZoneEnvelopePoints(const std::vector<BZoneEnvPoint>& points)
{
    static_assert(std::endian::native == std::endian::little, "the clipboard's points are little-endian");
    // Each record holds position, value and curve at bytes 0, 4 and 8. The decoder uses the same
    // offsets and record size, so the two must be changed together.
    std::vector<uint8_t> bytes(points.size() * sizeof(BZoneEnvPoint));
    for (size_t i = 0; i < points.size(); ++i) {
        uint8_t* record = bytes.data() + i * sizeof(BZoneEnvPoint);
        std::memcpy(record, &points[i].position, 4);
        std::memcpy(record + 4, &points[i].value, 4);
        std::memcpy(record + 8, &points[i].curve, 4);
    }
    return bytes;
}

std::vector<BZoneEnvPoint> DecodeZoneEnvelopePoints(const std::vector<uint8_t>& bytes)
{
    // The division rounds down, so an incomplete record at the end is ignored and too few bytes
    // give an empty list.
    std::vector<BZoneEnvPoint> points(bytes.size() / sizeof(BZoneEnvPoint));
    for (size_t i = 0; i < points.size(); ++i) {
        const uint8_t* record = bytes.data() + i * sizeof(BZoneEnvPoint);
        std::memcpy(&points[i].position, record, 4);
        std::memcpy(&points[i].value, record + 4, 4);
        std::memcpy(&points[i].curve, record + 8, 4);
        // Another program's bytes: levels and curves kept in range, in frame order.
        points[i].value = std::isfinite(points[i].value) ? std::clamp(points[i].value, -1.0f, 1.0f) : 0.0f;
        points[i].curve = std::isfinite(points[i].curve) ? std::clamp(points[i].curve, -1.0f, 1.0f) : 0.0f;
    }
    // The paste takes the first and last entries as the range's ends, so the order matters. The
    // stable sort keeps points at the same position as they came.
    std::stable_sort(points.begin(), points.end(),
                     [](const BZoneEnvPoint& a, const BZoneEnvPoint& b) { return a.position < b.position; });
    return points;
}

bool CopyZoneEnvelopeRange(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex)
{
    envelope_edits::Target t;
    if (!envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t) ||
        !envelope_edits::IsTaken(*t.envelope) || t.zone->editSelectionLength <= 0)
        return false;
    const int64_t start = t.zone->editSelectionStart;
    // The end is exclusive: a point exactly there is not copied as such, but its value can come in
    // through the edge point added below.
    const int64_t end = start + t.zone->editSelectionLength;
    std::vector<BZoneEnvPoint> range;
    for (const BZoneEnvPoint& point : envelope_edits::PointsOf(*t.envelope))
        if (point.position >= start && point.position < end)
            range.push_back(point);
    // The edges carry the envelope's value there, so the copy starts and ends as heard.
    if (range.empty() || range.front().position != start)
        range.insert(range.begin(), BZoneEnvPoint{int32_t(start), t.envelope->GetValue(double(start)), 0.0f});
    // With a selection from 1000 to 2000 and points at 0, 1500 and 3000, the copy holds 1000, 1500
    // and 2000. The end point is left out when the last copied point lies within the minimum gap
    // of it.
    if (range.back().position < end - BZoneLevelEnv::kMinPointGap && end <= INT32_MAX)
        range.push_back(BZoneEnvPoint{int32_t(end), t.envelope->GetValue(double(end)), 0.0f});
    const std::vector<uint8_t> bytes = EncodeZoneEnvelopePoints(range);
    platform::clipboard::setData(kZoneEnvelopeClipboardFormat, bytes.data(), bytes.size());
    return true;
}

bool CutZoneEnvelopeRange(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex)
{
    // Copied first: if that fails, nothing is removed and the points are not lost.
    if (!CopyZoneEnvelopeRange(engine, programIndex, zoneIndex, envelopeIndex))
        return false;
    envelope_edits::CacheOf(engine).Invalidate();
    envelope_edits::Target t;
    // The result needs no check, as the copy has just found the same envelope in this call.
    envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t);
    const int64_t start = t.zone->editSelectionStart;
    const int64_t end = start + t.zone->editSelectionLength;
    const std::vector<BZoneEnvPoint> points = envelope_edits::PointsOf(*t.envelope);
    std::vector<BZoneEnvPoint> kept;
    // The first point is kept even inside the selection, so the envelope is never left without
    // points.
    for (size_t i = 0; i < points.size(); ++i)
        if (i == 0 || points[i].position < start || points[i].position >= end)
            kept.push_back(points[i]);
    // Nothing lay in the range, so there is nothing to commit, but the copy was made and the cut
    // still counts as done.
    if (kept.size() == points.size())
        return true;
    if (envelope_edits::Commit(engine, programIndex, *t.envelope, kept))
        ++t.program->changeCounter;
    return true;
}

bool PasteZoneEnvelope(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex)
{
    envelope_edits::Target t;
    std::vector<uint8_t> bytes;
    platform::clipboard::getData(kZoneEnvelopeClipboardFormat, bytes);
    // With no data of this format the list is empty and the paste is refused below, before front
    // and back are read.
    const std::vector<BZoneEnvPoint> pasted = DecodeZoneEnvelopePoints(bytes);
    if (!envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t) ||
        !envelope_edits::IsTaken(*t.envelope) || t.zone->GetSample() == nullptr || pasted.empty())
        return false;
    envelope_edits::CacheOf(engine).Invalidate();
    const int64_t length = t.zone->GetSample()->info.frameCount;
    // A selection gives the place to paste at, otherwise the edit cursor does. The selection's
    // length plays no part.
    const int64_t target = t.zone->editSelectionLength > 0 ? t.zone->editSelectionStart : t.zone->editCursor;
    // Points copied from 1000 to 2000 and pasted at 5000 shift by 4000 and end at 6000. The
    // envelope's own points before 5000 and from 6000 on stay, and those between are replaced.
    const int64_t shift = target - pasted.front().position;
    const int64_t last = pasted.back().position + shift;
    std::vector<BZoneEnvPoint> merged;
    const std::vector<BZoneEnvPoint> points = envelope_edits::PointsOf(*t.envelope);
    for (const BZoneEnvPoint& point : points)
        if (point.position < target)
            merged.push_back(point);
    for (BZoneEnvPoint point : pasted) {
        const int64_t at = point.position + shift;
        // Points that would land outside the sample are dropped one by one, so a paste near the
        // end puts in the part that fits.
        if (at < 0 || at >= length)
            continue;
        point.position = int32_t(at);
        merged.push_back(point);
    }
    // Added last, which keeps the merged list in order: points before the target, the pasted ones,
    // then those from their end on.
    for (const BZoneEnvPoint& point : points)
        if (point.position >= last && point.position < length)
            merged.push_back(point);
    if (merged.empty())
        return false;
    if (!envelope_edits::Commit(engine, programIndex, *t.envelope, merged))
        return false;
    ++t.program->changeCounter;
    return true;
}

int32_t PurgeZoneEnvelopeModulators(BEngine& engine, int32_t programIndex, int32_t groupIndex)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr || program->GetGroup(groupIndex) == nullptr)
        return 0;
    // The edit lock provides the suspended slot that PurgeBindings expects from its caller.
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    return envelope_edits::PurgeBindings(*program, groupIndex);
}

int32_t RandomizeZoneEnvelope(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                              uint32_t seed)
{
    envelope_edits::Target t;
    if (!envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t) ||
        !envelope_edits::IsTaken(*t.envelope) || t.zone->gridMode == BZone::kGridNone)
        return -1;
    envelope_edits::CacheOf(engine).Invalidate();
    std::vector<BZoneEnvPoint> points;
    // The levels depend on the seed alone, so the same seed and slices give the same envelope
    // again.
    uint32_t state = seed;
    // Each slice gets two points at one level, at its start and just short of the next slice,
    // which makes a step with a short ramp. Slices starting at 0, 1000 and 2000 give two steps, as
    // the last entry only closes the one before it.
    for (int32_t i = 0; i + 1 < t.zone->slices.GetCount(); ++i) {
        const float level = envelope_edits::NextRandomLevel(state);
        points.push_back({t.zone->slices.GetEntryFirst(i), level, 0.0f});
        points.push_back({t.zone->slices.GetEntryFirst(i + 1) - BZoneLevelEnv::kMinPointGap, level, 0.0f});
    }
    // With fewer than two slice entries no points arise; the envelope is then left alone and the
    // result is still 0.
    if (!points.empty() && envelope_edits::Commit(engine, programIndex, *t.envelope, points))
        ++t.program->changeCounter;
    return 0;
}

int32_t RandomizeZoneEnvelope(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex)
{
    // Seeds with the low 32 bits of the millisecond clock, so that repeated calls give different
    // levels.
    return RandomizeZoneEnvelope(engine, programIndex, zoneIndex, envelopeIndex, uint32_t(int64_t(MonotonicMs())));
}

// Sets one slice of the grid to a level and leaves the curve outside it as close to the old shape
// as the ramps allow. Returns -1 when there is no such envelope in use, and 0 otherwise, also when
// nothing was painted.
int32_t PaintZoneEnvelopeSlice(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                               int32_t position, float level)
{
    constexpr int32_t kRamp = BZoneLevelEnv::kMinPointGap;
    envelope_edits::Target t;
    if (!envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t))
        return -1;
    if (t.zone->gridMode == BZone::kGridNone)
        return 0;
    if (!envelope_edits::IsTaken(*t.envelope))
        return -1;
    const SliceTable& slices = t.zone->slices;
    int32_t f = -1;
    int32_t h = -1;
    for (int32_t i = 0; i + 1 < slices.GetCount(); ++i) {
        // A position on a boundary belongs to the slice starting there. Before the first entry, or
        // from the last one on, no slice matches and nothing is painted.
        if (slices.GetEntryFirst(i) <= position && position < slices.GetEntryFirst(i + 1)) {
            f = slices.GetEntryFirst(i);
            h = slices.GetEntryFirst(i + 1);
            break;
        }
    }
    if (f < 0 || h < 0)
        return 0;
    if (std::isnan(level))
        return 0;
    level = std::clamp(level, -1.0f, 1.0f);
    envelope_edits::CacheOf(engine).Invalidate();
    const std::vector<BZoneEnvPoint> points = envelope_edits::PointsOf(*t.envelope);
    // A slice held already: its two level points move, in one step.
    for (size_t j = 0; points.size() > 2 && j + 2 < points.size(); ++j) {
        // This is the pattern an earlier stroke leaves behind: the slice's start, the start of the
        // ramp and the next slice's start. Finding it avoids building the same points again for
        // each movement of the pen.
        if (points[j].position == f && points[j + 1].position == h - kRamp && points[j + 2].position == h) {
            std::vector<BZoneEnvPoint> held = points;
            held[j].value = held[j + 1].value = level;
            // The number of points is unchanged here, so the release point can be kept.
            if (envelope_edits::Commit(engine, programIndex, *t.envelope, held, true))
                ++t.program->changeCounter;
            return 0;
        }
    }
    const BZoneLevelEnv& envelope = *t.envelope;
    std::vector<BZoneEnvPoint> shaped;
    for (const BZoneEnvPoint& point : points) {
        // Points nearer than two ramps to the slice are dropped, so those kept lie more than the
        // minimum gap before the new point at f - kRamp.
        if (int64_t(point.position) >= int64_t(f) - 2 * kRamp)
            break;
        shaped.push_back(point);
    }
    if (!shaped.empty()) {
        // The last kept point's segment now ends at f - kRamp, so it gets only that part of the
        // curve. The new point there holds the old value, and the ramp up to the level fills the
        // rest.
        shaped.back().curve = envelope_edits::SegmentPart(points, f - kRamp, true);
        shaped.push_back({f - kRamp, envelope.GetValue(double(f - kRamp)), 0.0f});
        shaped.push_back({f, level, 0.0f});
    } else {
        // No point is kept before the slice, as happens when it starts at frame 0. The envelope's
        // first point then takes the level itself, and no ramp leads into it.
        shaped.push_back({points.front().position, level, points.front().curve});
    }
    shaped.push_back({h - kRamp, level, 0.0f});
    // From the slice's end the old envelope goes on with its old value and the rest of the curve.
    // GetValue still reads the old points, because nothing is installed before the commit. With a
    // short ramp r, a slice from 1000 to 2000 turns points at 0 and 3000 into 0, 1000 - r, 1000,
    // 2000 - r, 2000 and 3000.
    shaped.push_back({h, envelope.GetValue(double(h)), envelope_edits::SegmentPart(points, h, false)});
    for (const BZoneEnvPoint& point : points)
        if (int64_t(point.position) >= int64_t(h) + kRamp)
            shaped.push_back(point);
    if (envelope_edits::Commit(engine, programIndex, *t.envelope, shaped))
        ++t.program->changeCounter;
    return 0;
}

int32_t GetZoneEnvelopePointCount(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex)
{
    envelope_edits::Target t;
    // Read from the zone's envelope and not the working copy; the two agree, since deferred edits
    // leave the number of points unchanged.
    return envelope_edits::Find(engine, programIndex, zoneIndex, envelopeIndex, t) ? t.envelope->pointCount : 0;
}

int32_t GetZoneEnvelopePointPosition(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                                     int32_t point)
{
    // Goes through the working copy, so a drag shows its deferred position before it is committed.
    // The 0 for a missing point looks the same as a point at frame 0, so callers should check the
    // count first.
    const BZoneEnvPoint* p = envelope_edits::LoadedPoint(engine, programIndex, zoneIndex, envelopeIndex, point);
    return p != nullptr ? p->position : 0;
}

float GetZoneEnvelopePointLevel(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                                int32_t point)
{
    const BZoneEnvPoint* p = envelope_edits::LoadedPoint(engine, programIndex, zoneIndex, envelopeIndex, point);
    return p != nullptr ? p->value : 0.0f;
}

float GetZoneEnvelopePointCurve(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                                int32_t point)
{
    const BZoneEnvPoint* p = envelope_edits::LoadedPoint(engine, programIndex, zoneIndex, envelopeIndex, point);
    return p != nullptr ? p->curve : 0.0f;
}

float GetZoneEnvelopeValueAt(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex,
                             double position, float* cache)
{
    const BZoneLevelEnv* copy = envelope_edits::LoadedCopy(engine, programIndex, zoneIndex, envelopeIndex);
    // Evaluated on the working copy too, so the drawn curve follows a drag. The cache argument is
    // handed on to GetValue and has nothing to do with the edit cache.
    return copy != nullptr ? copy->GetValue(position, cache) : 0.0f;
}
