#pragma once
// The Cantilo chorus's voicings: per mode the nine settings of each of its
// seven voices, which the voice bank glides to when the mode changes.

#include <cstdint>

namespace ov::fxweave::dsp::cantilo {

constexpr int32_t kVoices = 7;
constexpr int32_t kVoiceProperties = 9;
constexpr int32_t kModes = 4;

enum VoiceProperty : int32_t {
    BaseDelay,       // seconds
    RelativeRate,    // factor on the base LFO rate
    PhaseOffset,     // cycles of the first LFO
    SecondRate,      // factor of the voice rate
    SecondAmount,    // 0..1
    FilterCutoff,    // Hz
    FilterBlend,     // 0 low-pass .. 1 high-pass
    Bend,            // 0..1
    ModSmoothing,    // one-pole coefficient
};

struct CantiloMode {
    const char* name;
    float settings[kVoiceProperties][kVoices];
};

// "Synth", "Ensemble", "Dimension", "Universal"; the index is clamped to 0..3.
const CantiloMode& cantiloMode(int32_t index);

} // namespace ov::fxweave::dsp::cantilo
