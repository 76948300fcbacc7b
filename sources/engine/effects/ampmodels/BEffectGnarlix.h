#pragma once
// The Gnarlix distortion pedal (effect type 21): an input shelf and two band
// limits, a high-pass and drive into a clipper shaped at four times the rate,
// and a tone control that blends a dark low-passed path with a bright one.
// Its lanes run once per sample, each reading the previous lane's output of
// the previous sample.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/ampmodels/BEffectAmpModel.h"
#include "engine/effects/ampmodels/ShaperLookup.h"
#include "engine/effects/ampmodels/WaveShapingTables.h"

class BEffectGnarlix final : public BEffectAmpModel<8>,
                             public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXGnarlix>> {
public:
    // Knobs 0..1 (anything else is clamped, NaN taken as 0), in the block's order.
    struct Knobs {
        float volume = 0.5f, tone = 0.5f, drive = 0.5f, bass = 0.5f, mid = 0.5f, treble = 0.5f;
    };

    struct Settings {
        Knobs knobs;
        float omega = 0.0f;
        float shelfScale = 0.0f;  // (e + 1) / 2 * omega, e the shelf's -3 dB
        float shelfCap = 1.4158918f;
        float shelfFrequency = 1000.0f;
        float brightFactor = -0.8587462f;
        Quad highPass{};  // K_A: low cut, 26 Hz coupling, input shelf
        Quad lowPass{};   // K_L: two band limits, dark path, bright path
    };

    // Ramp lanes (1, 3 and 5 stay 0).
    enum Lane { kDrive = 0, kShelf = 2, kBright = 4, kDark = 6, kBrightLow = 7 };

    BEffectGnarlix();

    void SetParameters(const Knobs& knobs, bool monoMode);
    void ApplyTransfer(const effect_transfer::PlainValues<BParFXGnarlix>& values) override;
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
        Quad history{}, y0{}, y1{}, y2{}, y3{}, inputs{}, highPass{}, low{};
    };

    void ApplyToneWeights();
    void ApplyDrive();
    void ApplyBass();
    void ApplyMid();
    void ApplyTreble();

    Settings settings;
    OV::DSP::GNARLIX::WaveShapingTables::GnarlixWaveTable table;
    OV::DSP::ShaperLookup shaper;
    Channel channels[kMaxChannels];
};
