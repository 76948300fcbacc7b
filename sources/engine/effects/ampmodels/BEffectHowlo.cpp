/*
 * Turns one pedal position into gliding filter settings and runs each channel through a treble
 * lift and a swept resonant section. Positions arrive through SetParameters or, while a pedal
 * buffer is attached, through OnControlPeriod; both end in ApplyPedal, which sets the ramp
 * targets. RenderChannel reads the ramp's lanes and has SectionOf turn them into coefficients with
 * the bilinear constant from ApplyRate, so a rate must be set before rendering.
 */
#include "engine/effects/ampmodels/BEffectHowlo.h"

#include "dsp/Exp2Table.h"

#include <algorithm>
#include <cmath>

using OV::DSP::Pow2Lookup;

void BEffectHowlo::ApplyRate(float sampleRate)
{
    ramp.setTiming(sampleRate, 1);
    // At 48 kHz theta is about 0.224, which gives a K of about 94400, an input gain of 0.814 and
    // an input feedback of 0.628.
    const double theta = 0.5 * double(kPrewarp) / double(sampleRate);
    // Below about 10.8 kHz the prewarp point nears Nyquist and K would turn
    // negative: the plain transform keeps the filter stable there.
    const double k = theta < 1.0 ? double(kPrewarp) * std::cos(theta) / std::sin(theta) : 2.0 * double(sampleRate);
    bilinear = float(k);
    inputGain = float(k / (k + double(kPrewarp)));
    inputFeedback = float((k - double(kPrewarp)) / (k + double(kPrewarp)));
    // The pedal where it was: a file's knob must still be heard after a
    // rate change, with or without a modulation source.
    ApplyPedal(pedal);
}

void BEffectHowlo::SetParameters(float value, bool monoMode)
{
    mono = monoMode;
    parametersChanged = 1;
    ApplyPedal(effect_transfer::Unit(value));
}

void BEffectHowlo::ApplyTransfer(const effect_transfer::PlainValues<BParFXHowlo>& values)
{
    SetParameters(values.values[BParFXHowlo::Pedal], values.block == nullptr || values.block->option592);
}

void BEffectHowlo::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectHowlo&>(other);
    CopyAmpModelState(source);
    pedal = source.pedal;
}

void BEffectHowlo::ApplyPedal(float value)
{
    pedal = value;
    const float v2 = value * value;
    const float heel = value - 1.0f;
    // Lift times share scales the high-passed input: about -0.04 at the heel, a slight treble cut,
    // and about 2.09 at the toe.
    ramp.target[kTrebleLift] = 9.2921f * v2 - 0.2921f;
    ramp.target[kTrebleShare] = 0.23182878f - 2.0f * 0.048911855f * heel * heel * heel * heel;
    ramp.target[kLowLeak] = Pow2Lookup(1031.393f - 153.6096f * v2) - 1.0f;
    ramp.target[kBandGain] = 2.0f * 2.9415f * v2 * v2 + 5.970372f;
    ramp.target[kCentre] = Pow2Lookup(135.84999f * value + 1731.0316f) * 6.2831855f;
    // Q falls from about 9.8 at the heel to 3.2 at the toe.
    ramp.target[kQ] = 1.0f / (0.21074f * value + 0.10227f);
    ramp.target[kOutput] = Pow2Lookup(1137.4288f - 153.6096f * v2) * 0.7545f;
    ramp.request();
}

void BEffectHowlo::OnControlPeriod(int32_t offset)
{
    if (pedalBuffer == nullptr)
        return;
    const float v = pedalBuffer[std::clamp(offset, 0, kProcessFrames - 1) / kControlBlock];
    // A value equal to the current pedal is skipped, so a steady buffer does not request a new
    // glide every period; NaN keeps the last position.
    if (!std::isnan(v) && std::clamp(v, 0.0f, 1.0f) != pedal)
        ApplyPedal(std::clamp(v, 0.0f, 1.0f));
}

void BEffectHowlo::ClearChannels()
{
    for (Channel& c : channels)
        c = Channel{};
}

void BEffectHowlo::FlushChannels()
{
    for (Channel& c : channels) {
        Quad states{c.lastInput, c.highPass, c.band, c.low};
        FlushTiny(states);
        c = {states[0], states[1], states[2], states[3]};
    }
}

BEffectHowlo::Section BEffectHowlo::SectionOf(const LaneValues& lanes) const
{
    // Trapezoidal state-variable section: g = w0 / K is the bilinear
    // transform's tan at the prewarped K, so the sweep never nears Nyquist
    // unstably.
    Section s;
    s.g = std::clamp(lanes[kCentre] / bilinear, 0.0f, 64.0f);
    s.damping = 1.0f / std::max(lanes[kQ], 0.5f);
    s.a1 = 1.0f / (1.0f + s.g * (s.g + s.damping));
    s.a2 = s.g * s.a1;
    s.a3 = s.g * s.a2;
    return s;
}

void BEffectHowlo::RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes)
{
    Channel& c = channels[channel];
    const bool moving = ramp.ramping;
    Section s = SectionOf(lanes);
    for (int32_t i = 0; i < count; ++i) {
        if (moving) {
            AdvanceLanes(lanes);
            s = SectionOf(lanes);
        }
        const float x = CleanInput(in[i]);
        c.highPass = inputGain * (x - c.lastInput) + inputFeedback * c.highPass;
        c.lastInput = x;
        const float u = x + lanes[kTrebleLift] * lanes[kTrebleShare] * c.highPass;
        // v1 and v2 are the band-pass and low-pass outputs, both solved from the old states, so
        // neither state may be updated before both are known. The 2v - state updates are the
        // trapezoidal rule's.
        const float v3 = u - c.low;
        const float v1 = s.a1 * c.band + s.a2 * v3;
        const float v2 = c.low + s.a2 * c.band + s.a3 * v3;
        c.band = 2.0f * v1 - c.band;
        c.low = 2.0f * v2 - c.low;
        out[i] = lanes[kOutput] * (lanes[kBandGain] * v1 + (1.0f + lanes[kLowLeak]) * v2);
    }
}
