#include "ovxml/Text.h"

#include "gp/Base64.h"
#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace ovxml {

// UTF-16 would keep undecodable bytes as lone surrogates, which no XML text may hold.
std::u16string toXmlText(const std::string& utf8) { return OV::GP::utf8ToWide(OV::GP::sanitizeUTF8(utf8)); }

std::string fromXml(const XMLCh* text)
{
    if (text == nullptr) return {};
    std::u16string units;
    for (const XMLCh* p = text; *p != 0; ++p) units.push_back(char16_t(*p));
    return OV::GP::toUTF8(units);
}

int32_t parseInt(const std::string& text)
{
    if (text.empty()) return 0;
    for (unsigned char c : text)
        if (c < 1 || c > 127) return 0;
    std::istringstream in(text);
    int32_t value = 0;
    in >> value;
    return in.fail() ? 0 : value;
}

void toDecimalText(int32_t value, std::string& out) { out = std::to_string(value); }

bool decodeBase64Into(const std::string& text, uint8_t* buffer, size_t capacity)
{
    std::vector<uint8_t> bytes;
    try {
        bytes = OV::GP::decodeBase64(text);
    } catch (const std::logic_error&) {
        return false;
    }
    if (bytes.size() > capacity) return false;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    return true;
}

std::string encodeBase64(const uint8_t* bytes, size_t count) { return OV::GP::encodeBase64(bytes, count); }

} // namespace ovxml
