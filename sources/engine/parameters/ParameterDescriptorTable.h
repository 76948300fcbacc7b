#pragma once

#include "engine/parameters/ParameterDescriptor.h"

#include <cstdint>

// One descriptor per engine parameter id (0..480). Ids without a parameter
// have an empty descriptor (no label, no conversions, default 0).
class ParameterDescriptorTable
{
public:
    static constexpr int32_t kCount = 481;

    // The descriptor of an id; ids outside 0..480 give the empty descriptor.
    static const BParameterDescriptor& Get(int32_t id);

    // Default in stored-value units (0 for empty entries and unknown ids).
    static float GetDefault(int32_t id) { return Get(id).defaultValue; }
};

// "unknown" for ids outside 1..480; nullptr for empty entries.
const char* GetParameterLabel(int32_t id);
float GetParameterDefault(int32_t id);
// Default position of a 0..1 control (bipolar parameters mapped as (n + 1) / 2).
float GetNormalizedDefault(int32_t id);
// Replaces the default of one id; ignored outside 1..480. Start-up only: the
// table is read without locks afterwards.
void SetParameterDefault(int32_t id, float value);
// The entry's modulation target kind, or -1 when it has none or the id is unknown.
int32_t GetModTargetKind(int32_t id);

// Range of the stored value: the smaller and larger of FromNormalized(low)
// and FromNormalized(1), low = -1 for bipolar entries; 0..1 without conversions.
void GetParameterRange(int32_t id, float& minimum, float& maximum);
// Parses typed text through the entry's FromText and clamps the result into
// the parameter's range. False (value untouched) when the id has no
// conversions or the text cannot be read.
bool ParseParameterText(int32_t id, const char* text, float& value);
// Display text of a stored value; an empty text for entries without conversions.
void FormatParameterText(int32_t id, float value, char* buffer, std::size_t size);

// The application's "defaultVolume" setting (an attenuation in hundredths of
// a decibel) sets the default of the instrument and group volume.
void ApplyDefaultVolumeSetting(int32_t defaultVolume);
