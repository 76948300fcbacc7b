// The envelope editor's picture: the curve area with the stages' curve (drawn
// by the graph display), the loop, the curve handles and the points, and the
// ruler below it.

#include "tessaroui/widgets/ZQ3EnvelopeControl.h"

#include "uia/Picture.h"
#include "vux/resource/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace zq3_envelope_drawing {

bool InsideColumns(const OV::GP::Rect& r, int32_t x)
{
    return x >= r.left && x < r.right;
}

bool InsideArea(const OV::GP::Rect& r, OV::GP::Point p)
{
    return InsideColumns(r, p.x) && p.y >= r.top && p.y < r.bottom;
}

// The handle's bend without the straight band, so it lies on the curve.
float HandleBend(float c)
{
    return c <= 0.5f ? 2.0f * c * c : (4.0f - 2.0f * c) * c - 1.0f;
}

} // namespace zq3_envelope_drawing

using namespace zq3_envelope_drawing;

void ZQ3EnvelopeControl::draw(OV::UIA::Picture& picture)
{
    if (!visible_ || innerRect_.isEmpty())
        return;
    // The ruler's labels reach below the control: nothing leaves it.
    OV::UIA::PictureStateGuard clip(picture, rect_);
    picture.drawRect(innerRect_.left, innerRect_.top, innerRect_.width(), innerRect_.height(), kFrameColour);
    if (tempoSync_ && gridStep_ > 0.0f) {
        const double first = std::ceil(double(scroll_) / double(gridStep_));
        for (int32_t k = 0; k <= innerRect_.width(); ++k) {
            const int32_t x = XOfTime(float((first + k) * double(gridStep_)));
            if (x >= innerRect_.right)
                break;
            if (x >= innerRect_.left)
                picture.drawVLine(x, innerRect_.top + 1, innerRect_.height() - 2, kFrameColour);
        }
    }
    if (!stages_.empty()) {
        std::vector<OV::GP::Point> handles;
        writeSegments(handles);
        GraphDisplay::draw(picture);
        if ((flags_ & kShowLoop) != 0)
            drawLoop(picture);
        drawMarks(picture, handles);
    }
    if ((flags_ & kShowRuler) != 0)
        drawRuler(picture);
}

void ZQ3EnvelopeControl::writeSegments(std::vector<OV::GP::Point>& handles)
{
    std::vector<float>& values = Values();
    // Past the last point, and wherever no segment reaches, the curve rests
    // on the baseline.
    std::fill(values.begin(), values.end(), Scaled(0.0f));
    const auto count = int32_t(stages_.size());
    const float height = float(innerRect_.height());
    const OV::GP::Rect& graph = GraphRect();
    for (int32_t k = (flags_ & kStartPoint) != 0 ? 0 : 1; k < count; ++k) {
        const OV::GP::Point p0 = PointOf(k == 0 ? count : k - 1);
        const OV::GP::Point p1 = PointOf(k);
        const float curve = stages_[size_t(k)].curve;
        const int32_t n = p1.x - p0.x;
        const int32_t from = std::max(p0.x, innerRect_.left);
        const int32_t to = std::min(p1.x, innerRect_.right - 1);
        float previous = ShapeAt(curve, from - p0.x, n);
        for (int32_t x = from; x <= to; ++x) {
            const float shape = ShapeAt(curve, x - p0.x, n);
            // A column's five values run from the previous column's height
            // to its own.
            for (int32_t j = 0; j < kSubSamples; ++j) {
                const float s = previous + (shape - previous) * float(j + 1) / float(kSubSamples);
                const float y = float(p0.y) + s * float(p1.y - p0.y);
                values[size_t(kSubSamples * (x - graph.left) + j)] = Scaled((float(innerRect_.bottom) - y) / height);
            }
            previous = shape;
        }
        handles.push_back({p0.x + n / 2, p0.y + int32_t(std::lround(float(p1.y - p0.y) * HandleBend(curve)))});
    }
}

void ZQ3EnvelopeControl::drawDottedSegment(OV::UIA::Picture& picture, OV::GP::Point from, OV::GP::Point to,
                                           float curve)
{
    const int32_t n = to.x - from.x;
    const int32_t first = std::max(from.x, innerRect_.left);
    const int32_t last = std::min(to.x, innerRect_.right - 1);
    int32_t previous = from.y + int32_t(std::lround(ShapeAt(curve, first - from.x, n) * float(to.y - from.y)));
    bool drawn = true;
    for (int32_t x = first; x <= last; ++x) {
        const int32_t y = from.y + int32_t(std::lround(ShapeAt(curve, x - from.x, n) * float(to.y - from.y)));
        const int32_t step = y >= previous ? 1 : -1;
        // Every second pixel of the walk, alternating along the whole segment.
        for (int32_t row = previous;; row += step) {
            if (drawn && InsideArea(innerRect_, {x, row}))
                picture.drawHLine(x, row, 1, kPointColour);
            drawn = !drawn;
            if (row == y)
                break;
        }
        previous = y;
    }
}

