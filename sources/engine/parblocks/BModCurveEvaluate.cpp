#include "engine/parblocks/BModCurveEvaluate.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace mod_curve_evaluate {

// Curvature is scaled by 16; past this magnitude e^|k| leaves the float range
// and the shape would turn to NaN, so a damaged curvature is held here.
constexpr float kMaxMagnitude = 80.0f;
// Past the last point f leaves 0..1 and the exponent can grow without bound:
// held where e to it is still a normal float.
constexpr float kMaxExponent = 87.0f;

float ShapeExp(float y)
{
    return ModCurveFastExp(std::clamp(y, -kMaxExponent, kMaxExponent));
}

int32_t PointCount(const BModCurve& curve)
{
    return std::clamp(curve.pointCount, 0, BModCurve::kMaxPoints);
}

} // namespace mod_curve_evaluate

float ModCurveFastExp(float y)
{
    const float z = y * 1.442695f;
    const float g = z - std::floor(z);
    const float scaled = (z + 127.0f - 0.33971f * (g - g * g)) * 8388608.0f;
    if (!(scaled >= -2147483648.0f && scaled < 2147483648.0f))
        return -0.0f;
    return std::bit_cast<float>(static_cast<int32_t>(scaled));
}

int32_t FindEnvelopeSegment(const BModCurve& curve, float x)
{
    const int32_t count = mod_curve_evaluate::PointCount(curve);
    if (count == 0 || !(curve.points[0].x <= x))
        return -1;
    const int32_t last = std::max(count - 1, 1);
    int32_t found = 0;
    for (int32_t i = 1; i < last; ++i) {
        if (curve.points[i].x <= x)
            found = i;
    }
    return found;
}

float EvaluateEnvelopeCurve(const BModCurve& curve, float x, BModCurveCache* cache)
{
    const int32_t i = FindEnvelopeSegment(curve, x);
    if (i < 0)
        return 0.0f;
    const BModCurve::Point& from = curve.points[i];
    if (mod_curve_evaluate::PointCount(curve) < 2)
        return from.y;
    const BModCurve::Point& to = curve.points[i + 1];
    const float y = from.y;
    const float dy = to.y - y;
    const float span = to.x - from.x;
    // Two points at one position are a step: past it the curve holds the second value.
    if (!(span > 0.0f))
        return to.y;
    const float f = (x - from.x) / span;

    float k = from.c * 16.0f;
    if (!std::isfinite(k))
        k = 0.0f;
    k = std::clamp(k, -mod_curve_evaluate::kMaxMagnitude, mod_curve_evaluate::kMaxMagnitude);
    if (dy < 0.0f)
        k = -k;
    const float magnitude = std::fabs(k);
    if (magnitude <= 0.01f)
        return y + dy * f;

    float m = 0.0f;
    if (cache != nullptr && cache->magnitude == magnitude) {
        m = cache->exponential;
    } else {
        m = ModCurveFastExp(magnitude);
        if (cache != nullptr) {
            cache->magnitude = magnitude;
            cache->exponential = m;
        }
    }
    const float denominator = m - 1.0f;
    if (!(denominator > 0.0f))
        return y + dy * f;
    if (k > 0.0f)
        return y + dy * (mod_curve_evaluate::ShapeExp(k * f) - 1.0f) / denominator;
    return y + dy * (1.0f - (mod_curve_evaluate::ShapeExp((f - 1.0f) * k) - 1.0f) / denominator);
}

void BuildModTable(const BModCurve& curve, BModTable& table)
{
    BModCurveCache cache;
    for (int32_t j = 0; j < BModTable::kSize; ++j)
        table.values[j] = EvaluateEnvelopeCurve(curve, float(j) / float(BModTable::kSize), &cache);
}
