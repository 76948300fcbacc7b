#pragma once
// The two-curve distortion (effect type 11): a drive-shaped curve per sample,
// then the damping low-pass and a high-pass near 15 Hz that takes away the DC
// the asymmetric curves leave. Fully wet: no dry path.
//
// The values come from the editing thread through the transfer and reach the
// sounding instance through CopyState; ProcessBlock runs on the audio thread.

#include "dsp/BiquadSection.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/filters/BFilter1Pole.h"
#include "engine/units/BEffectBase.h"

#include <cstdint>

class BEffectDist final : public BEffectBase,
                          public effect_transfer::KindSetter<effect_transfer::DistortionValues> {
public:
    static constexpr float kDcCornerHz = 15.0f;

    // Designed for 44.1 kHz until the first usable rate.
    BEffectDist();
    void ApplyTransfer(const effect_transfer::DistortionValues& values) override;
    void SetValue(float sampleRate) override;
    // A rate change keeps the states and redesigns both filters.
    void SetValueDirect(float sampleRate) override;
    void CopyState(const BSoundObj& other) override;
    void Reset() override;
    bool IsSounding() const override;
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    // One drive value (0..1, as the knob) per 32 frames of the blocks to
    // come; null to follow the knob again.
    void AttachDriveBuffer(const float* values) { driveRow = values; }
    float Drive() const { return drive; }

    // The curve alone, before the filters.
    static float Shape(float x, float drive, int32_t mode);

private:
    // Rates the designs accept; anything else keeps the last designs.
    static bool IsUsableRate(float sampleRate);
    void Design(float sampleRate);
    // Frames [offset, offset + frames) of the block's channels.
    void RenderSpan(BRenderThreadArea& context, int32_t offset, int32_t frames, int32_t channels);

    float drive = 0.25f;
    // What the curve takes: the drive, or the row's last value.
    float heardDrive = 0.25f;
    const float* driveRow = nullptr;
    int32_t mode = 0;
    float dampingCutoff = 1.0f;
    // Designs the damping low-pass; its states are ours.
    BFilter1PoleLP toneDesign;
    float toneState[kMaxChannels][2] = {};
    OV::DSP::CSL::BiquadSection dc[kMaxChannels];
};
