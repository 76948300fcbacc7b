/*
 * Converts a parameter's stored value between its free form and a count of tempo-based note units,
 * for times, rates and playback speeds. The owner keeps the stored value and passes it in; the
 * object holds the mode, the unit in beats and the value last used in the other mode. When free,
 * the conversions to and from the kind's unit hand the value through unclamped. When synced, they
 * go through UnitSeconds, which replaces unusable units and tempos before they can reach a
 * division.
 */
#include "engine/parblocks/BNoteValue.h"

#include <algorithm>
#include <cmath>

namespace {

// Beats of each unit code, as the nearest f32 of the fraction.
constexpr float kUnitBeats[BNoteValue::kLastCode + 1] = {
    0.0f,           // 0: free
    64.0f,          // 1
    32.0f,          // 2
    16.0f,          // 3
    8.0f,           // 4
    4.0f,           // 5
    8.0f / 3.0f,    // 6
    2.0f,           // 7
    4.0f / 3.0f,    // 8
    1.0f,           // 9
    2.0f / 3.0f,    // 10
    1.5f,           // 11
    0.5f,           // 12
    1.0f / 3.0f,    // 13
    0.75f,          // 14
    0.25f,          // 15
    1.0f / 6.0f,    // 16
    0.125f,         // 17
    1.0f / 12.0f,   // 18
    0.0625f,        // 19
    1.0f / 24.0f,   // 20
    0.015625f,      // 21
};

// 1/11 as the f32 that maps the counts 1..12 onto 0..1.
constexpr float kCountStep = 0.09090909f;

} // namespace

// ---------------------------------------------------------------------------
// BNoteValue

float BNoteValue::ToValue(float, float) const
{
    return 0.0f;
}

float BNoteValue::FromValue(float, float) const
{
    return 0.0f;
}

float BNoteValue::ToNormalized(float) const
{
    return 0.0f;
}

float BNoteValue::FromNormalized(float) const
{
    return 0.0f;
}

void BNoteValue::Reset()
{
    synced = false;
    unit = 1.0f;
    wholeCounts = true;
    continuous = false;
}

int32_t BNoteValue::GetUnitCode() const
{
    if (!synced)
        return kFreeCode;
    for (int32_t code = 1; code <= kLastCode; ++code)
    {
        // The tolerance accepts rounding only: a unit of 0.6667 is 3e-5 away from 2/3 and is
        // reported as the quarter note.
        if (std::fabs(kUnitBeats[code] - unit) < 1e-6f)
            return code;
    }
    return kQuarterCode;
}

void BNoteValue::SetUnitCode(int32_t code)
{
    if (code >= 1 && code <= kLastCode)
    {
        synced = true;
        unit = kUnitBeats[code];
        if (code == kContinuousCode)
            continuous = true;
    }
    else
    {
        // The unit keeps its last length; the cleared flag alone makes GetUnitCode report free.
        synced = false;
    }
}

void BNoteValue::ChangeUnitCode(int32_t code, float& value)
{
    if (code == GetUnitCode())
        return;
    // Applies to one switch only, as the flag is cleared below even when the old mode was free.
    if (clampOnSwitch && synced)
        value = std::clamp(value, kMinCount, kMaxCount);
    clampOnSwitch = false;
    // Must come before SetUnitCode, which changes the flag that picks the slot. A free 350
    // switched to code 9 is remembered and replaced by the last count, say 1; switching back to 0
    // remembers the 1 and returns 350. Between two synced codes the count stays the same.
    if (synced)
        syncedValue = value;
    else
        freeValue = value;
    SetUnitCode(code);
    value = synced ? syncedValue : freeValue;
}

float BNoteValue::UnitCodeBeats(int32_t code)
{
    if (code < 1 || code > kLastCode)
        return 0.0f;
    return kUnitBeats[code];
}

float BNoteValue::EffectiveTempo(float tempo)
{
    // Written so that NaN also falls back to 120.
    if (!(tempo >= 0.1f) || !std::isfinite(tempo))
        return 120.0f;
    return tempo;
}

float BNoteValue::UnitSeconds(float tempo) const
{
    float beats = unit;
    if (!(beats > 0.0f) || !std::isfinite(beats))
        beats = 1.0f;
    // Half a beat at tempo 120 lasts 0.5 x 60 / 120 = 0.25 s.
    return beats * 60.0f / EffectiveTempo(tempo);
}

float BNoteValue::CountForValue(float value) const
{
    if (wholeCounts && value < 1.0f)
        return 1.0f;
    return value;
}

