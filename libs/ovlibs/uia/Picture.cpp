#include "uia/Picture.h"

#include "gp/Stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace OV::UIA {

Picture::Picture() = default;
Picture::~Picture() = default;

void Picture::releaseStorage()
{
    block_.reset();
    pixels_ = nullptr;
    width_ = 0;
    height_ = 0;
    blockSize_ = 0;
}

bool Picture::allocate(int32_t width, int32_t height, bool force)
{
    if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension) return false;
    const uint64_t needed = uint64_t(width) * uint64_t(height) * 4 + kHeaderSize;
    if (needed != blockSize_ && (needed > blockSize_ || force)) {
        releaseStorage();
        block_.reset(new (std::nothrow) uint8_t[needed]);
        if (block_) blockSize_ = needed;
    }
    if (!block_) return false;
    pixels_ = reinterpret_cast<uint32_t*>(block_.get() + kHeaderSize);
    return true;
}

bool Picture::setSize(int32_t width, int32_t height, bool force)
{
    if (!allocate(width, height, force)) return false;
    width_ = width;
    height_ = height;
    origin_ = {};
    clipping_ = false;
    clip_ = {0, 0, width, height};
    return true;
}

void Picture::writeBitmapHeader()
{
    if (!block_) return;
    uint8_t* header = block_.get();
    const auto put32 = [&](int offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) header[offset + i] = uint8_t(value >> (8 * i));
    };
    const auto put16 = [&](int offset, uint16_t value) {
        header[offset] = uint8_t(value);
        header[offset + 1] = uint8_t(value >> 8);
    };
    put32(0, kHeaderSize);
    put32(4, uint32_t(width_));
    put32(8, uint32_t(-height_)); // negative height: rows top down
    put16(12, 1);
    put16(14, 32);
    put32(16, 0);
    put32(20, uint32_t(uint64_t(width_) * uint64_t(height_) * 4));
    put32(24, 1000);
    put32(28, 1000);
    put32(32, 0);
    put32(36, 0);
}

int32_t Picture::getFrameWidth() const
{
    if (hasVerticalFrames()) return width_;
    return int32_t(uint32_t(width_) / effectiveFrameCount());
}

int32_t Picture::getFrameHeight() const
{
    if (!hasVerticalFrames()) return height_;
    return int32_t(uint32_t(height_) / effectiveFrameCount());
}

uint32_t Picture::sliceMask(int32_t frame) const
{
    if (frame < 0 || size_t(frame) >= sliceMasks_.size()) return 0;
    return sliceMasks_[size_t(frame)];
}

void Picture::setSliceMask(int32_t frame, uint32_t mask)
{
    if (frame < 0) return;
    if (size_t(frame) >= sliceMasks_.size()) sliceMasks_.resize(size_t(frame) + 1, 0);
    sliceMasks_[size_t(frame)] = mask;
}

Rect Picture::area() const { return {-origin_.x, -origin_.y, width_ - origin_.x, height_ - origin_.y}; }

Rect Picture::drawingBounds() const { return clipping_ ? clip_ : area(); }

void Picture::setClipRect(const Rect& rect)
{
    Rect bounds = area();
    bounds.left = std::max(bounds.left, 0);
    bounds.top = std::max(bounds.top, 0);
    clip_ = bounds.intersected(rect);
    clipping_ = true;
}

void Picture::resetClipRect()
{
    clipping_ = false;
    clip_ = {0, 0, width_, height_};
}

void Picture::setOrigin(const Point& origin)
{
    if (!clipping_) {
        origin_ = origin;
        return;
    }
    // The clip keeps covering the same pixels.
    const int32_t dx = origin_.x - origin.x;
    const int32_t dy = origin_.y - origin.y;
    const Rect shifted{clip_.left + dx, clip_.top + dy, clip_.right + dx, clip_.bottom + dy};
    origin_ = origin;
    setClipRect(shifted);
}

void Picture::clear(uint32_t value)
{
    if (pixels_) std::fill_n(pixels_, size_t(width_) * size_t(height_), value);
}

void Picture::flipVertically()
{
    for (int32_t row = 0; row < height_ / 2; ++row)
        std::swap_ranges(pixels_ + size_t(row) * size_t(width_), pixels_ + size_t(row + 1) * size_t(width_),
                         pixels_ + size_t(height_ - 1 - row) * size_t(width_));
}

void Picture::invertRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return;
    Rect rect{x, y, x + width, y + height};
    if (!clipRect(rect)) return;
    rect = rect.intersected(area());
    for (int32_t row = rect.top; row < rect.bottom; ++row) {
        uint32_t* run = pixels_ + size_t(row + origin_.y) * size_t(width_) + size_t(rect.left + origin_.x);
        for (int32_t i = 0; i < rect.width(); ++i) run[i] ^= 0x00FFFFFFu;
    }
}

uint64_t Picture::writeTGA(GP::Stream& stream) const
{
    // TGA is little-endian whatever the stream's byte order.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                uint8_t(width_), uint8_t(width_ >> 8), uint8_t(height_), uint8_t(height_ >> 8),
                                32, 0};
    uint64_t written = stream.writeBytes(header, sizeof header);
    for (int32_t row = height_ - 1; row >= 0; --row)
        written += stream.writeBytes(pixels_ + size_t(row) * size_t(width_), uint64_t(width_) * 4);
    return written;
}

PictureStateGuard::PictureStateGuard(Picture& picture, const Rect& rect)
    : picture_(picture), origin_(picture.origin_), clipping_(picture.clipping_), clip_(picture.clip_)
{
    picture.setClipRect(clipping_ ? clip_.intersected(rect) : rect);
}

PictureStateGuard::~PictureStateGuard()
{
    picture_.origin_ = origin_;
    picture_.clip_ = clip_;
    picture_.clipping_ = clipping_;
}

} // namespace OV::UIA
