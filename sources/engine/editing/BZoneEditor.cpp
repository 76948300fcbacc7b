#include "engine/editing/BZoneEditor.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/BUndoRecorder.h"
#include "engine/core/FormUpdateGuard.h"
#include "engine/editing/BEditFollowUps.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/sync/LiveValue.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ZonePositions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// 0 for a negative x, else min(x, m): a negative limit wins over x.
int16_t ClampFade(int32_t x, int32_t m)
{
    if (x < 0)
        return 0;
    return static_cast<int16_t>(std::max(0, std::min(x, m)));
}

float BitsToFloat(int32_t value)
{
    float f;
    std::memcpy(&f, &value, sizeof f);
    return f;
}

int64_t SampleLength(const BZone& zone)
{
    return zone.GetSample() != nullptr ? zone.GetSample()->info.frameCount : 0;
}

// The slice nearest to `target` when the zone snaps to its grid, else the target.
int64_t SnapToGrid(const BZone& zone, int64_t target)
{
    if (zone.gridMode == 0)
        return target;
    return NearestSlice(zone, target).value_or(target);
}

// A streamed sample keeps what its voices read until the drag ends (no
// reload). Then, under the wait cursor and with the slot suspended (unless
// it or the engine is already), the region changes and the sample streams
// again from it: the preload held in memory is cut for the old start.
template <class Change>
void ChangeStreamedRegion(const BEditContext& context, BZoneEditor& editor, int32_t programIndex, BZone& zone,
                          Change change)
{
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    FormUpdateGuard waitCursor(context.operations.GetFormManager());
    std::optional<BProcessingLocks::EditLock> suspension;
    if (!context.locks.IsSlotLocked(slot) && context.locks.GetProcessingLockDepth() == 0)
        suspension.emplace(context.locks, slot);
    change();
    // The path is copied: the reload replaces the pool item that holds it.
    const BPath path = zone.GetSample()->path;
    editor.ReapplyDFDSettings(path, -1);
    zone.RebuildSlices(false);
}

// The group's modules take the zone's new region (the start modulation
// reaches into it).
void RebuildZoneGroupModulation(BProgram& program, const BZone& zone)
{
    if (BGroup* group = program.GetGroup(zone.groupIndex))
        group->RebuildModulation(false, false, false, true);
}

// A sample in memory: a zone with slices changes once the drag ends and
// rebuilds them; one without changes at once.
template <class Change>
void ChangeResidentRegion(BZone& zone, bool noReload, Change change)
{
    if (zone.slices.empty()) {
        change();
        return;
    }
    if (noReload)
        return;
    change();
    zone.RebuildSlices(false);
}

// One sample-region value: a resident sample changes at once (or when the
// drag ends), a streamed one streams again unless the change waits for the
// reload; the group's modulation follows the new region.
template <class Change>
void ChangeRegion(const BEditContext& context, BZoneEditor& editor, int32_t programIndex, BProgram& program,
                  BZone& zone, bool noReload, Change change)
{
    if (!zone.IsSampleStreamed())
        ChangeResidentRegion(zone, noReload, change);
    else if (noReload)
        return;
    else
        ChangeStreamedRegion(context, editor, programIndex, zone, change);
    RebuildZoneGroupModulation(program, zone);
}

// What SetZoneRangeValue can change of a zone; floats by their bits, so that
// a NaN stored again is no change.
struct ZoneRangeValues {
    int32_t integers[13];
    uint32_t floats[3] = {};

    explicit ZoneRangeValues(const BZone& zone)
        : integers{zone.sampleStart,  zone.sampleEnd,  zone.sampleStartModRange, zone.lowVelocity, zone.highVelocity,
                   zone.lowKey,       zone.highKey,    zone.fadeLowVelo,         zone.fadeHighVelo, zone.fadeLowKey,
                   zone.fadeHighKey,  zone.rootKey,    zone.groupIndex}
    {
        std::memcpy(&floats[0], &zone.zoneVolume, sizeof(float));
        std::memcpy(&floats[1], &zone.zonePan, sizeof(float));
        std::memcpy(&floats[2], &zone.zoneTune, sizeof(float));
    }
    bool operator==(const ZoneRangeValues& other) const
    {
        return std::memcmp(integers, other.integers, sizeof integers) == 0 &&
               std::memcmp(floats, other.floats, sizeof floats) == 0;
    }
};

} // namespace

