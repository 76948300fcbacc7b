#pragma once
// Digests of byte blocks, and the same as lower-case hexadecimal text.

#include <cstdint>
#include <string>
#include <vector>

namespace OV::GP {

enum DigestAlgorithm : int32_t { kDigestMD5 = 1, kDigestSHA1 = 2, kDigestSHA256 = 3 };

// 16, 20 or 32 bytes; empty for any other algorithm. Null data digests no bytes.
std::vector<uint8_t> digestBytes(const void* data, size_t length, int32_t algorithm);
std::string digestHex(const void* data, size_t length, int32_t algorithm);
std::string digestHexOfText(const std::string& text, int32_t algorithm);

} // namespace OV::GP
