/*
 * Splits a text into byte ranges, one per line, and measures text in pixels. A font with a
 * positive line height does the measuring; otherwise each decoded character counts as a fixed
 * width. The layout goes from line feed to line feed, asks how many bytes fit, and then steps back
 * from that cut to a place where a line may break. Offsets count bytes of the whole text, and each
 * line starts where the one before it says the next begins.
 */
#include "vux/core/src/detail/TextLines.h"

#include "gp/TextEncoding.h"
#include "vux/resource/Font.h"

namespace OV::VUX::DETAIL {

namespace {

bool textLinesBreaksBefore(char32_t c)
{
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x4E00 && c <= 0x9FBF);
}

bool textLinesHasGlyphs(const Font* font)
{
    return font != nullptr && font->getLineHeight() > 0;
}

// Bytes that fit by whole characters, at least one character when any is left.
size_t textLinesFitDown(const Font* font, std::string_view text, int32_t width)
{
    size_t fitted = 0;
    if (textLinesHasGlyphs(font)) {
        fitted = static_cast<size_t>(font->fitText(text, width, true));
    } else {
        int32_t used = 0;
        for (size_t pos = 0; pos < text.size() && text[pos] != '\n';) {
            size_t next = pos;
            GP::decodeUTF8OrReplacement(text, next);
            // Width 20 takes two characters (16 pixels); a third would reach 24.
            if (used + TextLines::kPixelsPerCharacter > width) break;
            used += TextLines::kPixelsPerCharacter;
            pos = fitted = next;
        }
    }
    // A width below one character would give 0 bytes here, and the wrapping loop in layout would
    // then never advance.
    if (fitted == 0 && !text.empty() && text[0] != '\n') {
        GP::decodeUTF8OrReplacement(text, fitted);
    }
    return fitted;
}

} // namespace

int32_t TextLines::widthOf(const Font* font, std::string_view text)
{
    if (textLinesHasGlyphs(font)) return font->getTextWidth(text);
    int32_t width = 0;
    for (size_t pos = 0; pos < text.size() && text[pos] != '\n';) {
        GP::decodeUTF8OrReplacement(text, pos);
        width += kPixelsPerCharacter;
    }
    return width;
}

int32_t TextLines::fit(const Font* font, std::string_view text, int32_t width)
{
    if (textLinesHasGlyphs(font)) return font->fitText(text, width, false);
    // Width 12 takes one character, as 8 + 4 reaches 12; width 13 takes two.
    int32_t used = 0;
    size_t pos = 0;
    while (pos < text.size() && text[pos] != '\n') {
        size_t next = pos;
        GP::decodeUTF8OrReplacement(text, next);
        // A character counts when more than half of it lies before the point.
        if (used + kPixelsPerCharacter / 2 >= width) break;
        used += kPixelsPerCharacter;
        pos = next;
    }
    return static_cast<int32_t>(pos);
}

std::vector<TextLine> TextLines::layout(const std::string& text, const Font* font, int32_t width, bool wrap)
{
    std::vector<TextLine> lines;
    const std::string_view all(text);
    size_t start = 0;
    while (true) {
        const size_t feed = all.find('\n', start);
        const size_t lineEnd = feed == std::string_view::npos ? all.size() : feed;
        const bool whole = !wrap || lineEnd == start;
        const size_t cut = whole ? lineEnd : start + textLinesFitDown(font, all.substr(start, lineEnd - start), width);
        if (cut >= lineEnd) {
            // A text that ends in a line feed gets an empty last line: "a\n" gives {0, 1, 2} and
            // {2, 2, 2}.
            if (feed == std::string_view::npos) {
                lines.push_back({int32_t(start), int32_t(lineEnd), int32_t(lineEnd)});
                return lines;
            }
            lines.push_back({int32_t(start), int32_t(feed), int32_t(feed + 1)});
            start = feed + 1;
            continue;
        }
        // Back from the character at the cut to a break opportunity.
        size_t next = cut;
        for (size_t pos = cut;; ) {
            size_t after = pos;
            const char32_t c = GP::decodeUTF8OrReplacement(all, after);
            // The blank stays on the line it ends, even when it is itself the first character that
            // no longer fits: "ab cd" at 16 pixels without a font breaks after byte 3.
            if (c == U' ') {
                next = after;
                break;
            }
            // A break before the line's first character would leave an empty line and no progress.
            if (textLinesBreaksBefore(c) && pos > start) {
                next = pos;
                break;
            }
            if (pos == start) break;
            // Continuation bytes (10xxxxxx) are skipped, so decoding starts at a character's first
            // byte.
            do --pos;
            while (pos > start && (static_cast<unsigned char>(all[pos]) & 0xC0) == 0x80);
        }
        lines.push_back({int32_t(start), int32_t(next), int32_t(next)});
        start = next;
    }
}

} // namespace OV::VUX::DETAIL
