/*
 * Measures, fits and draws one line by walking its characters and adding kerning and width to a
 * running advance. The walks must stay in step, or text would be drawn at other positions than
 * those measured and fitted. Widths, kerning and glyphs come from virtual methods, so a glyph
 * source supplies only these.
 */
#include "vux/resource/BasicFont.h"

#include "gp/TextEncoding.h"
#include "uia/Picture.h"

namespace OV::VUX::DETAIL {

namespace {

constexpr uint32_t kLineFeed = 10;

} // namespace

void BasicFont::drawText(UIA::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour,
                         std::string_view text)
{
    if (text.empty() || width <= 0 || height <= 0) return;
    // The clip lasts until the function returns. With a width of 25 and cells of 10 the third
    // character starts at 20 and is cut at 25; the advance of 30 then ends the loop.
    UIA::PictureStateGuard guard(picture, GP::Rect{x, y, x + width, y + height});
    int32_t advance = 0;
    uint32_t previous = 0;
    for (size_t pos = 0; pos < text.size() && advance < width;) {
        // Decoding moves pos past the character, which is why the loop has no step of its own.
        const uint32_t c = GP::decodeUTF8OrReplacement(text, pos);
        if (c == kLineFeed) break;
        // 0 stands for no character yet, so the first one is not kerned; neither is one that
        // follows a U+0000 in the text.
        if (previous != 0) advance += getKerning(previous, c);
        drawChar(c, picture, x + advance, y, colour);
        advance += advanceOf(c);
        previous = c;
    }
}

void BasicFont::drawText32(UIA::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height,
                           uint32_t colour, const uint32_t* codePoints, size_t count)
{
    if (codePoints == nullptr || count == 0 || width <= 0 || height <= 0) return;
    UIA::PictureStateGuard guard(picture, GP::Rect{x, y, x + width, y + height});
    int32_t advance = 0;
    for (size_t i = 0; i < count && advance < width; ++i) {
        if (codePoints[i] == kLineFeed) break;
        if (i > 0) advance += getKerning(codePoints[i - 1], codePoints[i]);
        drawChar(codePoints[i], picture, x + advance, y, colour);
        advance += advanceOf(codePoints[i]);
    }
}

int32_t BasicFont::measure(std::string_view text, int32_t length)
{
    return measureRange(text, length < 0 ? text.size() : std::min(text.size(), size_t(length)));
}

int32_t BasicFont::measureRange(std::string_view text, size_t length)
{
    // The cut may fall inside a multi-byte character; what is left of it is then measured as
    // replacement characters.
    text = text.substr(0, length);
    int32_t advance = 0;
    uint32_t previous = 0;
    for (size_t pos = 0; pos < text.size();) {
        const uint32_t c = GP::decodeUTF8OrReplacement(text, pos);
        if (c == kLineFeed) break;
        if (previous != 0) advance += getKerning(previous, c);
        advance += advanceOf(c);
        previous = c;
    }
    return advance;
}

int32_t BasicFont::fitText(std::string_view text, int32_t width, bool roundDown)
{
    if (width < 1) return 0;
    int32_t advance = 0;
    uint32_t previous = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // Decoding advances a copy, so that pos stays before a character that turns out not to
        // fit.
        size_t next = pos;
        const uint32_t c = GP::decodeUTF8OrReplacement(text, next);
        if (c == kLineFeed) break;
        // The kerning moves the character's left edge.
        if (previous != 0) advance += getKerning(previous, c);
        const int32_t charWidth = advanceOf(c);
        if (advance + charWidth > width) {
            // With cells of 10, a width of 26 takes the third character, as 4 outside is less than
            // 6 inside. A width of 25 leaves it out, since 5 is not less than 5.
            if (!roundDown && advance + charWidth - width < width - advance) pos = next;
            break;
        }
        advance += charWidth;
        pos = next;
        previous = c;
    }
    // A byte offset, not a character count; it falls between characters or at the line feed.
    return int32_t(pos);
}

int32_t BasicFont::findPositionAtX(std::string_view text, int32_t x, bool roundDown)
{
    return x <= 0 ? int32_t(text.size()) : fitText(text, x, roundDown);
}

} // namespace OV::VUX::DETAIL
