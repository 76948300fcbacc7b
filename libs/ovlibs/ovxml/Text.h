#pragma once
// UTF-8 texts in, Xerces' UTF-16 texts out, and back; decimal numbers.

#include <cstddef>
#include <cstdint>
#include <string>

#include <xercesc/util/XercesDefs.hpp>

namespace ovxml {

std::u16string toXmlText(const std::string& utf8);
inline std::basic_string<XMLCh> toXml(const std::string& utf8)
{
    const std::u16string text = toXmlText(utf8);
    return std::basic_string<XMLCh>(text.begin(), text.end());
}
std::string fromXml(const XMLCh* text);

// 0 unless the text is not empty and all its bytes lie in 1..127; then the
// number at its start as a stream extraction reads it (0 when none).
int32_t parseInt(const std::string& text);
// Decimal, "-" for negatives.
void toDecimalText(int32_t value, std::string& out);

// Bytes carried as base64 text. Decoding answers false, the buffer untouched,
// for a text that does not decode or decodes to more than capacity bytes.
bool decodeBase64Into(const std::string& text, uint8_t* buffer, size_t capacity);
std::string encodeBase64(const uint8_t* bytes, size_t count);

} // namespace ovxml
