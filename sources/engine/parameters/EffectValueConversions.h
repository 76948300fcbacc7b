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

// Transient shaper: 0 attack %, 1 sustain %, 2 input dB.
float TransientPlainFromNormalized(int32_t index, float n);
float TransientNormalizedFromPlain(int32_t index, float x);

// Feedback compressor: 0 input dB, 1 makeup dB, 2 attack ms, 3 release ms, 4 ratio, 5 mix %.
float FbCompPlainFromNormalized(int32_t index, float n);
float FbCompNormalizedFromPlain(int32_t index, float x);

// Echora delay: 2 low cut Hz, 3 high cut Hz, 5 feedback %, 91 rate Hz,
// 110 and 111 diffusion size and movement; every other index percent.
float EchoraPlainFromNormalized(int32_t index, float n);
float EchoraNormalizedFromPlain(int32_t index, float x);

// Plate reverb: 0 pre-delay ms, 1 decay, 9 low shelf dB, 10 high damping Hz.
float PlatePlainFromNormalized(int32_t index, float n);
float PlateNormalizedFromPlain(int32_t index, float x);

// Quorin reverb: 0 time, 5 pre-delay ms, 6 high cut Hz, 7 low shelf dB;
// every other index percent.
float QuorinPlainFromNormalized(int32_t index, float n);
float QuorinNormalizedFromPlain(int32_t index, float x);

// Parameter ranges of the cores that map a knob linearly or logarithmically
// between a minimum and a maximum.
struct BParameterRange
{
    double minimum;
    double maximum;
    bool logarithmic;
};

enum class ParameterRangeSet
{
    GraphicEq,  // 16 ranges: HF, HMF, LMF, LF bands, filters and switches
    BusComp,    // 11 ranges: threshold, makeup, the three steps, switches and mix
};

// nullptr for an index outside the set.
const BParameterRange* GetCoreParameterRange(ParameterRangeSet set, int32_t index);
// Knob position 0..1 of a physical value; -1 for an unknown index.
float RangeNormalizedFromPlain(ParameterRangeSet set, int32_t index, float x);
float RangePlainFromNormalized(ParameterRangeSet set, int32_t index, float n);

// The bus compressor's attack, release and ratio knobs snap to six steps.
enum class BusCompStep
{
    Attack,
    Release,
    Ratio,
};

float BusCompStepQuantize(float n);
void FormatBusCompStepText(BusCompStep which, float value, char* buffer, std::size_t size);
// The step position of the label that matches the text exactly, or -1.
float ParseBusCompStepText(BusCompStep which, const char* text);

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
