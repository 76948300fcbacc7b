/*
 * Shows a level that jumps up and decays down. ShowLevel stores a target and arms the overload
 * countdown; the timer started in attach brings the ticks, which move shown and peak and
 * invalidate with kChangedPart. getDirtyRegion then compares those values with the ones paint
 * recorded and yields just the strips that differ. Drawing and dirty strips both go through
 * pixelsFor and span, so they agree to the pixel.
 */
#include "tessaroui/widgets/LevelMeter2.h"

#include "uia/Picture.h"

#include <algorithm>
#include <cmath>

namespace {

// The share of the remaining distance covered per falling tick: from 1.0 towards 0 the bar shows
// 0.6, 0.36, 0.216.
constexpr float kFallFactor = 0.4f;
// Ends the fall, which would otherwise creep towards the target and repaint on every tick; from
// 1.0 to 0 it snaps on the 14th tick.
constexpr float kSnapDistance = 0.001f;

void meterFill(OV::UIA::Picture& picture, const OV::GP::Rect& rect, uint32_t colour)
{
    picture.fillRect(rect.left, rect.top, rect.width(), rect.height(), colour);
}

} // namespace

LevelMeter2::LevelMeter2()
{
    setTypeName(TypeName());
    UpdateColors();
}

void LevelMeter2::UpdateColors()
{
    drawBackground = (backgroundColor >> 24) != 0;
    drawTrack = (trackColor >> 24) != 0;
    drawBar = (barColor >> 24) != 0;
    drawPeak = (peakColor >> 24) != 0;
    drawOverload = (overloadColor >> 24) != 0;
    backgroundOpaque = (backgroundColor >> 24) == 255;
}

bool LevelMeter2::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event != OV::VUX::ToolkitEvent::kTick) return Control::onEvent(event, record, extra);
    tick();
    return true;
}

void LevelMeter2::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    // Every second tick of the window.
    startTimer(0, 1);
}

void LevelMeter2::detach()
{
    cancelTimer(0);
    Control::detach();
}

void LevelMeter2::ShowLevel(float level)
{
    // Tested before the early return, so a level that stays at full scale keeps re-arming the
    // countdown.
    if (level >= 1.0f) overloadTicks = overloadHold;
    if (target == level) return;
    target = level;
    invalidate(0);
}

void LevelMeter2::tick()
{
    if (overloadTicks > 0 && --overloadTicks == 0) invalidateChanges();

    if (shown != target || reset != 0) {
        // reset starts at 1, so the first tick puts bar and peak straight on the target without
        // any fall.
        if (reset != 0) {
            shown = peak = target;
            reset = 0;
        } else if (target > shown) {
            shown = target;
        } else {
            shown = shown + (target - shown) * kFallFactor;
            if (shown - target < kSnapDistance) shown = target;
        }
        // A new high restarts the hold. With peakHold 10 the decrement below leaves 9 in this same
        // tick, and the peak drops to the bar ten ticks later.
        if (drawPeak != 0 && shown > peak) {
            peakCountdown = peakHold;
            peak = shown;
        }
        invalidateChanges();
    }

    if (--peakCountdown < 0 && drawPeak != 0) {
        peakCountdown = peakHold;
        if (peak != shown) {
            peak = shown;
            invalidateChanges();
        }
    }
}

int32_t LevelMeter2::usableLength() const
{
    const int32_t length = vertical != 0 ? rect_.height() : rect_.width();
    return std::max(0, length - indicatorSize - indicatorGap);
}

int32_t LevelMeter2::pixelsFor(float level) const
{
    // With a length of 100, a lamp of 3 and a gap of 1, 96 pixels are usable and a level of 0.5
    // gives 48.
    return static_cast<int32_t>(std::rint(static_cast<float>(usableLength()) * level));
}

OV::GP::Rect LevelMeter2::span(int32_t offset, int32_t length) const
{
    // Vertical offsets count upward from the bottom: with bottom 100, offset 10 and length 5 the
    // strip runs from 85 to 90.
    if (vertical != 0) return {rect_.left, rect_.bottom - offset - length, rect_.right, rect_.bottom - offset};
    return {rect_.left + offset, rect_.top, rect_.left + offset + length, rect_.bottom};
}

