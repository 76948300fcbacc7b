#pragma once
// Glyphs rendered by FreeType from a shared face, blended into the picture by coverage.

#include "vux/resource/BasicFont.h"

namespace OV::VUX::DETAIL {

class SizedFontData;

class TrueTypeFont : public BasicFont {
public:
    TrueTypeFont() { lineHeight = 0; }

    int32_t getCharWidth(uint32_t codePoint) override;
    // The face's kerning of the pair in whole pixels, while kerning is on.
    int32_t getKerning(uint32_t first, uint32_t second) override;
    void drawChar(uint32_t codePoint, UIA::Picture& picture, int32_t x, int32_t y, uint32_t colour) override;

    // An advance in 26.6 fixed point as whole pixels by rounding mode (ties to even);
    // an unknown mode gives the fallback.
    static int32_t roundedAdvance(int32_t advance, int32_t rounding, int32_t fallback);
    // One coverage value of the colour (its alpha ignored) over a pixel, by the picture's alpha mode.
    static uint32_t blendCoverage(uint32_t destination, uint32_t colour, uint32_t coverage, bool alphaMode);

    int32_t pixelSize = 0;
    SizedFontData* sizedData = nullptr; // owned by the sized font data manager
};

} // namespace OV::VUX::DETAIL
