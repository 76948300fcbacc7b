/*
 * Copies pixels from one picture to another in layers. drawSliced and copyFrame turn frames and
 * margins into source rectangles, copyRect and tileRect cut these to the target's clip, and the
 * functor passes what is left to Picture::blitFrom. That last step ignores the clip: it only trims
 * to the two pixel buffers, then copies or blends row by row. The clip is read from the target on
 * each call, so it has to be in place before drawing starts.
 */
#include "uia/PictureCombiner.h"

#include "uia/PixelBlend.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace OV::UIA {

namespace PictureCombinerDetail {

// A negative width or height describes the same area from its other side: x 10 with width -4 gives
// left 6 and right 10.
Rect normalised(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Rect rect{x, y, x + width, y + height};
    if (rect.right < rect.left) std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top) std::swap(rect.top, rect.bottom);
    return rect;
}

// The frame's top-left in the source and the frame index limited to the frames there are.
Point frameOffset(const Picture& source, int32_t& frame)
{
    // The count must be at least 1, since it limits the clamp and divides the size. The clamped
    // frame also reaches the caller, so drawSliced asks for the mask of the frame it really draws.
    // With a width of 100 and 4 frames in a row, frame 9 becomes 3 and starts at column 75.
    const auto count = int32_t(source.effectiveFrameCount());
    frame = std::clamp(frame, 0, count - 1);
    if (source.hasVerticalFrames()) return {0, frame * int32_t(uint32_t(source.height()) / uint32_t(count))};
    return {frame * int32_t(uint32_t(source.width()) / uint32_t(count)), 0};
}

// The % operator keeps the sign of the dividend: -3 with divisor 8 leaves -3, which becomes 5.
int32_t positiveModulo(int64_t value, int32_t divisor)
{
    const auto rest = int32_t(value % divisor);
    return rest < 0 ? rest + divisor : rest;
}

} // namespace PictureCombinerDetail

void Picture::blitFrom(int32_t x, int32_t y, int32_t width, int32_t height, const Picture& source, int32_t sourceX,
                       int32_t sourceY)
{
    if (width <= 0 || height <= 0 || !pixels_ || !source.pixels_) return;
    // In pixel coordinates of both pictures, kept inside both.
    int64_t tx = int64_t(x) + origin_.x, ty = int64_t(y) + origin_.y;
    int64_t sx = int64_t(sourceX) + source.origin_.x, sy = int64_t(sourceY) + source.origin_.y;
    int64_t w = width, h = height;
    // Both starts move by the same cut, which keeps source and target pixels paired: tx -3, sx 2
    // and w 10 become tx 0, sx 5 and w 7.
    const auto trimStart = [](int64_t& a, int64_t& b, int64_t& length) {
        const int64_t cut = std::max<int64_t>({0, -a, -b});
        a += cut;
        b += cut;
        length -= cut;
    };
    trimStart(tx, sx, w);
    trimStart(ty, sy, h);
    // Neither start is negative any more, so only the far edges are left to check. A start beyond
    // an edge gives a negative length and ends the copy.
    w = std::min({w, width_ - tx, source.width_ - sx});
    h = std::min({h, height_ - ty, source.height_ - sy});
    if (w <= 0 || h <= 0) return;
    const bool fast = alphaMode_ || source.alphaMode_;
    // Within one picture a block moving down is copied from its bottom row up.
    const bool upwards = &source == this && ty > sy;
    for (int64_t step = 0; step < h; ++step) {
        const int64_t row = upwards ? h - 1 - step : step;
        uint32_t* to = pixels_ + size_t(ty + row) * size_t(width_) + size_t(tx);
        const uint32_t* from = source.pixels_ + size_t(sy + row) * size_t(source.width_) + size_t(sx);
        // Without alpha the pixels are copied as they stand, alpha byte included. It has to be
        // memmove because a picture copied sideways within itself has overlapping rows.
        if (!source.hasAlpha()) {
            std::memmove(to, from, size_t(w) * 4);
            continue;
        }
        for (int64_t i = 0; i < w; ++i)
            to[i] = fast ? PixelBlend::copyFast(to[i], from[i]) : PixelBlend::blend(to[i], from[i], false);
    }
}

