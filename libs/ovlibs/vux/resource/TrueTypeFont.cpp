/*
 * Measures and draws characters from a face's rendered coverage maps, tinting them with the given
 * colour. Advances and kerning arrive in 1/64 pixel and go through roundedAdvance to whole pixels.
 * While there is no sized data, widths fall back to cellWidth, kerning is 0 and nothing is drawn.
 */
#include "vux/resource/TrueTypeFont.h"

#include "uia/Picture.h"
#include "uia/PixelBlend.h"
#include "vux/resource/SizedFontData.h"

#include <algorithm>
#include <cmath>

namespace OV::VUX::DETAIL {

// An advance of 464 is 7.25 pixels: rounding 0 takes 6.75 to 7, 1 and 3 take 7.25 to 7, and 2
// takes 7.75 to 8.
int32_t TrueTypeFont::roundedAdvance(int32_t advance, int32_t rounding, int32_t fallback)
{
    const double pixels = double(advance) / 64.0;
    // nearbyint rounds ties to even in the default rounding mode.
    switch (rounding) {
    case 0: return int32_t(std::nearbyint(pixels - 0.5));
    case 1:
    case 3: return int32_t(std::nearbyint(pixels));
    case 2: return int32_t(std::nearbyint(pixels + 0.5));
    default: return fallback;
    }
}

uint32_t TrueTypeFont::blendCoverage(uint32_t destination, uint32_t colour, uint32_t coverage, bool alphaMode)
{
    // Coverage becomes the source's alpha and the colour's own top byte is dropped: 0xFF102030 at
    // coverage 0x80 gives 0x80102030. In alpha mode the result's alpha is the coverage itself, not
    // a blend with what was there.
    const uint32_t source = (colour & 0xFFFFFFu) | coverage << 24;
    if (alphaMode) return (UIA::PixelBlend::fast(destination, source) & 0xFFFFFFu) | coverage << 24;
    return UIA::PixelBlend::over(destination, source);
}

int32_t TrueTypeFont::getCharWidth(uint32_t codePoint)
{
    const Glyph* glyph = sizedData != nullptr ? sizedData->getGlyph(codePoint, renderMode) : nullptr;
    return glyph != nullptr ? roundedAdvance(glyph->advance, widthRounding, cellWidth) : cellWidth;
}

int32_t TrueTypeFont::getKerning(uint32_t first, uint32_t second)
{
    if (!kerning || sizedData == nullptr) return 0;
    // Rounded to the nearest pixel whatever widthRounding says: -40 is -0.625 and becomes -1.
    return roundedAdvance(sizedData->kerning(first, second), 1, 0);
}

void TrueTypeFont::drawChar(uint32_t codePoint, UIA::Picture& picture, int32_t x, int32_t y, uint32_t colour)
{
    if (codePoint == 9 || codePoint == 13 || sizedData == nullptr || picture.pixels() == nullptr) return;
    const Glyph* glyph = sizedData->getGlyph(codePoint, renderMode);
    if (glyph == nullptr || glyph->coverage == nullptr) return;
    // The baseline lies pixelSize below y.
    const int64_t left = int64_t(x) + glyph->left;
    // With y 10, pixelSize 16 and a glyph top of 12, the bitmap starts at 14.
    const int64_t top = int64_t(y) + pixelSize - glyph->top;
    const GP::Rect bounds = picture.drawingBounds();
    const GP::Point origin = picture.origin();
    const int64_t firstRow = std::max<int64_t>(0, bounds.top - top);
    const int64_t lastRow = std::min<int64_t>(glyph->rows, bounds.bottom - top);
    const int64_t firstColumn = std::max<int64_t>(0, bounds.left - left);
    const int64_t lastColumn = std::min<int64_t>(glyph->width, bounds.right - left);
    const bool alphaMode = picture.getAlphaMode();
    for (int64_t row = firstRow; row < lastRow; ++row) {
        // The bounds are in drawing coordinates; adding the origin gives the buffer row, which
        // needs its own range check before it becomes an offset.
        const int64_t py = top + row + origin.y;
        if (py < 0 || py >= picture.height()) continue;
        const uint8_t* coverage = glyph->coverage.get() + row * glyph->pitch;
        uint32_t* line = picture.pixels() + py * picture.width();
        for (int64_t column = firstColumn; column < lastColumn; ++column) {
            const int64_t px = left + column + origin.x;
            const uint32_t a = coverage[column];
            // Uncovered pixels are skipped, since alpha mode would otherwise set their alpha to 0.
            if (a == 0 || px < 0 || px >= picture.width()) continue;
            line[px] = blendCoverage(line[px], colour, a, alphaMode);
        }
    }
}

} // namespace OV::VUX::DETAIL
