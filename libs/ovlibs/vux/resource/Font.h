#pragma once
// A user-interface font: colours and a face that measures and draws UTF-8
// lines. Without a face a font measures 0 and draws nothing; faces come with
// the font resources.

#include "uia/Picture.h"

#include <cstdint>
#include <string_view>

namespace OV::VUX {

class Font {
public:
    virtual ~Font() = default;

    virtual int32_t getLineHeight() const { return 0; }
    // Up to the first newline.
    virtual int32_t getTextWidth(std::string_view text) const;
    // Bytes of the text whose glyphs fit into the width.
    virtual int32_t countFitting(std::string_view text, int32_t width) const;
    // One line into the box.
    virtual void drawText(UIA::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height,
                          std::string_view text) const;
    virtual void drawTextHighlighted(UIA::Picture& picture, int32_t x, int32_t y, int32_t width,
                                     int32_t height, std::string_view text) const;

    uint32_t textColour = 0xFF000000;
    uint32_t highlightColour = 0xFFFFFFFF;
    uint32_t highlightBackground = 0xFF000080;
};

} // namespace OV::VUX
