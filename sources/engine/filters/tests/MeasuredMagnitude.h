#pragma once
// The check of a measured spectrum value against a design magnitude, shared
// by the tests that measure a core's render: tight in dB where the design is
// audible, looser in the deep skirt, and just "very small" below that.

#include "CoreFilterMeasure.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>

namespace measured_magnitude {

inline void ExpectMagnitude(std::complex<double> measured, double model, const std::string& where)
{
    const double m = std::abs(measured);
    if (model > 1e-3)
        EXPECT_NEAR(core_filter_measure::Decibels(m), core_filter_measure::Decibels(model), 0.05) << where;
    else if (model > 1e-5)
        EXPECT_NEAR(core_filter_measure::Decibels(m), core_filter_measure::Decibels(model), 1.0) << where;
    else
        EXPECT_LT(m, 1e-4) << where;
}

} // namespace measured_magnitude
