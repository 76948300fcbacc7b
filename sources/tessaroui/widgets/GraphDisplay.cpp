/*
 * Turns a buffer of five values per pixel column into a filled area and an antialiased curve.
 * SetValue stores scaled fractions, and draw paints the fill first and the curve over it. The
 * curve is stamped into three coverage columns that rotate as drawing moves right, and each
 * finished column becomes one-pixel lines whose alpha follows its count of covered sub-pixels.
 * Buffers follow rect_, while drawing follows graphRect_, which may be a smaller part of it.
 */
#include "tessaroui/widgets/GraphDisplay.h"

#include "uia/Picture.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kBlock = GraphDisplay::kSubSamples * GraphDisplay::kSubSamples;
// A stamp covers three sub-pixels on every side of its centre.
constexpr int32_t kStampReach = 3;
// Coverage 0..25 to alpha 0..255.
constexpr double kAlphaPerSubPixel = 10.2;

// Scales the colour's own alpha: alpha 128 on a colour with alpha 128 gives 128 * 128 / 255 = 64.
uint32_t withAlpha(uint32_t colour, int32_t alpha)
{
    const uint32_t scaled = uint32_t(alpha) * (colour >> 24) / 255u;
    return (scaled << 24) | (colour & 0x00FFFFFFu);
}

} // namespace

void GraphDisplay::setRect(const OV::GP::Rect& rect)
{
    Control::setRect(rect);
    // Needs the new rect_, so it follows the base call. The next line also discards a part
    // rectangle set through SetGraphRect, which must then be set again.
    allocateBuffers();
    graphRect_ = rect_;
}

void GraphDisplay::setVisible(bool visible)
{
    setEnabled(visible);
    Control::setVisible(visible);
}

void GraphDisplay::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    allocateBuffers();
    graphRect_ = rect_;
}

// A control of 100 x 40 gets 500 values and three columns of 40 * 25 = 1000 bytes. The rotation
// pointers are taken anew because assign may move the storage.
void GraphDisplay::allocateBuffers()
{
    const auto width = size_t(std::max(rect_.width(), 0));
    const auto height = size_t(std::max(rect_.height(), 0));
    values_.assign(width * kSubSamples, 0.0f);
    for (size_t n = 0; n < coverage_.size(); ++n) {
        coverage_[n].assign(height * kBlock, 0);
        rotation_[n] = coverage_[n].data();
    }
}

void GraphDisplay::SetValue(int32_t index, float value, bool invalidateNow)
{
    if (index < 0 || index >= ValueCount()) return;
    // Scaled with the mode of this moment; switching bipolar later leaves stored values as they
    // are. With the default scales 1 becomes 0.98 in both modes, and a bipolar 0 becomes 0.52.
    values_[size_t(index)] = Scaled(value);
    if (invalidateNow) invalidate(0);
}

void GraphDisplay::draw(OV::UIA::Picture& picture)
{
    const OV::GP::Rect& g = graphRect_;
    // Both painters index the values by x - g.left without a check of their own, so a buffer too
    // short for the rectangle draws nothing.
    if (g.width() <= 0 || g.height() <= 0 || ValueCount() < g.width() * kSubSamples) return;
    // Nothing leaves the control, whatever the values.
    OV::UIA::PictureStateGuard guard(picture, g);
    OV::GP::Rect clip = g;
    if (!picture.clipRect(clip)) return;
    if ((fillColour >> 24) != 0) drawFill(picture, std::max(g.left, clip.left), std::min(g.right, clip.right));
    // Starts one pixel early so that the first column inside the clip already holds stamps from
    // the pixel before it.
    drawCurve(picture, std::max(g.left, clip.left - 1), std::min(g.right, clip.right));
}

void GraphDisplay::drawFill(OV::UIA::Picture& picture, int32_t from, int32_t to) const
{
    const OV::GP::Rect& g = graphRect_;
    const int32_t height = g.height();
    const int32_t half = height / 2;
    for (int32_t x = from; x < to; ++x) {
        // The fill uses the first of the column's five values. At height 100 a value of 0.7 gives
        // u = 70: unipolar draws 70 pixels up from the bottom, bipolar the 20 above the centre
        // line. A bipolar u of 30 draws 21 pixels down from the centre.
        const float v = values_[size_t(kSubSamples * (x - g.left))];
        const double rounded = std::trunc(double(height) * double(v) + 0.5);
        const auto u = std::isfinite(rounded) ? int32_t(std::clamp(rounded, -1.0, double(height) + 1.0)) : 0;
        if (!bipolar) {
            if (u > 0) picture.drawVLine(x, g.bottom - u + verticalOffset, u, fillColour);
        } else if (u < half) {
            picture.drawVLine(x, g.top + half + verticalOffset, half - u + 1, fillColour);
        } else {
            picture.drawVLine(x, g.bottom - u + verticalOffset, u - half, fillColour);
        }
    }
}

