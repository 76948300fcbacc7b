/*
 * Turns knob positions into filter corners and gains through fitted polynomials and tapers. No
 * state is kept, so the design functions can be called in any order. Two small helpers send
 * semitone pitches and decibels through one power-of-two table, where 1200 stands for a gain of
 * one and 60 steps make an octave.
 */
#include "engine/effects/ampmodels/BounderToneControls.h"

#include "dsp/Exp2Table.h"

#include <algorithm>

namespace OV::DSP::BOUNDER {

namespace {

// Five table steps per semitone: pitch 69 looks up about 1726.88, which is 440 Hz.
float BounderToneHz(float pitch)
{
    return Pow2Lookup(5.0f * pitch + 1381.8816f);
}

float BounderDbGain(float db)
{
    return Pow2Lookup(9.965784f * db + 1200.0f);
}

} // namespace

BounderToneControls::ToneStack BounderToneControls::DesignToneStack(float a, float b, float t, float master)
{
    ToneStack s;
    // Zero up to Bass 0.3 and one from 0.8, where both pitches below reach 15 and Mid no longer
    // moves the treble high-pass.
    const float c = std::clamp(2.0f * a - 0.6f, 0.0f, 1.0f);
    const float d0 = ((3512.3f - 1511.7f * a) * a - 2636.5f) * a + 946.3f;
    const float d1 = ((2766.8f - 998.45f * a) * a - 2538.9f) * a + 947.65f;
    s.bassLowPassHz = (d1 - d0) * b + d0;
    const float e0 = (((1.4336f * a - 3.0688f) * a + 1.415f) * a + 0.75803f) * a + 0.26767f;
    const float e1 = (((1.1243f * a - 2.4493f) * a + 1.1882f) * a + 0.5478f) * a + 0.40344f;
    const float q = 0.8f * b + 0.1f;
    const float f = (b * q * 0.343576f + 0.0343576f * b + 0.0042947f - (0.8844f * b + 0.11055f)) * q + 0.9992f * b +
                    0.01595f;
    // bassLowGain gets what the direct share f leaves of the blended total, so changing f alone
    // moves level between the two bass gains and keeps their sum.
    const float e = (e1 - e0) * b + e0 - f;
    const float lowPitch = 35.0f - 20.0f * c;
    const float highPitch = 39.0f - 24.0f * c;
    s.trebleHighPassHz = BounderToneHz(lowPitch + (highPitch - lowPitch) * b);
    // A 45.72 dB taper, 0 at Master 0 and 1 at Master 1.
    const float gain = (Pow2Lookup((master - 1.0f) * 455.68048f + 1200.0f) - 0.0051733875f) * 1.0052003f;
    s.masterGain = gain;
    const float u0 = (((1.2364f * b - 3.0531f) * b + 2.3111f) * b - 0.23654f) * b + 0.16086f;
    // The same split for treble: adding the direct gain gives 0.841 * t times a blend from u0 at
    // Bass 0 to 0.631 at Bass 1.
    const float trebleLow = ((0.63095737f - u0) * a + u0 - 1.0f) * 0.84139514f * t;
    const float v = std::min(a, 0.5f);
    s.trebleLowPassHz = ((3140.39f * v - 1847.82f) * v - 507.476f) * v + 469.976f;
    const float w = std::min(1.25f * b, 1.0f);
    const float a3 = (((((120.15f - 42.201f * w) * w - 124.14f) * w + 56.677f) * w - 11.296f) * w + 0.57709f);
    const float a2 = (((((55.338f * w - 156.56f) * w + 161.2f) * w - 73.88f) * w + 14.981f) * w - 0.47557f);
    const float a1 = ((((4.2561f * w - 9.8707f) * w + 8.1957f) * w - 2.8836f) * w - 0.23847f);
    s.midBlend = a3 * a * a * a + a2 * a * a + a1 * a + (0.42032f - 0.16689f * w) * w + 0.28409f;
    // +1 dB on the bass branch, -1.5 dB on the treble branch.
    s.bassLowGain = gain * (1.0f - t) * 1.1220185f * e;
    s.trebleLowGain = gain * trebleLow;
    s.bassDirectGain = gain * (1.0f - t) * 1.1220185f * f;
    s.trebleDirectGain = gain * t * 0.84139514f;
    // Both Mid extremes end near 25.96 Hz at Bass 1, so Mid matters less as Bass rises.
    const float lowBass = 87.30706f - 61.350513f * a;
    s.bassHighPassHz = (69.295654f - 43.339115f * a - lowBass) * b + lowBass;
    s.midHz = 622.25397f - 99.00284f * w;
    s.midDamping = 1.0f / (0.22f - 0.04f * b);
    return s;
}

BounderToneControls::BoostMix BounderToneControls::DesignBoostMix(bool boost, float preAmp, float inputLevel)
{
    BoostMix mix;
    if (!boost) {
        // The bright gains stay zero here; with boost on, directInput stays zero and inputLevel is
        // ignored.
        mix.directInput = inputLevel;
        return mix;
    }
    const float q = 0.9f * preAmp + 0.1f;
    // About -10 dB at PreAmp 0, so g is 0.315 and the bright gains are 0.65 low and 0.30 direct;
    // their sum stays 0.944 at any setting.
    const float db = ((((179.49f * q - 548.95f) * q + 633.8f) * q - 352.38f) * q + 105.46f) * q - 17.633f;
    const float g = BounderDbGain(db);
    // Both at -0.5 dB.
    mix.brightLow = (1.0f - g) * 0.94406086f;
    mix.brightDirect = g * 0.94406086f;
    return mix;
}

// Starts at 0.001 rather than zero and is flat above 0.9; 0.5 gives 0.1515.
float BounderToneControls::PreAmpTaper(float x)
{
    if (x <= 0.1f)
        return 0.09f * x + 0.001f;
    if (x <= 0.4f)
        return 0.24333332f * x - 0.014333333f;
    if (x <= 0.6f)
        return 0.685f * x - 0.191f;
    if (x <= 0.9f)
        return 2.4666667f * x - 1.26f;
    return 0.96f;
}

BounderToneControls::Presence BounderToneControls::DesignPresence(float p)
{
    Presence presence;
    float db = 0.0f;
    // Both slopes give 0.9 dB at 0.8, so the shelf does not jump there.
    if (p > 0.8f)
        db = 2.5f * p - 1.1f;
    else if (p > 0.35f)
        db = 2.0f * p - 0.7f;
    presence.shelfMinusOne = BounderDbGain(db) - 1.0f;
    const float q = 0.8f * p + 0.1f;
    presence.feedbackWeight = ((((28.594f - 14.011f * q) * q - 22.506f) * q + 7.8023f) * q - 1.3704f) * q - 0.12616998f;
    // Holds the corner near 61 Hz below Presence 0.125; the polynomial alone would drop to about 9
    // Hz at 0.
    const float e = std::max(q, 0.2f);
    presence.cornerHz = ((((15734.0f * e - 37019.0f) * e + 33888.0f) * e - 14634.0f) * e + 3046.2f) * e - 179.33f;
    return presence;
}

} // namespace OV::DSP::BOUNDER
