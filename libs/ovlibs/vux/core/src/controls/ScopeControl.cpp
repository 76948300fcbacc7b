/*
 * Draws one stored height per pixel column over a background, as a curve, as bars, or as bars with
 * the curve on top, and reads and writes its settings as a versioned record. attach sizes the list
 * of heights, and draw picks the drawing methods by mode. The list does not follow later changes
 * of the rectangle, so each drawing method stops at the shorter of the list and the width.
 */
#include "vux/core/src/controls/ScopeControl.h"

#include "uia/Picture.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/core/src/detail/RecordIO.h"

#include <algorithm>

namespace OV::VUX {

void ScopeControl::attach(ControlParent* parent)
{
    Control::attach(parent);
    if (parent != nullptr) background_.setPictureId(background_.pictureId(), parent->getPictureManager(), getDefaultAlphaMode());
    // Earlier heights are discarded here. A negative width becomes an empty list; without std::max
    // the cast to size_t would ask for a huge one.
    values_.assign(static_cast<size_t>(std::max(0, rect_.width())), rect_.height() / 2);
}

void ScopeControl::detach()
{
    background_.releasePicture();
    Control::detach();
}

void ScopeControl::draw(UIA::Picture& picture)
{
    background_.draw(picture, rect_, 0, rect_);
    // The drawing methods cast the width to size_t, so a negative one must not reach them.
    if (rect_.width() < 1 || values_.empty()) return;
    switch (mode_) {
    case kCurve: drawCurve(picture, colour1_); break;
    case kBars: drawBars(picture); break;
    case kBarsAndCurve:
        drawBars(picture);
        drawCurve(picture, colour2_);
        break;
    case kCentredBarsAndCurve:
        drawCentredBars(picture);
        drawCurve(picture, colour2_);
        break;
    default: break;
    }
}

void ScopeControl::drawCurve(UIA::Picture& picture, uint32_t colour) const
{
    const auto columns = static_cast<int32_t>(std::min<size_t>(values_.size(), static_cast<size_t>(rect_.width())));
    // Turns a height into a screen row held inside the rectangle: with top 10 and bottom 60,
    // height 0 is row 59, 49 is row 10, and 80 is row 10 too.
    const auto row = [&](int32_t value) { return std::clamp(rect_.bottom - 1 - value, rect_.top, rect_.bottom - 1); };
    // The last column only ends the segment that comes to it.
    for (int32_t i = 0; i + 1 < rect_.width() && i < columns; ++i) {
        const int32_t value = values_[static_cast<size_t>(i)];
        if (value == kNoSample) continue;
        const int32_t next = i + 1 < columns ? values_[static_cast<size_t>(i) + 1] : kNoSample;
        const int32_t x = rect_.left + i;
        // A sample without a right neighbour has no segment, so it shows as a single pixel.
        if (next == kNoSample)
            picture.blendPixel(x, row(value), colour);
        else
            picture.drawLine(x, row(value), x + 1, row(next), colour);
    }
}

void ScopeControl::drawBars(UIA::Picture& picture) const
{
    const int32_t height = rect_.height();
    const auto columns = static_cast<int32_t>(std::min<size_t>(values_.size(), static_cast<size_t>(rect_.width())));
    for (int32_t i = 0; i < columns; ++i) {
        // Heights of 0 and kNoSample both draw nothing. A height of 5 over bottom 60 starts at row
        // 54 and is 6 pixels long, so it ends on row 59.
        const int32_t c = std::min(values_[static_cast<size_t>(i)], height - 1);
        if (c > 0) picture.drawVLine(rect_.left + i, rect_.bottom - c - 1, c + 1, colour1_);
    }
}

void ScopeControl::drawCentredBars(UIA::Picture& picture) const
{
    const int32_t height = rect_.height();
    const int32_t middle = height / 2;
    const int32_t centreRow = rect_.top + middle;
    const auto columns = static_cast<int32_t>(std::min<size_t>(values_.size(), static_cast<size_t>(rect_.width())));
    for (int32_t i = 0; i < columns; ++i) {
        const int32_t value = values_[static_cast<size_t>(i)];
        // No value draws no bar, not one down from the middle.
        if (value == kNoSample) continue;
        const int32_t c = std::min(value, height - 1);
        const int32_t x = rect_.left + i;
        // With top 10 and height 50 the centre row is 35: a value of 30 fills rows 29 to 34, 20
        // fills rows 35 to 39, and 25 draws no bar.
        if (c > middle) {
            const int32_t top = rect_.bottom - 1 - c;
            picture.drawVLine(x, top, centreRow - top, colour1_);
        } else if (c < middle) {
            picture.drawVLine(x, centreRow, middle - c, colour1_);
        }
    }
}


namespace {
constexpr uint32_t kScopeRecordVersion = 4;
} // namespace

void ScopeControl::setFirstColour(uint32_t colour)
{
    if (colour == colour1_) return;
    colour1_ = colour;
    invalidate(0);
}

void ScopeControl::setSecondColour(uint32_t colour)
{
    if (colour == colour2_) return;
    colour2_ = colour;
    invalidate(0);
}

void ScopeControl::setMode(int32_t mode)
{
    if (mode == mode_) return;
    mode_ = mode;
    invalidate(0);
}

bool ScopeControl::load(GP::Stream& stream)
{
    if (!Control::load(stream)) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    DETAIL::checkRecordVersion(version, kScopeRecordVersion, "libs/ovlibs/vux/core/src/controls/ScopeControl",
                               __LINE__, "Invalid Scope control resource version!");
    if (version == 0) return false;
    // Version 1 holds no colour, so the present first colour serves both traces; version 2 holds
    // one.
    if (version <= 2) {
        // One colour for both traces, and no background.
        const uint32_t colour = version == 2 ? stream.readUInt32() : colour1_;
        if (!stream.isGood()) return false;
        colour1_ = colour;
        colour2_ = colour;
        background_.setFillMode(DETAIL::PanelItem::kNoFill);
        return true;
    }
    // The values go into locals first, so a failing stream leaves the colours and the mode as they
    // were. Version 3 has no second colour, which keeps its present value, and a single byte for
    // the mode.
    const uint32_t first = stream.readUInt32();
    uint32_t second = colour2_;
    int32_t mode = 0;
    if (version == 4) {
        second = stream.readUInt32();
        mode = static_cast<int32_t>(stream.readUInt32());
    } else {
        mode = stream.readUInt8() != 0 ? kBars : kCurve;
    }
    if (!stream.isGood() || !background_.load(stream)) return false;
    colour1_ = first;
    colour2_ = second;
    mode_ = mode;
    return true;
}

// The order of the fields has to match what load reads for version 4; a changed layout needs a new
// version number and its own branch there.
bool ScopeControl::save(GP::Stream& stream)
{
    if (!Control::save(stream)) return false;
    stream.writeUInt32(kScopeRecordVersion);
    stream.writeUInt32(colour1_);
    stream.writeUInt32(colour2_);
    stream.writeUInt32(static_cast<uint32_t>(mode_));
    return background_.save(stream);
}

} // namespace OV::VUX
