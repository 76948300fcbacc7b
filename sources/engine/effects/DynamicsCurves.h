#pragma once
// The level arithmetic the engine's compressor and limiter share: decibels
// as powers of two (6 dB per doubling) through short polynomials instead of
// library calls per sample, and their second-order smoothing low-pass.

#include <cstdint>

namespace dynamics_curves {

// Added to states that feed back, so they never sink into denormals.
inline constexpr float kDenormalGuard = 1e-18f;

// 2^(v / 6.02) with a quadratic for the fraction around the nearest integer.
float DecibelsToGain(float decibels);
// 6.02053 (e + m - 1) for x = m 2^e, 1 <= m < 2; x below 1e-12 counts as 1e-12.
float GainToDecibels(float gain);

// A low-pass biquad of unity gain at 0 Hz and quality 1 / 1.82, designed
// from sine and cosine polynomials; y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2.
// Double precision: with its poles near 1 a single-precision recursion
// settles up to 0.03 dB away from the level it smooths.
struct SmoothingLowPass {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};
// omega in radians per sample, 0..pi.
SmoothingLowPass DesignSmoothingLowPass(double omega);

// The cut-off limits of the smoothing filters at a rate, and their factor.
inline constexpr float kLowestCutoffPerHz = 4.0690105e-5f;
inline constexpr float kHighestCutoffPerHz = 0.47058824f;
inline constexpr float kTwoPi = 6.28319f;

} // namespace dynamics_curves
