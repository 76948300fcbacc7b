// Drawing primitives of a picture: pixels, spans, rectangles and lines.

#include "uia/Picture.h"
#include "uia/PixelBlend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace OV::UIA {

namespace PictureDrawingDetail {

// Right and bottom are exclusive. The 64-bit coordinates let drawLineAA test rows before it
// narrows them to 32 bits.
bool inside(const Rect& bounds, int64_t x, int64_t y)
{
    return x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom;
}

// Division in C++ rounds towards zero, so an inexact quotient of mixed signs is lowered by one: -7
// / 4 gives -1 and becomes -2. The divisor must not be zero.
int64_t floorDivide(int64_t value, int64_t divisor)
{
    int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --quotient;
    return quotient;
}

} // namespace PictureDrawingDetail

// Does no bounds check: callers first test the point against the drawing bounds, as plot and
// drawLine do. Coordinates are relative to origin_.
void Picture::blendPixel(int32_t x, int32_t y, uint32_t colour)
{
    uint32_t& pixel = pixels_[size_t(y + origin_.y) * size_t(width_) + size_t(x + origin_.x)];
    pixel = PixelBlend::blend(pixel, colour, alphaMode_);
}

void Picture::plot(int32_t x, int32_t y, uint32_t colour, const Rect& bounds)
{
    if (PictureDrawingDetail::inside(bounds, x, y)) blendPixel(x, y, colour);
}

void Picture::paintRun(uint32_t* run, int32_t count, uint32_t colour) const
{
    const uint32_t a = colour >> 24;
    if (a == 0) return;
    // An opaque colour replaces what is there, so the run can be filled without reading it.
    if (a == 255) {
        std::fill_n(run, count, colour);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        run[i] = alphaMode_ ? PixelBlend::fast(run[i], colour) : PixelBlend::over(run[i], colour);
}

// A rect with swapped edges keeps its direction: left 20, right 5 under a clip of 0 to 10 is cut
// as 5 to 20 and comes back as left 10, right 5. When nothing remains, the result is false and
// rect is left unchanged.
bool Picture::clipRect(Rect& rect) const
{
    const bool flipX = rect.right < rect.left;
    const bool flipY = rect.bottom < rect.top;
    Rect normal = rect;
    if (flipX) std::swap(normal.left, normal.right);
    if (flipY) std::swap(normal.top, normal.bottom);
    if (clipping_) normal = normal.intersected(clip_);
    if (normal.isEmpty()) return false;
    if (flipX) std::swap(normal.left, normal.right);
    if (flipY) std::swap(normal.top, normal.bottom);
    rect = normal;
    return true;
}

void Picture::fillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour)
{
    if (width <= 0 || height <= 0 || (colour >> 24) == 0) return;
    const Rect rect = Rect{x, y, x + width, y + height}.intersected(drawingBounds());
    if (rect.isEmpty()) return;
    uint32_t* first = pixels_ + size_t(rect.top + origin_.y) * size_t(width_) + size_t(rect.left + origin_.x);
    // Rows as wide as the picture lie back to back in memory, so the whole block is painted as one
    // run.
    if (rect.height() == 1 || rect.width() == width_) {
        paintRun(first, rect.width() * rect.height(), colour);
        return;
    }
    for (int32_t row = 0; row < rect.height(); ++row) paintRun(first + size_t(row) * size_t(width_), rect.width(), colour);
}

void Picture::drawHLine(int32_t x, int32_t y, int32_t length, uint32_t colour) { fillRect(x, y, length, 1, colour); }

void Picture::drawVLine(int32_t x, int32_t y, int32_t length, uint32_t colour) { fillRect(x, y, 1, length, colour); }

void Picture::drawRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour)
{
    if (width <= 0 || height <= 0) return;
    const Rect rect{x, y, x + width, y + height};
    const Rect cut = rect.intersected(drawingBounds());
    if (cut.isEmpty()) return;
    // Only the edges that survive the clip are drawn, each pixel once.
    const bool top = cut.top == rect.top;
    // At height 1 the bottom edge is the top edge, and painting it again would blend a translucent
    // colour twice.
    const bool bottom = height >= 2 && cut.bottom == rect.bottom;
    if (top) fillRect(cut.left, cut.top, cut.width(), 1, colour);
    if (bottom) fillRect(cut.left, cut.bottom - 1, cut.width(), 1, colour);
    // The columns leave out the corner pixels that the top and bottom rows have painted. An
    // unclipped rectangle 4 high at row 0 has rows 0 and 3, so its columns cover rows 1 and 2.
    const int32_t columnTop = cut.top + (top ? 1 : 0);
    const int32_t columnRows = cut.bottom - (bottom ? 1 : 0) - columnTop;
    if (columnRows <= 0) return;
    if (cut.left == rect.left) fillRect(cut.left, columnTop, 1, columnRows, colour);
    if (width >= 2 && cut.right == rect.right) fillRect(cut.right - 1, columnTop, 1, columnRows, colour);
}

