#include "gp/TextEncoding.h"

#include "gp/TextConversion.h"
#include "gp/TextEncodingDetail.h"
#include "platform/CaseMapping.h"
#include "platform/CodePage.h"

#include <boost/locale/utf.hpp>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace OV::GP {

namespace {

namespace utf = boost::locale::utf;

constexpr size_t kNotFound = static_cast<size_t>(-1);
// Code-page texts up to this many bytes convert through a buffer on the stack.
constexpr size_t kStackUnits = 8192;

bool isCodePoint(utf::code_point c)
{
    return c != utf::illegal && c != utf::incomplete;
}

using detail::appendConverted;

// Drops the invalid sequences of s from byte `from` on, in place.
void dropInvalidUTF8(std::string& s, size_t from)
{
    char* const data = s.data();
    const char* p = data + from;
    const char* const end = data + s.size();
    char* write = data + from;
    while (p != end) {
        const char* const start = p;
        if (!isCodePoint(utf::utf_traits<char>::decode(p, end))) {
            p = start + 1;
            continue;
        }
        if (write != start)
            std::memmove(write, start, static_cast<size_t>(p - start));
        write += p - start;
    }
    s.resize(static_cast<size_t>(write - data));
}

char32_t decodeStrict(std::string_view s, size_t& pos, size_t end)
{
    const char* p = s.data() + pos;
    const utf::code_point c = utf::utf_traits<char>::decode(p, s.data() + end);
    if (!isCodePoint(c))
        throw std::out_of_range(kInvalidUTF8Message);
    pos = static_cast<size_t>(p - s.data());
    return static_cast<char32_t>(c);
}

bool decodeAll(const std::string& s, size_t from, std::vector<char32_t>& codePoints, std::vector<size_t>* offsets)
{
    const char* p = s.data() + from;
    const char* const end = s.data() + s.size();
    while (p != end) {
        if (offsets != nullptr)
            offsets->push_back(static_cast<size_t>(p - s.data()));
        const utf::code_point c = utf::utf_traits<char>::decode(p, end);
        if (!isCodePoint(c))
            return false;
        codePoints.push_back(static_cast<char32_t>(c));
    }
    return true;
}

bool isValidCodePoint(char32_t c)
{
    return utf::is_valid_codepoint(c);
}

int utf8Width(char32_t c)
{
    return utf::utf_traits<char>::width(c);
}

// The single-character upper case of the wide-character world: only the basic plane.
char32_t upperCaseBMP(char32_t c)
{
    return c <= 0xFFFF ? platform::toUpperCodePoint(c) : c;
}

size_t rangeEnd(const std::string& s, size_t start, size_t count)
{
    if (start >= s.size())
        return start;
    return count > s.size() - start ? s.size() : start + count;
}

char32_t mapped(const CodePointFunction& f, char32_t c)
{
    const char32_t result = f(c);
    return isValidCodePoint(result) ? result : c;
}

// Overwrites code points in place from pos while their mapped forms keep their widths.
// Leaves pos at the first code point that would change width; true when it reached end.
bool mapInPlace(std::string& s, size_t& pos, size_t end, const CodePointFunction& f)
{
    while (pos < end) {
        size_t next = pos;
        const char32_t c = decodeStrict(s, next, end);
        const char32_t m = mapped(f, c);
        if (utf8Width(m) != static_cast<int>(next - pos))
            return false;
        if (m != c)
            utf::utf_traits<char>::encode(m, s.data() + pos);
        pos = next;
    }
    return true;
}

void appendPercentDecoded(std::string& result, const char* text, size_t length)
{
    const size_t from = result.size();
    result.reserve(from + length);
    for (size_t i = 0; i < length;) {
        uint8_t high = 0;
        uint8_t low = 0;
        if (text[i] == '%' && length - i > 2 && hexDigitValue(static_cast<unsigned char>(text[i + 1]), high) &&
            hexDigitValue(static_cast<unsigned char>(text[i + 2]), low)) {
            result.push_back(static_cast<char>(high << 4 | low));
            i += 3;
        } else {
            result.push_back(text[i]);
            ++i;
        }
    }
    dropInvalidUTF8(result, from);
}

void appendFromCodePage(std::string& result, const char* text, size_t length, platform::CodePage codePage)
{
    char16_t stackUnits[kStackUnits];
    std::unique_ptr<char16_t[]> heapUnits;
    char16_t* units = stackUnits;
    if (length > kStackUnits) {
        heapUnits = std::make_unique<char16_t[]>(length);
        units = heapUnits.get();
    }
    const size_t count = platform::decodeCodePage(codePage, text, length, units);
    appendUTF16(result, units, count);
}

} // namespace

