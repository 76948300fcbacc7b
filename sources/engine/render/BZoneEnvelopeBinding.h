#pragma once
// Helpers of the zone-envelope binding inside the voice render.

#include <cstdint>

class BZone;
class BZoneLevelEnv;

namespace zone_envelope_binding {

// 2^x in place by the fast approximation: speed factors for a zone envelope
// need no pitch accuracy.
void FastExp2Buffer(float* values, int32_t count);

// The first of the zone's envelope entries that drives modulator `index`
// (module id - 16) and has points; null when none does.
BZoneLevelEnv* FindZoneEnvelope(BZone* zone, int32_t index);

} // namespace zone_envelope_binding
