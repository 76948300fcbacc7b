#pragma once
// A time, frequency or speed parameter that either holds a free value in its
// unit or follows the tempo as a count of note units. Note values are members
// of their parameter blocks; the blocks keep the parameter's stored value
// themselves and convert it through the note value.

#include <cstdint>

class BNoteValue
{
public:
    // Unit codes of the tempo menu: 0 free, 1 to 21 note lengths (64 beats
    // down to a 1/64 beat).
    static constexpr int32_t kFreeCode = 0;
    static constexpr int32_t kQuarterCode = 9;
    static constexpr int32_t kContinuousCode = 21;
    static constexpr int32_t kLastCode = 21;
    // The synced counts that the normalized form covers.
    static constexpr float kMinCount = 1.0f;
    static constexpr float kMaxCount = 12.0f;

    BNoteValue() = default;
    BNoteValue(const BNoteValue&) = default;
    BNoteValue& operator=(const BNoteValue&) = default;

    // The owner's stored value to the kind's unit at tempo T (beats per minute).
    virtual float ToValue(float value, float tempo) const;
    // A value in the kind's unit to the owner's stored value at tempo T.
    virtual float FromValue(float x, float tempo) const;
    // A synced count to the 0..1 position of the parameter access by id.
    virtual float ToNormalized(float count) const;
    virtual float FromNormalized(float normalized) const;
    virtual ~BNoteValue() = default;

    // Back to a free value in quarter notes; the remembered values stay.
    void Reset();
    int32_t GetUnitCode() const;
    void SetUnitCode(int32_t code);
    // Switches the unit of a parameter whose stored value is `value`, which is
    // replaced by what the parameter last held in the new mode.
    void ChangeUnitCode(int32_t code, float& value);

    // The note length a synced value counts in; 1 beat when free.
    float GetSyncedLength() const { return synced ? unit : 1.0f; }

    // Beats of a unit code 1..21; 0 for any other code.
    static float UnitCodeBeats(int32_t code);
    // A tempo below 0.1 (or not a number) counts as 120.
    static float EffectiveTempo(float tempo);

    bool synced = false;
    float unit = 1.0f;         // one note unit in beats
    bool clampOnSwitch = false;
    float freeValue = 0.0f;    // remembered while synced
    float syncedValue = 1.0f;  // remembered while free
    bool wholeCounts = true;
    bool continuous = false;

protected:
    // Seconds of one note unit at the tempo. A unit read from a damaged file
    // (zero, negative, not finite) counts as one beat, so that no conversion
    // divides by zero.
    float UnitSeconds(float tempo) const;
    // Count used by ToValue: raised to at least 1 for whole counts.
    float CountForValue(float value) const;
    // Rounds halves upward and raises to at least 1.
    static float RoundCount(float count);
};

// The tempo menu index 0..21 of a value: 0 free, else its note length's code
// (a length the menu lacks shows as the quarter note).
int32_t GetTempoSyncNoteIndex(const BNoteValue& value);

// A note value whose ToValue result is clamped into the owner's range.
class BNoteValueSpecialized : public BNoteValue
{
public:
    BNoteValueSpecialized() = default;
    BNoteValueSpecialized(float min, float max) : minimum(min), maximum(max) {}

    void SetRange(float min, float max)
    {
        minimum = min;
        maximum = max;
    }

    float minimum = 0.0f;
    float maximum = 0.0f;

protected:
    // Raised to the minimum first, then lowered to the maximum: a range whose
    // maximum lies below its minimum yields the maximum.
    float Clamp(float value) const;
};

// Converts to and from milliseconds.
class BNoteValueTime : public BNoteValueSpecialized
{
public:
    using BNoteValueSpecialized::BNoteValueSpecialized;

    float ToValue(float value, float tempo) const override;
    float FromValue(float milliseconds, float tempo) const override;
    float ToNormalized(float count) const override;
    float FromNormalized(float normalized) const override;
};

// Converts to and from hertz (one cycle per count of note units).
class BNoteValueFreq : public BNoteValueSpecialized
{
public:
    using BNoteValueSpecialized::BNoteValueSpecialized;

    float ToValue(float value, float tempo) const override;
    float FromValue(float hertz, float tempo) const override;
    float ToNormalized(float count) const override;
    float FromNormalized(float normalized) const override;
};

// Converts to and from a playback speed ratio of material `referenceLength`
// milliseconds long (1.0 plays the material in its own length).
class BNoteValueSpeed : public BNoteValueSpecialized
{
public:
    using BNoteValueSpecialized::BNoteValueSpecialized;

    float ToValue(float value, float tempo) const override;
    float FromValue(float speed, float tempo) const override;
    float ToNormalized(float count) const override;
    float FromNormalized(float normalized) const override;

    float referenceLength = 0.0f;  // milliseconds
};
