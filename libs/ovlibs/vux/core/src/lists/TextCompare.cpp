#include "vux/core/src/lists/TextCompare.h"

#include "gp/TextEncoding.h"

#include <cwctype>

namespace OV::VUX {

int compareTextNoCase(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto x = static_cast<char32_t>(std::towlower(static_cast<wint_t>(GP::decodeUTF8(a, i))));
        const auto y = static_cast<char32_t>(std::towlower(static_cast<wint_t>(GP::decodeUTF8(b, j))));
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace OV::VUX
