#include "gp/TextConversion.h"

#include "platform/CaseMapping.h"
#include "platform/CodePage.h"

#include "gp/TextEncodingDetail.h"

#include <algorithm>
#include <cstring>

namespace OV::GP {

namespace {

// UTF-7 would spell "%" as "+ACU-"; texts of this program keep it plain (it starts
// percent escapes). Encoding the parts between the signs keeps every "%" literal.
std::string encodeUTF7KeepingPercent(const std::u16string& text)
{
    std::string result;
    size_t from = 0;
    for (;;) {
        const size_t percent = text.find(u'%', from);
        const size_t end = percent == std::u16string::npos ? text.size() : percent;
        result += platform::encodeCodePage(platform::CodePage::UTF7, text.data() + from, end - from, nullptr);
        if (percent == std::u16string::npos)
            return result;
        result.push_back('%');
        from = percent + 1;
    }
}

char32_t upperBMP(char32_t c)
{
    return c < 0x10000 ? platform::toUpperCodePoint(c) : c;
}

char32_t lowerBMP(char32_t c)
{
    return c < 0x10000 ? platform::toLowerCodePoint(c) : c;
}

} // namespace

std::string convertFromUTF8(const char* text, size_t length, int32_t encoding, bool* replacedCharacters)
{
    if (replacedCharacters != nullptr)
        *replacedCharacters = false;
    if (text == nullptr || length == 0)
        return {};
    if (length == kNulTerminated)
        length = std::strlen(text);
    if (encoding == kRawUTF8)
        return std::string(text, length);

    const std::string_view utf8(text, strnlen(text, length));
    const platform::CodePage codePage = detail::codePageOf(encoding);
    if (codePage == platform::CodePage::UTF8)
        return sanitizeUTF8(std::string(utf8));

    std::u16string wide;
    detail::appendConverted(wide, utf8.data(), utf8.data() + utf8.size());
    if (codePage == platform::CodePage::UTF7)
        return encodeUTF7KeepingPercent(wide);
    return platform::encodeCodePage(codePage, wide.data(), wide.size(), replacedCharacters);
}

std::string toASCII(const std::string& text)
{
    for (char c : text)
        if (c == 0 || static_cast<unsigned char>(c) >= 0x80)
            return {};
    return text;
}

std::string toASCII(const char* text)
{
    if (text == nullptr)
        return {};
    for (const char* p = text; *p != 0; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return {};
    return text;
}

void toUpperUTF8(std::string& text)
{
    mapCodePointsInPlace(text, 0, text.size(), upperBMP);
}

void toUpperUTF8(std::string& text, size_t start, size_t count)
{
    mapCodePointsInPlace(text, start, count, upperBMP);
}

void toLowerUTF8(std::string& text)
{
    mapCodePointsInPlace(text, 0, text.size(), lowerBMP);
}

std::u16string utf8ToWide(const std::string& text)
{
    std::u16string result;
    detail::appendBytesAsUTF16(result, text.data(), text.data() + text.size());
    return result;
}

std::u16string utf8ToWide(const char* text)
{
    std::u16string result;
    if (text != nullptr)
        detail::appendBytesAsUTF16(result, text, text + std::strlen(text));
    return result;
}

bool hexDigitValue(char32_t character, uint8_t& value)
{
    if (character >= U'0' && character <= U'9')
        value = static_cast<uint8_t>(character - U'0');
    else if (character >= U'A' && character <= U'F')
        value = static_cast<uint8_t>(character - U'A' + 10);
    else if (character >= U'a' && character <= U'f')
        value = static_cast<uint8_t>(character - U'a' + 10);
    else
        return false;
    return true;
}

std::string uuidToString(std::span<const uint8_t, 16> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

void replaceChar(std::string& text, char character, char replacement)
{
    for (char& c : text)
        if (c == character)
            c = replacement;
}

void replaceCharWithText(std::string& text, char character, const std::string& replacement)
{
    if (replacement.empty()) {
        std::erase(text, character);
        return;
    }
    for (size_t pos = text.find(character); pos != std::string::npos;
         pos = text.find(character, pos + replacement.size()))
        text.replace(pos, 1, replacement);
}

void replaceAll(std::string& text, const std::string& search, const std::string& replacement)
{
    if (search.empty())
        return;
    for (size_t pos = text.find(search); pos != std::string::npos;
         pos = text.find(search, pos + replacement.size()))
        text.replace(pos, search.size(), replacement);
}

std::string whitespaceSet(bool lineBreaks, bool tabs)
{
    std::string set = " ";
    if (lineBreaks)
        set += "\n\f\r\x1C\x1D\x1E\x1F";
    if (tabs)
        set += "\t\v";
    return set;
}

void trimWhitespace(std::string& text, bool lineBreaks, bool tabs, bool leading, bool trailing)
{
    const std::string set = whitespaceSet(lineBreaks, tabs);
    if (trailing) {
        const size_t last = text.find_last_not_of(set);
        text.erase(last == std::string::npos ? 0 : last + 1);
    }
    if (leading)
        text.erase(0, std::min(text.find_first_not_of(set), text.size()));
}

} // namespace OV::GP
