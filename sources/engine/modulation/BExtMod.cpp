/*
 * Plays a held value until the countdown set by TakeValueAt runs out, then the pending one,
 * carrying the rest of the countdown into the next block when it outlasts this one.
 */
#include "engine/modulation/BExtMod.h"

#include "engine/parblocks/BParExternalMod.h"

void BExtMod::SetValue(float value)
{
    BContMod::SetValue(value);
    current = 0.0f;
    pending = 0.0f;
    countdown = 0;
    released = false;
    awaitingValue = 0;
}

void BExtMod::Render(float* output, int32_t count)
{
    int32_t i = 0;
    // With countdown 3 and count 8, three elements keep the old value and five get the new one; -1
    // skips the loop.
    while (countdown >= 0 && i < count) {
        if (countdown == 0) {
            current = pending;
            countdown = -1;
            break;
        }
        output[i++] = current;
        --countdown;
    }
    // A change due exactly at the end of the block takes over now.
    if (countdown == 0) {
        current = pending;
        countdown = -1;
    }
    for (; i < count; ++i)
        output[i] = current;
}

float BExtMod::GetAuxValue() const
{
    // A range test, so it depends on the order of the source kinds in BParExternalMod.
    return sourceKind >= BParExternalMod::kKeyPosition && sourceKind <= BParExternalMod::kRandomBipolar ? pending
                                                                                                      : 0.0f;
}

void BExtMod::ClearRetrigger(int32_t offset)
{
    BContMod::ClearRetrigger(offset);
    released = false;
}

void BExtMod::SetSource(const BParExternalMod& block)
{
    sourceKind = block.sourceKind;
    controllerNumber = block.controllerNumber;
    scriptValueIndex = block.scriptValueIndex;
}
