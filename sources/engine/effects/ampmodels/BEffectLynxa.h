#pragma once
// The Lynxa distortion pedal (effect type 20): an input tone filter, an
// op-amp gain stage whose gain and bandwidth follow the distortion knob, a
// soft clipper shaped at four times the rate, a tone low-pass, a low shelf
// ("Balls") and the volume. Its four filter stages sit in the four lanes of
// one vector, each lane reading the previous lane's output of the previous
// sample.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/ampmodels/BEffectAmpModel.h"
#include "engine/effects/ampmodels/ShaperLookup.h"
#include "engine/effects/ampmodels/WaveShapingTables.h"

class BEffectLynxa final : public BEffectAmpModel<4>,
                           public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXLynxa>> {
public:
    // Knobs 0..1 (anything else is clamped, NaN taken as 0), in the block's order.
    struct Knobs {
        float volume = 0.5f, distortion = 0.5f, filter = 0.5f, bass = 0.5f, balls = 0.5f, treble = 0.5f,
              tone = 0.5f;
    };

    // What the knobs and the rate make of the circuit. Lanes: 0 input tone
    // (state-variable), 1 op-amp gain stage (state-variable), 2 tone low-pass,
    // 3 low shelf (one-pole).
    struct Settings {
        Knobs knobs;
        float omega = 0.0f;
        float driveRoot = 0.0f;
        float toneCenter = 140.0f;
        float toneCap = 0.7352f;
        float opAmpGain = 1.0f;
        float level = 0.0f;
        float shelfGain = 1.0f;
        Quad highPass{};                      // K_A
        Quad frequency{};                     // K_B
        Quad damping{0.46f, 1.0f, 1.0f, 1.0f};  // K_C
    };

    // Ramp lanes.
    enum Lane { kInputScale, kOpAmpGain, kLevel, kShelf };

    BEffectLynxa();

    void SetParameters(const Knobs& knobs, bool monoMode);
    void ApplyTransfer(const effect_transfer::PlainValues<BParFXLynxa>& values) override;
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
        Quad history{}, inputs{}, highPass{}, band{}, low{}, y0{}, y1{}, y2{}, y3{};
    };

    void ApplyVolume();
    void ApplyDistortion();
    void ApplyFilter();
    void ApplyBass();
    void ApplyBalls();
    void ApplyTreble();
    void ApplyTone();
    void ApplyToneCoefficient();

    Settings settings;
    OV::DSP::LYNXA::WaveShapingTables::LynxaWaveTable table;
    OV::DSP::ShaperLookup shaper;
    Channel channels[kMaxChannels];
};
