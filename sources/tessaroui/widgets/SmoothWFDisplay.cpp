/*
 * Paints a zone's density picture with slice bars, markers, a play cursor and a drag icon, and
 * lets the user change bar values with the mouse. The setters store state and request a repaint,
 * and draw looks the zone up again before layering the parts. The density values are cached
 * between paints, while boundaries are computed from the zone's regions on each use. A press
 * selects a bar or arms the icon and captures the mouse; the moves that follow change the value or
 * announce the MIDI drag, and a release or lost capture clears that state.
 */
#include "tessaroui/widgets/SmoothWFDisplay.h"

#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <cmath>

namespace smooth_wf_display {

constexpr uint32_t kRgb = 0xFFFFFF;
// These alphas go into the top byte above a 24-bit colour, so the density picture stays visible
// through bars and cursor.
constexpr uint32_t kBarAlpha = 0x35000000;
constexpr uint32_t kHighlightAlpha = 0x66000000;
constexpr uint32_t kCursorAlpha = 0xAF000000;
constexpr uint32_t kMarkerGap = 0xFF000000;

} // namespace smooth_wf_display

using namespace smooth_wf_display;

void SmoothWFDisplay::SetTarget(BEngineOperations* engine, int32_t slot, int32_t zoneId, int32_t displayFlags)
{
    const bool changed = slot != slot_ || zoneId != zoneId_ || displayFlags != displayFlags_;
    engine_ = engine;
    slot_ = slot;
    zoneId_ = zoneId;
    displayFlags_ = displayFlags;
    if (changed) invalidate(0);
}

void SmoothWFDisplay::SetCursor(int32_t microseconds)
{
    if (microseconds == cursorMicroseconds_) return;
    cursorMicroseconds_ = microseconds;
    invalidate(0);
}

void SmoothWFDisplay::SetHighlightIndex(int32_t index)
{
    if (index == highlightIndex_) return;
    highlightIndex_ = index;
    invalidate(0);
}

void SmoothWFDisplay::SetTableValue(int32_t index, float value)
{
    // An index outside the table is ignored. Values set here are not reported to listeners; just
    // the user's own edits are.
    if (index < 0 || index >= kTableSize) return;
    float& stored = tableValues_[size_t(index)];
    // NaN is never equal, so it counts as a change.
    if (stored == value) return;
    stored = value;
    invalidate(0);
}

void SmoothWFDisplay::SetWaveColour(uint32_t rgb)
{
    // The colour is kept without alpha because drawDensity puts each pixel's own alpha into the
    // top byte. Left-over high bits would mix with it.
    if ((rgb & kRgb) == waveColour_) return;
    waveColour_ = rgb & kRgb;
    invalidate(0);
}

void SmoothWFDisplay::SetBackgroundColour(uint32_t argb)
{
    if (argb == backgroundColour_) return;
    backgroundColour_ = argb;
    invalidate(0);
}

void SmoothWFDisplay::SetCursorColour(uint32_t rgb)
{
    // Any alpha in the argument is replaced, so 0x00FF8000 is stored as 0xAFFF8000. Comparing the
    // finished colour avoids a repaint when just the ignored byte differs.
    const uint32_t colour = (rgb & kRgb) | kCursorAlpha;
    if (colour == cursorColour_) return;
    cursorColour_ = colour;
    invalidate(0);
}

void SmoothWFDisplay::SetSliceMarkerColour(uint32_t rgb)
{
    const uint32_t colour = rgb | 0xFF000000u;
    if (colour == sliceMarkerColour_) return;
    sliceMarkerColour_ = colour;
    invalidate(0);
}

void SmoothWFDisplay::SetDensityMode(int32_t mode)
{
    if (mode == densityMode_) return;
    densityMode_ = mode;
    // The mode is not part of what drawDensity compares, so the cache has to be dropped here or
    // the old picture would stay.
    ResetDensityCache();
}

void SmoothWFDisplay::ResetDensityCache()
{
    densityCache_ = {};
    invalidate(0);
}

bool SmoothWFDisplay::readZone(BPanelQueries::ZoneDisplayInfo& info) const
{
    // Callers divide by info.frames, so a zone without frames is refused here along with an unset
    // engine, slot or zone.
    return engine_ != nullptr && slot_ >= 0 && zoneId_ >= 0 &&
           engine_->PanelQueries().GetZoneDisplayInfo(slot_, zoneId_, info) && info.frames > 0;
}