void ZQ3EnvelopeControl::drawLoop(OV::UIA::Picture& picture)
{
    const auto count = int32_t(stages_.size());
    const bool hasStart = loopStart_ >= 0 && loopStart_ < count;
    const bool hasEnd = loopEnd_ >= 0 && loopEnd_ < count;
    const int32_t startX = hasStart ? PointOf(loopStart_).x : 0;
    const OV::GP::Point end = hasEnd ? PointOf(loopEnd_) : OV::GP::Point{};
    for (const auto& [valid, x] : {std::pair{hasStart, startX}, std::pair{hasEnd, end.x}})
        if (valid && InsideColumns(innerRect_, x))
            picture.drawVLine(x, innerRect_.top, innerRect_.height(), kLoopColour);
    if (!hasStart || !hasEnd)
        return;
    if (startX < innerRect_.right && end.x >= innerRect_.left) {
        const int32_t from = std::max(startX, innerRect_.left);
        const int32_t to = std::min(end.x, innerRect_.right - 1);
        if (to >= from && end.y >= innerRect_.top && end.y < innerRect_.bottom)
            picture.drawHLine(from, end.y, to - from + 1, kLoopColour);
    }
    // The way back from the loop's end to its start, dotted.
    if (loopEnd_ - loopStart_ >= 2)
        drawDottedSegment(picture, {startX, end.y}, PointOf(loopStart_ + 1), stages_[size_t(loopStart_ + 1)].curve);
}

void ZQ3EnvelopeControl::drawMarks(OV::UIA::Picture& picture, const std::vector<OV::GP::Point>& handles)
{
    const auto count = int32_t(stages_.size());
    const int32_t firstHandleStage = (flags_ & kStartPoint) != 0 ? 0 : 1;
    for (size_t i = 0; i < handles.size(); ++i) {
        const OV::GP::Point h = handles[i];
        if (!InsideArea(innerRect_, h))
            continue;
        picture.drawHLine(h.x - 1, h.y - 2, 3, kPointColour);
        picture.drawHLine(h.x - 1, h.y + 2, 3, kPointColour);
        picture.drawVLine(h.x - 2, h.y - 1, 3, kPointColour);
        picture.drawVLine(h.x + 2, h.y - 1, 3, kPointColour);
        if (int32_t(i) + firstHandleStage == selectedStage_)
            picture.fillRect(h.x - 1, h.y - 1, 3, 3, kPointColour);
    }
    const bool withStart = (flags_ & kStartPoint) != 0;
    for (int32_t k = 0; k < count + (withStart ? 1 : 0); ++k) {
        const OV::GP::Point p = PointOf(k);
        if (!InsideArea(innerRect_, p))
            continue;
        const bool selected = k == count ? selectedStage_ == count - 1 : selectedStage_ == k;
        if (selected)
            picture.fillRect(p.x - 3, p.y - 3, 7, 7, kPointColour);
        else
            picture.drawRect(p.x - 3, p.y - 3, 7, 7, kPointColour);
    }
}

void ZQ3EnvelopeControl::drawRuler(OV::UIA::Picture& picture)
{
    picture.fillRect(rulerRect_.left - 5, rulerRect_.top, rulerRect_.width() + 8, rulerRect_.height() - 7,
                     kFrameColour);
    const OV::VUX::Font* font = font_.get();
    if (tempoSync_)
        drawGridTicks(picture, font);
    else
        drawSecondsTicks(picture, font);
}

void ZQ3EnvelopeControl::drawTick(OV::UIA::Picture& picture, const OV::VUX::Font* font, int32_t x,
                                  const std::string& label)
{
    picture.drawVLine(x, rulerRect_.top + 1, label.empty() ? 1 : 2, kTickColour);
    if (!label.empty() && font != nullptr)
        font->drawText(picture, x - 1, rulerRect_.top, rulerRect_.right - x, rulerRect_.height() - 1, label);
}

void ZQ3EnvelopeControl::drawSecondsTicks(OV::UIA::Picture& picture, const OV::VUX::Font* font)
{
    const RulerLayout& r = ruler_;
    for (int32_t i = 0; i <= r.lastTick; ++i) {
        const double seconds = double(r.firstTickTime) + double(i) * double(r.tickStep);
        const int32_t x = XOfTime(float(seconds * 1000.0));
        if (x >= innerRect_.right)
            break;
        std::string label;
        if ((i + r.labelPhase) % r.ticksPerLabel == 0) {
            char text[64];
            std::snprintf(text, sizeof text, "%.*f", r.labelDecimals, seconds);
            label = text;
        }
        drawTick(picture, font, x, label);
    }
}

void ZQ3EnvelopeControl::drawGridTicks(OV::UIA::Picture& picture, const OV::VUX::Font* font)
{
    if (!(gridStep_ > 0.0f))
        return;
    const auto first = int64_t(std::ceil(double(scroll_) / double(gridStep_)));
    const auto division = int32_t(gridDivision_);
    const auto inView = int64_t(double(innerRect_.width()) * double(zoom_) / double(gridStep_));
    int64_t every = 1;
    if (inView >= 8)
        while (inView / every > 7)
            every *= 2;
    char text[64];
    if (division < 1)
        std::snprintf(text, sizeof text, "999");
    else
        std::snprintf(text, sizeof text, "%i/%i", int32_t(division + first), division);
    const int32_t labelWidth = font != nullptr ? font->getTextWidth(text) : 0;
    int32_t nextFree = rulerRect_.left;
    for (int64_t f = first; f <= first + innerRect_.width(); ++f) {
        const int32_t x = XOfTime(float(double(f) * double(gridStep_)));
        if (x >= innerRect_.right)
            break;
        text[0] = 0;
        if (x >= nextFree) {
            if (division < 2) {
                if (f % every == 0)
                    std::snprintf(text, sizeof text, "%i", int32_t(double(f) / double(gridDivision_)));
            } else if (division % every != 0) {
                std::snprintf(text, sizeof text, "%i/%i", int32_t(f), division);
            } else if (f % every == 0) {
                if (division / every < 2)
                    std::snprintf(text, sizeof text, "%i", int32_t(f / every));
                else
                    std::snprintf(text, sizeof text, "%i/%i", int32_t(f / every), int32_t(division / every));
            }
        }
        const std::string label = text;
        drawTick(picture, font, x, label);
        if (!label.empty())
            nextFree = x + int32_t(1.6 * labelWidth + 3);
    }
}
