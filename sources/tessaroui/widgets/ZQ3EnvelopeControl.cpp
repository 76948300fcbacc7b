/*
 * Maps a chain of stage durations and levels to pixels and back, and applies edits to that chain.
 * A point has no stored position: its time is the sum of the stage times up to its own, so
 * changing one time moves the later points unless the next stage makes up for it. Layout runs from
 * the control's rectangle to the curve and ruler areas, then to the tick steps, which also depend
 * on zoom and scroll. The hit tests go through the same point mapping. Loop markers are stage
 * indices, so insertions and removals have to shift them.
 */
#include "tessaroui/widgets/ZQ3EnvelopeControl.h"

#include "vux/core/src/controls/ControlParent.h"
#include "vux/resource/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zq3_envelope {

// Pixel columns far beyond any window stay representable.
constexpr double kFarColumn = 1e8;

int32_t ToColumn(double x)
{
    // Converting an out-of-range double to an integer is undefined, so the value is clamped first;
    // NaN would pass through the clamp and is sent to the far left instead.
    return std::isnan(x) ? int32_t(-kFarColumn) : int32_t(std::clamp(x, -kFarColumn, kFarColumn));
}

// What a file or a caller gave that the curve cannot show: no time, the
// lowest level, a straight curve (as the engine plays a curve of NaN).
ZQ3Stage Sanitised(const ZQ3Stage& stage, float lowestLevel)
{
    ZQ3Stage kept = stage;
    // An infinite time counts as no time, while a finite one that is too long is cut to the
    // maximum.
    kept.time = std::isfinite(stage.time) && stage.time > 0.0f ? std::min(stage.time, ZQ3EnvelopeControl::kMaxTime) : 0.0f;
    kept.level = std::isfinite(stage.level) ? stage.level : lowestLevel;
    kept.curve = std::isfinite(stage.curve) ? stage.curve : 0.5f;
    return kept;
}

} // namespace zq3_envelope

using namespace zq3_envelope;

void ZQ3EnvelopeControl::setRect(const OV::GP::Rect& rect)
{
    // The base runs first because the areas are computed from rect_.
    GraphDisplay::setRect(rect);
    // A form resized by its anchors: the areas follow at once.
    UpdateLayout();
}

void ZQ3EnvelopeControl::attach(OV::VUX::ControlParent* parent)
{
    GraphDisplay::attach(parent);
    if (parent != nullptr)
        font_.resolve(parent->getFontManager());
    computeAreas();
}

void ZQ3EnvelopeControl::detach()
{
    font_.release();
    GraphDisplay::detach();
}

void ZQ3EnvelopeControl::SetFontId(uint32_t id)
{
    // Before attachment only the id is kept; attach resolves it once there is a font manager.
    font_.setId(id);
    if (parent_ != nullptr)
        font_.resolve(parent_->getFontManager());
    UpdateRuler();
    invalidate(0);
}

void ZQ3EnvelopeControl::computeAreas()
{
    // With the ruler on, a control spanning rows 0 to 100 gets a curve area from 4 to 85 and a
    // ruler from 89 to 106, so the ruler reaches below the control's own rectangle.
    innerRect_ = {rect_.left + 4, rect_.top + 4, rect_.right - 4, rect_.bottom - 4};
    if ((flags_ & kShowRuler) != 0) {
        innerRect_.bottom -= 11;
        rulerRect_ = {rect_.left + 6, rect_.bottom - 11, rect_.right - 4, rect_.bottom + 6};
    } else {
        rulerRect_ = {};
    }
    SetGraphRect({innerRect_.left, innerRect_.top - 2, innerRect_.right, innerRect_.bottom});
}

void ZQ3EnvelopeControl::UpdateLayout()
{
    // The ruler's tick count and label spacing come from the width of innerRect_, so the areas
    // must be current first.
    computeAreas();
    UpdateRuler();
}

float ZQ3EnvelopeControl::GetPointTime(int32_t k) const
{
    float sum = 0.0f;
    // An index past the end gives the whole envelope's length, which FitLastStage relies on.
    const int32_t last = std::min(k, int32_t(stages_.size()) - 1);
    for (int32_t i = 0; i <= last; ++i)
        sum += stages_[size_t(i)].time;
    return sum;
}

