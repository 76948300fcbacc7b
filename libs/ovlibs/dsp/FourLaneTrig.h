#pragma once
// Four-lane single-precision sine and cosine (the Cephes method: reduction
// by multiples of pi/4 in three parts, then one of two short polynomials).
// The lanes are independent; each is the scalar form exactly.

#include <array>

namespace OV::DSP {

using Lanes4 = std::array<float, 4>;

float sinLane(float x);
float cosLane(float x);
Lanes4 sin4(const Lanes4& x);
Lanes4 cos4(const Lanes4& x);

} // namespace OV::DSP
