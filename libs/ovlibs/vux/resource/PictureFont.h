#pragma once
// Glyphs cut from a picture strip: 256 fixed cells, or proportional glyphs
// between the markers of the strip's top row.

#include "vux/resource/BasicFont.h"

#include <array>

namespace OV::VUX::DETAIL {

class PictureFont : public BasicFont {
public:
    // Reads the layout from the strip; a strip of fixed cells becomes 256 frames side by side.
    explicit PictureFont(UIA::Picture& strip);

    int32_t getCharWidth(uint32_t codePoint) override;
    void drawChar(uint32_t codePoint, UIA::Picture& picture, int32_t x, int32_t y, uint32_t colour) override;

    std::array<int32_t, 256> positions{};
    std::array<int32_t, 256> widths{};
    UIA::Picture* strip;
};

} // namespace OV::VUX::DETAIL