template <class Functor>
void PictureCombiner<Functor>::copyRect(int32_t x, int32_t y, int32_t width, int32_t height, const Picture& source,
                                        int32_t sourceX, int32_t sourceY)
{
    if (width <= 0 || height <= 0) return;
    if (!target_.isClipping()) {
        copy_(target_, x, y, width, height, source, sourceX, sourceY);
        return;
    }
    // The source start moves by what the clip cuts off at the left and top: x 10 under a clip that
    // starts at 15 reads from sourceX + 5.
    const Rect rect = PictureCombinerDetail::normalised(x, y, width, height).intersected(target_.clip());
    if (rect.isEmpty()) return;
    copy_(target_, rect.left, rect.top, rect.width(), rect.height(), source, sourceX + (rect.left - x),
          sourceY + (rect.top - y));
}

template <class Functor>
void PictureCombiner<Functor>::tileRect(int32_t x, int32_t y, int32_t width, int32_t height, const Picture& source,
                                        int32_t tileX, int32_t tileY, int32_t tileWidth, int32_t tileHeight)
{
    // A tile size of zero would divide by zero in the modulo, so it is refused along with empty
    // areas.
    if (width <= 0 || height <= 0 || tileWidth <= 0 || tileHeight <= 0) return;
    Rect rect{x, y, x + width, y + height};
    if (target_.isClipping()) {
        rect = rect.intersected(target_.clip());
        if (rect.isEmpty()) return;
    }
    // The pattern stays anchored at the unclipped corner.
    int32_t phaseY = PictureCombinerDetail::positiveModulo(int64_t(rect.top) - y, tileHeight);
    // With x 0, tiles 8 wide and a clip from 20, the phase is 4: the first piece is up to 4
    // columns read from tileX + 4, and later pieces start at tileX.
    const int32_t firstPhaseX = PictureCombinerDetail::positiveModulo(int64_t(rect.left) - x, tileWidth);
    for (int32_t top = rect.top; top < rect.bottom;) {
        const int32_t band = std::min(tileHeight - phaseY, rect.bottom - top);
        int32_t phaseX = firstPhaseX;
        for (int32_t left = rect.left; left < rect.right;) {
            const int32_t piece = std::min(tileWidth - phaseX, rect.right - left);
            copy_(target_, left, top, piece, band, source, tileX + phaseX, tileY + phaseY);
            left += piece;
            phaseX = 0;
        }
        top += band;
        phaseY = 0;
    }
}

template <class Functor>
void PictureCombiner<Functor>::copyFrame(int32_t x, int32_t y, const Picture& source, int32_t frame, const Rect* area)
{
    Rect from = area ? *area : Rect{0, 0, source.width(), source.height()};
    if (source.effectiveFrameCount() > 1) {
        const Point offset = PictureCombinerDetail::frameOffset(source, frame);
        if (!area) from = {0, 0, source.getFrameWidth(), source.getFrameHeight()};
        // An area is given relative to its frame, so it is shifted to where that frame lies in the
        // source.
        from = {from.left + offset.x, from.top + offset.y, from.right + offset.x, from.bottom + offset.y};
    }
    // Only starts past the right or bottom edge are caught here; negative ones are left to the
    // trimming in blitFrom.
    if (from.left >= source.width() || from.top >= source.height()) return;
    copyRect(x, y, from.width(), from.height(), source, from.left, from.top);
}

