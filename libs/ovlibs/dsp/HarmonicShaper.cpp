/*
 * Sums the plain tanh of the input and a polynomial of its driven, low-passed tanh; the
 * constructor fixes the polynomial, setSampleRate the filters.
 */
#include "dsp/HarmonicShaper.h"

#include <cmath>

namespace OV::DSP::CSL {

namespace {

double shaperLevel(double db) { return std::pow(10.0, db / 20.0); }

} // namespace

HarmonicShaper::HarmonicShaper()
{
    const double h1 = shaperLevel(0.0);
    const double h2 = shaperLevel(-40.0);
    const double h3 = shaperLevel(-45.0);
    const double h4 = shaperLevel(-49.0);
    const double h5 = shaperLevel(-40.0);
    // The third and fourth Chebyshev polynomials enter negated, so the linear parts of the third
    // and fifth add up: 1 + 0.017 + 0.05 = 1.067.
    const double slope = h1 + 3.0 * h3 + 5.0 * h5;
    c2 = (2.0 * h2 + 8.0 * h4) / slope;
    c3 = (-4.0 * h3 - 20.0 * h5) / slope;
    c4 = -8.0 * h4 / slope;
    c5 = 16.0 * h5 / slope;
}

void HarmonicShaper::setSampleRate(double rate)
{
    lowPass.sampleRate = rate;
    highPass.sampleRate = rate;
    lowPass.setLowPass(2205.0, 1.8);
    highPass.setHighPass(5.0, 1.8);
}

void HarmonicShaper::clear()
{
    lowPass.clear();
    highPass.clear();
}

double HarmonicShaper::process(double x)
{
    const double a = std::tanh(x);
    double w = std::tanh(drive * x);
    if (lowPassOn)
        w = lowPass.process(w);
    const double w2 = w * w;
    // No linear or constant term here: the fundamental comes from a.
    double p = w2 * (c2 + w * (c3 + w * (c4 + w * c5)));
    if (highPassOn)
        p = highPass.process(p);
    return a + amount * p;
}

} // namespace OV::DSP::CSL
