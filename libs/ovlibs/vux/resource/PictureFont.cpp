/*
 * Works out where each of 256 glyphs sits in a picture strip, then draws by copying rectangles
 * from it. The constructor fills positions and widths once; the other methods only look them up.
 * The strip is not owned and must outlive the font.
 */
#include "vux/resource/PictureFont.h"

#include "uia/Picture.h"

#include <algorithm>
#include <vector>

namespace OV::VUX::DETAIL {

namespace {

constexpr size_t kGlyphCount = 256;
constexpr uint32_t kPictureFontFallback = 63;

uint32_t glyphIndex(uint32_t codePoint)
{
    return codePoint < kGlyphCount ? codePoint : kPictureFontFallback;
}

} // namespace

PictureFont::PictureFont(UIA::Picture& stripPicture) : strip(&stripPicture)
{
    const int32_t width = strip->width();
    std::vector<int32_t> markers;
    for (int32_t x = 0; x < width && strip->pixels() != nullptr; ++x)
        if (strip->pixels()[x] != 0) markers.push_back(x);
    // Any other count, even 255, means fixed cells.
    if (markers.size() == kGlyphCount) {
        fixedWidth = 0;
        lineHeight = strip->height() - 1;
        // Markers at 0, 7 and 12 give glyph 0 a width of 7 and glyph 1 a width of 5; the last
        // glyph runs to the strip's edge.
        for (size_t i = 0; i < kGlyphCount; ++i) {
            positions[i] = i == 0 ? 0 : markers[i];
            const int32_t end = i + 1 < kGlyphCount ? markers[i + 1] : width;
            widths[i] = std::max(1, end - positions[i]);
        }
        return;
    }
    cellWidth = width / int32_t(kGlyphCount);
    lineHeight = strip->height();
    for (size_t i = 0; i < kGlyphCount; ++i) {
        positions[i] = int32_t(i) * cellWidth;
        widths[i] = cellWidth;
    }
    strip->setFrameLayout(2);
    strip->setFrameCount(int32_t(kGlyphCount));
}

int32_t PictureFont::getCharWidth(uint32_t codePoint)
{
    return widths[glyphIndex(codePoint)];
}

void PictureFont::drawChar(uint32_t codePoint, UIA::Picture& picture, int32_t x, int32_t y, uint32_t /*colour*/)
{
    const uint32_t glyph = glyphIndex(codePoint);
    const int32_t width = fixedWidth != 0 ? cellWidth : getCharWidth(glyph);
    // Proportional glyphs are copied from row 1, below the markers, which is also why their
    // lineHeight is one less than the strip's height.
    UIA::Picture::copyPictureRect(picture, x, y, width, lineHeight, *strip, positions[glyph], fixedWidth != 0 ? 0 : 1);
}

} // namespace OV::VUX::DETAIL
