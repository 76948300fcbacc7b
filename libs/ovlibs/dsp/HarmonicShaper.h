#pragma once
// The compressor's harmonic saturation: tanh of the input plus a polynomial
// in a band-limited, driven tanh whose terms give the second to fifth
// harmonics at set levels (a Chebyshev sum divided by its slope at 0), with
// the direct part of the even terms removed by a high-pass.

#include "dsp/BiquadSection.h"

namespace OV::DSP::CSL {

class HarmonicShaper {
public:
    HarmonicShaper();

    // Designs both filters for the rate and computes the coefficients.
    void setSampleRate(double rate);
    void clear();
    double process(double x);

    double c2 = 0.0;
    double c3 = 0.0;
    double c4 = 0.0;
    double c5 = 0.0;
    double drive = 1.0;
    double amount = 1.0;
    BiquadSection lowPass;
    BiquadSection highPass;
    bool lowPassOn = true;
    bool highPassOn = true;
};

} // namespace OV::DSP::CSL
