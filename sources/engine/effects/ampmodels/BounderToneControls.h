#pragma once
// The Bounder's knob fits: what Bass, Mid, Treble and Master make of the
// tone stack's branch gains and corners, what PreAmp and the boost switch
// make of the gain network feed, and Presence's shelf and feedback. Plain
// functions of the knobs (0..1); the caller turns the corners in Hz into
// one-pole coefficients at its rate. Evaluated on the configuring thread.

namespace OV::DSP::BOUNDER {

class BounderToneControls {
public:
    struct ToneStack {
        float masterGain = 0.0f;     // B
        float bassLowGain = 0.0f;    // gE
        float trebleLowGain = 0.0f;  // gU
        float bassDirectGain = 0.0f; // gF
        float trebleDirectGain = 0.0f; // gO
        float midBlend = 0.0f;       // A
        float bassHighPassHz = 0.0f;   // f_s
        float bassLowPassHz = 0.0f;    // f_d
        float trebleHighPassHz = 0.0f; // f_m
        float trebleLowPassHz = 0.0f;  // f_v
        float midHz = 0.0f;
        float midDamping = 0.0f;
    };

    struct BoostMix {
        float directInput = 0.0f;
        float brightLow = 0.0f;
        float brightDirect = 0.0f;
    };

    struct Presence {
        float shelfMinusOne = 0.0f;
        float feedbackWeight = 0.0f;
        float cornerHz = 0.0f;
    };

    static ToneStack DesignToneStack(float bass, float mid, float treble, float master);
    static BoostMix DesignBoostMix(bool boost, float preAmp, float inputLevel);
    // The PreAmp pot's taper u, in pieces that meet at 0.1, 0.4, 0.6 and 0.9.
    static float PreAmpTaper(float preAmp);
    static Presence DesignPresence(float presence);
};

} // namespace OV::DSP::BOUNDER
