/*
 * Shapes samples with a saturating curve, either directly or as the difference quotient of its
 * integral, which reduces aliasing. The constructor solves for the sine weights, then measures the
 * two constants the integral needs. The anti-aliased path remembers the last input and its
 * integral, so an instance serves one signal, fed in order.
 */
#include "dsp/echora/AntiderivativeShaper.h"

#include "dsp/echora/ColourStageHelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

constexpr float kShaperPi = std::numbers::pi_v<float>;

} // namespace

AntiderivativeShaper::AntiderivativeShaper()
{
    // Signed odd powers of k = 1..4: the slope is 1 at 0 after the gain and
    // the first, third, fifth and seventh derivatives vanish at +-1.
    const Matrix4x4 design{{{1.0f, 1.0f, 1.0f, 1.0f},
                            {-2.0f, -8.0f, -32.0f, -128.0f},
                            {3.0f, 27.0f, 243.0f, 2187.0f},
                            {-4.0f, -64.0f, -1024.0f, -16384.0f}}};
    Matrix4x4 inverse{};
    invert4x4(design, inverse);
    // Dividing by pi cancels the pi that differentiating sin(k pi u) brings out.
    for (int k = 0; k < 4; ++k)
        weights_[static_cast<std::size_t>(k)] = inverse[0][static_cast<std::size_t>(k)] / kShaperPi;
    // antiderivative subtracts offset_, so it must be zero while the raw value at 0 is measured;
    // edge_ comes last because it must include the offset.
    offset_ = 0.0f;
    offset_ = antiderivative(0.0f);
    edge_ = antiderivative(1.0f);
}

float AntiderivativeShaper::curve(float u) const
{
    if (u >= 1.0f)
        return 1.0f;
    if (u <= -1.0f)
        return -1.0f;
    float y = u;
    for (int k = 0; k < 4; ++k)
        y += weights_[static_cast<std::size_t>(k)] * std::sin(static_cast<float>(k + 1) * kShaperPi * u);
    return y;
}

float AntiderivativeShaper::antiderivative(float u) const
{
    // The curve is +-1 out here, so its integral grows as |u|; edge_ - 1 makes both branches meet
    // at |u| = 1.
    if (std::fabs(u) > 1.0f)
        return std::fabs(u) + (edge_ - 1.0f);
    float y = 0.5f * u * u;
    for (int k = 0; k < 4; ++k) {
        const float w = static_cast<float>(k + 1) * kShaperPi;
        y -= weights_[static_cast<std::size_t>(k)] / w * std::cos(w * u);
    }
    return y - offset_;
}

float AntiderivativeShaper::antialiased(float x)
{
    const float u = x * kInputGain;
    const float integral = antiderivative(u);
    float y;
    // For nearly equal inputs the quotient would divide rounding noise by almost zero, so the
    // curve itself stands in.
    if (std::fabs(static_cast<double>(u) - static_cast<double>(previousInput_)) >= 0.0001)
        y = (integral - previousIntegral_) / (u - previousInput_);
    else
        y = curve(std::clamp(u, -1.0f, 1.0f));
    previousInput_ = u;
    previousIntegral_ = integral;
    return y;
}

void AntiderivativeShaper::clear()
{
    previousInput_ = 0.0f;
    previousIntegral_ = 0.0f;
}

} // namespace OV::DSP
