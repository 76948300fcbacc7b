#include "uia/Picture.h"

#include "gp/IStorage.h"
#include "gp/Stream.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace OV::UIA {

namespace {

constexpr uint64_t kPngDeflateRatio = 1032;

// Everything a PNG read owns, built before the library's jump point so that a jump back
// into loadPNG skips no destructor; the destructor frees on every path.
struct PngReadSession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;

    ~PngReadSession() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

[[noreturn]] void pngSessionError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngSessionWarning(png_structp, png_const_charp) {}

// A short read ends the reader: the library never sees bytes that were not read.
void pngSessionRead(png_structp png, png_bytep destination, png_size_t length)
{
    auto* storage = static_cast<GP::IStorage*>(png_get_io_ptr(png));
    if (storage->read(destination, length) != length) png_error(png, "short read");
}

} // namespace

bool Picture::loadPNG(GP::Stream& stream, bool detectAlpha)
{
    GP::IStorage* storage = stream.storage();
    if (storage == nullptr) return false;
    PngReadSession session;
    session.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngSessionError, pngSessionWarning);
    if (session.png == nullptr) return false;
    session.info = png_create_info_struct(session.png);
    if (session.info == nullptr) return false;
    if (setjmp(png_jmpbuf(session.png))) return false;

    png_set_read_fn(session.png, storage, pngSessionRead);
    // Headers past the picture's limits are refused before anything is sized for them.
    png_set_user_limits(session.png, kMaxDimension, kMaxDimension);
    png_read_info(session.png, session.info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    png_get_IHDR(session.png, session.info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

    // Deflate packs at most 1032 bytes into one: a header wanting more than the rest of the
    // data can hold is refused before the picture is sized for it.
    const uint64_t rawBytes = uint64_t(height) * (1 + uint64_t(png_get_rowbytes(session.png, session.info)));
    const int64_t remaining = storage->remaining();
    if (remaining >= 0 && uint64_t(remaining) < rawBytes / kPngDeflateRatio) return false;

    const bool transparencyChunk = png_get_valid(session.png, session.info, PNG_INFO_tRNS) != 0;
    if (transparencyChunk) png_set_expand(session.png);
    if (bitDepth == 16) png_set_strip_16(session.png);
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        png_set_filler(session.png, 0xFF, PNG_FILLER_AFTER);
        png_set_gray_to_rgb(session.png);
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: png_set_gray_to_rgb(session.png); break;
    case PNG_COLOR_TYPE_RGB:
        png_set_filler(session.png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(session.png);
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA: png_set_bgr(session.png); break;
    case PNG_COLOR_TYPE_PALETTE:
        png_set_filler(session.png, 0xFF, PNG_FILLER_AFTER);
        png_set_expand(session.png);
        png_set_bgr(session.png);
        break;
    default: return false;
    }
    png_set_interlace_handling(session.png);
    png_read_update_info(session.png, session.info);
    // The rows are written straight into the picture: they must be its 4 bytes per pixel.
    if (png_get_rowbytes(session.png, session.info) != size_t(width) * 4) return false;

    if (!setSize(int32_t(width), int32_t(height), true)) return false;
    session.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        session.rows[y] = reinterpret_cast<png_bytep>(pixels() + size_t(y) * width);
    png_read_image(session.png, session.rows.data());
    png_read_end(session.png, nullptr);

    // A transparency chunk gives grey and RGB images an alpha channel as well.
    const bool alphaChannel = colourType == PNG_COLOR_TYPE_PALETTE || colourType == PNG_COLOR_TYPE_GRAY_ALPHA ||
                              colourType == PNG_COLOR_TYPE_RGB_ALPHA || transparencyChunk;
    if (detectAlpha && alphaChannel && width != 0 && height != 0)
        detectAlphaFromPixels();
    else
        setHasAlpha(false);
    return true;
}

} // namespace OV::UIA
