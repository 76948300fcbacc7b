#pragma once
// A product image as the registry keeps it: the bytes of a PNG file. The
// pictures of the window layer lie above the registry, so the registry only
// checks that the bytes begin a PNG image with a size, and the window layer
// decodes them.

#include <cstdint>
#include <memory>
#include <vector>

namespace OV::VT3 {

class ProductPicture {
public:
    // Null unless the bytes start with the PNG signature and a header chunk
    // of a picture at least one pixel wide and high.
    static std::shared_ptr<const ProductPicture> fromPng(std::vector<uint8_t> bytes);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

private:
    ProductPicture(std::vector<uint8_t> bytes, uint32_t width, uint32_t height);

    std::vector<uint8_t> bytes_;
    uint32_t width_;
    uint32_t height_;
};

} // namespace OV::VT3