int32_t ZQ3EnvelopeControl::XOfTime(float ms) const
{
    // Computed in double so that large times minus a large scroll keep their pixel precision;
    // zoom_ is never 0 because SetZoom clamps it.
    return ToColumn((double(ms) - double(scroll_)) / double(zoom_) + double(innerRect_.left));
}

float ZQ3EnvelopeControl::TimeAtX(int32_t x, bool exact) const
{
    const float t = float(x - innerRect_.left) * zoom_ + scroll_;
    if (!tempoSync_ || exact || !(gridStep_ > 0.0f))
        return t;
    return std::trunc((gridStep_ / 2.0f + t) / gridStep_) * gridStep_;
}

int32_t ZQ3EnvelopeControl::YOfLevel(float level) const
{
    const float span = levelMax_ - levelMin_;
    // The lowest level lands on the last row inside the area and the highest on its first; an
    // empty range puts everything on the bottom row.
    const float fraction = span != 0.0f ? (level - levelMin_) / span : 0.0f;
    return ToColumn(double(innerRect_.bottom - 1) - double(innerRect_.height() - 1) * double(fraction));
}

float ZQ3EnvelopeControl::LevelAtY(int32_t y) const
{
    const int32_t rows = innerRect_.height() - 1;
    const float fraction = rows > 0 ? float(innerRect_.bottom - 1 - y) / float(rows) : 0.0f;
    // The limits are ordered here because the range may be given upside down, and std::clamp needs
    // its lower bound first.
    return std::clamp(levelMin_ + fraction * (levelMax_ - levelMin_), std::min(levelMin_, levelMax_),
                      std::max(levelMin_, levelMax_));
}

OV::GP::Point ZQ3EnvelopeControl::PointOf(int32_t k) const
{
    const auto count = int32_t(stages_.size());
    if (count == 0)
        return {innerRect_.left, innerRect_.bottom - 1};
    // The start point sits at time 0 and borrows the last stage's level, so it moves up and down
    // with the last point.
    if (k >= count)
        return {XOfTime(0.0f), YOfLevel(stages_.back().level)};
    return {XOfTime(GetPointTime(k)), YOfLevel(stages_[size_t(std::max(k, 0))].level)};
}

bool ZQ3EnvelopeControl::BeginUpdate()
{
    // A plain flag, not a lock: whoever gets true must call EndUpdate, or later updates are
    // refused.
    if (busy_)
        return false;
    busy_ = true;
    return true;
}

void ZQ3EnvelopeControl::AddStage(const ZQ3Stage& stage)
{
    stages_.push_back(Sanitised(stage, levelMin_));
    // From the second stage on this replaces the given time with the one that puts the point on
    // the right edge; SetStage can set an exact time afterwards.
    FitLastStage();
    invalidate(0);
}

void ZQ3EnvelopeControl::RemoveStage(int32_t index, bool keepFollowing)
{
    if (index < 0 || index >= int32_t(stages_.size()))
        return;
    const float time = stages_[size_t(index)].time;
    stages_.erase(stages_.begin() + index);
    // Removing the last stage leaves no follower to take the time, so the envelope gets shorter.
    if (keepFollowing && index < int32_t(stages_.size()))
        stages_[size_t(index)].time += time;
    // A marker on the removed stage keeps its index and so passes to the stage that followed.
    if (loopStart_ > index)
        --loopStart_;
    if (loopEnd_ > index)
        --loopEnd_;
    selectedStage_ = std::min(selectedStage_, int32_t(stages_.size()) - 1);
    invalidate(0);
}

void ZQ3EnvelopeControl::SetStage(int32_t index, const ZQ3Stage& stage)
{
    if (index < 0 || index >= int32_t(stages_.size()))
        return;
    ZQ3Stage& kept = stages_[size_t(index)];
    const ZQ3Stage given = Sanitised(stage, levelMin_);
    const float level = std::clamp(given.level, std::min(levelMin_, levelMax_), std::max(levelMin_, levelMax_));
    // Compared before the overwrite, since kept refers to the stored stage; a change of the fixed
    // mark alone is stored without a redraw.
    const bool changed = kept.level != level || kept.time != given.time || kept.curve != given.curve;
    kept = {given.time, level, given.curve, given.fixed};
    if (changed)
        invalidate(0);
}

