#pragma once
// Writes the modulation-shape script of one modulation assignment from its
// settings: the curve table it reads, the smoothing it applies and the way
// its signal reaches the target. The group's rebuild fills the settings and
// compiles the text into a BModShapeProgram.

#include <cstdint>
#include <string>

class ModProgramState;

struct ModShapeScriptSettings {
    static constexpr int32_t kCurveValues = 128;
    // $c: the register whose table the init block fills with the curve.
    static constexpr int32_t kCurveRegister = 2;
    static constexpr int32_t kFirstExternalSource = 16;
    enum EnvelopeType : int32_t { kAhdsr = 0, kFlex = 1, kDbd = 2 };

    int32_t targetId = 0;
    // Bit 2 of the assignment's option byte (read with the target intensity).
    bool targetOptionBit = false;
    // 0 none, positive an exponential time, negative a linear step time.
    int16_t smoothing = 0;
    double sampleRate = 44100.0;

    // Below 16 an internal modulator of the group, else an external source.
    int32_t sourceIndex = 0;
    bool sourceBipolar = false;
    bool sourceIsEnvelope = false;
    int32_t envelopeType = kAhdsr;
    int32_t externalKind = 0;
    // The option flag of the envelope or of the external source.
    bool sourceOptionFlag = false;

    // 128 values (a stored table, or a curve sampled at i / 127), or null for none.
    const float* curve = nullptr;
};

// Replaces text with the assignment's script.
void GenerateModulationShapeScript(const ModShapeScriptSettings& settings, std::string& text);

// What the init block of a script written with `curve` (128 values) leaves
// in its table: value i at entry i and the last value again at entry 128, as
// the table write keeps them. A state whose $c is no table is left alone.
void StoreModShapeCurve(const float* curve, ModProgramState& state);
