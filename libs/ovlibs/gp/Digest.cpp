#include "gp/Digest.h"

#include <openssl/evp.h>

namespace OV::GP {

namespace digest_detail {

const EVP_MD* algorithmOf(int32_t algorithm)
{
    switch (algorithm) {
    case kDigestMD5: return EVP_md5();
    case kDigestSHA1: return EVP_sha1();
    case kDigestSHA256: return EVP_sha256();
    default: return nullptr;
    }
}

} // namespace digest_detail

std::vector<uint8_t> digestBytes(const void* data, size_t length, int32_t algorithm)
{
    const EVP_MD* md = digest_detail::algorithmOf(algorithm);
    if (md == nullptr) return {};
    static const uint8_t kNothing = 0;
    if (data == nullptr) {
        data = &kNothing;
        length = 0;
    }
    std::vector<uint8_t> digest(static_cast<size_t>(EVP_MD_size(md)));
    unsigned int size = 0;
    if (EVP_Digest(data, length, digest.data(), &size, md, nullptr) != 1) return {};
    digest.resize(size);
    return digest;
}

std::string digestHex(const void* data, size_t length, int32_t algorithm)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : digestBytes(data, length, algorithm)) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::string digestHexOfText(const std::string& text, int32_t algorithm)
{
    return digestHex(text.data(), text.size(), algorithm);
}

} // namespace OV::GP