// The last stage's time grows or shrinks by the gap between the right edge and the current total.
// At 4 ms per pixel, unscrolled and 101 pixels wide, the edge is at 400 ms; a total of 300 with a
// last stage of 100 makes that stage 200. A single stage is left as it is.
void ZQ3EnvelopeControl::FitLastStage()
{
    if (stages_.size() < 2)
        return;
    const float width = float(std::max(innerRect_.width(), 1));
    ZQ3Stage& last = stages_.back();
    // A stage never runs backwards, however narrow the area.
    last.time = std::clamp(last.time + (width - 1.0f) * zoom_ + scroll_ - GetPointTime(int32_t(stages_.size())),
                           1.0f, kMaxTime);
}

void ZQ3EnvelopeControl::SetLoopStart(int32_t index)
{
    if (index == loopStart_) return;
    loopStart_ = index;
    invalidate(0);
}

void ZQ3EnvelopeControl::SetLoopEnd(int32_t index)
{
    if (index == loopEnd_) return;
    loopEnd_ = index;
    invalidate(0);
}

void ZQ3EnvelopeControl::SetFlags(int32_t flags)
{
    if (flags == flags_) return;
    flags_ = flags;
    // The ruler takes its strip from the curve area.
    UpdateLayout();
    invalidate(0);
}

void ZQ3EnvelopeControl::SetTempoSync(bool on)
{
    if (on == tempoSync_) return;
    tempoSync_ = on;
    invalidate(0);
}

void ZQ3EnvelopeControl::SetStageCountRange(int32_t minimum, int32_t maximum)
{
    // The minimum binds deleteStageAt only; RemoveStage goes below it.
    minStages_ = minimum;
    maxStages_ = maximum;
}

void ZQ3EnvelopeControl::SetLevelRange(float minimum, float maximum)
{
    // Stored stages keep their levels, so the range should be set before SetStage clamps to it.
    levelMin_ = minimum;
    levelMax_ = maximum;
}

void ZQ3EnvelopeControl::SetCurveRange(float minimum, float maximum)
{
    // Applied when a curve is shaped, not to the stored stages; the minimum must not exceed the
    // maximum.
    curveMin_ = minimum;
    curveMax_ = maximum;
}

void ZQ3EnvelopeControl::SetZoom(float msPerPixel)
{
    // NaN keeps the current zoom; the positive lower limit protects the divisions by zoom_.
    const float zoom = std::isnan(msPerPixel) ? zoom_ : std::clamp(msPerPixel, kMinZoom, kMaxZoom);
    if (zoom == zoom_) return;
    zoom_ = zoom;
    UpdateRuler();
    invalidate(0);
}

void ZQ3EnvelopeControl::SetScroll(float ms)
{
    const float scroll = std::isnan(ms) ? scroll_ : std::clamp(ms, 0.0f, 1e12f);
    if (scroll == scroll_) return;
    scroll_ = scroll;
    UpdateRuler();
    invalidate(0);
}

