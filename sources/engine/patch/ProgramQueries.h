#pragma once
// Lookups into one instrument for the script engine's built-ins and the editor
// panels. A null program stands for an empty rack slot; every lookup then, and
// for an index outside its list, answers with its not-found result.

#include "engine/units/BFXDataCollector.h"

#include <cstdint>
#include <string>
#include <type_traits>

class BProgram;

namespace ProgramQueries {

// What a missing group is called where a name must be shown.
inline constexpr const char* kNonExistingGroupName = "<non-existing group>";

// First group whose name equals `name` byte for byte; -1 when none.
int32_t FindGroupByName(const BProgram* program, const char* name);
// The group's name; a shared empty string for a missing group.
const std::string& GetGroupName(const BProgram* program, int32_t group);
// The group's name text, or kNonExistingGroupName.
const char* GetGroupNameText(const BProgram* program, int32_t group);
// The first selected zone of the group, else its first zone; -1 for none.
int32_t FindZoneOfGroup(const BProgram* program, int32_t group);
// Modulator `modulator` < 0: the eligible internal modulator (its index) or
// external source (16 + its index) named `name`; 0..15: the index of that
// internal modulator's target named `name`. Letter case is ignored (C locale).
// -1 when nothing matches.
int32_t FindModulation(const BProgram* program, int32_t group, int32_t modulator, const char* name);

// The last slice index (slice count - 1) of the zone with id `zoneId`, or for
// a negative id of the group's zone as FindZoneOfGroup picks it. 0 when the
// zone has no slice table or is not found.
int32_t GetZoneSliceIndexLimit(const BProgram* program, int32_t group, int32_t zoneId);

// Gives the same modulation (same id) in every other selected group the shape
// of target row `row` of modulator `modulator` (0..15 internal, 16..47
// external) of `group`, where that row already has a shape there. The shapes
// keep their objects; their values are copied. Editing thread, under the
// engine's edit locks.
void PropagateTargetShaper(BProgram* program, int32_t group, int32_t modulator, int32_t row);

// The largest id of the group's modulators and external sources that take
// part; -1 when none does.
int32_t GetHighestModulationId(const BProgram* program, int32_t group);
// The id a new modulation takes: 1 + the largest over the groups, 0 without any.
int32_t GetNextModulationId(const BProgram* program);

// The groups whose zones key `key` (negative: every listed key) at `velocity`
// (negative: any) would play on MIDI channel `channel` (0-based), limited to
// group `groupFilter` unless negative: ascending, without duplicates, at most
// `capacity` of them (the lowest). Keys above 127 find nothing. Safe beside the
// audio thread's reads and the editor's rebuild of the key table.
void GetGroupsForKey(BProgram* program, int32_t channel, int32_t key, int32_t velocity, int32_t groupFilter,
                     int32_t* outCount, int32_t* outGroups, int32_t capacity);

// Meter reads of the effect panels. Program indexes from here on address the
// engine's own effects, whose collector the caller passes in.
inline constexpr int32_t kFirstEngineLevelIndex = 8192;

// The effect kind each gain-reduction collector meters.
template <class Collector> struct FXMeterKind;
template <> struct FXMeterKind<BFXDataCollLegacyComp> { static constexpr int32_t kKind = 2; };
template <> struct FXMeterKind<BFXDataCollLimiter> { static constexpr int32_t kKind = 3; };
template <> struct FXMeterKind<BFXDataCollFBComp> { static constexpr int32_t kKind = 26; };
template <> struct FXMeterKind<BFXDataCollBusComp> { static constexpr int32_t kKind = 28; };
template <> struct FXMeterKind<BFXDataCollHilbertLimiter> { static constexpr int32_t kKind = 33; };
template <> struct FXMeterKind<BFXDataCollTorquon> { static constexpr int32_t kKind = 34; };

// The program's collector at exactly this place and kind; null for none.
BFXDataCollector* FindMeterCollector(BProgram* program, int32_t programIndex, int32_t group, int32_t chain,
                                     int32_t position, int32_t kind);

// The published value `which` of the place's collector; 0 when nobody
// registered the place or `which` is outside the collector's values.
template <class Collector>
float ReadFXMeter(BProgram* program, int32_t programIndex, int32_t group, int32_t chain, int32_t position,
                  const Collector* fallback, int32_t which)
{
    const Collector* collector =
        programIndex >= kFirstEngineLevelIndex
            ? fallback
            : dynamic_cast<const Collector*>(FindMeterCollector(program, programIndex, group, chain, position,
                                                                FXMeterKind<Collector>::kKind));
    constexpr int32_t kValues = static_cast<int32_t>(std::extent_v<decltype(Collector::values), 1>);
    if (collector == nullptr || which < 0 || which >= kValues)
        return 0.0f;
    return collector->values[collector->publishIndex & 1][which];
}

// The panel lets go of the place: its collector's use count drops by one.
template <class Collector>
void ReleaseFXMeter(BProgram* program, int32_t programIndex, int32_t group, int32_t chain, int32_t position)
{
    if (programIndex >= kFirstEngineLevelIndex)
        return;
    if (BFXDataCollector* collector =
            FindMeterCollector(program, programIndex, group, chain, position, FXMeterKind<Collector>::kKind))
        --collector->useCount;
}

} // namespace ProgramQueries
