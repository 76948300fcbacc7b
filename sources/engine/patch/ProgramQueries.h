#pragma once
// Lookups into one instrument for the script engine's built-ins and the editor
// panels. A null program stands for an empty rack slot; every lookup then, and
// for an index outside its list, answers with its not-found result.

#include <cstdint>
#include <string>

class BProgram;

namespace ProgramQueries {

// First group whose name equals `name` byte for byte; -1 when none.
int32_t FindGroupByName(const BProgram* program, const char* name);
// The group's name; a shared empty string for a missing group.
const std::string& GetGroupName(const BProgram* program, int32_t group);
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

} // namespace ProgramQueries
