#pragma once
// Helpers shared by the text conversion files.

#include "gp/TextEncoding.h"
#include "platform/CodePage.h"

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

// UTF-8 to UTF-16 keeping every byte, so that any file name comes back as it was: a
// byte that starts no valid sequence (a stray continuation byte, an overlong form, an
// encoded surrogate, a cut sequence) becomes the lone surrogate U+DC00 + byte.
void appendBytesAsUTF16(std::u16string& out, const char* begin, const char* end);
// The inverse: a lone surrogate U+DC80..U+DCFF gives its byte back; other unpaired
// surrogates are dropped.
void appendUTF16AsBytes(std::string& out, const char16_t* begin, const char16_t* end);

// The platform code page behind one of the library's text encodings; everything
// that is not a code page of its own is UTF-8.
inline platform::CodePage codePageOf(int32_t encoding)
{
    switch (encoding) {
    case kWindows1252:
    case kWindows1252Alt: return platform::CodePage::Windows1252;
    case kSystemAnsi: return platform::CodePage::SystemAnsi;
    case kMacRoman: return platform::CodePage::MacRoman;
    case kUTF7: return platform::CodePage::UTF7;
    default: return platform::CodePage::UTF8;
    }
}

} // namespace OV::GP::detail
