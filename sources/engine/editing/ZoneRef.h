#pragma once
// A zone found by program and zone index, with its program:
// what the zone and sample editors look up before every edit.

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"

#include <cstdint>

struct ZoneRef {
    BProgram* program = nullptr;
    BZone* zone = nullptr;
};

// Both null when the program or the zone does not exist.
inline ZoneRef FindZone(const BEngineOperations& engine, int32_t programIndex, int32_t zoneIndex)
{
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    return zone != nullptr ? ZoneRef{program, zone} : ZoneRef{};
}

// Both null as well when the zone has no sample.
inline ZoneRef FindSampledZone(const BEngineOperations& engine, int32_t programIndex, int32_t zoneIndex)
{
    const ZoneRef ref = FindZone(engine, programIndex, zoneIndex);
    return ref.zone != nullptr && ref.zone->HasSample() ? ref : ZoneRef{};
}
