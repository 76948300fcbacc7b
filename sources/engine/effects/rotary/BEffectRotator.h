#pragma once
// The rotating loudspeaker (effect type 14): a crossover splits the summed
// input between a treble horn and a bass drum; each rotor turns at its own
// speed and moves the delay (Doppler), level and tone of four pick-up taps.
// Fully wet: the "Wet" mix blends the rotor signal over the input. Rotor
// speeds, tap gains and the mix are recomputed at the 32-frame control rate
// and ramped per sample, so block lengths do not change the output.
//
// Parameters arrive on the editing thread through the transfer and reach the
// sounding instance by CopyState; ProcessBlock runs on the audio thread and
// allocates nothing.

#include "dsp/FilterCoefficientTable.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/units/BEffectBase.h"

#include <array>
#include <cstdint>

class BEffectRotator final : public BEffectBase,
                             public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXRotator>> {
public:
    static constexpr int32_t kRingFrames = 512;
    static constexpr float kFastTrebleSpeed = 6.102f;
    static constexpr float kFastBassSpeed = 6.698f;
    static constexpr float kSlowTrebleSpeed = 0.792f;
    static constexpr float kSlowBassSpeed = 0.648f;

    // What the render reads of the rate.
    struct RateCoefficients {
        float samplesPerMs = 44.1f;
        float radiansPerHz = 0.0f;
        std::array<float, 4> tapCoefficient{};
        std::array<float, 4> tapModulation{};
        float rotorTickStep = 0.0f;
        float tickInterpolationStep = 0.0f;
        int32_t tickInterpolationFrames = 1;
        OV::DSP::CoefficientPair crossover{};
        OV::DSP::CoefficientPair trebleResonance{};
        OV::DSP::CoefficientPair bassResonance{};
        int32_t rampTicks = 1;
        float stepFactor = 0.03125f;
    };

    // Rates below this leave the coefficients as they were.
    static constexpr float kLowestRate = 320.0f;

    BEffectRotator();

    void ApplyTransfer(const effect_transfer::PlainValues<BParFXRotator>& values) override;
    // Each value 0..1 (clamped; NaN as 0).
    void ApplyParameters(float speed, float balance, float accelHi, float accelLo, float distance, float mix);
    // Base, state clear, rate setup; the knob settings are kept.
    void SetValue(float sampleRate) override;
    // The rate setup alone: the rotors keep turning.
    void SetValueDirect(float sampleRate) override;
    void CopyState(const BSoundObj& other) override;
    void Reset() override;
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;
    // The taps still read the rings for a ring's length after the input stops.
    bool IsSounding() const override;
    // What the rings and filters held is not heard again at the next note.
    void OnSilent() override;

    // Returns the mix ramp's control periods.
    int32_t UpdateRateCoefficients(float sampleRate);

    const RateCoefficients& Coefficients() const { return coefficients; }
    bool Fast() const { return fast; }
    float TrebleTargetSpeed() const { return trebleTargetSpeed; }
    float BassTargetSpeed() const { return bassTargetSpeed; }
    float TrebleSpeed() const { return trebleSpeed; }
    float BassSpeed() const { return bassSpeed; }
    float TrebleAcceleration() const { return trebleAcceleration; }
    float BassAcceleration() const { return bassAcceleration; }
    // Rotor ticks run so far (110.145 a second at any rate).
    int64_t RotorTicks() const { return rotorTicks; }

private:
    struct Lanes {
        std::array<float, 4> current{};
        std::array<float, 4> increment{};
    };
    struct TwoPole {
        float band = 0.0f;
        float low = 0.0f;
    };

    void ClearState();
    void ControlStep();
    void RetargetTapWeights();
    void RotorTick();
    void RenderFrames(const float* const* in, int32_t channels, float* const* out, int32_t outChannels, int32_t first,
                      int32_t frames);

    RateCoefficients coefficients;

    bool fast = false;
    float trebleTargetSpeed = kSlowTrebleSpeed;
    float bassTargetSpeed = kSlowBassSpeed;
    float trebleSpeed = kSlowTrebleSpeed;
    float bassSpeed = kSlowBassSpeed;
    float trebleAcceleration = 0.0f;
    float bassAcceleration = 0.0f;
    float treblePhase = 0.0f;
    float bassPhase = 0.0f;
    float balance = 0.5f;
    float closeness = 0.7f;
    float mixTarget = 1.0f;
    float mix = 1.0f;
    float mixIncrement = 0.0f;
    int32_t mixCountdown = 0;
    bool newParameters = true;

    TwoPole crossoverState;
    TwoPole trebleTone;
    TwoPole bassTone;
    std::array<float, kRingFrames> trebleRing{};
    std::array<float, kRingFrames> bassRing{};
    int32_t writeIndex = 0;
    std::array<TwoPole, 4> tapFilters{};

    Lanes trebleGain, trebleDepth, bassGain, bassDepth;
    // Horn at its phase and 32 on, drum at its phase and 32 back.
    Lanes rotorValues;
    int32_t rotorRampFrames = 0;

    // Frames left in the current control period; 0 starts one.
    int32_t controlFrames = 0;
    // Frames the rings still sound after the input stopped.
    int32_t tailFrames = 0;
    // Control periods until the tap weights are retargeted.
    int32_t weightCountdown = 0;
    float tickCounter = 0.0f;
    int64_t rotorTicks = 0;
};
