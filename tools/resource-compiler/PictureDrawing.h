#pragma once
// The drawing steps the picture sets share: blank pictures, filled boxes and
// shapes laid over them with smooth edges.
#include "PngFile.h"

#include <cmath>
#include <cstdint>

namespace picture_drawing {

using testing_support::PngImage;

inline PngImage blankPicture(int width, int height)
{
    PngImage picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(size_t(width) * size_t(height), 0);
    return picture;
}

inline void fill(PngImage& picture, int left, int top, int right, int bottom, uint32_t colour)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)] = colour;
}

// A straight-alpha colour laid over a pixel with the share `coverage` (0..1).
inline void blend(PngImage& picture, int x, int y, uint32_t colour, double coverage)
{
    uint32_t& pixel = picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)];
    const double a = coverage * double(colour >> 24) / 255.0;
    if (a <= 0.0)
        return;
    const double below = double(pixel >> 24) / 255.0;
    const double out = a + below * (1.0 - a);
    uint32_t result = uint32_t(std::lround(out * 255.0)) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double top = double((colour >> shift) & 0xFF);
        const double under = double((pixel >> shift) & 0xFF);
        const double mixed = (top * a + under * below * (1.0 - a)) / out;
        result |= uint32_t(std::lround(mixed)) << shift;
    }
    pixel = result;
}

// Lays the colour over every pixel of the box by the share of its 4 × 4
// sub-samples for which `inside` (x, y in pixels) holds: smooth edges.
template <typename Inside>
inline void coverShape(PngImage& picture, int left, int top, int right, int bottom, uint32_t colour, Inside inside)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0) ? 1 : 0;
            if (hits > 0)
                blend(picture, x, y, colour, hits / 16.0);
        }
}

} // namespace picture_drawing