void BZoneEditor::NormalizeZoneRange(int16_t& low, int16_t& high, int16_t& lowFade, int16_t& highFade,
                                     BEngineTypes::eZonePar which)
{
    const auto highFadeLimit = [&] { return int32_t{high} - low - lowFade + 1; };
    const auto lowFadeLimit = [&] { return int32_t{high} - low - highFade + 1; };
    switch (which) {
    case BEngineTypes::kZoneHighKey:
    case BEngineTypes::kZoneHighVelocity:
        if (high < low)
            high = low;
        if (high > 127)
            high = 127;
        highFade = ClampFade(highFade, highFadeLimit());
        lowFade = ClampFade(lowFade, lowFadeLimit());
        break;
    case BEngineTypes::kZoneLowKey:
    case BEngineTypes::kZoneLowVelocity: {
        const int16_t minimum = which == BEngineTypes::kZoneLowKey ? 0 : 1;
        if (low < minimum)
            low = minimum;
        if (low > high)
            low = high;
        lowFade = ClampFade(lowFade, lowFadeLimit());
        highFade = ClampFade(highFade, highFadeLimit());
        break;
    }
    case BEngineTypes::kZoneLowKeyFade:
    case BEngineTypes::kZoneLowVelocityFade:
        lowFade = ClampFade(lowFade, lowFadeLimit());
        break;
    case BEngineTypes::kZoneHighKeyFade:
    case BEngineTypes::kZoneHighVelocityFade:
        highFade = ClampFade(highFade, highFadeLimit());
        break;
    default:
        break;
    }
}

