/*
 * Writes and reads pictures as PNG files with libpng, and compares or cuts them in memory. Writing
 * uses libpng's row interface, where an error comes back as a long jump; reading uses its
 * simplified interface, which reports failure by return value. Both keep one word per pixel in
 * rows without padding. The two comparison functions apply the same per-channel test, one to count
 * pixels and the other to place them, so a change to the test belongs in both.
 */
#include "PngFile.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <memory>

namespace testing_support {

namespace png_file {

// Lets unique_ptr close the file on every return path. The deleter is not called for a null
// pointer, so a failed fopen needs no case of its own.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

} // namespace png_file

bool writePng(const std::string& path, const PngImage& image)
{
    std::unique_ptr<FILE, png_file::FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height))
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Also covers a failed write struct, since info is then null too; the destroy call accepts a
    // null png.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Allocated before setjmp: a jump back from a libpng error then skips no destructor, and the
    // row is freed by the ordinary return.
    std::vector<uint8_t> row(size_t(image.width) * 4);
    // Every libpng call below may land here on an error, such as a full disk. This must therefore
    // stand before the first of them.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t pixel = image.at(x, y);
            // PNG wants the bytes R, G, B, A while the word holds alpha on top: 0x80FF4020 becomes
            // FF 40 20 80.
            row[size_t(x) * 4 + 0] = uint8_t(pixel >> 16);
            row[size_t(x) * 4 + 1] = uint8_t(pixel >> 8);
            row[size_t(x) * 4 + 2] = uint8_t(pixel);
            row[size_t(x) * 4 + 3] = uint8_t(pixel >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

PngImage readPng(const std::string& path)
{
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&reader, path.c_str()) == 0)
        return {};
    reader.format = PNG_FORMAT_BGRA; // bytes B, G, R, A: 0xAARRGGBB on a little-endian word
    PngImage image;
    image.width = int(reader.width);
    image.height = int(reader.height);
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    // A null background leaves the alpha channel as read, and a row stride of 0 means rows packed
    // without gaps, from the top, as at() expects. The pixels must already be sized, as libpng
    // writes straight into them.
    if (png_image_finish_read(&reader, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        png_image_free(&reader);
        return {};
    }
    return image;
}

size_t countDifferentPixels(const PngImage& a, const PngImage& b, int tolerance)
{
    // Pictures of different sizes have no pixel pairs to compare, so the larger area counts as
    // different.
    if (a.width != b.width || a.height != b.height)
        return size_t(std::max(a.width * a.height, b.width * b.height));
    // Equal pixels skipped first, through raw pointers: most pixels of a
    // window shot are equal, and the tests build without optimisation.
    size_t different = 0;
    const uint32_t* const one = a.pixels.data();
    const uint32_t* const other = b.pixels.data();
    for (size_t i = 0, count = a.pixels.size(); i < count; ++i) {
        if (one[i] == other[i])
            continue;
        // One channel beyond the tolerance is enough, and the pixel counts once. With tolerance 2,
        // FF102030 against FF102032 passes, while FF102034 differs by 4 in blue and counts.
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((one[i] >> shift) & 0xFF) - int((other[i] >> shift) & 0xFF)) > tolerance) {
                ++different;
                break;
            }
    }
    return different;
}

std::string describeDifferentPixels(const PngImage& a, const PngImage& b, int tolerance)
{
    if (a.width != b.width || a.height != b.height) return "the sizes differ";
    // An inverted box: the first differing pixel sets all four sides, and right stays -1 when
    // there is none. A single pixel at 3,5 gives x 3..3, y 5..5.
    int left = a.width, top = a.height, right = -1, bottom = -1;
    std::string first;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint32_t one = a.at(x, y);
            const uint32_t other = b.at(x, y);
            bool differs = false;
            for (int shift = 0; shift < 32 && !differs; shift += 8)
                differs = std::abs(int((one >> shift) & 0xFF) - int((other >> shift) & 0xFF)) > tolerance;
            if (!differs) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            // The scan goes row by row, so this is the topmost differing pixel, and the leftmost
            // in its row.
            if (first.empty()) {
                char text[64];
                std::snprintf(text, sizeof text, "first at %d,%d: %08X against %08X", x, y, unsigned(one),
                              unsigned(other));
                first = text;
            }
        }
    if (right < 0) return std::string();
    return "within x " + std::to_string(left) + ".." + std::to_string(right) + ", y " + std::to_string(top) + ".." +
           std::to_string(bottom) + "; " + first;
}

PngImage crop(const PngImage& picture, int left, int top, int width, int height)
{
    PngImage part;
    // A part may touch the edge but not cross it: from a picture 10 wide, left 6 with width 4 is
    // cut, and width 5 gives an empty picture.
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || picture.width < left + width ||
        picture.height < top + height)
        return part;
    part.width = width;
    part.height = height;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            part.pixels.push_back(picture.at(x, y));
    return part;
}

} // namespace testing_support
