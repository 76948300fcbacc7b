/*
 * Paints the layers afresh from the public records the owner fills in, keeping nothing derived
 * between draws. ColumnOf gives the header, the area fill and the bevel the same column edges,
 * while the curves follow the crossfade bounds and may reach into neighbouring columns. The order
 * in draw matters: fills come first, then curves, then the gradient that darkens both, and the
 * position marker last so that nothing covers it.
 */
#include "tessaroui/widgets/DyxZoneArrangement.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BMorphLayers.h"
#include "uia/Picture.h"
#include "vux/resource/Font.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int32_t kHeaderHeight = 15;
constexpr int32_t kBevelHeight = 14;
constexpr double kHalfPi = 1.5707963267948966;
// The curve's six pixels, top to bottom, around its sub-pixel height.
constexpr double kCurveRows[] = {-2.0, -1.25, -0.5, 0.25, 1.0, 1.75};

// Sine squared runs from 0 to 1 with a flat slope at both ends and 0.5 at the middle, so the
// pieces of a crossfade meet without a kink.
double eased(double u)
{
    const double s = std::sin(u * kHalfPi);
    return s * s;
}

// The level of a layer's crossfade at e, a fraction of the width.
double levelAt(const DynamicMorphLayerRecord& layer, double e)
{
    const float* x = layer.x;
    if (x[2] < 0.0f) return 1.0;
    // How far e lies between two neighbouring bounds. The caller keeps e from x[0] up to but not
    // including x[4], so a span of zero width is never picked and never divided by.
    auto within = [&](int32_t from) { return (e - x[from]) / (x[from + 1] - x[from]); };
    // With bounds 0, 0.2, 0.4, 0.6 and 0.8, an e of 0.1 gives 0.25, 0.3 and 0.5 both give 0.75,
    // and 0.7 gives 0.25 again.
    if (e < x[1]) return eased(within(0)) / 2.0;
    if (e < x[2]) return (1.0 + eased(within(1))) / 2.0;
    if (e < x[3]) return 1.0 - eased(within(2)) / 2.0;
    return (1.0 - eased(within(3))) / 2.0;
}

// The start of the UTF-8 character before `end`.
size_t previousCharacter(const std::string& text, size_t end)
{
    // Needs an end above 0. Continuation bytes have the top bits 10, and stepping back over them
    // keeps a multi-byte character from being cut in half.
    size_t at = end - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

} // namespace

DyxZoneArrangement::~DyxZoneArrangement()
{
    for (auto& font : fonts_) font.release();
}

void DyxZoneArrangement::setVisible(bool visible)
{
    setEnabled(visible);
    Control::setVisible(visible);
}

void DyxZoneArrangement::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    if (parent == nullptr) return;
    for (auto& font : fonts_) font.resolve(parent->getFontManager());
}

void DyxZoneArrangement::detach()
{
    for (auto& font : fonts_) font.release();
    Control::detach();
}

void DyxZoneArrangement::SetFontId(FontRole role, uint32_t id)
{
    // The role indexes fonts_, so a value outside the enum is dropped here.
    if (role < kEvenFont || role > kSelectedFont) return;
    fonts_[size_t(role)].set(id, parent_ != nullptr ? parent_->getFontManager() : nullptr);
    invalidate(0);
}

const OV::VUX::Font* DyxZoneArrangement::fontOf(int32_t layer) const
{
    // Selection wins over the odd and even fonts. No layer record is read, so a layer out of range
    // does no harm here.
    if (layer == selectedLayer) return fonts_[kSelectedFont].get();
    return fonts_[size_t(layer % 2 == 1 ? kOddFont : kEvenFont)].get();
}

void DyxZoneArrangement::ColumnOf(int32_t layer, int32_t& from, int32_t& to) const
{
    const int32_t width = rect_.width();
    const DynamicMorphLayerRecord& record = layers[size_t(layer)];
    // The range is half open and the layer index is not checked. At width 200, bounds of 0.25 and
    // 0.5 give 50 to 100 from the left edge.
    from = rect_.left + int32_t(std::trunc(double(width) * record.x[1]));
    to = rect_.left + int32_t(std::trunc(double(width) * record.x[3]));
    // All but the last column give up a pixel, which leaves a gap between columns that touch.
    if (layer + 1 < count()) --to;
}

