#pragma once
// A user-interface font: a picture strip font, a TrueType face at a pixel size or
// no glyphs at all, with its text, highlight, background and cursor colours.
// Without glyph fonts a font measures 0 and draws nothing. UI thread only.

#include "vux/resource/BasicFont.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace OV::UIA {
class Picture;
}

namespace OV::VUX {

class FontManager;
class PictureManager;

class Font {
public:
    static constexpr int32_t kPictureFont = 0;
    static constexpr int32_t kNoGlyphs = 1;
    static constexpr int32_t kTrueTypeFont = 2;

    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    virtual ~Font();

    // False when the kind is unknown, the TrueType face or the cursor's manager is
    // missing; such a font keeps no glyph fonts.
    bool create(PictureManager* pictures, FontManager* fonts);
    void releaseResources();

    void setKind(int32_t value);
    void setPixelSize(int32_t size);
    void setFontDataIds(uint32_t normal, uint32_t highlight);
    void setStripPictureId(uint32_t id);
    void setHighlightStripPictureId(uint32_t id);
    void setCursorPictureId(uint32_t id);
    void setWidthRounding(int32_t mode);
    // Off unless asked for: the forms are laid out for unkerned text.
    void setKerning(bool on);

    void drawText(UIA::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height,
                  std::string_view text) const;
    void drawHighlightedText(UIA::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height,
                             std::string_view text) const;
    void fillBackground(UIA::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height) const;
    void drawCursor(UIA::Picture& picture, int32_t x, int32_t y) const;
    // Up to the first line feed for a negative length.
    int32_t getTextWidth(std::string_view text, int32_t length = -1) const;
    int32_t getLineHeight() const;
    int32_t fitText(std::string_view text, int32_t width, bool roundDown) const;
    // The end of the text for an x at or left of 0, and without glyphs.
    int32_t findPositionAtX(std::string_view text, int32_t x, bool roundDown) const;

    using PictureRef = DETAIL::ResourceRef<UIA::Picture, PictureManager>;

    int32_t kind = kPictureFont;
    PictureManager* pictureManager = nullptr;
    FontManager* fontManager = nullptr;
    PictureRef stripPicture;
    PictureRef highlightStripPicture;
    uint32_t fontDataId = 1;
    uint32_t highlightFontDataId = 0;
    int32_t pixelSize = 10;
    int32_t widthRounding = 3;
    int32_t renderMode = 3;
    bool kerning = false;
    uint32_t textColour = 0xFF000000;
    uint32_t highlightColour = 0;
    uint32_t backgroundColour = 0xFFFFFFFF;
    uint32_t cursorColour = 0xFF000000;
    PictureRef cursorPicture;
    std::unique_ptr<DETAIL::BasicFont> normalFont;
    std::unique_ptr<DETAIL::BasicFont> highlightFont;

private:
    std::unique_ptr<DETAIL::BasicFont> makeTrueTypeFont(uint32_t dataId) const;
    void recreate();
};

} // namespace OV::VUX