void ZQ3EnvelopeControl::UpdateRuler()
{
    // The tempo grid: lines 8 to 16 pixels apart on note values 1/c.
    float d = kBeatLength / zoom_;
    float c = 4.0f;
    // At 4 ms per pixel a quarter note is 125 pixels; three halvings give 15.625 pixels on 1/32
    // notes, a step of 62.5 ms. Halving stops at 1/128, so the lines lie further apart when zoomed
    // in beyond that.
    while (d > 16.0f && c < 128.0f) {
        c *= 2.0f;
        d /= 2.0f;
    }
    while (d < 8.0f) {
        d *= 2.0f;
        c /= 2.0f;
    }
    gridDivision_ = c;
    gridStep_ = zoom_ * d;

    // Seconds: round label steps that fit the labels' width.
    ruler_ = {};
    // A last tick of -1 stands for no ticks and remains if the area has no width.
    ruler_.lastTick = -1;
    const int32_t width = innerRect_.width();
    const double s = double(scroll_) * 0.001;
    const double e = s + double(width) * double(zoom_) * 0.001;
    const double span = e - s;
    if (width <= 0 || !(span > 0.0))
        return;
    const int32_t p = int32_t(std::floor(std::log10(span)));
    const double unit = std::pow(10.0, p);
    if (const OV::VUX::Font* font = font_.get()) {
        const int32_t decimals = std::max(p - 1, 0);
        char first[64];
        char last[64];
        std::snprintf(first, sizeof first, "%.*f", decimals, std::ceil(s / unit) * unit);
        std::snprintf(last, sizeof last, "%.*f", decimals, std::floor(e / unit) * unit);
        ruler_.labelWidth = std::max(font->getTextWidth(first), font->getTextWidth(last));
    }
    const int32_t labels = std::clamp(width / (ruler_.labelWidth + 8), 1, 10);
    const double step = span / labels;
    const int32_t q = int32_t(std::floor(std::log10(step)));
    const double normalised = step / std::pow(10.0, q);
    // Rounds the step up to 1, 2, 5 or 10 times a power of ten, so there are never more labels
    // than fit: 1.6 s with room for 10 labels gives 0.16, which becomes 0.2 with one decimal.
    const int32_t digit = normalised > 5.0 ? 10 : normalised > 2.0 ? 5 : normalised > 1.0 ? 2 : 1;
    const double labelStep = digit * std::pow(10.0, q);
    ruler_.labelDecimals = q < 0 ? -q : 0;
    const auto steps = int32_t(span / labelStep);
    const double perLabel = steps > 0 ? double(width) / steps : 0.0;
    int32_t ticks = 2;
    // Wide labels get five ticks where the step divides evenly by five; a step of 5 in less room
    // gets one, as its half is not round.
    if (perLabel >= 50.0 && (digit == 5 || digit == 10 || digit == 1))
        ticks = 5;
    else if (perLabel < 20.0 || (digit % 2 == 1 && digit != 1))
        ticks = 1;
    ruler_.ticksPerLabel = ticks;
    const double tickStep = labelStep / ticks;
    ruler_.tickStep = float(tickStep);
    const double firstLabel = std::ceil(s / labelStep) * labelStep;
    // Ticks that fit between the left edge and the first label. Starting at 0.25 s with labels
    // every 0.2 and ticks every 0.1, the first label is 0.4, one tick fits before it, and the
    // first tick is 0.3 with phase 1.
    const auto before = int32_t((firstLabel - s) / tickStep);
    ruler_.firstTickTime = float(firstLabel - before * tickStep);
    ruler_.labelPhase = before > 0 ? ticks - before : before;
    // At most a tick a column, whatever the float rounding made of the span.
    ruler_.lastTick = std::min(int32_t((e - double(ruler_.firstTickTime)) / tickStep), width);
}

float ZQ3EnvelopeControl::ShapeAt(float curve, int32_t j, int32_t n) const
{
    if (n <= 0)
        return 1.0f;
    const float c = std::clamp(curve, curveMin_, curveMax_);
    // m is the height the curve reaches at the middle of the stage: 0.25 gives 0.125 and 0.75
    // gives 0.875.
    float m = c <= 0.49999f ? 2.0f * c * c : c >= 0.50001f ? (4.0f - 2.0f * c) * c - 1.0f : c;
    const float x = float(j) / float(n);
    // A straight curve would make b equal 1 and the division below 0 / 0.
    if (m > 0.49999f && m < 0.50001f)
        return x;
    // A bend of 0 or 1 would be a step: the steepest curve short of it.
    m = std::clamp(m, 1e-4f, 1.0f - 1e-4f);
    // This base makes the exponential pass through m halfway: for m = 0.125, b is 49, and (7 - 1)
    // / (49 - 1) is 0.125 again.
    const float b = (1.0f / m - 1.0f) * (1.0f / m - 1.0f);
    return (std::pow(b, x) - 1.0f) / (b - 1.0f);
}

int32_t ZQ3EnvelopeControl::pointAt(int32_t x, int32_t y) const
{
    const auto count = int32_t(stages_.size());
    if ((flags_ & kStartPoint) != 0 && count > 0) {
        // Tested first, so the start point wins where it overlaps a stage's point.
        const OV::GP::Point start = PointOf(count);
        if (std::abs(x - start.x) <= 3 && std::abs(y - start.y) <= 4)
            return count;
    }
    for (int32_t k = 0; k < count; ++k) {
        const OV::GP::Point at = PointOf(k);
        if (std::abs(x - at.x) <= 4 && std::abs(y - at.y) <= 4)
            return k;
    }
    return -1;
}

