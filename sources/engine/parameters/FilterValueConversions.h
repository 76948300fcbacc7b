#pragma once

#include <cstddef>
#include <cstdint>

// Knob conversions of the filter families, as the filters define them; the
// descriptor table uses them for the simple low-pass/high-pass cutoffs and the
// filter gain and bandwidth texts. An index a conversion does not know gives -1.

// Frequency of a position in the filter frequency scale: 2^(position / 60 - 20)
// Hz, interpolated linearly between whole positions; below 0 gives 0 and from
// 2400 on the top value, 2^20.
float FilterFrequencyAtPosition(float position);

// 0: cutoff in Hz, 1: identity, 2: x / 9.
float FilterNormalizedFromPlain(int32_t index, float x);
// 0: x / 12, 1: cutoff in Hz, 2: 1 - sqrt(1 - x), 3: identity.
float FilterNormalizedFromPlainAlt(int32_t index, float x);
// 0: cutoff in Hz, 1: identity, 2: n * 8.
float FilterPlainFromNormalized(int32_t index, float n);
// 0: n * 12, 1: cutoff in Hz, 2: 1 - (1 - n)^2, 3: identity.
float FilterPlainFromNormalizedAlt(int32_t index, float n);

// Gain in dB, 12 per unit.
void FormatFilterGainText(float value, char* buffer, std::size_t size);
bool ParseFilterGainText(const char* text, float& value);

// Bandwidth in octaves: (63 v + 1) / 12.
void FormatFilterBandwidthText(float value, char* buffer, std::size_t size);
bool ParseFilterBandwidthText(const char* text, float& value);
