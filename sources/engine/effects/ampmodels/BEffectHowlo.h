#pragma once
// The Howlo wah pedal (effect type 22): a treble lift at the input that
// grows towards the toe, then a resonant state-variable section swept by the
// pedal from about 460 Hz at the heel to 2.2 kHz at the toe, heard as its
// band-pass with a little of its low-pass beneath. The pedal's coefficients
// glide on the family's ramp; the filter follows the ramp sample by sample.
//
// The pedal comes from the knob or, once per control period, from a
// modulation buffer the engine attaches (one value per 32 frames).

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/ampmodels/BEffectAmpModel.h"

class BEffectHowlo final : public BEffectAmpModel<8>,
                           public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXHowlo>> {
public:
    // The bilinear transform is prewarped here (2 pi x 3427.7 Hz).
    static constexpr float kPrewarp = 21536.875f;

    // Ramp lanes: T0 x T1 the input's treble lift, T2 + 1 the low-pass
    // beneath, T3 the band-pass gain, T4 the centre in rad/s, T5 its Q, T6
    // the output gain.
    enum Lane { kTrebleLift, kTrebleShare, kLowLeak, kBandGain, kCentre, kQ, kOutput };

    // The pedal 0..1 (anything else clamped, NaN as 0).
    void SetParameters(float pedal, bool monoMode);
    void ApplyTransfer(const effect_transfer::PlainValues<BParFXHowlo>& values) override;
    void CopyState(const BSoundObj& other) override;

    // One pedal value per 32 frames of the blocks to come, clamped to 0..1;
    // null to follow the knob again.
    void AttachPedalBuffer(const float* values) { pedalBuffer = values; }

    float Pedal() const { return pedal; }
    // The bilinear constant K = F cot(F / 2 sr) and the input high-pass's
    // K / (K + F) and (K - F) / (K + F).
    float BilinearConstant() const { return bilinear; }
    float InputGain() const { return inputGain; }
    float InputFeedback() const { return inputFeedback; }

protected:
    bool PrepareTables() override { return true; }
    void ApplyRate(float sampleRate) override;
    void ClearChannels() override;
    void FlushChannels() override;
    void OnControlPeriod(int32_t offset) override;
    void RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes) override;

private:
    struct Channel {
        float lastInput = 0.0f, highPass = 0.0f, band = 0.0f, low = 0.0f;
    };
    // The section's per-sample coefficients from the ramp's lanes.
    struct Section {
        float g = 0.0f, damping = 0.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    };

    void ApplyPedal(float value);
    Section SectionOf(const LaneValues& lanes) const;

    float pedal = 0.0f;
    float bilinear = 1.0f;
    float inputGain = 1.0f;
    float inputFeedback = 0.0f;
    const float* pedalBuffer = nullptr;
    Channel channels[kMaxChannels];
};
