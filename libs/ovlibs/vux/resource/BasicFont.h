#pragma once
// The glyph source behind a font: measures and draws UTF-8 lines glyph by glyph,
// without shaping. Text may hold any bytes (names come from files and file names):
// a byte that starts no valid sequence is one U+FFFD, which a TrueType face draws
// with its own glyph for it, or its "?" when it has none, and a picture strip as "?".

#include <cstdint>
#include <string_view>

namespace OV::UIA {
class Picture;
}

namespace OV::VUX::DETAIL {

class BasicFont {
public:
    BasicFont() = default;
    BasicFont(const BasicFont&) = delete;
    BasicFont& operator=(const BasicFont&) = delete;
    virtual ~BasicFont() = default;

    virtual int32_t getCharWidth(uint32_t codePoint) { (void)codePoint; return cellWidth; }
    // 0 unless the glyph source kerns and kerning is on.
    virtual int32_t getKerning(uint32_t first, uint32_t second) { (void)first; (void)second; return 0; }
    virtual void drawChar(uint32_t codePoint, UIA::Picture& picture, int32_t x, int32_t y, uint32_t colour) = 0;

    // One line into the rectangle, clipped to it; stops at a line feed or once the width is used.
    void drawText(UIA::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour,
                  std::string_view text);
    void drawText32(UIA::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour,
                    const uint32_t* codePoints, size_t count);
    // A negative length measures to the end or the first line feed; otherwise that many bytes.
    int32_t measure(std::string_view text, int32_t length);
    int32_t measureRange(std::string_view text, size_t length);
    // Bytes of the text that fit; without round down a character more than half inside is taken too.
    int32_t fitText(std::string_view text, int32_t width, bool roundDown);
    // As fitText, except that an x at or left of 0 answers the text's end.
    int32_t findPositionAtX(std::string_view text, int32_t x, bool roundDown);

    int32_t lineHeight = 0;
    int32_t cellWidth = 0;
    uint8_t fixedWidth = 1;
    int32_t widthRounding = 3;
    int32_t renderMode = 3;
    bool kerning = false;

private:
    int32_t advanceOf(uint32_t codePoint) { return fixedWidth != 0 ? cellWidth : getCharWidth(codePoint); }
};

} // namespace OV::VUX::DETAIL