void GraphDisplay::drawCurve(OV::UIA::Picture& picture, int32_t from, int32_t to)
{
    const OV::GP::Rect& g = graphRect_;
    if (from >= to) return;
    for (auto& column : coverage_) std::fill(column.begin(), column.end(), uint8_t{0});
    const double height = double(g.height());
    // Sub-rows beyond these all land on the clamped edge rows: a wild value
    // stamps no more than the field's height.
    const double lowest = double(kSubSamples * verticalOffset - kStampReach - 1);
    const double highest = double(kSubSamples * (verticalOffset + g.height()) + kStampReach);
    auto subRow = [&](float value) {
        const double row = height * double(value) * kSubSamples;
        return std::isfinite(row) ? std::clamp(row, lowest, highest) : 0.0;
    };
    double p = subRow(values_[size_t(std::max(0, kSubSamples * (from - g.left) - 4))]);
    for (int32_t x = from; x < to; ++x) {
        for (int32_t j = 0; j < kSubSamples; ++j) {
            const double q = subRow(values_[size_t(kSubSamples * (x - g.left) + j)]);
            const auto a = int32_t(std::nearbyint(p));
            const auto b = int32_t(std::nearbyint(q));
            if (a == b) stamp(j, b);
            // Fills a jump between samples: from sub-row 10 to 13 the stamps land on 10, 11 and
            // 12, and the last one's reach still covers 13.
            for (int32_t k = std::min(a, b); a != b && k < std::max(a, b); ++k) stamp(j, k);
            p = q;
        }
        drawCoverage(picture, x, rotation_[0]);
        // Later stamps reach at most three sub-columns back, so they cannot touch this column any
        // more. It is cleared and reused as the rightmost one.
        uint8_t* done = rotation_[0];
        rotation_[0] = rotation_[1];
        rotation_[1] = rotation_[2];
        rotation_[2] = done;
        std::fill(done, done + coverage_[0].size(), uint8_t{0});
    }
}

void GraphDisplay::stamp(int32_t subColumn, int32_t subRow)
{
    const int32_t rows = kSubSamples * graphRect_.height();
    for (int32_t s = subColumn - kStampReach; s <= subColumn + kStampReach; ++s) {
        // Sub-columns run from -3 to 7 here, which gives indices 0 to 2.
        uint8_t* column = rotation_[size_t((s + kSubSamples) / kSubSamples)];
        const int32_t within = (s + kSubSamples) % kSubSamples;
        for (int32_t r = subRow - kStampReach; r <= subRow + kStampReach; ++r) {
            const int32_t row = std::clamp(r - kSubSamples * verticalOffset, 0, rows - 1);
            // Sub-row 12 in sub-column 3 lands at 2 * 25 + 2 + 15 = 67. Setting 1 instead of
            // adding keeps overlapping stamps from counting twice, so a block never exceeds 25.
            column[(row / kSubSamples) * kBlock + row % kSubSamples + kSubSamples * within] = 1;
        }
    }
}

void GraphDisplay::drawCoverage(OV::UIA::Picture& picture, int32_t x, const uint8_t* coverage) const
{
    const OV::GP::Rect& g = graphRect_;
    bool drawn = false;
    for (int32_t k = 0; k < g.height(); ++k) {
        int32_t n = 0;
        for (int32_t i = 0; i < kBlock; ++i) n += coverage[k * kBlock + i];
        const auto alpha = int32_t(std::trunc(n * kAlphaPerSubPixel + 0.5));
        // The curve crosses a pixel column in one unbroken run, so the first empty row after it
        // ends the work.
        if (alpha == 0 && drawn) return;
        if (alpha == 0) continue;
        drawn = true;
        picture.drawHLine(x, g.bottom - k, 1, withAlpha(lineColour, alpha));
    }
}
