#pragma once
// One double-precision second-order section for one channel, with the filter
// designs the console cores use. Coefficients are kept divided by a0.

namespace OV::DSP::CSL {

struct BiquadSection {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double sampleRate = 44100.0;
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;

    double process(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void clear() { x1 = x2 = y1 = y2 = 0.0; }

    // Each design writes the coefficients and leaves the state alone; a
    // frequency of 0 makes the section pass its input unchanged.
    void setHighPass(double frequency, double bandwidthOctaves);
    void setLowPass(double frequency, double bandwidthOctaves);
    void setHighPassFirstOrder(double frequency);
    void setLowShelf(double frequency, double gainDb, double slope);
    void setHighShelf(double frequency, double gainDb, double slope);
    // Peaking designs with a prescribed Nyquist gain: reference gain 1 and a
    // bandwidth gain of half the peak gain in dB.
    void setPeak(double frequency, double gainDb, double q);
    void setPeakIterative(double frequency, double gainDb, double q);

private:
    void setPassThrough();
    void setNormalised(double nb0, double nb1, double nb2, double a0, double na1, double na2);
    void designPeak(double w0, double gainDb, double bandwidthRadians);
};

} // namespace OV::DSP::CSL
