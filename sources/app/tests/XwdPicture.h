#pragma once
// A window of the test's X server as xwd dumps it, as a picture.

#include "testing/PngFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace app_test {

inline uint32_t BigEndian32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

// An xwd dump of a 24-bit window (ZPixmap, 32 bits a pixel; Xvfb's root
// window comes packed, 24 bits a pixel) as opaque pixels.
inline testing_support::PngImage ReadXwd(const std::string& bytes)
{
    testing_support::PngImage image;
    if (bytes.size() < 100)
        return image;
    const uint32_t headerSize = BigEndian32(bytes, 0);
    const uint32_t format = BigEndian32(bytes, 8);
    const int width = int(BigEndian32(bytes, 16));
    const int height = int(BigEndian32(bytes, 20));
    const uint32_t byteOrder = BigEndian32(bytes, 28);
    const uint32_t bitsPerPixel = BigEndian32(bytes, 44);
    const uint32_t bytesPerLine = BigEndian32(bytes, 48);
    const uint32_t colours = BigEndian32(bytes, 76);
    const size_t pixelsAt = size_t(headerSize) + size_t(colours) * 12;
    const uint32_t pixelBytes = bitsPerPixel / 8;
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || bytesPerLine < uint32_t(width) * pixelBytes ||
        pixelsAt + size_t(bytesPerLine) * size_t(height) > bytes.size())
        return image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * size_t(height));
    // Through raw pointers: the tests build without optimisation, where each
    // checked string index would cost a call for every byte of a 650,000-pixel shot.
    const uint8_t* const dump = reinterpret_cast<const uint8_t*>(bytes.data()) + pixelsAt;
    uint32_t* const pixels = image.pixels.data();
    const bool leastFirst = byteOrder == 0;
    // Most significant first, the colour is the last three bytes.
    const uint32_t high = pixelBytes - 3;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = dump + size_t(y) * bytesPerLine;
        uint32_t* const row = pixels + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x, in += pixelBytes) {
            const uint32_t pixel = leastFirst ? (uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0])
                                              : (uint32_t(in[high]) << 16 | uint32_t(in[high + 1]) << 8 | in[high + 2]);
            row[x] = 0xFF000000u | pixel;
        }
    }
    return image;
}

} // namespace app_test
