#pragma once
// The tape core's saturation curve: T[i] = curve(i / 1395.1892), rising from 0
// with slope 1 to exactly 1.0 from entry 4095 on.

namespace OV::TESSAROFX {

inline constexpr int kTapeSaturationCurveSize = 4098;
extern const double tapeSaturationCurve[kTapeSaturationCurveSize];

} // namespace OV::TESSAROFX