int32_t SmoothWFDisplay::BoundaryX(const BPanelQueries::ZoneDisplayInfo& info, size_t i, double scale)
{
    // Rounds toward zero. Bars, markers and hit testing all use this one conversion, so a click
    // lands on the bar drawn at that pixel and neighbouring bars share an edge.
    return int32_t(double(info.regions[i]) * scale);
}

OV::GP::Rect SmoothWFDisplay::MidiDragRect() const
{
    return {rect_.right - kMidiDragIconSize, rect_.top, rect_.right, rect_.top + kMidiDragIconSize};
}

bool SmoothWFDisplay::showsMidiDrag() const
{
    // A control smaller than the icon has no room for it.
    return (displayFlags_ & (kSlices | kMidiDrag)) == (kSlices | kMidiDrag) && rect_.width() >= kMidiDragIconSize &&
           rect_.height() >= kMidiDragIconSize;
}

void SmoothWFDisplay::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    OV::VUX::PictureManager* pictures = parent != nullptr ? parent->getPictureManager() : nullptr;
    // An already resolved picture is kept on a repeated attach; detach releases it, so the next
    // attach resolves it anew.
    if (pictures != nullptr && midiDragPicture_.get() == nullptr) midiDragPicture_.resolve(pictures);
}

void SmoothWFDisplay::detach()
{
    midiDragPicture_.release();
    midiDragArmed_ = false;
    Control::detach();
}

int32_t SmoothWFDisplay::CursorX() const
{
    BPanelQueries::ZoneDisplayInfo info;
    if (cursorMicroseconds_ < 0 || !readZone(info)) return -1;
    const double perFrame = double(rect_.width()) / double(info.frames);
    // Converts microseconds to frames and frames to pixels. With a width of 400 and 88200 frames
    // at a rate of 44100, a cursor at 500000 is a quarter of the way in, about 100 pixels from the
    // left.
    return rect_.left + int32_t(double(info.rate) * perFrame * double(cursorMicroseconds_) * 0.000001);
}

void SmoothWFDisplay::draw(OV::UIA::Picture& picture)
{
    // Later parts cover earlier ones: background, density, bars, markers, cursor and finally the
    // icon. Without a readable zone the background is all that is painted.
    picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), backgroundColour_);
    BPanelQueries::ZoneDisplayInfo info;
    if (!readZone(info)) return;
    drawDensity(picture, info);
    if ((displayFlags_ & (kSlices | kTable)) == (kSlices | kTable)) drawTable(picture, info);
    if ((displayFlags_ & kSlices) != 0) drawSliceMarkers(picture, info);
    if (const int32_t x = CursorX(); x >= 0) picture.drawVLine(x, rect_.top, rect_.height(), cursorColour_);
    const OV::UIA::Picture* icon = midiDragPicture_.get();
    if (showsMidiDrag() && icon != nullptr)
        OV::UIA::Picture::copyPicture(picture, MidiDragRect().left, rect_.top, *icon, 0);
}

void SmoothWFDisplay::drawDensity(OV::UIA::Picture& picture, const BPanelQueries::ZoneDisplayInfo& info)
{
    const int32_t width = rect_.width();
    const int32_t height = rect_.height();
    if (width <= 0 || height <= 0) return;
    DensityCache& cache = densityCache_;
    // The engine is asked again when the zone index or the size changes. An empty result also
    // counts as not cached, so the next paint tries once more.
    if (cache.values.empty() || cache.zoneIndex != info.zoneIndex || cache.width != width || cache.height != height) {
        engine_->PanelQueries().GetDensityImage(cache.values, slot_, info.zoneIndex, width, height, densityMode_);
        cache.zoneIndex = info.zoneIndex;
        cache.width = width;
        cache.height = height;
    }
    // The loop below indexes width times height values, so a result of any other size is not
    // drawn.
    if (cache.values.size() != size_t(width) * size_t(height)) return;
    for (int32_t x = 0; x < width; ++x)
        for (int32_t r = 0; r < height; ++r) {
            // Values are stored column by column: with a height of 100, column 2 and row 5 are
            // found at index 205.
            const float v = cache.values[size_t(x) * size_t(height) + size_t(r)];
            // Written as a negated comparison so that NaN is skipped together with zero and
            // negative values.
            if (!(v > 0.0f)) continue;
            // The exponent lifts faint values: 0.125 becomes an alpha of 128 instead of 31. Values
            // above 1 are capped at 255.
            const auto alpha = uint32_t(std::min(255, int32_t(std::pow(v, 0.33f) * 255.0f)));
            // Row 0 is the bottom row.
            picture.blendPixel(rect_.left + x, rect_.bottom - 1 - r, (alpha << 24) | waveColour_);
        }
}

