#pragma once
// Gain-reduction reading with a console needle's ballistics: a one-pole rise
// and a linear, rate-limited fall. Readings are in decades (1 = 20 dB).

namespace OV::DSP::CSL {

class GRMeter final {
public:
    virtual ~GRMeter() = default;
    virtual void printState() const;
    // Returns the new rise coefficient.
    virtual double setSampleRate(double rate);
    // One sample; returns log10 of the gain as metered (never below 0.1).
    virtual double process(double gain);
    virtual double getCurrentValue() const { return m_fCurrentValue; }

private:
    double m_fCurrentValue = 0.0;
    double m_fGRMeterAlpha = 1.0;
    double m_fGRMeterDelta = 1.0;
};

} // namespace OV::DSP::CSL
