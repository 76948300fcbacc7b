/*
 * Maps seven knobs to filter coefficients and ramp targets, then runs each channel through four
 * filter lanes and a clipper evaluated four times per sample. SetParameters stores the clamped
 * knobs and calls the Apply methods; ApplyRate calls them again because the corners depend on
 * omega. Gains glide on the ramp, while corners and damping are written straight into the settings
 * and act at once. Some results depend on two knobs, so the methods share intermediate values such
 * as level, shelfGain and driveRoot through the settings.
 */
#include "engine/effects/ampmodels/BEffectLynxa.h"

#include "dsp/Exp2Table.h"

#include <algorithm>
#include <cmath>

using OV::DSP::Pow2Lookup;

namespace {

constexpr float kLynxaTrebleCap = 1.2039047f;

// Pitch (MIDI note) to the exponential table's argument.
float LynxaNote(float note)
{
    return 1381.8816f + 5.0f * note;
}

} // namespace

BEffectLynxa::BEffectLynxa()
{
    shaper.bind(table);
}

bool BEffectLynxa::PrepareTables()
{
    const bool ready = table.prepare(true, 0.5f, 0.247693405f, 0.0f, false);
    shaper.bind(table);
    // Target and current are set together so the scale never glides. ApplyDistortion multiplies by
    // this target, so the tables must be ready before it runs.
    ramp.current[kInputScale] = ramp.target[kInputScale] = table.inputScale;
    return ready;
}

void BEffectLynxa::ApplyRate(float sampleRate)
{
    ramp.setTiming(sampleRate, 1);
    settings.omega = 6.283f / sampleRate;
    settings.highPass[2] = OnePole(settings.omega, Pow2Lookup(LynxaNote(-2.0f)));
    // Every knob again: the rate moved their corners, and a knob kept
    // across a rate change must still be heard.
    ApplyVolume();
    ApplyBass();
    ApplyTreble();
    ApplyTone();
    ApplyDistortion();
    ApplyFilter();
    ApplyBalls();
}

void BEffectLynxa::SetParameters(const Knobs& knobs, bool monoMode)
{
    Knobs& k = settings.knobs;
    k.volume = effect_transfer::Unit(knobs.volume);
    k.distortion = effect_transfer::Unit(knobs.distortion);
    k.filter = effect_transfer::Unit(knobs.filter);
    k.bass = effect_transfer::Unit(knobs.bass);
    k.balls = effect_transfer::Unit(knobs.balls);
    k.treble = effect_transfer::Unit(knobs.treble);
    k.tone = effect_transfer::Unit(knobs.tone);
    mono = monoMode;
    parametersChanged = 1;
    ApplyVolume();
    ApplyDistortion();
    ApplyFilter();
    ApplyBass();
    ApplyBalls();
    ApplyTreble();
    ApplyTone();
}

void BEffectLynxa::ApplyTransfer(const effect_transfer::PlainValues<BParFXLynxa>& values)
{
    using P = BParFXLynxa;
    const float* v = values.values;
    SetParameters({v[P::Volume], v[P::Distortion], v[P::Filter], v[P::Bass], v[P::Balls], v[P::Treble], v[P::Tone]},
        values.block != nullptr && values.block->option590);
}

void BEffectLynxa::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectLynxa&>(other);
    CopyAmpModelState(source);
    settings = source.settings;
}

void BEffectLynxa::ApplyVolume()
{
    // The lookup doubles every 60 steps and gives 1 at 1200. At knob 0 it gives 0.01, which the
    // subtraction turns into silence; at 1 the level is about 0.452.
    settings.level = (Pow2Lookup(801.36865f + 398.63135f * settings.knobs.volume) - 0.01f) * 0.45641312f;
    ramp.target[kLevel] = settings.level;
    ramp.target[kShelf] = (settings.shelfGain - 1.0f) * settings.level;
    ramp.request();
}

void BEffectLynxa::ApplyDistortion()
{
    const float s = std::sqrt(settings.knobs.distortion);
    // The term a stays 0 until the knob passes about 0.16 and reaches 0.65 at full, taking the
    // damping from 2 down to 0.7. The state-variable update in RenderChannel is stable while f * f
    // + 2 * f * damping < 4. At damping 2 that means f below about 0.828, so the cap starts at
    // 0.7352 and rises only as the damping falls.
    const float a = std::max(0.0f, 1.08f * s - 0.43f);
    settings.driveRoot = s;
    settings.damping[1] = 2.0f - 2.0f * a;
    settings.toneCap = 0.293f * a * (a + 1.3075f) + 0.7352f;
    ApplyToneCoefficient();
    settings.opAmpGain = Pow2Lookup(1200.0f + 597.947f * s);
    // The band output peaks at 1 / damping, so multiplying by the damping brings the peak to 1.
    // Added to the direct signal, the stage then reaches opAmpGain at its centre, up to about 1000
    // at full distortion.
    ramp.target[kOpAmpGain] = (settings.opAmpGain - 1.0f) * (2.0f - 2.0f * a) * ramp.target[kInputScale];
    ramp.request();
}