template <class Functor>
void PictureCombiner<Functor>::drawSliced(const Rect& rect, const Picture& source, int32_t frame, const Rect* clip)
{
    const uint32_t flags = source.sliceFlags();
    // With neither flag set the frame is copied once at its own size; the rect supplies only the
    // top-left corner.
    if ((flags & (PictureProperties::kSliceTopBottom | PictureProperties::kSliceLeftRight)) == 0) {
        if (clip) {
            PictureStateGuard guard(target_, *clip);
            copyFrame(rect.left, rect.top, source, frame, nullptr);
        } else {
            copyFrame(rect.left, rect.top, source, frame, nullptr);
        }
        return;
    }
    const Point f = PictureCombinerDetail::frameOffset(source, frame);
    const bool rows = flags & PictureProperties::kSliceTopBottom;
    const bool columns = flags & PictureProperties::kSliceLeftRight;
    // A direction that is not sliced gets zero margins, so its border pieces drop out below and
    // the centre spans the whole frame that way.
    const int32_t top = rows ? source.topMargin() : 0;
    const int32_t bottom = rows ? source.bottomMargin() : 0;
    const int32_t left = columns ? source.leftMargin() : 0;
    const int32_t right = columns ? source.rightMargin() : 0;
    const int32_t fw = source.getFrameWidth();
    const int32_t fh = source.getFrameHeight();
    const int32_t cw = fw - left - right;
    const int32_t ch = fh - top - bottom;
    // Without a centre nothing is drawn, corners included: a frame 20 wide with margins of 10 and
    // 10 gives cw 0.
    if (cw <= 0 || ch <= 0) return;
    const uint32_t mask = source.sliceMask(frame);
    PictureStateGuard guard(target_, clip ? *clip : rect);
    const int32_t x = rect.left, y = rect.top, w = rect.width(), h = rect.height();
    // These go negative when the rect is smaller than the margins. tileRect then returns at once,
    // but corners are still copied and may overlap: with w 15 and margins of 10, the right corner
    // starts 5 columns in, over the left one.
    const int32_t innerW = w - left - right, innerH = h - top - bottom;
    // A set mask bit hides its piece. The bits run row by row, from 0x1 at the top-left to 0x100
    // at the bottom-right.
    const auto shown = [&](uint32_t bit, bool condition) { return condition && (mask & bit) == 0; };
    if (shown(0x1, top > 0 && left > 0)) copyRect(x, y, left, top, source, f.x, f.y);
    if (shown(0x2, top > 0)) tileRect(x + left, y, innerW, top, source, f.x + left, f.y, cw, top);
    if (shown(0x4, top > 0 && right > 0)) copyRect(x + w - right, y, right, top, source, f.x + fw - right, f.y);
    if (shown(0x8, left > 0)) tileRect(x, y + top, left, innerH, source, f.x, f.y + top, left, ch);
    if (shown(0x10, true)) tileRect(x + left, y + top, innerW, innerH, source, f.x + left, f.y + top, cw, ch);
    if (shown(0x20, right > 0))
        tileRect(x + w - right, y + top, right, innerH, source, f.x + fw - right, f.y + top, right, ch);
    if (shown(0x40, bottom > 0 && left > 0)) copyRect(x, y + h - bottom, left, bottom, source, f.x, f.y + fh - bottom);
    if (shown(0x80, bottom > 0))
        tileRect(x + left, y + h - bottom, innerW, bottom, source, f.x + left, f.y + fh - bottom, cw, bottom);
    if (shown(0x100, bottom > 0 && right > 0))
        copyRect(x + w - right, y + h - bottom, right, bottom, source, f.x + fw - right, f.y + fh - bottom);
}

// The member templates are defined in this file, so a further functor needs its own instantiation
// here before other files can link against it.
template class PictureCombiner<PictureCombinerFunctors::CopySource>;

void Picture::copyPicture(Picture& target, int32_t x, int32_t y, const Picture& source, int32_t frame, const Rect* area)
{
    PictureCombiner<PictureCombinerFunctors::CopySource>(target).copyFrame(x, y, source, frame, area);
}

void Picture::copyPictureRect(Picture& target, int32_t x, int32_t y, int32_t width, int32_t height,
                              const Picture& source, int32_t sourceX, int32_t sourceY)
{
    PictureCombiner<PictureCombinerFunctors::CopySource>(target).copyRect(x, y, width, height, source, sourceX,
                                                                          sourceY);
}

void Picture::drawPictureSliced(Picture& target, const Rect& rect, const Picture& source, int32_t frame,
                                const Rect* clip)
{
    PictureCombiner<PictureCombinerFunctors::CopySource>(target).drawSliced(rect, source, frame, clip);
}

} // namespace OV::UIA
