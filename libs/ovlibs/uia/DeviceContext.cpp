/*
 * Shows a painted picture in a window and provides a memory context that owns the picture it draws
 * into. beginPaint stores the handle, paint rectangle and scales; presentPicture then lets
 * planPresent work out the source and target rectangles and passes them to the virtual blit, which
 * WindowDC forwards to its native window. After endPaint the rectangle is null and presentPicture
 * does nothing. The rectangle is held by pointer, so the caller's Rect must live until endPaint.
 */
#include "uia/DeviceContext.h"

#include "uia/Picture.h"

#include "platform/NativeWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace OV::UIA {

void DeviceContext::setHandle(void* handle)
{
    handle_ = handle;
    *currentHandle_ = handle;
}

void DeviceContext::beginPaint(void* handle, const Rect* paintRect, float pixelScale, float exactScale)
{
    paintValue_ = 0;
    setHandle(handle);
    paintRect_ = paintRect;
    pixelScale_ = pixelScale;
    exactScale_ = exactScale;
}

// Only the shared cell returns to null; handle() and the scales keep their values until they are
// set again.
void DeviceContext::endPaint()
{
    *currentHandle_ = nullptr;
    paintRect_ = nullptr;
}

namespace present_detail {
int32_t roundedProduct(int32_t value, float multiplier, float divisor)
{
    // Rounds to the nearest integer, halves away from zero: 101 at 1.5 to 1 is 151.5 and gives
    // 152.
    return int32_t(std::lround(double(value) * multiplier / divisor));
}
} // namespace present_detail

DeviceContext::PresentPlan DeviceContext::planPresent(int32_t width, int32_t height, const Rect* paintRect,
    float pixelScale, float exactScale)
{
    PresentPlan plan;
    // Both scales serve as divisors below, so zero must not get through; the negated comparisons
    // also catch NaN.
    if (width <= 0 || height <= 0 || !(pixelScale > 0.0f) || !(exactScale > 0.0f)) return plan;
    const int32_t targetWidth = present_detail::roundedProduct(width, exactScale, pixelScale);
    const int32_t targetHeight = present_detail::roundedProduct(height, exactScale, pixelScale);
    const Rect whole{0, 0, targetWidth, targetHeight};
    // Null means the whole target here, whereas presentPicture takes null to mean that no paint is
    // running.
    const Rect paint = paintRect == nullptr || paintRect->isEmpty() ? whole : paintRect->intersected(whole);
    if (paint.isEmpty()) return plan;
    plan.target = paint;
    if (targetWidth == width && targetHeight == height) {
        plan.source = paint;
        return plan;
    }
    plan.scaled = true;
    // Maps the paint rectangle back into the picture. With pixel scale 2 and exact scale 1.5 a 200
    // by 100 picture fills 150 by 75, and target columns 30 to 60 come from picture columns 40 to
    // 80. Edges are rounded rather than sizes, so rectangles that touch in the target also touch
    // in the picture.
    plan.source = Rect{present_detail::roundedProduct(paint.left, pixelScale, exactScale),
        present_detail::roundedProduct(paint.top, pixelScale, exactScale),
        present_detail::roundedProduct(paint.right, pixelScale, exactScale),
        present_detail::roundedProduct(paint.bottom, pixelScale, exactScale)}
                      .intersected(Rect{0, 0, width, height});
    // An empty source would leave blit nothing to average, so the target is emptied too, which
    // makes presentPicture stop.
    if (plan.source.isEmpty()) plan.target = {};
    return plan;
}

void DeviceContext::presentPicture(const Picture& picture)
{
    if (paintRect_ == nullptr || picture.pixels() == nullptr) return;
    const PresentPlan plan = planPresent(picture.width(), picture.height(), paintRect_, pixelScale_, exactScale_);
    if (plan.target.isEmpty()) return;
    blit(picture, plan.source, plan.target);
}

