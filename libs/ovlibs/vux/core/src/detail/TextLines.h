#pragma once
// Where the lines of a multi-line text begin and end. A line breaks after a
// line feed, and, when wrapping, at the last blank that still fits or before a
// kana or CJK character; a word longer than the line breaks where it must.
// Without a font every character is 8 pixels wide. A byte that starts no valid
// UTF-8 sequence is a character of its own, as the fonts draw it (U+FFFD).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OV::VUX {
class Font;
}

namespace OV::VUX::DETAIL {

struct TextLine {
    int32_t start = 0;
    // The end of what is drawn: before the line feed that ends the line.
    int32_t end = 0;
    // Where the next line starts.
    int32_t next = 0;
    bool wrapped() const { return end == next; }
    bool operator==(const TextLine&) const = default;
};

class TextLines {
public:
    static constexpr int32_t kPixelsPerCharacter = 8;

    // At least one line, also for an empty text.
    static std::vector<TextLine> layout(const std::string& text, const Font* font, int32_t width, bool wrap);

    // Measuring as the layout does.
    static int32_t widthOf(const Font* font, std::string_view text);
    // Bytes of the text that fit into the width, to the nearest character
    // boundary, never past a line feed.
    static int32_t fit(const Font* font, std::string_view text, int32_t width);
};

} // namespace OV::VUX::DETAIL