void BEffectLynxa::ApplyFilter()
{
    // Turning the knob up lowers this corner by five octaves, from about 19.9 kHz to 620 Hz.
    settings.frequency[2] = OnePole(settings.omega, Pow2Lookup(2056.8816f - 300.0f * settings.knobs.filter));
}

void BEffectLynxa::ApplyBass()
{
    const float cut = 1.0f - settings.knobs.bass;
    settings.highPass[1] = OnePole(settings.omega, Pow2Lookup(1356.8816f + 599.1157f * cut * cut * cut));
}

void BEffectLynxa::ApplyBalls()
{
    const float g = settings.knobs.balls;
    // Gain runs from 0.01 through 1 at mid knob, where the shelf lane is 0, to 100 at full. The
    // lane also carries the volume, so ApplyVolume writes it too. Above mid knob the corner drops
    // from note 43 to note 3.
    settings.shelfGain = Pow2Lookup(801.36865f + 797.26272f * g);
    ramp.target[kShelf] = (settings.shelfGain - 1.0f) * settings.level;
    ramp.request();
    settings.frequency[3] = OnePole(settings.omega, Pow2Lookup(LynxaNote(43.0f - std::max(0.0f, 80.0f * g - 40.0f))));
}

void BEffectLynxa::ApplyTreble()
{
    settings.frequency[0] =
        OnePole(settings.omega, Pow2Lookup(1731.8816f + 300.0f * settings.knobs.treble), kLynxaTrebleCap);
}

void BEffectLynxa::ApplyTone()
{
    settings.toneCenter = 24.0f * settings.knobs.tone + 128.0f;
    ApplyToneCoefficient();
}

void BEffectLynxa::ApplyToneCoefficient()
{
    // More distortion lowers the gain stage's centre: with both knobs at 0.5 the note is 140 -
    // 47.4 = 92.6, about 1.7 kHz.
    const float note = settings.toneCenter - 67.0f * settings.driveRoot;
    settings.frequency[1] = OnePole(settings.omega, Pow2Lookup(LynxaNote(note)), settings.toneCap);
}

void BEffectLynxa::ClearChannels()
{
    std::fill(std::begin(channels), std::end(channels), Channel{});
}

void BEffectLynxa::RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes)
{
    Channel& c = channels[channel];
    const Quad& ka = settings.highPass;
    const Quad& kb = settings.frequency;
    const Quad& kc = settings.damping;
    const auto& up = oversampling.up;
    const auto& down = oversampling.down;
    for (int32_t n = 0; n < count; ++n) {
        AdvanceLanes(lanes);
        const float x0 = 2.0f * CleanInput(in[n]);
        c.inputs[0] = x0;
        Quad e;
        // Lanes 1 and 2 read what the previous sample stored in inputs, so a sample passes the
        // input stage, the clipper one sample later and the output one after that. Storing the new
        // inputs before this loop would change that delay.
        for (int k = 0; k < 4; ++k) {
            e[k] = c.inputs[k] - c.highPass[k];
            c.highPass[k] += ka[k] * e[k];
        }
        // The tone low-pass and the shelf both take the high-passed clipper output, hence e[2]
        // twice.
        const Quad feed{e[0], e[1], e[2], e[2]};
        for (int k = 0; k < 2; ++k) {
            c.band[k] += kb[k] * (feed[k] - kc[k] * c.band[k] - c.low[k]);
            c.low[k] += kb[k] * c.band[k];
        }
        for (int k = 2; k < 4; ++k)
            c.band[k] += kb[k] * (feed[k] - c.band[k]);
        const float inputStage = 0.1f * x0 + c.low[0];
        const float gainStage = e[1] * lanes[kInputScale] + c.band[1] * lanes[kOpAmpGain];
        out[n] = c.band[2] * lanes[kLevel] + c.band[3] * lanes[kShelf];

        c.history[0] = gainStage;
        for (int v = 0; v < 4; ++v) {
            float u = shaper.bias;
            for (int i = 0; i < 4; ++i)
                u += up[v][i] * c.history[i];
            c.y0[v] = shaper.shape(table, u);
        }
        float clipped = 0.0f;
        for (int i = 0; i < 4; ++i)
            clipped += down[0][i] * c.y0[i] + down[1][i] * c.y1[i] + down[2][i] * c.y2[i] + down[3][i] * c.y3[i];
        // Oldest group first, or a newer group would overwrite one not yet moved.
        c.y3 = c.y2;
        c.y2 = c.y1;
        c.y1 = c.y0;
        c.history[3] = c.history[2];
        c.history[2] = c.history[1];
        c.history[1] = c.history[0];
        c.inputs[1] = inputStage;
        c.inputs[2] = clipped;
    }
}

void BEffectLynxa::FlushChannels()
{
    for (Channel& c : channels)
        for (Quad* state : {&c.history, &c.inputs, &c.highPass, &c.band, &c.low, &c.y0, &c.y1, &c.y2, &c.y3})
            FlushTiny(*state);
}