std::string DyxZoneArrangement::nameOf(int32_t layer) const
{
    const DynamicMorphLayerRecord& record = layers[size_t(layer)];
    // A layer without an id, or whose group is not found or has no name, falls through to the
    // range label below.
    if (record.id >= 0 && engine != nullptr && programIndex >= 0) {
        std::vector<BDyxMorphGroup> known;
        engine->MorphLayers().GetMorphLayers(programIndex, known);
        for (const BDyxMorphGroup& group : known)
            if (group.id == record.id && !group.name.empty()) return group.name;
    }
    char text[32];
    // The column's bounds on a scale of 127, the lower one shown as at least 1: 0.25 and 0.5 read
    // "31 - 63", and 0 reads as 1.
    std::snprintf(text, sizeof text, "%d - %d", std::max(1, int32_t(std::trunc(record.x[1] * 127.0f))),
                  int32_t(std::trunc(record.x[3] * 127.0f)));
    return text;
}

std::string DyxZoneArrangement::LabelOf(int32_t layer, int32_t columnWidth) const
{
    const OV::VUX::Font* font = fontOf(layer);
    // Must come before nameOf, which indexes the records without a check.
    if (font == nullptr || layer < 0 || layer >= count()) return {};
    const std::string name = nameOf(layer);
    if (font->getTextWidth(name) < columnWidth) return name;
    // Shortened from the end, a character at a time, down to one and "~".
    for (size_t end = name.size(); end > 0;) {
        end = previousCharacter(name, end);
        // Nothing is left to put before the "~", so the label stays empty.
        if (end == 0) break;
        const std::string shortened = name.substr(0, end) + "~";
        if (font->getTextWidth(shortened) < columnWidth) return shortened;
    }
    return {};
}

void DyxZoneArrangement::drawHeader(OV::UIA::Picture& picture) const
{
    const int32_t top = rect_.top;
    if (count() == 0) {
        picture.fillRect(rect_.left, top, rect_.width(), kHeaderHeight, kHeaderColour);
        return;
    }
    for (int32_t i = 0; i < count(); ++i) {
        int32_t from = 0;
        int32_t to = 0;
        ColumnOf(i, from, to);
        if (to <= from) continue;
        picture.fillRect(from, top, to - from, kHeaderHeight, i == selectedLayer ? kSelectedColour : kHeaderColour);
        const std::string label = LabelOf(i, to - from);
        const OV::VUX::Font* font = fontOf(i);
        if (label.empty() || font == nullptr) continue;
        const int32_t textWidth = font->getTextWidth(label);
        const int32_t lineHeight = font->getLineHeight();
        font->drawText(picture, from + (to - from - textWidth) / 2, top + (kHeaderHeight - lineHeight) / 2,
                       textWidth, lineHeight, label);
    }
}

void DyxZoneArrangement::drawCurve(OV::UIA::Picture& picture, int32_t layer) const
{
    const DynamicMorphLayerRecord& record = layers[size_t(layer)];
    const uint32_t colour = layer == selectedLayer ? kSelectedColour : layer % 2 == 1 ? 0xFFBFB15F : 0xFFFFFFFF;
    const int32_t width = rect_.width();
    // The curve keeps 20 pixels free above and 22 below: a control 142 high leaves a full level
    // 100 pixels.
    const int32_t base = rect_.bottom - 22;
    const double area = double(base - (rect_.top + 20));
    bool first = true;
    for (int32_t j = 0; j < width; ++j) {
        const double e = double(j) / double(width);
        // Written as a negation so that a bound that is not a number also skips the column.
        if (!(e >= record.x[0] && e < record.x[4])) continue;
        if (first) {
            first = false;
            continue;
        }
        const double h = area * levelAt(record, e);
        // A level that is not finite must not reach the conversion to int below.
        if (!std::isfinite(h)) continue;
        const double d = h - std::trunc(h);
        // Rounds to the nearest row and shifts the profile by the rest. For h 40.3 the shift is
        // 0.225 and y starts at base - 42; for 40.7 it is -0.225 and y starts at base - 43.
        const double shift = 0.75 * (d > 0.5 ? d - 1.0 : d);
        int32_t y = base - int32_t(std::trunc(h)) - 2 - (d > 0.5 ? 1 : 0);
        for (const double offset : kCurveRows) {
            const double t = offset + shift;
            // Opacity falls off as a parabola and is gone one unit from the centre. At h 40.3 only
            // two of the six rows are drawn, base - 40 with alpha 235 and base - 39 with 197.
            const auto alpha = int32_t(std::trunc(255.0 * (1.0 - t * t)));
            if (alpha > 0) picture.drawHLine(rect_.left + j, y, 1, (uint32_t(alpha) << 24) | (colour & 0xFFFFFFu));
            ++y;
        }
    }
}

