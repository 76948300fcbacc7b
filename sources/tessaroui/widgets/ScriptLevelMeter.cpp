#include "tessaroui/widgets/ScriptLevelMeter.h"

void ScriptLevelMeter::SetSource(int32_t sourceGroup, int32_t sourceSlot, int32_t sourceGenericIndex,
                                 int32_t sourceChannel)
{
    group = sourceGroup;
    slot = sourceSlot;
    genericIndex = sourceGenericIndex;
    channel = sourceChannel;
}

void ScriptLevelMeter::Feed(float c)
{
    // Equal levels leave no range: the bar is empty unless the level passes them.
    const float span = fullLevel - zeroLevel;
    float t = 0.0f;
    if (span != 0.0f)
        t = (c - zeroLevel) / span;
    else if (c > fullLevel)
        t = kMaximumTarget;
    // The negated test also catches a level that is not a number.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > kMaximumTarget) t = kMaximumTarget;
    target = t;
    if (t >= 1.0f && drawOverload != 0) {
        overloadTicks = overloadHold;
        invalidate(0);
    }
}
