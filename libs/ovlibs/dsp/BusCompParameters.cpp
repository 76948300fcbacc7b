/*
 * Builds the eleven parameter records with two small helpers, one for a plain range and one that
 * adds an eleven-point curve, and hands out a single shared table by const reference.
 */
#include "dsp/BusCompParameters.h"

namespace OV::DSP::CSL {

namespace {

CurveParameter record(double value, double minimum, double maximum)
{
    CurveParameter p;
    p.setRange(minimum, maximum, false);
    p.value = value;
    return p;
}

// The range goes in through record() before the curve is set; both curved records start at value
// 0.5.
CurveParameter curveRecord(const std::array<double, 11>& values, double minimum, double maximum)
{
    CurveParameter p = record(0.5, minimum, maximum);
    p.setCurve(values);
    return p;
}

std::array<CurveParameter, 11> built()
{
    return {
        curveRecord({-18.6, -14.88, -11.16, -7.44, -3.72, 0.0, 3.72, 7.44, 11.16, 14.88, 18.6}, -20.0, 20.0),
        curveRecord({-5.25, -2.625, 0.0, 2.625, 5.25, 7.875, 10.5, 13.125, 15.75, 18.375, 21.0}, -5.0, 20.0),
        record(2.0, 0.0, 5.0), // attack step
        record(2.0, 0.0, 5.0), // release step
        record(2.0, 0.0, 5.0), // ratio step
        record(0.0, 0.0, 1.0), // link
        record(0.0, 0.0, 1.0), // external key
        record(1.0, 0.0, 1.0), // mix
        record(1.0, 0.0, 1.0), // wet level
        record(0.0, 0.0, 1.0), // dry level
        record(1.0, 0.0, 1.0), // meter
    };
}

} // namespace

const std::array<CurveParameter, 11>& busCompParameters()
{
    // A function-local static: the language guarantees one construction even when first calls
    // coincide.
    static const std::array<CurveParameter, 11> table = built();
    return table;
}

} // namespace OV::DSP::CSL
