/*
 * Computes sine and cosine one value at a time by folding |x| to a remainder around zero plus an
 * even octant count, whose bits then choose the polynomial and the sign. The sign of x counts only
 * for sine, as cosine is even.
 */
#include "dsp/FourLaneTrig.h"

#include <cmath>
#include <cstdint>

namespace OV::DSP {

namespace {

struct Reduced {
    float y;
    float z;
    int32_t octant;
};

// |x| less the nearest even multiple of pi/4 below it, in three parts so the
// rest keeps its precision.
Reduced reduceLane(float x)
{
    const float ax = std::fabs(x);
    auto j = static_cast<int32_t>(ax * 1.2732395f);
    // Odd counts go up to the next even one, so y can be negative: |x| = 3 gives 3, then 4, and y
    // = 3 - pi, about -0.1416.
    j = (j + 1) & ~1;
    const auto n = static_cast<float>(j);
    const float y = ((ax - n * 0.78515625f) - n * 2.4187565e-4f) - n * 3.774895e-8f;
    return {y, y * y, j};
}

float sinePolynomial(const Reduced& r)
{
    return r.y + r.y * r.z * (-1.6666655e-1f + r.z * (8.332161e-3f + r.z * -1.9515296e-4f));
}

float cosinePolynomial(const Reduced& r)
{
    return 1.0f - 0.5f * r.z + r.z * r.z * (4.1666646e-2f + r.z * (-1.3887316e-3f + r.z * 2.4433157e-5f));
}

} // namespace

float sinLane(float x)
{
    const Reduced r = reduceLane(x);
    float v = (r.octant & 2) != 0 ? cosinePolynomial(r) : sinePolynomial(r);
    if ((r.octant & 4) != 0)
        v = -v;
    return x < 0.0f ? -v : v;
}

float cosLane(float x)
{
    const Reduced r = reduceLane(x);
    // At octant 0, k is -2 with bits 2 and 4 both set, so cos(0) comes out as +1.
    const int32_t k = r.octant - 2;
    const float v = (k & 2) != 0 ? cosinePolynomial(r) : sinePolynomial(r);
    return (k & 4) == 0 ? -v : v;
}

Lanes4 sin4(const Lanes4& x) { return {sinLane(x[0]), sinLane(x[1]), sinLane(x[2]), sinLane(x[3])}; }

Lanes4 cos4(const Lanes4& x) { return {cosLane(x[0]), cosLane(x[1]), cosLane(x[2]), cosLane(x[3])}; }

} // namespace OV::DSP
