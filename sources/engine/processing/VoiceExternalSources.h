#pragma once
// An external source's new value (a controller, aftertouch) reaches the
// voices of a group that play from copies of the group's sources.

#include <cstdint>

class BGroup;
struct BEngineEvent;
struct BVoice;

// Audio thread: the external modulation copies of `kind` (for controllers:
// of the event's controller) in the group's active voices from `firstActive`
// on (with key >= 0: at that key only) take the value at the event's 32-frame
// sub-block, or at once in the first one.
void SetVoicesExternalModValue(BVoice* firstActive, const BGroup& group, const BEngineEvent& event, int32_t kind,
                               float value, int32_t key = -1);
