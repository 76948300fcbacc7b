#include "vux/core/src/lists/TextCompare.h"

#include "gp/TextEncoding.h"
#include "platform/CaseMapping.h"

#include <cwctype>

namespace OV::VUX {

namespace {

char32_t lowerCodePointAt(std::string_view text, size_t& pos)
{
    return static_cast<char32_t>(std::towlower(static_cast<wint_t>(GP::decodeUTF8OrReplacement(text, pos))));
}

// Past every code point: the place of a byte that is no UTF-8.
constexpr char32_t kUndecodableBase = 0x110000;

// The code point at `pos`, or kUndecodableBase + the byte that starts no
// valid sequence, which is then passed alone.
char32_t rankedUnitAt(std::string_view text, size_t& pos)
{
    const size_t start = pos;
    const char32_t c = GP::decodeUTF8OrReplacement(text, pos);
    if (c != GP::kReplacementCharacter || text.substr(start, pos - start) == "\xEF\xBF\xBD") return c;
    pos = start + 1;
    return kUndecodableBase + static_cast<unsigned char>(text[start]);
}

} // namespace

int compareTextNoCase(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = lowerCodePointAt(a, i);
        const char32_t y = lowerCodePointAt(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int CompareUtf8(std::string_view a, std::string_view b, bool caseSensitive)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x = rankedUnitAt(a, i);
        char32_t y = rankedUnitAt(b, j);
        if (x == y) continue;
        if (!caseSensitive && x < kUndecodableBase && y < kUndecodableBase) {
            x = platform::toUpperCodePoint(x);
            y = platform::toUpperCodePoint(y);
            if (x == y) continue;
        }
        return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace OV::VUX