void BZoneEditor::SetZoneRangeValue(int32_t programIndex, int32_t zoneIndex, BEngineTypes::eZonePar which,
                                    int32_t value, bool applyNow, const BEngineTypes::ZoneRangeCallback& onChange)
{
    if (!onChange)
        return;
    // No undo, redo, load or clear of the slot replaces the zone meanwhile.
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = context_.operations.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return;
    const ZoneRangeValues before(*zone);
    const bool isKey = which == BEngineTypes::kZoneHighKey || which == BEngineTypes::kZoneLowKey ||
                       which == BEngineTypes::kZoneLowKeyFade || which == BEngineTypes::kZoneHighKeyFade;
    // Notes start from these while the drag goes on: the range is worked out
    // in copies and each value stored once, as the render thread reads it.
    int16_t* const fields[4] = {isKey ? &zone->lowKey : &zone->lowVelocity,
                                isKey ? &zone->highKey : &zone->highVelocity,
                                isKey ? &zone->fadeLowKey : &zone->fadeLowVelo,
                                isKey ? &zone->fadeHighKey : &zone->fadeHighVelo};
    int16_t low = *fields[0];
    int16_t high = *fields[1];
    int16_t lowFade = *fields[2];
    int16_t highFade = *fields[3];
    const auto normalize = [&] {
        onChange(low, high, lowFade, highFade, which);
        const int16_t results[4] = {low, high, lowFade, highFade};
        for (int32_t i = 0; i < 4; ++i)
            WriteLive(*fields[i], results[i]);
    };
    const int32_t slot = BBank::SlotOfProgram(programIndex);

    switch (which) {
    case BEngineTypes::kZoneHighKey:
    case BEngineTypes::kZoneLowKey:
    case BEngineTypes::kZoneHighVelocity:
    case BEngineTypes::kZoneLowVelocity: {
        const bool upper = which == BEngineTypes::kZoneHighKey || which == BEngineTypes::kZoneHighVelocity;
        int16_t& target = upper ? high : low;
        const bool changed = int32_t{target} != value;
        target = static_cast<int16_t>(value);
        normalize();
        if (changed) {
            // Notes find zones through the per-key table: a new key range
            // must reach it, or a widened zone stays silent.
            if (isKey)
                program->RebuildKeyZoneTable();
            ++program->changeCounter;
            if (applyNow)
                context_.followUps.UpdateScripts(programIndex);
        }
        break;
    }
    case BEngineTypes::kZoneLowKeyFade:
    case BEngineTypes::kZoneLowVelocityFade:
        lowFade = static_cast<int16_t>(value);
        normalize();
        break;
    case BEngineTypes::kZoneHighKeyFade:
    case BEngineTypes::kZoneHighVelocityFade:
        highFade = static_cast<int16_t>(value);
        normalize();
        break;
    case BEngineTypes::kZoneRootKey:
        WriteLive(zone->rootKey, std::clamp(value, 0, 127));
        ++program->changeCounter;
        break;
    case BEngineTypes::kZoneVolume:
        WriteLive(zone->zoneVolume, BitsToFloat(value));
        ++program->changeCounter;
        break;
    case BEngineTypes::kZonePan: {
        const float pan = BitsToFloat(value);
        WriteLive(zone->zonePan, std::isnan(pan) ? -1.0f : std::clamp(pan, -1.0f, 1.0f));
        break;
    }
    case BEngineTypes::kZoneTune:
        WriteLive(zone->zoneTune, BitsToFloat(value));
        ++program->changeCounter;
        break;
    case BEngineTypes::kZoneGroup: {
        if (value < 0 || value >= program->GetGroupCount())
            return;
        BProcessingLocks::EditLock lock(context_.locks, slot);
        program->MoveZoneToGroup(zoneIndex, value);
        break;
    }
    case BEngineTypes::kZoneSampleStart: {
        BProcessingLocks::EditLock lock(context_.locks, slot);
        SetZoneSampleStart(programIndex, zoneIndex, value, false, false);
        break;
    }
    case BEngineTypes::kZoneSampleEnd: {
        BProcessingLocks::EditLock lock(context_.locks, slot);
        SetZoneSampleEnd(programIndex, zoneIndex, static_cast<int32_t>(std::clamp<int64_t>(
                                                      int64_t{value} - SampleLength(*zone),
                                                      std::numeric_limits<int32_t>::min(), 0)),
                         false, false);
        break;
    }
    case BEngineTypes::kZoneStartModRange: {
        BProcessingLocks::EditLock lock(context_.locks, slot);
        SetZoneSampleStartModRange(programIndex, zoneIndex, value, false, true);
        break;
    }
    default:
        return;
    }
    if (ZoneRangeValues(*zone) == before)
        return;
    // Every value is dragged in the editors: the steps merge while the same
    // value of the same zone moves.
    if (which == BEngineTypes::kZoneSampleStart)
        context_.operations.RecordUndoStep(programIndex, BEngineTypes::kUndoSampleStart, zoneIndex, 0);
    else if (which == BEngineTypes::kZoneSampleEnd)
        context_.operations.RecordUndoStep(programIndex, BEngineTypes::kUndoSampleEnd, zoneIndex, 0);
    else
        context_.undo.RecordDragUndoStep(programIndex, BEngineTypes::kUndoZonesModified, zoneIndex, which);
}

