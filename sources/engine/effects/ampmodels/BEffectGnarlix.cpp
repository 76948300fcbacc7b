/*
 * Runs a distortion with tone controls before and after a table-driven clipper that works at four
 * times the input rate. The Apply methods turn knobs into filter coefficients in settings, which
 * change at once, and into lane targets for drive and tone weights, which glide. ApplyRate sets
 * omega and the shelf constants first, because the Apply methods build on them. In RenderChannel
 * the filters before the clipper are chained through c.inputs, which hands values on to the next
 * sample.
 */
#include "engine/effects/ampmodels/BEffectGnarlix.h"

#include "dsp/Exp2Table.h"

#include <algorithm>

using OV::DSP::Pow2Lookup;

namespace {

float GnarlixNote(float note)
{
    return 1381.8816f + 5.0f * note;
}

} // namespace

BEffectGnarlix::BEffectGnarlix()
{
    shaper.bind(table);
}

bool BEffectGnarlix::PrepareTables()
{
    // The drive lane carries the input scale, so the table's own goes unused.
    const bool ready = table.prepare(true, 0.4958f, 1.0f, 0.0f, false);
    // Binding again after prepare matters because the lookup holds its own bias, which
    // RenderChannel reads for each sub-sample.
    shaper.bind(table);
    return ready;
}

void BEffectGnarlix::ApplyRate(float sampleRate)
{
    ramp.setTiming(sampleRate, 1);
    const float omega = 6.283f / sampleRate;
    settings.omega = omega;
    settings.highPass[1] = OnePole(omega, Pow2Lookup(GnarlixNote(20.0f)));
    settings.lowPass[2] = OnePole(omega, Pow2Lookup(GnarlixNote(63.0f)));
    const float e = Pow2Lookup(1170.1027f);  // -3 dB
    // Stored less 1, about -0.292, because the shelf adds this share of the high-passed signal to
    // the direct one.
    ramp.target[kShelf] = e - 1.0f;
    settings.shelfCap = std::min(2.0f * e, 1.5f);
    settings.shelfScale = (e + 1.0f) * 0.5f * omega;
    const float f = Pow2Lookup(1030.5817f);  // -17 dB
    settings.brightFactor = f - 1.0f;
    settings.lowPass[3] = std::min(1.0f, omega / ((f + 1.0f) * 0.5f) * Pow2Lookup(1766.8816f));
    ApplyBass();
    ApplyMid();
    ApplyTreble();
    ApplyDrive();
    ApplyToneWeights();
}

void BEffectGnarlix::SetParameters(const Knobs& knobs, bool monoMode)
{
    Knobs& k = settings.knobs;
    k.volume = effect_transfer::Unit(knobs.volume);
    k.tone = effect_transfer::Unit(knobs.tone);
    k.drive = effect_transfer::Unit(knobs.drive);
    k.bass = effect_transfer::Unit(knobs.bass);
    k.mid = effect_transfer::Unit(knobs.mid);
    k.treble = effect_transfer::Unit(knobs.treble);
    mono = monoMode;
    parametersChanged = 1;
    ApplyToneWeights();
    ApplyDrive();
    ApplyBass();
    ApplyMid();
    ApplyTreble();
}

void BEffectGnarlix::ApplyTransfer(const effect_transfer::PlainValues<BParFXGnarlix>& values)
{
    using P = BParFXGnarlix;
    const float* v = values.values;
    SetParameters({v[P::Volume], v[P::Tone], v[P::Drive], v[P::Bass], v[P::Mid], v[P::Treble]},
        values.block != nullptr && values.block->option591);
}

void BEffectGnarlix::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectGnarlix&>(other);
    CopyAmpModelState(source);
    settings = source.settings;
}

void BEffectGnarlix::ApplyToneWeights()
{
    const float g = 0.398f * settings.knobs.volume;
    const float t = settings.knobs.tone;
    ramp.target[kDark] = (1.0f - t) * g;
    ramp.target[kBright] = g * t * 0.881f;
    // Negative, since brightFactor is about -0.859: the low-passed part cancels most of the direct
    // one and leaves 0.141, or -17 dB, at the bottom. At full volume and tone the pair is 0.351
    // and -0.301.
    ramp.target[kBrightLow] = ramp.target[kBright] * settings.brightFactor;
    ramp.request();
}