int32_t ZQ3EnvelopeControl::markerAt(int32_t x) const
{
    const auto count = int32_t(stages_.size());
    int32_t best = -1;
    int32_t distance = 3;
    for (const int32_t marker : {loopStart_, loopEnd_}) {
        if (marker < 0 || marker >= count)
            continue;
        const int32_t d = std::abs(x - PointOf(marker).x);
        // Strictly nearer, so a marker must be less than 3 pixels away and the loop start wins a
        // tie.
        if (d < distance) {
            best = marker;
            distance = d;
        }
    }
    return best;
}

int32_t ZQ3EnvelopeControl::handleAt(int32_t x) const
{
    const auto count = int32_t(stages_.size());
    const bool fromStart = (flags_ & kStartPoint) != 0;
    // The first stage has a segment to bend only when the start point is shown; otherwise nothing
    // leads up to it.
    for (int32_t k = fromStart ? 0 : 1; k < count; ++k) {
        const int32_t x0 = PointOf(k == 0 ? count : k - 1).x;
        if (std::abs(x - (x0 + PointOf(k).x) / 2) <= 4)
            return k;
    }
    return -1;
}

int32_t ZQ3EnvelopeControl::stageAtX(int32_t x, bool nearest) const
{
    const auto count = int32_t(stages_.size());
    int32_t k = 0;
    while (k < count && PointOf(k).x <= x)
        ++k;
    if (k >= count)
        return count - 1;
    // With points at columns 10 and 50, column 25 picks the first; column 30 is a tie and picks
    // the later one.
    if (nearest && k > 0 && x - PointOf(k - 1).x < PointOf(k).x - x)
        return k - 1;
    return k;
}

bool ZQ3EnvelopeControl::normaliseLoop()
{
    const int32_t start = loopStart_;
    const int32_t end = loopEnd_;
    if (loopEnd_ < loopStart_)
        std::swap(loopStart_, loopEnd_);
    // Keeps the loop end off the last stage, then forces the start before it: of five stages,
    // markers 4 and 4 become 2 and 3, and 0 and 0 become 0 and 1. Unset markers at -1 both come
    // out as 0.
    loopEnd_ = std::min(loopEnd_, int32_t(stages_.size()) - 2);
    if (loopStart_ >= loopEnd_) {
        loopStart_ = loopEnd_ - 1;
        if (loopStart_ < 0) {
            loopStart_ = loopEnd_;
            ++loopEnd_;
        }
    }
    loopStart_ = std::max(loopStart_, 0);
    loopEnd_ = std::max(loopEnd_, 0);
    return loopStart_ != start || loopEnd_ != end;
}

int32_t ZQ3EnvelopeControl::insertStageAt(float t, float level)
{
    const auto count = int32_t(stages_.size());
    int32_t index = 0;
    float before = 0.0f;
    // Stops at the stage the time falls in and splits it, so later points stay put: with times 100
    // and 200, inserting at 150 gives 100, 50 and 150. A time past the end appends a stage
    // instead.
    while (index < count && before + stages_[size_t(index)].time < t)
        before += stages_[size_t(index++)].time;
    ZQ3Stage stage{t - before, level, newStageCurve_, 0};
    if (index < count)
        stages_[size_t(index)].time -= stage.time;
    stages_.insert(stages_.begin() + index, stage);
    // Markers at or after the insertion move along to stay on their points.
    if (loopStart_ >= index)
        ++loopStart_;
    if (loopEnd_ >= index)
        ++loopEnd_;
    return index;
}

bool ZQ3EnvelopeControl::deleteStageAt(int32_t index)
{
    const auto count = int32_t(stages_.size());
    // Limits on the user's deletions; RemoveStage itself checks only the index.
    if (index < 0 || index >= count || stages_[size_t(index)].fixed != 0 || count <= minStages_)
        return false;
    if ((flags_ & kFixedEnds) != 0 && (index == 0 || index == count - 1))
        return false;
    RemoveStage(index, true);
    return true;
}