void BZoneEditor::SetZoneRanges(int32_t programIndex, const std::vector<BEngineTypes::ZoneRange>& ranges,
                                bool velocities, int32_t undoAction)
{
    bool changed = false;
    {
        BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
        BProgram* program = context_.operations.GetProgram(programIndex);
        if (program == nullptr)
            return;
        for (const BEngineTypes::ZoneRange& range : ranges) {
            BZone* zone = program->GetZone(range.zoneIndex);
            if (zone == nullptr)
                continue;
            int16_t* const fields[4] = {velocities ? &zone->lowVelocity : &zone->lowKey,
                                        velocities ? &zone->highVelocity : &zone->highKey,
                                        velocities ? &zone->fadeLowVelo : &zone->fadeLowKey,
                                        velocities ? &zone->fadeHighVelo : &zone->fadeHighKey};
            // The whole keyboard first, then the range: each end is kept
            // inside the other as the single value edits keep it.
            int16_t low = int16_t(std::clamp(range.low, 0, 127));
            int16_t high = 127;
            int16_t lowFade = *fields[2];
            int16_t highFade = *fields[3];
            NormalizeZoneRange(low, high, lowFade, highFade,
                               velocities ? BEngineTypes::kZoneLowVelocity : BEngineTypes::kZoneLowKey);
            high = int16_t(std::clamp(range.high, 0, 127));
            NormalizeZoneRange(low, high, lowFade, highFade,
                               velocities ? BEngineTypes::kZoneHighVelocity : BEngineTypes::kZoneHighKey);
            if (low == *fields[0] && high == *fields[1])
                continue;
            // Notes start from these meanwhile: each value is stored once.
            const int16_t results[4] = {low, high, lowFade, highFade};
            for (int32_t i = 0; i < 4; ++i)
                WriteLive(*fields[i], results[i]);
            changed = true;
        }
        if (!changed)
            return;
        if (!velocities)
            program->RebuildKeyZoneTable();
        ++program->changeCounter;
    }
    context_.followUps.UpdateScripts(programIndex);
    context_.operations.RecordUndoStep(programIndex, undoAction, -1, 0);
}

int32_t BZoneEditor::SetZoneSampleStart(int32_t programIndex, int32_t zoneIndex, int32_t start, bool noReload, bool snap)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = context_.operations.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr || !zone->HasSample())
        return -1;
    const int64_t length = SampleLength(*zone);
    const int64_t wanted = snap ? SnapToGrid(*zone, start) : start;
    // A resident sample's zone changes while notes start from it.
    const auto store = [&] { WriteLive(zone->sampleStart, ClampSampleStart(wanted, length, zone->sampleEnd)); };
    ChangeRegion(context_, *this, programIndex, *program, *zone, noReload, store);
    return 0;
}

int32_t BZoneEditor::SetZoneSampleEnd(int32_t programIndex, int32_t zoneIndex, int32_t endOffset, bool noReload,
                                  bool snap)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = context_.operations.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr || !zone->HasSample())
        return -1;
    const int64_t length = SampleLength(*zone);
    const int64_t wanted = snap ? SnapToGrid(*zone, length + endOffset) - length : endOffset;
    const auto store = [&] { WriteLive(zone->sampleEnd, ClampSampleEnd(wanted, length, zone->sampleStart)); };
    ChangeRegion(context_, *this, programIndex, *program, *zone, noReload, store);
    return 0;
}

bool BZoneEditor::CopyZoneEnvelope(int32_t programIndex, int32_t zoneIndex, int32_t envelopeIndex)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = context_.operations.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    const BZoneLevelEnv* envelope = zone != nullptr ? zone->GetLevelEnvelope(envelopeIndex) : nullptr;
    return envelope != nullptr && envelopeClipboard_.Copy(*envelope, programIndex, zoneIndex, envelopeIndex);
}

int32_t BZoneEditor::SetZoneSampleStartModRange(int32_t programIndex, int32_t zoneIndex, int32_t frames, bool noReload,
                                            bool clampToLength)
{
    BProcessingLocks::SlotGuard guard(context_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = context_.operations.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr || !zone->HasSample())
        return -1;
    const auto store = [&] { zone->SetSampleStartModRange(frames, clampToLength); };
    if (!zone->IsSampleStreamed())
        store();
    else if (!noReload)
        ChangeStreamedRegion(context_, *this, programIndex, *zone, store);
    return 0;
}