void Picture::drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    const Rect bounds = drawingBounds();
    if ((x0 < bounds.left && x1 < bounds.left) || (x0 >= bounds.right && x1 >= bounds.right) ||
        (y0 < bounds.top && y1 < bounds.top) || (y0 >= bounds.bottom && y1 >= bounds.bottom))
        return;
    // Both distances are doubled so that half a step stays a whole number. The end point itself is
    // not drawn: (0,0) to (4,2) paints (0,0), (1,1), (2,1) and (3,2).
    const int64_t dx2 = 2 * std::llabs(int64_t(x1) - x0);
    const int64_t dy2 = 2 * std::llabs(int64_t(y1) - y0);
    const int32_t sx = x1 >= x0 ? 1 : -1;
    const int32_t sy = y1 >= y0 ? 1 : -1;
    int32_t x = x0;
    int32_t y = y0;
    // A straight line that has left the convex bounds never comes back.
    bool entered = false;
    const auto step = [&]() {
        const bool in = PictureDrawingDetail::inside(bounds, x, y);
        if (in) {
            blendPixel(x, y, colour);
            entered = true;
        }
        return in || !entered;
    };
    if (dy2 < dx2) {
        int64_t error = dy2 - (dx2 >> 1);
        while (step()) {
            x += sx;
            if (x == x1) break;
            if (error >= 0) {
                y += sy;
                error -= dx2;
            }
            error += dy2;
        }
        return;
    }
    // Here dy2 is at least dx2, so equal rows mean that both ends coincide, and a line without
    // length draws nothing.
    if (y0 == y1) return;
    int64_t error = dx2 - (dy2 >> 1);
    while (y != y1 && step()) {
        if (error >= 0) {
            x += sx;
            error -= dy2;
        }
        error += dx2;
        y += sy;
    }
}

void Picture::drawLineAA(float x0, float y0, float x1, float y1, uint32_t colour)
{
    // Far beyond any picture the fixed-point products would overflow.
    constexpr float kReach = 1 << 24;
    for (const float coordinate : {x0, y0, x1, y1})
        if (!(std::fabs(coordinate) <= kReach)) return;
    const Rect bounds = drawingBounds();
    if (clipping_) {
        const auto boxLeft = int32_t(std::min(x0, x1));
        const auto boxTop = int32_t(std::min(y0, y1));
        const Rect box{boxLeft, boxTop, boxLeft + int32_t(std::fabs(x1 - x0)) + 1,
                       boxTop + int32_t(std::fabs(y1 - y0)) + 1};
        if (box.intersected(clip_).isEmpty()) return;
    }
    const int64_t a = colour >> 24;
    // Run and rise are scaled by the alpha, which gives the slope fractional precision in whole
    // numbers.
    int64_t u = int64_t((double(x1) - x0) * double(a));
    int64_t v = int64_t((double(y1) - y0) * double(a));
    const bool steep = std::llabs(u) < std::llabs(v);
    // Steep lines swap their axes, so the loop below always advances along the longer one; put
    // swaps them back.
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
        std::swap(u, v);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        u = -u;
        v = -v;
    }
    // u is the larger of the two by now and not negative. Zero means a fully transparent colour or
    // hardly any length, and column divides by u.
    if (u == 0) return;
    const uint32_t rgb = colour & 0x00FFFFFFu;
    const auto put = [&](int64_t major, int64_t minor, int64_t coverage) {
        const int64_t px = steep ? minor : major;
        const int64_t py = steep ? major : minor;
        if (PictureDrawingDetail::inside(bounds, px, py))
            blendPixel(int32_t(px), int32_t(py), rgb | (uint32_t(coverage) << 24));
    };
    // The minor position D is held in units of 1/u: its row is floor(D / u).
    const auto column = [&](int64_t major, int64_t d, double gap) {
        // The alpha is shared between two neighbouring rows by distance. With u 1000, d 2250 and
        // alpha 200, the row is 2 and the fraction 250, so row 2 gets 150 and row 3 gets 50.
        const int64_t row = PictureDrawingDetail::floorDivide(d, u);
        const int64_t fraction = d - row * u;
        put(major, row, int64_t(double(a * (u - fraction) / u) * gap));
        put(major, row + 1, int64_t(double(a * fraction / u) * gap));
    };
    const double firstCentre = double(x0) + 0.5;
    const auto firstX = int64_t(firstCentre);
    const int64_t firstD = int64_t((double(firstX) - x0) * double(v) + double(u) * y0);
    // The end columns are weakened by how much of them the line covers: x0 2.25 gives column 2
    // with a gap of 0.25, and x1 6.25 gives column 6 with 0.75.
    column(firstX, firstD, 1.0 - (firstCentre - double(firstX)));
    const double lastCentre = double(x1) + 0.5;
    const auto lastX = int64_t(lastCentre);
    const int64_t lastD = int64_t((double(lastX) - x1) * double(v) + double(u) * y1);
    column(lastX, lastD, lastCentre - double(lastX));
    // One column further adds v to D, because the slope is v / u and D is already multiplied by u.
    int64_t d = firstD + v;
    for (int64_t x = firstX + 1; x < lastX; ++x, d += v) column(x, d, 1.0);
}

} // namespace OV::UIA