void DyxZoneArrangement::drawBevel(OV::UIA::Picture& picture, int32_t from, int32_t to) const
{
    const int32_t width = to - from;
    // Also keeps the division below from a zero width; draw passes columns on without checking
    // them.
    if (width <= 0) return;
    const double step = 28.0 / double(width);
    double v = 57.0;
    for (int32_t x = from; x < to; ++x) {
        const auto grey = uint32_t(std::clamp(std::trunc(v), 0.0, 255.0));
        picture.drawVLine(x, rect_.bottom - kBevelHeight, kBevelHeight, 0xFF000000u + grey * 0x010101u);
        // The grey climbs by about 14 to the middle and falls back: a width of 28 goes from 57 up
        // to 71 and ends at 58.
        v += x - from < width / 2 ? step : -step;
    }
}

void DyxZoneArrangement::drawMarker(OV::UIA::Picture& picture) const
{
    if (selectedLayer < 0 || selectedLayer >= count()) return;
    const DynamicMorphLayerRecord& record = layers[size_t(selectedLayer)];
    const int32_t width = rect_.width();
    // The middle of the column's two bounds, not of the whole crossfade: 0.2 and 0.6 at width 200
    // give 80.
    const double centre = ((double(record.x[3]) - record.x[1]) * 0.5 + record.x[1]) * width;
    const double at = double(width - 1) * position;
    if (!std::isfinite(centre) || !std::isfinite(at)) return;
    // The clamp keeps the conversion to int in range and puts a value beyond the control one pixel
    // outside it, not on its edge.
    const int32_t c = rect_.left + int32_t(std::clamp(std::trunc(centre), -1.0, double(width)));
    const int32_t p = rect_.left + int32_t(std::clamp(std::trunc(at), -1.0, double(width)));
    const int32_t y = rect_.bottom - 7;
    // Both ends are included, hence the extra pixel; it also leaves a dot when the two coincide.
    picture.drawHLine(std::min(c, p), y, std::abs(p - c) + 1, kSelectedColour);
    picture.drawVLine(c, rect_.bottom - 10, 4, kSelectedColour);
    picture.drawVLine(p, rect_.bottom - 10, 4, kSelectedColour);
    picture.drawVLine(p, (rect_.top + rect_.bottom) / 2 - 16, 32, kSelectedColour);
}

void DyxZoneArrangement::draw(OV::UIA::Picture& picture)
{
    if (rect_.width() <= 0 || rect_.height() <= 0) return;
    OV::UIA::PictureStateGuard guard(picture, rect_);
    drawHeader(picture);
    const int32_t areaTop = rect_.top + kHeaderHeight + 1;
    const int32_t areaHeight = rect_.bottom - kHeaderHeight - areaTop;
    if (count() == 0) picture.fillRect(rect_.left, areaTop, rect_.width(), areaHeight, kAreaColour);
    for (int32_t i = 0; i < count(); ++i) {
        int32_t from = 0;
        int32_t to = 0;
        ColumnOf(i, from, to);
        if (to > from) picture.fillRect(from, areaTop, to - from, areaHeight, kAreaColour);
    }
    // A separate pass after all the fills, because a fade reaches past its own column and the next
    // fill would cover it.
    for (int32_t i = 0; i < count(); ++i) drawCurve(picture, i);
    // Darker towards the bottom of the layer area.
    const int32_t span = rect_.bottom - 31 - rect_.top;
    // The loop below runs over exactly span rows, so the alpha climbs from 0 to just under 160: a
    // height of 191 gives 160 rows, one step each.
    const double growth = span > 0 ? 160.0 / double(span) : 0.0;
    double shade = 0.0;
    for (int32_t y = areaTop; y <= rect_.bottom - 16; ++y) {
        const auto alpha = uint32_t(std::clamp(std::trunc(shade), 0.0, 255.0));
        if (alpha > 0) picture.drawHLine(rect_.left, y, rect_.width(), alpha << 24);
        shade += growth;
    }
    if (count() == 0) drawBevel(picture, rect_.left, rect_.right);
    for (int32_t i = 0; i < count(); ++i) {
        int32_t from = 0;
        int32_t to = 0;
        ColumnOf(i, from, to);
        drawBevel(picture, from, to);
    }
    drawMarker(picture);
}
