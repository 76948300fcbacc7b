#pragma once
// 20 log10(v) for positive v from the float's exponent and a quadratic in its
// mantissa: exact at powers of two, within 0.05 dB elsewhere.

#include <bit>
#include <cstdint>

namespace ov::dsp {

inline float fast_db(float v)
{
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    const float exponent = float(int32_t((bits >> 23) & 0xFFu) - 127);
    const float mantissa = std::bit_cast<float>((bits & 0x807FFFFFu) | 0x3F800000u) - 1.0f;
    return 20.0f * 0.30103f * (exponent + mantissa * (1.34625f - 0.346247f * mantissa));
}

} // namespace ov::dsp
