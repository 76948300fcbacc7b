#include "tslibs/attributedb/TextFold.h"

#include "gp/TextEncoding.h"
#include "platform/CaseMapping.h"

#include <stdexcept>

namespace OV::DB {

namespace {

void appendCodePoint(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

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
            const bool valid = upper < 0x110000 && (upper < 0xD800 || upper > 0xDFFF);
            appendCodePoint(out, valid ? upper : c);
        } catch (const std::out_of_range&) {
            out += text[start];
            pos = start + 1;
        }
    }
    return out;
}

} // namespace OV::DB
