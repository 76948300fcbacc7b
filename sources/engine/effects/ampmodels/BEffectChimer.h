#pragma once
// The Chimer clean amplifier (effect type 15): a two-triode preamp with a
// bright volume and a treble, mid and bass network, a two-triode phase
// inverter with negative feedback from the output transformer, a push-pull
// power pair, and a tube rectifier supply whose 50 Hz ripple and sag move
// every stage. A little noise on the first two grids keeps it alive at rest,
// as a real amplifier hisses. The chain runs four times per input sample.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/ampmodels/BEffectAmpModel.h"
#include "engine/effects/ampmodels/ChimerCurves.h"

class BEffectChimer final : public BEffectAmpModel<8>,
                            public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXChimer>> {
public:
    // Knobs 0..1 (anything else is clamped, NaN taken as 0), in the block's order.
    struct Knobs {
        float volume = 0.5f, treble = 0.5f, mid = 0.5f, bass = 0.5f;
    };

    // What the knobs and the rate make of the circuit; one-pole coefficients
    // at four times the sample rate.
    struct Settings {
        Knobs knobs;
        bool bright = true;
        float omega = 0.0f;
        float volumeTaper = 0.0f;
        float phaseStep = 0.0f;
        float chargeRate = 0.0f;
        float dischargeRate = 0.0f;
        float transformer = 0.0f;
        Quad inputFilter{};
        Quad plateFilter{};
        Quad cathodeFilter{};
        Quad toneFilterB{};
        Quad toneFilterC{};  // 10.55 kHz, bass corner, unused, volume corner
        Quad driveFilter{};
        Quad supplyFilter{};
    };

    // Ramp lanes (0 and 6 stay 0).
    enum Lane { kMid = 1, kBright = 2, kTreble = 3, kFeedback = 4, kBass = 5, kVolume = 7 };

    // The shift register behind the grid noise, advanced once per
    // oversampled step; its lowest bit gives the noise's sign. Unsigned, so
    // the top bit shifts out without a negative value.
    static uint32_t NextNoise(uint32_t state) { return (state << 1) | ((((state >> 25) ^ state) >> 6) & 1u); }

    void ApplyParameters(const Knobs& knobs, bool bright, bool monoMode);
    void ApplyTransfer(const effect_transfer::PlainValues<BParFXChimer>& values) override;
    void CopyState(const BSoundObj& other) override;

    const Settings& Current() const { return settings; }

protected:
    bool PrepareTables() override;
    void ApplyRate(float sampleRate) override;
    void ClearChannels() override;
    void FlushChannels() override;
    void RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes) override;

private:
    struct Channel {
        Quad history{};
        Quad groups[4]{};  // the oversampled outputs, newest group first
        Quad toneA{}, gridFilter{}, stageSupplyInverse{}, stageSupply{}, plate{}, cathode{}, toneB{}, toneC{},
            driveCoupling{}, supplyNodes{};
        float powerSupply = 0.0f;
        float powerSupplyInverse = 0.0f;
        float feedback = 0.0f;
        float screenNode = 0.0f;
        float mainsPhase = 0.0f;
        float reservoir = 0.0f;
        uint32_t noise = 1;
    };

    float Step(Channel& c, int32_t v, const LaneValues& p) const;
    void ApplyVolume();
    void ApplyBass();
    void ApplyMid();
    void ApplyTreble();

    Settings settings;
    Channel channels[kMaxChannels];
};
