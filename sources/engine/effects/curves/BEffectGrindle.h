#pragma once
// The Grindle overdrive pedal (effect type 13): two coupling high-passes at
// the input, a bass cut into the gain stage, the gain stage whose bandwidth
// narrows as the drive grows ("Bright" sets where), a diode clipper shaped
// at four times the rate, the tone low-pass, the clean signal mixed back in,
// and an 8 Hz output coupling. Drive and clean glide over 10 ms.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/ampmodels/BEffectAmpModel.h"
#include "engine/effects/ampmodels/ShaperLookup.h"
#include "engine/effects/ampmodels/WaveShapingTables.h"

class BEffectGrindle final : public BEffectAmpModel<4>,
                             public effect_transfer::KindSetter<effect_transfer::GrindleValues> {
public:
    // Ramp lanes.
    enum Lane { kDrive, kClean };

    BEffectGrindle();

    // The knobs 0..1 (anything else clamped, NaN as 0), with the mask of
    // those to take (1 tone, 2 drive, 4 bass, 8 bright, 16 clean).
    void ApplyTransfer(const effect_transfer::GrindleValues& values) override;
    void CopyState(const BSoundObj& other) override;

    // One tone and one drive value (0..1, as the knobs) per 32 frames of the
    // blocks to come; null to follow that knob again.
    void AttachToneDriveBuffers(const float* tone, const float* drive);

    const effect_transfer::GrindleState& Current() const { return state; }
    const effect_transfer::GrindleValues& Knobs() const { return knobs; }
    // min(1, 4.6 w), min(1, 20.6 w), min(1, 8 w).
    const Quad& Coupling() const { return coupling; }

protected:
    bool PrepareTables() override;
    void ApplyRate(float sampleRate) override;
    void ClearChannels() override;
    void FlushChannels() override;
    void RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes) override;
    void OnControlPeriod(int32_t offset) override;

private:
    struct Channel {
        Quad history{}, y0{}, y1{}, y2{}, y3{};
        // Input couplings, bass cut, gain-stage bandwidth, tone, output coupling.
        float couplingA = 0.0f, couplingB = 0.0f, bass = 0.0f, bandwidth = 0.0f, tone = 0.0f, output = 0.0f;
    };

    void WriteRampTargets();
    // Derives the stages from `values` (the knobs, or the knobs with a row's
    // values in), the ramp following when they moved.
    void UpdateStages(effect_transfer::GrindleValues values);

    effect_transfer::GrindleValues knobs;
    effect_transfer::GrindleState state;
    float omega = 6.283f / 44100.0f;
    Quad coupling{};
    OV::DSP::GRINDLE::WaveShapingTables::GrindleWaveTable table;
    OV::DSP::ShaperLookup shaper;
    Channel channels[kMaxChannels];
    const float* toneRow = nullptr;
    const float* driveRow = nullptr;
    // The stages follow a row's value rather than the knobs.
    bool followsRows = false;
};
