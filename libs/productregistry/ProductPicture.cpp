#include "productregistry/ProductPicture.h"

#include <array>
#include <cstring>

namespace OV::VT3 {

namespace {

constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t bigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

} // namespace

ProductPicture::ProductPicture(std::vector<uint8_t> bytes, uint32_t width, uint32_t height)
    : bytes_(std::move(bytes)), width_(width), height_(height)
{
}

std::shared_ptr<const ProductPicture> ProductPicture::fromPng(std::vector<uint8_t> bytes)
{
    // Signature, then the header chunk: length 13, "IHDR", width, height.
    constexpr size_t kHeaderEnd = 8 + 4 + 4 + 4 + 4;
    if (bytes.size() < kHeaderEnd || std::memcmp(bytes.data(), kPngSignature.data(), kPngSignature.size()) != 0 ||
        bigEndian32(bytes.data() + 8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return nullptr;
    const uint32_t width = bigEndian32(bytes.data() + 16);
    const uint32_t height = bigEndian32(bytes.data() + 20);
    // The format allows no more than 2^31 - 1 either way.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return nullptr;
    return std::shared_ptr<const ProductPicture>(new ProductPicture(std::move(bytes), width, height));
}

} // namespace OV::VT3