float BNoteValue::RoundCount(float count)
{
    return std::max(std::floor(count + 0.5f), 1.0f);
}

int32_t GetTempoSyncNoteIndex(const BNoteValue& value)
{
    return value.GetUnitCode();
}

// ---------------------------------------------------------------------------
// BNoteValueSpecialized

float BNoteValueSpecialized::Clamp(float value) const
{
    value = std::max(value, minimum);
    return std::min(value, maximum);
}

// ---------------------------------------------------------------------------
// BNoteValueTime

float BNoteValueTime::ToValue(float value, float tempo) const
{
    if (!synced)
        return value;
    const float count = CountForValue(value);
    // Three quarter notes at tempo 120 give 3 x 0.5 x 1000 = 1500 ms, then the range applies.
    return Clamp(count * UnitSeconds(tempo) * 1000.0f);
}

float BNoteValueTime::FromValue(float milliseconds, float tempo) const
{
    if (!synced)
        return milliseconds;
    // The inverse of ToValue: 1500 ms over quarter notes of 0.5 s gives 3. The count is not
    // limited to 12.
    float count = 0.001f * milliseconds / UnitSeconds(tempo);
    if (wholeCounts)
        count = RoundCount(count);
    return count;
}

float BNoteValueTime::ToNormalized(float count) const
{
    // Counts 1 and 12 map to 0 and 1; counts outside them give positions outside 0..1.
    return (count - 1.0f) * kCountStep;
}

float BNoteValueTime::FromNormalized(float normalized) const
{
    return normalized * 11.0f + 1.0f;
}

// ---------------------------------------------------------------------------
// BNoteValueFreq

float BNoteValueFreq::ToValue(float value, float tempo) const
{
    if (!synced)
        return value;
    const float count = CountForValue(value);
    // Fewer and fewer units per cycle tend to an infinite rate: the top of
    // the range stands in for a count of zero or less.
    if (!(count > 0.0f))
        return maximum;
    // Four quarter notes at tempo 120 make a cycle of 2 s, so 0.5 Hz.
    const float hertz = 1.0f / (UnitSeconds(tempo) * count);
    return Clamp(std::isfinite(hertz) ? hertz : maximum);
}

float BNoteValueFreq::FromValue(float hertz, float tempo) const
{
    if (!synced)
        return hertz;
    // A rate of zero or less has no period; it gets the slowest count of the
    // tempo menu.
    if (!(hertz > 0.0f))
        return kMaxCount;
    float count = 1.0f / (hertz * UnitSeconds(tempo));
    if (!std::isfinite(count))
        return kMaxCount;
    if (wholeCounts)
        count = RoundCount(count);
    return count;
}

float BNoteValueFreq::ToNormalized(float count) const
{
    // Runs opposite to the time form, because more units per cycle mean a lower rate: count 12 is
    // position 0 and count 1 is position 1.
    return (12.0f - count) * kCountStep;
}

float BNoteValueFreq::FromNormalized(float normalized) const
{
    return 12.0f - normalized * 11.0f;
}

// ---------------------------------------------------------------------------
// BNoteValueSpeed

float BNoteValueSpeed::ToValue(float value, float tempo) const
{
    if (!synced)
        return value;
    // Without a material length there is no ratio to form, so the value passes through unclamped;
    // FromValue does the same.
    if (referenceLength < 1e-9f)
        return value;
    const float count = CountForValue(value);
    if (!(count > 0.0f))
        return maximum;
    // Material of 2000 ms fitted into two quarter notes at tempo 120, 1 s in all, needs speed 2.
    const float speed = 0.001f * referenceLength / (UnitSeconds(tempo) * count);
    return Clamp(std::isfinite(speed) ? speed : maximum);
}

float BNoteValueSpeed::FromValue(float speed, float tempo) const
{
    if (!synced)
        return speed;
    if (referenceLength < 1e-9f)
        return speed;
    if (!(speed > 0.0f))
        return kMaxCount;
    float count = 0.001f * referenceLength / (UnitSeconds(tempo) * speed);
    if (!std::isfinite(count))
        return kMaxCount;
    // Unlike the time and rate forms, a continuous unit keeps its fractional count here.
    if (wholeCounts && !continuous)
        count = RoundCount(count);
    return count;
}

float BNoteValueSpeed::ToNormalized(float count) const
{
    return (12.0f - count) * kCountStep;
}

float BNoteValueSpeed::FromNormalized(float normalized) const
{
    return 12.0f - normalized * 11.0f;
}
