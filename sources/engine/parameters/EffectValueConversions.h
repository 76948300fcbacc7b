#pragma once

#include <cstddef>
#include <cstdint>

// Conversions between a knob position and the physical value of effect and
// filter parameters, as the effects define them. The descriptor table shows
// and parses those parameters through them. All are pure: unlike the running
// effects, nothing here remembers the last converted value.
//
// An index a family does not know gives -1.

// Tape saturator: 0 gain dB, 1 warmth, 2 roll-off Hz.
float TapePlainFromNormalized(int32_t index, float n);
float TapeNormalizedFromPlain(int32_t index, float x);

// The effects' own display values. Each family turns a knob position x
// (0..1) into the value shown and a shown value v back into x, selected by
// the core's parameter index (the kind).

// Transient designer: 0 "Attack" %, 1 "Sustain" %, 2 "Input" dB. An unknown kind gives -1.
float transientToDisplay(int32_t kind, float x);
float transientFromDisplay(int32_t kind, float v);

// Feedback compressor: 0 "Input" dB, 1 "Makeup" dB, 2 "Attack" ms,
// 3 "Release" ms, 4 "Ratio", 5 "Mix" %. An unknown kind gives -1.
float feedbackCompToDisplay(int32_t kind, float x);
float feedbackCompFromDisplay(int32_t kind, float v);

// Plate reverb: 0 "Pre Dly" ms, 1 "Decay" ms, 9 "Lo Shelf" dB, 10 "Hi Damp" Hz.
// An unknown kind gives -1.
float plateToDisplay(int32_t kind, float x);
float plateFromDisplay(int32_t kind, float v);

// Echora delay: 2 "Low Cut" Hz (10..1000, logarithmic), 3 "High Cut" Hz,
// 5 "Feedback" %, 91 "Rate" Hz (0.1..10, logarithmic), 110 "Size", 111
// "Mod"; every other kind percent.
float delayToDisplay(int32_t kind, float x);
float delayFromDisplay(int32_t kind, float v);

// Quorin reverb: 0 "Time" ms (logarithmic), 5 "PreDelay" ms, 6 "HighCut"
// Hz, 7 "LowShelf" dB; every other kind percent.
float quorinToDisplay(int32_t kind, float x);
float quorinFromDisplay(int32_t kind, float v);

// Bus compressor: 0 "Threshold" dB, 1 "Makeup" dB. Equaliser, by the core's
// indices: 0, 3, 6, 9 gains dB, 1, 4, 7, 10 frequencies Hz (logarithmic),
// 5 and 8 Q, 2 a switch. The from-display side clamps to 0..1 (NaN gives 0);
// an unknown kind gives -1.
float busCompToDisplay(int32_t kind, float x);
float busCompFromDisplay(int32_t kind, float v);
float equaliserToDisplay(int32_t kind, float x);
float equaliserFromDisplay(int32_t kind, float v);

// Whether the family's shown value for the kind is on a logarithmic scale:
// there no value at or below 0 stands for a knob position, and typed text
// that reads as one is refused. The from-display functions give the bottom
// of the range for it.
bool delayDisplayIsLogarithmic(int32_t kind);
bool quorinDisplayIsLogarithmic(int32_t kind);
bool equaliserDisplayIsLogarithmic(int32_t kind);

// The bus compressor's stepped knobs: six steps, step k at x = k / 6; a
// value at a step's threshold belongs to the upper step.
const char* busAttackToText(float x);
const char* busReleaseToText(float x);
const char* busRatioToText(float x);
// The step value of the text that matches one of the six exactly, else -1.
float busAttackFromText(const char* text);
float busReleaseFromText(const char* text);
float busRatioFromText(const char* text);
// The value of the step x falls in.
float snapToSixth(float x);

// Modulation-effect phase: degrees, 90 per unit.
void FormatModPhaseText(float value, char* buffer, std::size_t size);
bool ParseModPhaseText(const char* text, float& value);

// Flanger pitch as a note name ("C#3"), 97 steps over the knob.
void FormatFlangerPitchText(float value, char* buffer, std::size_t size);
bool ParseFlangerPitchText(const char* text, float& value);

// Flanger rate in Hz, in equal semitone steps.
float FlangerRateFromNormalized(float value);
void FormatFlangerRateText(float value, char* buffer, std::size_t size);
bool ParseFlangerRateText(const char* text, float& value);