namespace detail {

namespace {
constexpr char16_t kByteEscapeBase = 0xDC00;
constexpr char16_t kFirstByteEscape = 0xDC80;
constexpr char16_t kLastByteEscape = 0xDCFF;
} // namespace

void appendBytesAsUTF16(std::u16string& out, const char* begin, const char* end)
{
    auto inserter = std::back_inserter(out);
    const char* p = begin;
    while (p != end) {
        const char* const start = p;
        const utf::code_point c = utf::utf_traits<char>::decode(p, end);
        if (isCodePoint(c)) {
            utf::utf_traits<char16_t>::encode(c, inserter);
            continue;
        }
        // Bytes below 0x80 always decode, so the escape stays in U+DC80..U+DCFF.
        out.push_back(static_cast<char16_t>(kByteEscapeBase + static_cast<unsigned char>(*start)));
        p = start + 1;
    }
}

void appendUTF16AsBytes(std::string& out, const char16_t* begin, const char16_t* end)
{
    auto inserter = std::back_inserter(out);
    const char16_t* p = begin;
    while (p != end) {
        const char16_t* const start = p;
        const utf::code_point c = utf::utf_traits<char16_t>::decode(p, end);
        if (isCodePoint(c)) {
            utf::utf_traits<char>::encode(c, inserter);
            continue;
        }
        if (*start >= kFirstByteEscape && *start <= kLastByteEscape)
            out.push_back(static_cast<char>(*start - kByteEscapeBase));
        p = start + 1;
    }
}

} // namespace detail

std::string convertToUTF8(const char* text, size_t length, int32_t encoding)
{
    std::string result;
    if (text == nullptr || length == 0)
        return result;
    if (length == kNulTerminated)
        length = std::strlen(text);

    switch (encoding) {
    case kRawUTF8:
        appendUTF8(result, text, length);
        break;
    case kPercentEncoded:
        appendPercentDecoded(result, text, length);
        break;
    case kWindows1252:
    case kWindows1252Alt:
    case kSystemAnsi:
    case kMacRoman:
    case kUTF7:
        appendFromCodePage(result, text, strnlen(text, length), detail::codePageOf(encoding));
        break;
    default:
        appendUTF8(result, text, strnlen(text, length));
        break;
    }
    return result;
}

std::string toUTF8(const std::u16string& text)
{
    std::string result;
    detail::appendUTF16AsBytes(result, text.data(), text.data() + text.size());
    return result;
}

std::string toUTF8(const char16_t* text)
{
    std::string result;
    appendUTF16(result, text, kNulTerminated);
    return result;
}

std::string toUTF8(const std::u32string& text)
{
    return toUTF8(text.data(), text.size());
}

std::string toUTF8(const char32_t* text, size_t count)
{
    std::string result;
    if (text != nullptr)
        appendConverted(result, text, text + count);
    return result;
}

std::string wideToUTF8(const char16_t* text)
{
    return toUTF8(text);
}

std::string wideToUTF8N(const char16_t* text, size_t count)
{
    return text == nullptr ? std::string() : toUTF8(std::u16string(text, count));
}

std::string& assignFromWide(std::string& target, const std::u16string& text)
{
    target = toUTF8(text);
    return target;
}

std::string sanitizeUTF8(const std::string& text)
{
    std::string result = text;
    dropInvalidUTF8(result, 0);
    return result;
}

void appendCodePoint(std::string& target, char32_t codePoint)
{
    boost::locale::utf::utf_traits<char>::encode(static_cast<boost::locale::utf::code_point>(codePoint),
                                                 std::back_inserter(target));
}