void SmoothWFDisplay::drawTable(OV::UIA::Picture& picture, const BPanelQueries::ZoneDisplayInfo& info) const
{
    const double scale = double(rect_.width()) / double(info.frames);
    const int32_t height = rect_.height();
    const bool bipolar = (displayFlags_ & kBipolar) != 0;
    // n boundaries enclose n - 1 bars, so 257 boundaries are enough for the 256 table values;
    // slices beyond that get no bar.
    const size_t count = std::min(info.regions.size(), size_t(kTableSize) + 1);
    for (size_t i = 1; i < count; ++i) {
        const int32_t left = rect_.left + BoundaryX(info, i - 1, scale);
        const int32_t width = BoundaryX(info, i, scale) - BoundaryX(info, i - 1, scale);
        float t = tableValues_[i - 1];
        int32_t barTop = 0;
        int32_t barHeight = 0;
        int32_t lineY = 0;
        if (!bipolar) {
            // The comparison is false for NaN, so a NaN value is drawn as 0 here and as -1 in the
            // bipolar branch.
            t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
            // The bar grows from the bottom and the line sits one pixel above it. At height 100
            // and value 0.25 the bar covers rows 75 to 99 and the line is on row 74. A full bar
            // leaves no row above, so its line moves to the top row.
            barHeight = int32_t(float(height) * t);
            barTop = rect_.top + height - barHeight;
            lineY = barHeight >= height ? rect_.top : rect_.top + height - barHeight - 1;
        } else {
            t = t > -1.0f ? std::min(t, 1.0f) : -1.0f;
            // Each sign has half the height. At height 100, value 0.5 fills rows 25 to 49 with the
            // line on row 25, and -0.5 fills rows 50 to 74 with the line on row 75. The line is
            // clamped, since -1 would otherwise put it on row 100, just below the control.
            barHeight = int32_t(float(height) * std::fabs(t * 0.5f));
            barTop = rect_.top + height / 2 - (t >= 0.0f ? barHeight : 0);
            lineY = rect_.top + std::min(height - 1, std::max(0, int32_t((float(height) - float(height) * t) * 0.5f)));
        }
        // With the value clamped above, it takes a negative control height to fail this test.
        if (barHeight < 0 || barHeight > height) continue;
        // The highlighted slice is filled over its full height instead of showing its bar; the
        // line still marks its value.
        if (int32_t(i) - 1 == highlightIndex_)
            picture.fillRect(left, rect_.top, width, height, (tableColour_ & kRgb) | kHighlightAlpha);
        else
            picture.fillRect(left, barTop, width, barHeight, (tableColour_ & kRgb) | kBarAlpha);
        picture.drawHLine(left, lineY, width, kTableLineColour);
    }
}

void SmoothWFDisplay::drawSliceMarkers(OV::UIA::Picture& picture, const BPanelQueries::ZoneDisplayInfo& info) const
{
    const double scale = double(rect_.width()) / double(info.frames);
    for (size_t i = 0; i < info.regions.size(); ++i) {
        const int32_t x = rect_.left + BoundaryX(info, i, scale);
        // Rows alternate between the marker colour and opaque black, which keeps the marker
        // visible on light and dark backgrounds.
        for (int32_t y = rect_.top; y < rect_.bottom; ++y)
            picture.fillRect(x, y, 1, 1, (y - rect_.top) % 2 == 0 ? sliceMarkerColour_ : kMarkerGap);
    }
}

int32_t SmoothWFDisplay::indexAt(const BPanelQueries::ZoneDisplayInfo& info, int32_t x) const
{
    const double scale = double(rect_.width()) / double(info.frames);
    const int32_t at = x - rect_.left;
    for (size_t i = 1; i < info.regions.size(); ++i)
        if (BoundaryX(info, i - 1, scale) <= at && at < BoundaryX(info, i, scale)) return int32_t(i) - 1;
    return -1;
}

