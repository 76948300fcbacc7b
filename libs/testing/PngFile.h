#pragma once
// Golden pictures of the tests: 8-bit RGBA PNG files read and written with
// libpng, pixels as 0xAARRGGBB in rows from the top.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // width × height

    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// False when the file cannot be written.
bool writePng(const std::string& path, const PngImage& image);
// Empty (width 0) when the file is missing or not a PNG; any colour type is
// converted to RGBA.
PngImage readPng(const std::string& path);

// Pixels whose channels differ by more than `tolerance` in any of A, R, G, B.
size_t countDifferentPixels(const PngImage& a, const PngImage& b, int tolerance);
// Where those pixels lie, for a failure message: their bounding box and the
// first one with both colours; empty when none differ.
std::string describeDifferentPixels(const PngImage& a, const PngImage& b, int tolerance);

// The part from (left, top), width × height, as a picture of its own; empty
// while the picture is smaller.
PngImage crop(const PngImage& picture, int left, int top, int width, int height);

} // namespace testing_support
