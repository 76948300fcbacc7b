#include "vux/core/src/lists/TextCompare.h"

#include "gp/TextEncoding.h"

#include <cwctype>

namespace OV::VUX {

namespace {

char32_t lowerCodePointAt(std::string_view text, size_t& pos)
{
    return static_cast<char32_t>(std::towlower(static_cast<wint_t>(GP::decodeUTF8OrReplacement(text, pos))));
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

int compareUtf8Text(std::string_view a, std::string_view b, bool caseSensitive)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x = GP::decodeUTF8(a, i);
        char32_t y = GP::decodeUTF8(b, j);
        if (!caseSensitive) {
            x = static_cast<char32_t>(std::towupper(static_cast<wint_t>(x)));
            y = static_cast<char32_t>(std::towupper(static_cast<wint_t>(y)));
        }
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace OV::VUX
