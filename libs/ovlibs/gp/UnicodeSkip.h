#pragma once
// Skip-mode conversion between the Unicode forms, shared by the text conversion files.

#include <boost/locale/utf.hpp>

#include <iterator>
#include <string>

namespace OV::GP::detail {

// Invalid and incomplete sequences and unpaired surrogates are dropped. A broken
// sequence costs only its first unit: decoding resumes right after it, so a valid
// character that follows a broken lead byte or a lone surrogate is kept.
template <typename Out, typename In>
void appendConverted(std::basic_string<Out>& out, const In* begin, const In* end)
{
    namespace utf = boost::locale::utf;
    auto inserter = std::back_inserter(out);
    const In* p = begin;
    while (p != end) {
        const In* const start = p;
        const utf::code_point c = utf::utf_traits<In>::decode(p, end);
        if (c == utf::illegal || c == utf::incomplete) {
            p = start + 1;
            continue;
        }
        utf::utf_traits<Out>::encode(c, inserter);
    }
}

} // namespace OV::GP::detail