void WindowDC::blit(const Picture& picture, const Rect& source, const Rect& target)
{
    if (source.width() == target.width() && source.height() == target.height() && source.left == target.left &&
        source.top == target.top) {
        const platform::PixelView view{picture.pixels(), picture.width(), picture.height(), picture.width()};
        window_.present(view, &target, 1);
        return;
    }
    // Stretched: every target pixel averages the source pixels it covers.
    const int32_t width = target.right, height = target.bottom;
    // The buffer spans from 0,0 to the target's right and bottom edges, so target coordinates
    // index it directly; only the target rectangle is filled and presented. This relies on a
    // target without negative coordinates, which planPresent ensures by intersecting.
    std::vector<uint32_t> scaled(size_t(width) * size_t(height));
    const double stepX = double(source.width()) / target.width(), stepY = double(source.height()) / target.height();
    for (int32_t y = target.top; y < target.bottom; ++y) {
        // Partly covered rows count in full: with a step of 4/3, target row 1 covers source rows 1
        // and 2, counted from the tops. The minimum of y0 + 1 keeps one row when enlarging, so
        // `count` cannot be 0.
        const int32_t y0 = source.top + int32_t((y - target.top) * stepY);
        const int32_t y1 =
            std::max(y0 + 1, std::min(source.bottom, source.top + int32_t(std::ceil((y - target.top + 1) * stepY))));
        for (int32_t x = target.left; x < target.right; ++x) {
            const int32_t x0 = source.left + int32_t((x - target.left) * stepX);
            const int32_t x1 = std::max(x0 + 1,
                std::min(source.right, source.left + int32_t(std::ceil((x - target.left + 1) * stepX))));
            uint64_t sum[4] = {};
            for (int32_t sy = y0; sy < y1; ++sy)
                for (int32_t sx = x0; sx < x1; ++sx) {
                    const uint32_t pixel = picture.pixels()[size_t(sy) * size_t(picture.width()) + size_t(sx)];
                    for (int channel = 0; channel < 4; ++channel) sum[channel] += (pixel >> (channel * 8)) & 0xFF;
                }
            const uint64_t count = uint64_t(y1 - y0) * uint64_t(x1 - x0);
            uint32_t pixel = 0;
            // Channels are averaged separately, and adding half the count rounds to nearest: a sum
            // of 10 over 4 pixels gives 3.
            for (int channel = 0; channel < 4; ++channel)
                pixel |= uint32_t((sum[channel] + count / 2) / count) << (channel * 8);
            scaled[size_t(y) * size_t(width) + size_t(x)] = pixel;
        }
    }
    const platform::PixelView view{scaled.data(), width, height, width};
    window_.present(view, &target, 1);
}

PictureDC::PictureDC(int32_t width, int32_t height) : bitmap_(std::make_unique<Picture>()), width_(width), height_(height)
{
    if (!bitmap_->setSize(width, height, true)) {
        // Without a bitmap the handle stays null, while width() and height() still report the
        // requested size.
        bitmap_.reset();
        return;
    }
    setHandle(bitmap_.get());
}

PictureDC::~PictureDC() { releaseBitmap(); }

std::unique_ptr<Picture> PictureDC::releaseBitmap()
{
    // The handle is cleared before ownership leaves, so the cell no longer points to a picture
    // that belongs to someone else. A second call returns null, which lets the destructor run
    // after an earlier release.
    if (bitmap_) setHandle(nullptr);
    return std::move(bitmap_);
}

bool PictureDC::transferPixels(Picture& picture)
{
    // The copy below takes width times height pixels in one piece, so both sizes must match
    // exactly.
    if (!bitmap_ || !picture.pixels() || picture.width() != width_ || picture.height() != height_) return false;
    picture.writeBitmapHeader();
    std::memcpy(bitmap_->pixels(), picture.pixels(), size_t(width_) * size_t(height_) * 4);
    return true;
}

} // namespace OV::UIA