void appendUTF8(std::string& target, const char* bytes, size_t count)
{
    if (bytes == nullptr || count == 0)
        return;
    if (count == kNulTerminated) {
        target.append(bytes);
        return;
    }
    const size_t from = target.size();
    target.append(bytes, count);
    dropInvalidUTF8(target, from);
}

void appendUTF16(std::string& target, const char16_t* text, size_t count)
{
    if (text == nullptr || count == 0)
        return;
    if (count == kNulTerminated)
        count = std::char_traits<char16_t>::length(text);
    detail::appendUTF16AsBytes(target, text, text + count);
}

char32_t decodeUTF8(std::string_view text, size_t& pos)
{
    if (pos >= text.size())
        throw std::out_of_range(kInvalidUTF8Message);
    return decodeStrict(text, pos, text.size());
}

char32_t decodeUTF8OrReplacement(std::string_view text, size_t& pos)
{
    if (pos >= text.size())
        return kReplacementCharacter;
    const char* p = text.data() + pos;
    const utf::code_point c = utf::utf_traits<char>::decode(p, text.data() + text.size());
    if (!isCodePoint(c)) {
        ++pos;
        return kReplacementCharacter;
    }
    pos = static_cast<size_t>(p - text.data());
    return static_cast<char32_t>(c);
}

void mapCodePoints(std::string& s, size_t start, size_t count, const CodePointFunction& f)
{
    const size_t end = rangeEnd(s, start, count);
    size_t pos = start;
    if (mapInPlace(s, pos, end, f))
        return;

    std::string rebuilt(s, 0, pos);
    rebuilt.reserve(s.size() + 16);
    auto inserter = std::back_inserter(rebuilt);
    while (pos < end)
        utf::utf_traits<char>::encode(mapped(f, decodeStrict(s, pos, end)), inserter);
    rebuilt.append(s, end, std::string::npos);
    s = std::move(rebuilt);
}

bool mapCodePointsInPlace(std::string& s, size_t start, size_t count, const CodePointFunction& f)
{
    size_t pos = start;
    return mapInPlace(s, pos, rangeEnd(s, start, count), f);
}

size_t utf8MatchLength(const std::string& a, size_t start, const std::string& b, bool caseSensitive)
{
    size_t posA = start;
    size_t posB = 0;
    while (posA < a.size() && posB < b.size()) {
        size_t nextA = posA;
        size_t nextB = posB;
        char32_t codeA = decodeStrict(a, nextA, a.size());
        char32_t codeB = decodeStrict(b, nextB, b.size());
        if (!caseSensitive) {
            codeA = upperCaseBMP(codeA);
            codeB = upperCaseBMP(codeB);
        }
        if (codeA != codeB)
            break;
        posA = nextA;
        posB = nextB;
    }
    return posA > start ? posA - start : 0;
}

size_t countChar(const std::string& text, char byte, size_t start)
{
    size_t count = 0;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] == byte)
            ++count;
    return count;
}

size_t findText(const std::string& text, const std::string& other, size_t start)
{
    return text.find(other, start);
}

size_t findCaseInsensitive(const std::string& text, const std::string& other, size_t start)
{
    if (start > text.size())
        return kNotFound;
    std::vector<char32_t> needle;
    std::vector<char32_t> haystack;
    std::vector<size_t> offsets;
    if (!decodeAll(other, 0, needle, nullptr) || !decodeAll(text, start, haystack, &offsets))
        return kNotFound;
    if (needle.empty())
        return start;
    for (char32_t& c : needle)
        c = upperCaseBMP(c);
    for (char32_t& c : haystack)
        c = upperCaseBMP(c);
    for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
        if (std::equal(needle.begin(), needle.end(), haystack.begin() + static_cast<std::ptrdiff_t>(i)))
            return offsets[i];
    return kNotFound;
}

size_t nextToken(const std::string& text, const std::string& delimiters, std::string& token, size_t start,
                 bool skipEmpty)
{
    token.clear();
    for (;;) {
        if (start >= text.size())
            return kNotFound;
        const size_t delimiter = text.find_first_of(delimiters, start);
        if (delimiter != start) {
            token.assign(text, start, delimiter == std::string::npos ? std::string::npos : delimiter - start);
            return delimiter;
        }
        if (!skipEmpty)
            return delimiter;
        start = delimiter + 1;
    }
}

} // namespace OV::GP
