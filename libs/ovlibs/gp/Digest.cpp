#include "gp/Digest.h"

#include "gp/HexText.h"
#include "gp/Md5.h"
#include "gp/Sha256.h"
#include "platform/Crypto.h"

namespace OV::GP {

std::vector<uint8_t> digestBytes(const void* data, size_t length, int32_t algorithm)
{
    if (data == nullptr) length = 0;
    switch (algorithm) {
    case kDigestMD5: {
        const auto digest = Md5(data, length);
        return {digest.begin(), digest.end()};
    }
    case kDigestSHA1: return platform::computeDigest(platform::DigestKind::SHA1, data, length);
    case kDigestSHA256: {
        const auto digest = Sha256(data, length);
        return {digest.begin(), digest.end()};
    }
    default: return {};
    }
}

std::string digestHex(const void* data, size_t length, int32_t algorithm)
{
    return toHex(digestBytes(data, length, algorithm));
}

std::string digestHexOfText(const std::string& text, int32_t algorithm)
{
    return digestHex(text.data(), text.size(), algorithm);
}

} // namespace OV::GP
