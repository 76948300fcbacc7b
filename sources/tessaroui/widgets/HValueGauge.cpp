/*
 * Draws a position marker and keeps its repaints small. paint remembers where the marker was
 * drawn, and getDirtyRegion joins that strip with the one for the current value.
 */
#include "tessaroui/widgets/HValueGauge.h"

#include "uia/Picture.h"

namespace {

// The columns the marker and its wedges cover.
OV::GP::Rect gaugeStrip(const OV::GP::Rect& rect, int32_t x)
{
    // Six columns, as wide as the widest wedge line, cut to the control.
    return OV::GP::Rect{x - 2, rect.top, x + 4, rect.bottom}.intersected(rect);
}

} // namespace

int32_t HValueGauge::markerPosition() const
{
    // Written so that NaN fails the test too and hides the marker.
    if (!(value >= 0.0f && value <= 1.0f)) return -1;
    // Two pixels are held back for the line's width: at width 102 the value 1 gives column 100,
    // and the line fills 100 and 101.
    return rect_.left + static_cast<int32_t>(static_cast<float>(rect_.width() - 2) * value + 0.5f);
}

void HValueGauge::draw(OV::UIA::Picture& picture)
{
    const int32_t x = markerPosition();
    if (x < 0) return;
    const int32_t height = rect_.height();
    picture.drawVLine(x, rect_.top, height, color);
    picture.drawVLine(x + 1, rect_.top, height, color);
    picture.drawHLine(x - 2, rect_.top, 6, color);
    picture.drawHLine(x - 1, rect_.top + 1, 4, color);
    picture.drawHLine(x - 2, rect_.bottom - 1, 6, color);
    picture.drawHLine(x - 1, rect_.bottom - 2, 4, color);
}

bool HValueGauge::paint(OV::UIA::Picture& picture, const OV::GP::Region& region)
{
    const bool painted = Control::paint(picture, region);
    // Recorded after painting, as the strip to clear next time.
    markerX = markerPosition();
    return painted;
}

bool HValueGauge::getDirtyRegion(OV::GP::Region& region, uint32_t bits) const
{
    if (bits == 0) return false;
    OV::GP::Region strips;
    for (const int32_t x : {markerX, markerPosition()}) {
        if (x < 0) continue;
        const OV::GP::Rect strip = gaugeStrip(rect_, x);
        if (!strip.isEmpty()) strips.unite(strips, OV::GP::Region(strip));
    }
    if (strips.isEmpty()) return false;
    region = std::move(strips);
    return true;
}

bool HValueGauge::getOpaqueRegion(OV::GP::Region& region) const
{
    const int32_t x = markerPosition();
    // Only a fully opaque colour covers what lies behind, and only the line is reported, not the
    // wedges.
    if ((color >> 24) != 255 || x < 0) return false;
    region.setRect(OV::GP::Rect{x, rect_.top, x + 2, rect_.bottom}.intersected(rect_));
    return !region.isEmpty();
}
