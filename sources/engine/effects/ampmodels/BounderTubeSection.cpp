/*
 * Turns analog section polynomials into one lane's float coefficients, with the grid current
 * solved in closed form as straight lines on either side of a threshold.
 */
#include "engine/effects/ampmodels/BounderTubeSection.h"

namespace OV::DSP::BOUNDER {

// Coefficients ascend in powers of s, which becomes k(1 - z^-1)/(1 + z^-1); a section's three
// polynomials share one order so the cleared denominators cancel.
TubeSection::Polynomial TubeSection::Bilinear(const Polynomial& p, double k, bool secondOrder)
{
    if (!secondOrder)
        return {p[0] + p[1] * k, p[0] - p[1] * k, 0.0};
    const double k2 = k * k;
    return {p[0] + p[1] * k + p[2] * k2, 2.0 * p[0] - 2.0 * p[2] * k2, p[0] - p[1] * k + p[2] * k2};
}

void TubeSection::Design(int lane, const Prototype& prototype, double k)
{
    DesignTransformed(lane, Bilinear(prototype.denominator, k, prototype.secondOrder),
        Bilinear(prototype.numerator, k, prototype.secondOrder), Bilinear(prototype.grid, k, prototype.secondOrder),
        prototype.conductance, prototype.breakpoint);
}

void TubeSection::DesignTransformed(int lane, const Polynomial& d, const Polynomial& n, const Polynomial& m,
    double conductance, double breakpoint)
{
    const double a0 = d[0];
    // Must be nonzero, like a0. The output lines meet at the threshold: a0 2, m[0] -1, conductance
    // 3 and breakpoint 1 give den 7, threshold 2, output 1 from both and grid current 0.
    const double den = conductance * a0 - m[0];
    feedback1[lane] = float(d[1]);
    feedback2[lane] = float(d[2]);
    inputGain[lane] = float(n[0]);
    forward1[lane] = float(n[1]);
    forward2[lane] = float(n[2]);
    gridFeed1[lane] = float(m[1]);
    gridFeed2[lane] = float(m[2]);
    threshold[lane] = float(a0 * breakpoint);
    lowSlope[lane] = float(1.0 / a0);
    gridSlope[lane] = float(1.0 / den);
    highSlope[lane] = float(conductance / den);
    highOffset[lane] = float(-m[0] * breakpoint / den);
    gridOffset[lane] = float(-a0 * breakpoint / den);
}

} // namespace OV::DSP::BOUNDER