void SmoothWFDisplay::notifyValue(int32_t event, void* record)
{
    // Needs a selected index of 0 or more, as it reads the table with it. The notice is a local
    // variable, so a listener must not keep its address after the call.
    WaveTableNotice notice{event, record, selectedIndex_, tableValues_[size_t(selectedIndex_)]};
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
}

bool SmoothWFDisplay::onPress(const OV::UIA::MouseButtonRecord& mouse, void* record)
{
    if ((displayFlags_ & kSlices) == 0) return false;
    const OV::GP::Rect icon = MidiDragRect();
    // The icon is tested before the bars because it is drawn over them; a press there never
    // changes the value underneath.
    if (showsMidiDrag() && mouse.x >= icon.left && mouse.x < icon.right && mouse.y >= icon.top &&
        mouse.y < icon.bottom) {
        // The drag starts with the first move, so a click alone writes nothing.
        midiDragArmed_ = true;
        captureMouse();
        return true;
    }
    BPanelQueries::ZoneDisplayInfo info;
    if ((displayFlags_ & kTable) == 0 || !readZone(info)) return false;
    pressY_ = mouse.y;
    const int32_t index = indexAt(info, mouse.x);
    // A press beside the bars is consumed but captures nothing, so the moves after it change no
    // value.
    if (index < 0 || index >= kTableSize) {
        selectedIndex_ = -1;
        return true;
    }
    selectedIndex_ = index;
    // Ctrl resets the value before valueAtPress_ is taken, so a drag continuing from this press
    // starts at 0.
    if ((mouse.modifiers & OV::UIA::kKeyCtrl) != 0) tableValues_[size_t(index)] = 0.0f;
    captureMouse();
    valueAtPress_ = tableValues_[size_t(index)];
    notifyValue(OV::UIA::WindowEvent::kMouseButton, record);
    invalidate(0);
    return true;
}

void SmoothWFDisplay::onDrag(const OV::UIA::MouseMoveRecord& move, void* record)
{
    const bool bipolar = (displayFlags_ & kBipolar) != 0;
    const float height = float(std::max(rect_.height(), 1));
    const float fine = (move.modifiers & OV::UIA::kKeyShift) != 0 ? 0.1f : 1.0f;
    // The value is worked out from the press position, not from the previous move, so rounding
    // does not build up. At height 100, moving up 25 pixels adds 0.25, or 0.5 when bipolar; with
    // Shift these become 0.025 and 0.05.
    const float value = float(pressY_ - move.y) / height * (bipolar ? 2.0f : 1.0f) * fine + valueAtPress_;
    tableValues_[size_t(selectedIndex_)] = std::clamp(value, bipolar ? -1.0f : 0.0f, 1.0f);
    notifyValue(OV::UIA::WindowEvent::kMouseMove, record);
    invalidate(0);
}

bool SmoothWFDisplay::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    if (Control::onEvent(event, record, extra)) return true;
    // Handled ahead of the null check, as it needs no record. Dropping the selection stops later
    // moves from changing a bar without the button held.
    if (event == OV::VUX::ToolkitEvent::kCaptureLost) {
        selectedIndex_ = -1;
        midiDragArmed_ = false;
        return true;
    }
    if (record == nullptr) return false;
    if (event == WindowEvent::kMouseButton) {
        const auto& mouse = *static_cast<const MouseButtonRecord*>(record);
        if (mouse.button != kLeftButton) return false;
        if (mouse.click == kButtonUp) {
            // Remembered before the state is cleared, so the release counts as handled just when a
            // bar or the icon was pressed.
            const bool held = selectedIndex_ >= 0 || midiDragArmed_;
            midiDragArmed_ = false;
            selectedIndex_ = -1;
            releaseMouse();
            return held;
        }
        return onPress(mouse, record);
    }
    if (event == WindowEvent::kMouseMove && midiDragArmed_) {
        // Disarmed before listeners are called, so one press announces the drag once, however many
        // moves follow.
        midiDragArmed_ = false;
        // The drag takes the pointer from here.
        releaseMouse();
        WaveTableNotice notice{kMidiDragNotice, record, -1, 0.0f};
        notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
        return true;
    }
    if (event == WindowEvent::kMouseMove && selectedIndex_ >= 0) {
        onDrag(*static_cast<const MouseMoveRecord*>(record), record);
        return true;
    }
    return false;
}
