#pragma once
// Per-pixel blend rules of the drawing primitives and copies (0xAARRGGBB, straight alpha).

#include <algorithm>
#include <cstdint>

namespace OV::UIA::PixelBlend {

inline uint32_t channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

// Fast rule: weights a and 256 - a; the destination's alpha is not kept.
inline uint32_t fast(uint32_t destination, uint32_t colour)
{
    const uint32_t a = colour >> 24;
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8)
        result |= ((channel(colour, shift) * a + channel(destination, shift) * (256 - a)) >> 8) << shift;
    return result;
}

// Source over destination with straight alpha and rounding.
inline uint32_t over(uint32_t destination, uint32_t colour)
{
    const uint32_t a = colour >> 24;
    const uint32_t da = destination >> 24;
    const uint32_t resultAlpha = a + (da * (255 - a) + 127) / 255;
    if (resultAlpha == 0) return 0;
    uint32_t result = std::min(resultAlpha, 255u) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t value = (channel(colour, shift) * a + resultAlpha / 2 +
                                (channel(destination, shift) * (255 - a) * da + 127) / 255) /
                               resultAlpha;
        result |= std::min(value, 255u) << shift;
    }
    return result;
}

// The drawing primitives' rules 1 to 4.
inline uint32_t blend(uint32_t destination, uint32_t colour, bool fastMode)
{
    const uint32_t a = colour >> 24;
    if (a == 255) return colour;
    if (a == 0) return destination;
    return fastMode ? fast(destination, colour) : over(destination, colour);
}

// Copies with a fast alpha mode weigh by a and 255 - a and keep the source's alpha.
inline uint32_t copyFast(uint32_t destination, uint32_t source)
{
    const uint32_t a = source >> 24;
    if (a == 255) return source;
    if (a == 0) return destination;
    uint32_t result = a << 24;
    for (int shift = 0; shift < 24; shift += 8)
        result |= ((channel(source, shift) * a + channel(destination, shift) * (255 - a)) >> 8) << shift;
    return result;
}

} // namespace OV::UIA::PixelBlend
