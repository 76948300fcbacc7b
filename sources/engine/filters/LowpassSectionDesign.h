#pragma once
// The one design of the pole filters' second-order low-pass sections: pole
// pair p of an N-pole Butterworth (ripple 0) or Chebyshev type I (ripple in
// percent) prototype at 1 radian per sample, moved to the z-plane by the
// bilinear transform. Both precisions compute in double. Preparation only:
// it calls library functions.

#include "engine/filters/BFilterChebychev.h"

#include <cstdint>

// p counts 0 .. N/2 - 1; ripples up to 0.0001 % keep the Butterworth poles.
void DesignLowpassSection(int32_t p, int32_t poles, double ripple, BBiquadPrototype<float>& out);
void DesignLowpassSectionDouble(int32_t p, int32_t poles, double ripple, BBiquadPrototype<double>& out);

// The precision of the record, for filters built in both.
inline void DesignLowpassSection(int32_t p, int32_t poles, double ripple, BBiquadPrototype<double>& out)
{
    DesignLowpassSectionDouble(p, poles, ripple, out);
}
