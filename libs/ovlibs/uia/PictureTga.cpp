#include "uia/Picture.h"

#include "gp/IStorage.h"
#include "gp/Stream.h"

#include <algorithm>
#include <cstring>

namespace OV::UIA {

namespace {

constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaRunLengthTrueColour = 10;
constexpr uint8_t kTgaTopDown = 0x20;
constexpr uint64_t kTgaLongestRun = 128;

uint16_t tgaSwap16(uint16_t value)
{
    return uint16_t((value >> 8) | (value << 8));
}

uint32_t tgaSwap32(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// Fills `count` pixels of `bytes` bytes each from run-length packets. False for a short read
// and for a packet that runs past the last pixel (what fits is kept).
bool tgaReadRuns(GP::IStorage& storage, uint8_t* out, uint64_t count, uint32_t bytes)
{
    uint64_t filled = 0;
    while (filled < count) {
        uint8_t header = 0;
        if (storage.read(&header, 1) != 1) return false;
        const uint64_t length = header >= 128 ? uint64_t(header) - 127 : uint64_t(header) + 1;
        const uint64_t fits = std::min(length, count - filled);
        uint8_t* at = out + filled * bytes;
        if (header >= 128) {
            if (storage.read(at, bytes) != bytes) return false;
            for (uint64_t i = 1; i < fits; ++i) std::memcpy(at + i * bytes, at, bytes);
        } else if (storage.read(at, fits * bytes) != fits * bytes) {
            return false;
        }
        filled += fits;
        if (fits != length) return false;
    }
    return true;
}

} // namespace

bool Picture::loadTGA(GP::Stream& stream, bool detectAlpha)
{
    GP::IStorage* storage = stream.storage();
    if (storage == nullptr || !storage->isUsable()) return false;
    const uint8_t idLength = stream.readUInt8();
    const uint8_t colourMapType = stream.readUInt8();
    const uint8_t imageType = stream.readUInt8();
    stream.readUInt16(); // colour-map first index
    const uint16_t colourMapLength = stream.readUInt16();
    const uint8_t colourMapEntryBits = stream.readUInt8();
    stream.readUInt16(); // x origin
    stream.readUInt16(); // y origin
    const int32_t width = stream.readUInt16();
    const int32_t height = stream.readUInt16();
    const uint8_t depth = stream.readUInt8();
    const uint8_t descriptor = stream.readUInt8();
    if (!storage->isUsable()) return false;
    if (imageType != kTgaTrueColour && imageType != kTgaRunLengthTrueColour) return false;
    if (depth != 16 && depth != 24 && depth != 32) return false;

    // The image ID and a colour map (unused by true colour) sit between header and pixels.
    const uint64_t colourMapBytes =
        colourMapType != 0 ? uint64_t(colourMapLength) * ((colourMapEntryBits + 7u) / 8u) : 0;
    const uint64_t skipped = idLength + colourMapBytes;
    if (skipped != 0) {
        uint8_t scratch[256];
        for (uint64_t left = skipped; left != 0;) {
            const uint64_t step = std::min<uint64_t>(left, sizeof scratch);
            if (storage->read(scratch, step) != step) return false;
            left -= step;
        }
    }

    // Nothing is sized for more pixels than the rest of the data can describe.
    const uint32_t bytes = depth / 8u;
    const uint64_t count = uint64_t(width) * uint64_t(height);
    const uint64_t leastData = imageType == kTgaTrueColour
                                   ? count * bytes
                                   : (count + kTgaLongestRun - 1) / kTgaLongestRun * (1 + bytes);
    const int64_t remaining = storage->remaining();
    if (remaining >= 0 && uint64_t(remaining) < leastData) return false;

    if (!setSize(width, height, true)) return false;
    if (detectAlpha) setHasAlpha(false);

    // The file's pixels go to the front of the picture's pixels and are widened in place
    // from the back, so no pixel is overwritten before it is read.
    auto* raw = reinterpret_cast<uint8_t*>(pixels());
    if (imageType == kTgaTrueColour) {
        if (storage->read(raw, count * bytes) != count * bytes) return false;
    } else if (!tgaReadRuns(*storage, raw, count, bytes)) {
        return false;
    }

    const bool swap = stream.byteOrder() != GP::Stream::kNativeOrder;
    uint32_t* pixel = pixels();
    if (depth == 16) {
        bool transparent = false;
        for (uint64_t i = count; i-- != 0;) {
            uint16_t v = 0;
            std::memcpy(&v, raw + i * 2, 2);
            if (swap) v = tgaSwap16(v);
            if (v == 0) {
                pixel[i] = 0;
                transparent = true;
            } else {
                pixel[i] = 0xFF000000u | uint32_t((v >> 10) & 0x1F) << 19 | uint32_t((v >> 5) & 0x1F) << 11 |
                           uint32_t(v & 0x1F) << 3;
            }
        }
        if (detectAlpha && transparent) setHasAlpha(true);
    } else if (depth == 24) {
        for (uint64_t i = count; i-- != 0;) {
            const uint8_t* bgr = raw + i * 3;
            pixel[i] = 0xFF000000u | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
        }
    } else {
        if (swap)
            for (uint64_t i = 0; i < count; ++i) pixel[i] = tgaSwap32(pixel[i]);
        if (detectAlpha && std::any_of(pixel, pixel + count, [](uint32_t p) { return (p >> 24) != 0xFF; }))
            setHasAlpha(true);
    }
    if ((descriptor & kTgaTopDown) == 0) flipVertically();
    return true;
}

} // namespace OV::UIA
