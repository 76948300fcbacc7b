#include "productregistry/StringCipher.h"

#include "gp/Base64.h"

namespace OV::VT3 {

BlowfishKey::BlowfishKey(std::string_view keyBytes) : schedule_(keyBytes) {}

BlowfishKey::~BlowfishKey() = default;

void BlowfishKey::processBlocks(std::string& bytes, bool decipher) const
{
    schedule_.processBlocks(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), decipher);
}

namespace {

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

std::string cipherText(std::string_view text, const BlowfishKey& key, bool decipher)
{
    if (text.empty())
        return {};
    std::string bytes;
    if (decipher) {
        const std::string_view base64 = trimmed(text);
        const std::vector<uint8_t> decoded = GP::decodeBase64(base64.data(), base64.size());
        bytes.assign(decoded.begin(), decoded.end());
    } else {
        bytes.assign(text);
    }
    // Enciphering pads one to eight zero bytes, so the deciphered text always
    // ends at a zero; deciphering only completes a cut last block, since a
    // block of padding would decipher into bytes that were never written.
    const size_t padded = decipher ? (bytes.size() + 7) / 8 * 8 : (bytes.size() + 8) / 8 * 8;
    bytes.resize(padded, '\0');
    key.processBlocks(bytes, decipher);
    if (!decipher)
        return GP::encodeBase64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return bytes.substr(0, bytes.find('\0'));
}

std::string cipherTextWithKey(std::string_view text, std::string_view keyText, bool decipher)
{
    if (text.empty() || keyText.empty())
        return std::string(text);
    std::string keyBytes(keyText);
    keyBytes.push_back('\0');
    const BlowfishKey key(keyBytes);
    return cipherText(text, key, decipher);
}

} // namespace OV::VT3
