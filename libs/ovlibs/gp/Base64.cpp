/*
 * Converts between bytes and Base64 text through the platform's block coder, adding the checks and
 * length corrections that coder leaves to its caller. Decoding rejects bad text before the coder
 * sees it, then cuts off the bytes that padding produced.
 */
#include "gp/Base64.h"

#include "platform/Crypto.h"

#include <stdexcept>

namespace OV::GP {

namespace {

bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The block coder skips blanks and takes '=' anywhere: the text is checked first.
bool isCanonicalBase64(const char* text, size_t length)
{
    // At most two '=' count as padding; a third one is met by the loop below and rejected.
    size_t padding = 0;
    while (padding < 2 && padding < length && text[length - 1 - padding] == '=')
        ++padding;
    for (size_t i = 0; i + padding < length; ++i)
        if (!isBase64Character(text[i])) return false;
    return true;
}

size_t paddingOf(const char* text, size_t length)
{
    return length == 0 ? 0 : size_t(text[length - 1] == '=') + size_t(length > 1 && text[length - 2] == '=');
}

} // namespace

std::string encodeBase64(const uint8_t* bytes, size_t count)
{
    // Each started group of 3 bytes gives 4 characters: 4 bytes give 8.
    std::string text((count + 2) / 3 * 4, '\0');
    const int64_t written = platform::encodeBase64Block(bytes, count, text.data());
    if (written < 0) throw std::logic_error("internal error in libbase64");
    text.resize(size_t(written));
    return text;
}

std::vector<uint8_t> decodeBase64(const char* text, size_t length)
{
    if (length % 4 != 0) throw std::logic_error("error: missing padding in base64 input string");
    if (!isCanonicalBase64(text, length)) throw std::logic_error("error: base64 decode error");
    // For "TWFuTQ==" this is 6 bytes, of which the two for padding are dropped below, leaving 4.
    std::vector<uint8_t> bytes(length / 4 * 3);
    const int64_t written = platform::decodeBase64Block(text, length, bytes.data());
    if (written < 0) throw std::logic_error("internal error in libbase64");
    // The block coder counts the padding as zero bytes.
    bytes.resize(size_t(written) - paddingOf(text, length));
    return bytes;
}

} // namespace OV::GP
