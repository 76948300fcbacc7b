#pragma once
// Conversions into UTF-8, the program's own text form, and the few operations on
// UTF-8 code points. Unicode conversions drop invalid sequences silently, except
// that UTF-16 keeps undecodable bytes as lone surrogates U+DC80..U+DCFF (any file
// name survives a trip through it); the code-point operations decode strictly and
// throw std::out_of_range, except decodeUTF8OrReplacement, which is for showing text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace OV::GP {

// Source and target encodings shared by convertToUTF8 and convertFromUTF8.
enum TextEncoding : int32_t {
    kWindows1252 = 0,
    kSystemAnsi = 1,
    kMacRoman = 2,
    kWindows1252Alt = 3,
    kPercentEncoded = 4,
    kUTF7 = 5,
    kRawUTF8 = 6,
    kUTF8 = 65001,
};

inline constexpr size_t kNulTerminated = static_cast<size_t>(-1);

// Code-page texts end at the count or at their first NUL byte, whichever comes first;
// percent-encoded and raw UTF-8 texts use the count. kNulTerminated counts to the NUL.
std::string convertToUTF8(const char* text, size_t length, int32_t encoding);
// A lone surrogate U+DC80..U+DCFF becomes its byte 0x80..0xFF; other unpaired
// surrogates are dropped.
std::string toUTF8(const std::u16string& text);
std::string toUTF8(const char16_t* text);
std::string toUTF8(const std::u32string& text);
std::string toUTF8(const char32_t* text, size_t count);
std::string wideToUTF8(const char16_t* text);
// Exactly `count` UTF-16 units, zeros included.
std::string wideToUTF8N(const char16_t* text, size_t count);
// The target replaced by the UTF-8 form of the wide text; returns the target.
std::string& assignFromWide(std::string& target, const std::u16string& text);
std::string sanitizeUTF8(const std::string& text);
// With a real count invalid sequences are dropped; a NUL-terminated text (kNulTerminated)
// is appended as it is. A null pointer or zero count appends nothing.
void appendUTF8(std::string& target, const char* bytes, size_t count);
void appendUTF16(std::string& target, const char16_t* text, size_t count);
// The UTF-8 form of one code point; the caller passes a valid one (no surrogate, at most
// 0x10FFFF).
void appendCodePoint(std::string& target, char32_t codePoint);

// The code-point operations below throw std::out_of_range with this text on the
// first invalid UTF-8 sequence.
inline constexpr const char* kInvalidUTF8Message =
    "Invalid UTF-8 sequence encountered while trying to encode UTF-32 character";

// The code point at byte `pos` of the text; `pos` moves past its sequence. Overlong
// forms, surrogates, values above 0x10FFFF and lead bytes 0xF8 to 0xFF are invalid.
char32_t decodeUTF8(std::string_view text, size_t& pos);

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
// The same, never throwing, for text that is only shown, measured or ordered (a
// name from a file, a file name, a script's text may hold any bytes): a byte that
// starts no valid sequence reads as U+FFFD and `pos` moves past that one byte, as
// the text fields and the clipboard replace it. At or past the end: U+FFFD, and
// `pos` stays.
char32_t decodeUTF8OrReplacement(std::string_view text, size_t& pos);

using CodePointFunction = std::function<char32_t(char32_t)>;
// Maps every code point of the byte range [start, start + count) (cut at the end of s)
// through f. In place while the mapped forms keep their UTF-8 lengths; the first one
// that does not makes the rest of the range be rebuilt in a new string. A mapped value
// that is no code point (a surrogate, above 0x10FFFF) keeps the original.
void mapCodePoints(std::string& s, size_t start, size_t count, const CodePointFunction& f);
// The same, never allocating: the walk stops at the first code point whose mapped form
// has another UTF-8 length, leaving it and the rest unchanged. True when the whole
// range was mapped.
bool mapCodePointsInPlace(std::string& s, size_t start, size_t count, const CodePointFunction& f);
size_t utf8MatchLength(const std::string& a, size_t start, const std::string& b, bool caseSensitive);
size_t countChar(const std::string& text, char byte, size_t start);
size_t findText(const std::string& text, const std::string& other, size_t start);
// Compares upper-cased code points; all ones also when either text is not valid UTF-8.
size_t findCaseInsensitive(const std::string& text, const std::string& other, size_t start);
size_t nextToken(const std::string& text, const std::string& delimiters, std::string& token, size_t start,
                 bool skipEmpty);

} // namespace OV::GP
