#pragma once
// A script panel level meter: a level meter whose bar shows a source level
// between the script's zeroLevel (empty) and fullLevel (full), either of
// which may be the larger. The script panel reads the source and feeds it.

#include "tessaroui/widgets/LevelMeter2.h"
#include "tessaroui/widgets/ScriptPointerShield.h"

#include <cstdint>

class ScriptLevelMeter : public ScriptPointerShield<LevelMeter2> {
public:
    static constexpr float kMaximumTarget = 1.1f;

    // Group and slot -1 name a bus (genericIndex 0 to 15 or 20) or, with
    // genericIndex -1, the instrument's output; else an effect slot.
    void SetSource(int32_t sourceGroup, int32_t sourceSlot, int32_t sourceGenericIndex, int32_t sourceChannel);
    // Sets the target for source level c; a full bar lights the overload.
    void Feed(float c);

    float zeroLevel = 0.0f;
    float fullLevel = 1.0f;
    int32_t group = -1;
    int32_t slot = -1;
    int32_t genericIndex = -1;
    int32_t channel = 0;
};
