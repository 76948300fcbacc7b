/*
 * Upper-cases text in one pass: ASCII bytes are mapped directly, while longer sequences are
 * decoded, mapped and encoded again.
 */
#include "tslibs/attributedb/TextFold.h"

#include "gp/TextEncoding.h"
#include "platform/CaseMapping.h"

#include <stdexcept>

namespace OV::DB {

namespace {


} // namespace

std::string foldUpper(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
            ++pos;
            continue;
        }
        const size_t start = pos;
        try {
            const char32_t c = GP::decodeUTF8(text, pos);
            const char32_t upper = platform::toUpperCodePoint(c);
            // A mapping to a surrogate or beyond 0x10FFFF cannot be encoded, so the original
            // character is kept.
            const bool valid = upper < 0x110000 && (upper < 0xD800 || upper > 0xDFFF);
            GP::appendCodePoint(out, valid ? upper : c);
        } catch (const std::out_of_range&) {
            out += text[start];
            // Resumes one byte after the start, wherever the failed decoding left pos.
            pos = start + 1;
        }
    }
    return out;
}

} // namespace OV::DB