OV::GP::Rect LevelMeter2::indicatorRect() const
{
    if (vertical != 0) return {rect_.left, rect_.top, rect_.right, rect_.top + indicatorSize};
    return {rect_.right - indicatorSize, rect_.top, rect_.right, rect_.bottom};
}

void LevelMeter2::drawMeterBackground(OV::UIA::Picture& picture)
{
    if (drawBackground != 0) meterFill(picture, rect_, backgroundColor);
}

void LevelMeter2::drawUnlitTrack(OV::UIA::Picture& picture, int32_t barLength)
{
    const int32_t unlit = usableLength() - barLength;
    if (unlit <= 0) return;
    const OV::GP::Rect track = span(barLength, unlit);
    if (dottedTrack == 0) {
        meterFill(picture, track, trackColor);
        return;
    }
    // The parity is taken from the meter's edge, not from the track's start, so the dots stay in
    // place while the bar grows and shrinks.
    if (vertical != 0) {
        for (int32_t y = track.top; y < track.bottom; ++y)
            if (((y ^ rect_.bottom) & 1) == 0) picture.drawHLine(track.left, y, track.width(), trackColor);
    } else {
        for (int32_t x = track.left; x < track.right; ++x)
            if (((x - rect_.left) & 1) == 0) picture.drawVLine(x, track.top, track.height(), trackColor);
    }
}

void LevelMeter2::draw(OV::UIA::Picture& picture)
{
    drawMeterBackground(picture);
    const int32_t barLength = pixelsFor(shown);
    if (barLength > 0 && drawBar != 0) meterFill(picture, span(0, barLength), barColor);
    const bool lit = overloadTicks > 0;
    if (indicatorSize > 0 && (lit ? drawOverload : drawTrack) != 0)
        meterFill(picture, indicatorRect(), lit ? overloadColor : trackColor);
    if (drawsUnlitTrack() && drawTrack != 0) drawUnlitTrack(picture, barLength);
    if (drawPeak != 0 && peak > 0) {
        // The line is the last pixel of a bar of the peak's length.
        const int32_t peakLength = pixelsFor(peak);
        if (peakLength <= 0)
            peak = 0;
        else
            meterFill(picture, span(peakLength - 1, 1), peakColor);
    }
}

bool LevelMeter2::paint(OV::UIA::Picture& picture, const OV::GP::Region& region)
{
    const bool painted = Control::paint(picture, region);
    // Recorded after drawing, because draw can set a peak too small for a pixel to 0.
    lastShown = shown;
    lastPeak = peak;
    overloadShown = overloadTicks > 0 ? 1 : 0;
    return painted;
}

bool LevelMeter2::getDirtyRegion(OV::GP::Region& region, uint32_t bits) const
{
    if ((bits & ~kChangedPart) != 0) return Control::getDirtyRegion(region, bits);
    if (bits == 0) return false;
    OV::GP::Region changed;
    const auto add = [&](const OV::GP::Rect& rect) {
        const OV::GP::Rect inside = rect.intersected(rect_);
        if (!inside.isEmpty()) changed.unite(changed, OV::GP::Region(inside));
    };
    const int32_t from = pixelsFor(lastShown);
    const int32_t to = pixelsFor(shown);
    // Only the stretch between the old and new bar ends changes: from 48 to 40 pixels that is 8
    // pixels at offset 40. Equal lengths give an empty strip, which add drops.
    add(span(std::min(from, to), std::abs(to - from)));
    if ((overloadTicks > 0 ? 1 : 0) != overloadShown) add(indicatorRect());
    // The old peak line has to be erased and the new one drawn, so both are added.
    for (const float level : {lastPeak, peak}) {
        const int32_t length = pixelsFor(level);
        if (length > 0) add(span(length - 1, 1));
    }
    if (changed.isEmpty()) return false;
    region = std::move(changed);
    return true;
}

bool LevelMeter2::getOpaqueRegion(OV::GP::Region& region) const
{
    if ((backgroundColor >> 24) == 255) {
        region.setRect(rect_);
        return true;
    }
    // Without an opaque background the bar alone can still cover what lies behind it, provided it
    // is drawn, opaque and at least one pixel long.
    const int32_t barLength = pixelsFor(shown);
    if ((barColor >> 24) != 255 || drawBar == 0 || barLength <= 0) return false;
    region.setRect(span(0, barLength).intersected(rect_));
    return !region.isEmpty();
}