void BEffectGnarlix::ApplyDrive()
{
    const float d = settings.knobs.drive;
    // The square makes the knob gentle at first: full drive adds 26.3 dB, half drive only a
    // quarter of that, about 6.6 dB.
    ramp.target[kDrive] = 4.0f * Pow2Lookup(1760.077f + 262.10013f * d * d);
    ramp.request();
}

void BEffectGnarlix::ApplyBass()
{
    // More bass lowers the high-pass corner before the clipper, from note 114 (5920 Hz) at 0 to
    // note 34 (58 Hz) at 1.
    settings.highPass[0] = OnePole(settings.omega, Pow2Lookup(1951.8816f - 400.0f * settings.knobs.bass));
}

void BEffectGnarlix::ApplyMid()
{
    // More mid moves the shelf's corner up, from note 40 (82 Hz) to note 120 (8372 Hz), so its 3
    // dB cut leaves more of the range alone.
    settings.shelfFrequency = Pow2Lookup(1581.8816f + 400.0f * settings.knobs.mid);
    settings.highPass[2] = std::min(settings.shelfCap, settings.shelfScale * settings.shelfFrequency);
}

void BEffectGnarlix::ApplyTreble()
{
    settings.lowPass[0] = settings.lowPass[1] =
        OnePole(settings.omega, Pow2Lookup(1881.8816f + 200.0f * settings.knobs.treble));
}

void BEffectGnarlix::ClearChannels()
{
    std::fill(std::begin(channels), std::end(channels), Channel{});
}

void BEffectGnarlix::FlushChannels()
{
    for (Channel& c : channels)
        for (Quad* state : {&c.history, &c.y0, &c.y1, &c.y2, &c.y3, &c.inputs, &c.highPass, &c.low})
            FlushTiny(*state);
}

void BEffectGnarlix::RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes)
{
    Channel& c = channels[channel];
    const Quad& ka = settings.highPass;
    const Quad& kl = settings.lowPass;
    const auto& up = oversampling.up;
    const auto& down = oversampling.down;
    for (int32_t n = 0; n < count; ++n) {
        AdvanceLanes(lanes);
        c.inputs[2] = 2.0f * CleanInput(in[n]);
        Quad e{};
        // Slot 2 takes the new input, while slots 0 and 1 take what low[0] and low[1] gave one
        // sample ago. Subtracting the tracked low part leaves the highs in e.
        for (int k = 0; k < 3; ++k) {
            e[k] = c.inputs[k] - c.highPass[k];
            c.highPass[k] += ka[k] * e[k];
        }
        const float drive = e[0] * lanes[kDrive];
        const float shelf = c.inputs[2] + lanes[kShelf] * e[2];

        c.history[0] = drive;
        // The curve keeps no state, so the order of the sub-samples doesn't matter here.
        for (int v = 0; v < 4; ++v) {
            float u = shaper.bias;
            for (int i = 0; i < 4; ++i)
                u += up[v][i] * c.history[i];
            c.y0[v] = shaper.shape(table, u);
        }
        float clipped = 0.0f;
        for (int i = 0; i < 4; ++i)
            clipped += down[0][i] * c.y0[i] + down[1][i] * c.y1[i] + down[2][i] * c.y2[i] + down[3][i] * c.y3[i];
        c.y3 = c.y2;
        c.y2 = c.y1;
        c.y1 = c.y0;
        c.history[3] = c.history[2];
        c.history[2] = c.history[1];
        c.history[1] = c.history[0];

        // Signals run through the slots backwards: the shelf feeds low[1], which returns through
        // e[1] to low[0] and then through e[0] to the drive. The last two slots filter the clipped
        // signal.
        const Quad feed{e[1], shelf, clipped * lanes[kDark], clipped * lanes[kBrightLow]};
        for (int k = 0; k < 4; ++k)
            c.low[k] += kl[k] * (feed[k] - c.low[k]);
        out[n] = clipped * lanes[kBright] + c.low[2] + c.low[3];
        // Handing these on only now puts one sample of delay into each of the two links.
        c.inputs[0] = c.low[0];
        c.inputs[1] = c.low[1];
    }
}
