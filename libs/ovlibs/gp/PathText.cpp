/*
 * Converts path texts strictly between UTF-8 and UTF-16, and cuts a path text back to its folder.
 * Both conversions walk the input one code point at a time and leave with std::system_error at the
 * first malformed one, so a caller gets a whole result or none. Nothing is kept between calls.
 */
#include "gp/PathText.h"

#include "gp/TextEncoding.h"

#include <system_error>

namespace OV::GP {

namespace {

[[noreturn]] void raise(const char* what)
{
    throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), what);
}

// Decodes one code point starting at i, advancing i; -1 for an invalid sequence
// (overlong forms, surrogates and values past 0x10FFFF included).
int32_t decodeUtf8(const std::string& text, size_t& i)
{
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    int32_t value = 0;
    int32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return -1;
    }
    // A sequence cut off by the end of the text is invalid; testing that here keeps the loop below
    // inside the text.
    if (i + length > text.size())
        return -1;
    for (int k = 1; k < length; ++k) {
        const uint8_t next = byte(i + k);
        if ((next & 0xC0) != 0x80)
            return -1;
        value = (value << 6) | (next & 0x3F);
    }
    // The minimum catches overlong forms: C0 AF decodes to 0x2F, which is below 0x80.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return -1;
    i += length;
    return value;
}


} // namespace

std::u16string utf8ToWidePath(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const int32_t c = decodeUtf8(text, i);
        if (c < 0)
            raise("boost::filesystem::path codecvt to wstring");
        // Values past 16 bits become a surrogate pair: for 0x1F600 the offset is 0xF600, giving
        // 0xD83D and 0xDE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string widePathToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A high surrogate needs a low one right after it; the extra ++i steps over that second
        // half.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                raise("boost::filesystem::path codecvt to string");
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            raise("boost::filesystem::path codecvt to string");
        }
        appendCodePoint(out, static_cast<char32_t>(c));
    }
    return out;
}

std::string parentFolderText(const std::string& text)
{
    if (text.empty())
        return text;
    const size_t end = text.back() == '/' ? text.size() - 1 : text.size();
    // The search starts before a closing slash, so that slash is not taken for the separator; a
    // lone "/" leaves end at 0 and comes back unchanged.
    const size_t separator = end == 0 ? std::string::npos : text.rfind('/', end - 1);
    return separator == std::string::npos ? text : text.substr(0, separator + 1);
}

} // namespace OV::GP
