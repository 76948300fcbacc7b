/*
 * Tracks gain reduction as a positive reading that follows -log10 of the gain, with coefficients
 * that setSampleRate derives for one call of process per sample.
 */
#include "dsp/GRMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace OV::DSP::CSL {

void GRMeter::printState() const
{
    std::printf("m_fCurrentValue = %.17g\nm_fGRMeterAlpha = %.17g\nm_fGRMeterDelta = %.17g\n", m_fCurrentValue,
        m_fGRMeterAlpha, m_fGRMeterDelta);
}

double GRMeter::setSampleRate(double rate)
{
    // The fall covers one decade in 0.3 s; 4.605 is ln 100, so the rise has 1 % left after the
    // same time.
    m_fGRMeterDelta = 3.3333333333333335 / rate;
    m_fGRMeterAlpha = std::exp(-4.605170185988091 * m_fGRMeterDelta);
    return m_fGRMeterAlpha;
}

double GRMeter::process(double gain)
{
    const double r = std::log10(std::max(gain, 0.1));
    const double target = -r;
    if (m_fCurrentValue < target)
        m_fCurrentValue = (1.0 - m_fGRMeterAlpha) * target + m_fGRMeterAlpha * m_fCurrentValue;
    else
        m_fCurrentValue -= std::min(m_fCurrentValue - target, m_fGRMeterDelta);
    return r;
}

} // namespace OV::DSP::CSL
