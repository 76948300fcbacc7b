/*
 * Draws one frame of a zone's wavetable, or the whole stack of frames, from a copy reduced to one
 * value per pixel column. A timer tick runs Refresh(), which polls the zone and its group's
 * settings, stores them and asks for a repaint when they differ. The copy is made while painting:
 * a changed zone, sample or width just sets rebuild_, and draw() answers that flag through
 * rebuildTable(). drawFrame() then walks a copied row and joins its points with lines, placed by
 * PlaceFrame() when the stack is skewed.
 */
#include "tessaroui/widgets/WaveTableDisplay.h"

#include "dsp/WavetableData.h"
#include "engine/face/BPanelQueries.h"
#include "engine/machines/WavetableFormModes.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParSrcMode.h"
#include "uia/Picture.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace wave_table_display {

// The group's source settings the display follows.
constexpr int32_t kFormAmountId = 4;
constexpr int32_t kPositionId = 5;
constexpr int32_t kPhaseId = 7;
constexpr int32_t kFormTypeId = 539;

// Mixes the four 8-bit lanes separately, alpha included; t = 0 gives `from` and t = 1 gives `to`.
// t has to lie in 0..1, because a lane is not masked after the mix and a larger result would spill
// into the next one. Halfway between 0x80 and 0xFF is 191.5, which lround takes to 192 (0xC0).
uint32_t Blend(uint32_t from, uint32_t to, float t)
{
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        const float a = float((from >> shift) & 0xFFu);
        const float b = float((to >> shift) & 0xFFu);
        out |= uint32_t(std::lround(a * (1.0f - t) + b * t)) << shift;
    }
    return out;
}

// Turns the run-time form number into the compile-time argument that FormReadPhase needs, by
// trying the indices in order. A form that matches none of them gives x back unbent.
template <size_t... Forms> float Warp(int32_t form, float x, float amount, std::index_sequence<Forms...>)
{
    float result = x;
    // The first matching form reads; the fold stops there.
    (void)((form == int32_t(Forms) ? (result = wavetable::FormReadPhase<int32_t(Forms)>(x, amount), true) : false) || ...);
    return result;
}

// The two sync forms that fade the cycle's ends, by the unbent phase.
float Window(int32_t form, float phase)
{
    if (form == wavetable::kSync2)
        return wavetable::FormWindow<wavetable::kSync2>(phase);
    if (form == wavetable::kSync3)
        return wavetable::FormWindow<wavetable::kSync3>(phase);
    return 1.0f;
}

} // namespace wave_table_display

using namespace wave_table_display;

float WaveTableDisplay::WarpedPhase(int32_t form, float x, float amount)
{
    return Warp(form, x, amount, std::make_index_sequence<wavetable::kFormModeCount>());
}

WaveTableDisplay::FramePlacement WaveTableDisplay::PlaceFrame(float a, float skewX, float skewY, int32_t width,
                                                             int32_t height)
{
    FramePlacement placed;
    // A skew of 1 halves the frame's height and a skew of 0 leaves it whole; the sign decides just
    // the direction of the stack.
    placed.scaleY = 1.0f / (std::fabs(skewY) + 1.0f);
    // The height freed by the scaling is shared out along the stack. With height 100 and skewY 1,
    // 50 pixels are free: the frame at a = 0 starts 50 down and the one at a = 1 starts at the
    // top. A negative skew reverses that.
    placed.offsetY = (float(height) - float(height) * placed.scaleY) * (skewY > 0.0f ? 1.0f - a : a);
    placed.step = std::fabs(skewX) + 1.0f;
    placed.offsetX = (float(width) - float(width) / placed.step) * (skewX > 0.0f ? 1.0f - a : a);
    return placed;
}

// Counts the limits that are at or above half the width and returns that count less one, so three
// such limits give level 2. With none the result is still level 0, a valid index.
int32_t WaveTableDisplay::LevelForWidth(int32_t width)
{
    int32_t count = 0;
    for (const float threshold : wavetable::kWavetableHarmonicLimits)
        if (threshold >= float(width / 2))
            ++count;
    return std::max(count, 1) - 1;
}

bool WaveTableDisplay::onEvent(int32_t event, void* record, intptr_t extra)
{
    // When the zone is gone the tick ends here and the base class does not see it. Other events
    // skip Refresh() and go straight on.
    if (event == OV::VUX::ToolkitEvent::kTick && !Refresh())
        return false;
    return Control::onEvent(event, record, extra);
}

void WaveTableDisplay::setRect(const OV::GP::Rect& rect)
{
    // Compared before the base class takes the new rectangle. A change of height alone needs no
    // new copy, since the stored values are fractions that drawFrame() scales to the current
    // height.
    if (rect.width() != rect_.width())
        rebuild_ = true;
    Control::setRect(rect);
}

void WaveTableDisplay::setVisible(bool visible)
{
    setEnabled(visible);
    Control::setVisible(visible);
}

void WaveTableDisplay::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    // Every second tick of the window.
    startTimer(0, 1);
}

void WaveTableDisplay::detach()
{
    cancelTimer(0);
    Control::detach();
}

void WaveTableDisplay::SetZone(BEngineOperations* engine, int32_t programIndex, int32_t slot, int32_t zoneId)
{
    if (engine == engine_ && programIndex == programIndex_ && slot == slot_ && zoneId == zoneId_)
        return;
    engine_ = engine;
    programIndex_ = programIndex;
    slot_ = slot;
    zoneId_ = zoneId;
    Refresh();
    // Set whatever Refresh() found, because it returns early for a missing zone and then leaves
    // the flag alone.
    rebuild_ = true;
    invalidate(0);
}

void WaveTableDisplay::SetDisplayMode(int32_t mode)
{
    if (mode == displayMode_) return;
    displayMode_ = mode;
    invalidate(0);
}

void WaveTableDisplay::SetSkewX(int32_t millionths)
{
    // 500000 becomes 0.5, which PlaceFrame() turns into a step of 1.5 columns a point.
    const float skew = float(millionths) * 1e-6f;
    if (skew == skewX_) return;
    skewX_ = skew;
    invalidate(0);
}

void WaveTableDisplay::SetSkewY(int32_t millionths)
{
    const float skew = float(millionths) * 1e-6f;
    if (skew == skewY_) return;
    skewY_ = skew;
    invalidate(0);
}

void WaveTableDisplay::setColour(uint32_t& field, uint32_t argb)
{
    if (field == argb) return;
    field = argb;
    invalidate(0);
}

bool WaveTableDisplay::Refresh()
{
    const bool wasFound = zoneFound_;
    BPanelQueries::ZoneWavetableInfo info;
    // The order of the tests matters: the indices and the engine pointer are checked before the
    // engine is asked anything. The level is passed as -1 here; rebuildTable() asks again with the
    // level it draws from.
    zoneFound_ = programIndex_ >= 0 && zoneId_ >= 0 && engine_ != nullptr &&
                 engine_->IsProgramSlotUsed(programIndex_) &&
                 engine_->PanelQueries().GetZoneWavetable(programIndex_, zoneId_, -1, info);
    // A zone that appears or vanishes needs a repaint even when no setting has changed.
    if (zoneFound_ != wasFound)
        invalidate(0);
    if (!zoneFound_)
        return false;
    // Another sample in the zone, or a table set still being made: copy again.
    if (info.pending || info.zoneIndex != table_.zoneIndex || info.sampleSerial != table_.sampleSerial) {
        if (!rebuild_ || info.pending) invalidate(0);
        rebuild_ = true;
    }
    // The zone exists but its group plays in another mode, so the settings keep their last values
    // and the result is still true.
    if (info.sourceMode != BParSrcMode::kWavetable)
        return true;
    const auto read = [&](int32_t id) {
        BParameterCell cell;
        engine_->GetEngineParameter(&cell, programIndex_, id, kValueNormalized, slot_, info.groupIndex, 0);
        return cell;
    };
    const float position = read(kPositionId).GetFloat();
    const float amount = read(kFormAmountId).GetFloat();
    const float phase = read(kPhaseId).GetFloat();
    const int32_t form = read(kFormTypeId).GetInt();
    // An exact comparison is enough: an untouched setting reads back the same value, and an idle
    // display then asks for no repaint.
    if (position == position_ && amount == formAmount_ && phase == phase_ && form == form_)
        return true;
    position_ = position;
    formAmount_ = amount;
    phase_ = phase;
    form_ = form;
    invalidate(0);
    return true;
}

int32_t WaveTableDisplay::GetTableFrames() const
{
    // The width is 0 until a table has been copied, so the test also keeps the division from
    // failing.
    return table_.width > 0 ? int32_t(table_.values.size() / size_t(table_.width)) : 0;
}

float WaveTableDisplay::GetTableValue(int32_t frame, int32_t column) const
{
    // Out of range gives 0, which is the top of the field and not the zero line at 0.5.
    if (frame < 0 || frame >= GetTableFrames() || column < 0 || column >= table_.width)
        return 0.0f;
    return table_.values[size_t(frame) * size_t(table_.width) + size_t(column)];
}

// Relies on draw() having checked engine_. True means there is nothing to wait for, which includes
// a missing zone or a level without usable frames; false keeps rebuild_ set so that a later paint
// tries again.
bool WaveTableDisplay::rebuildTable()
{
    const int32_t width = rect_.width();
    const int32_t level = LevelForWidth(width);
    BPanelQueries::ZoneWavetableInfo info;
    // Emptied first, so that an early return leaves no frames of the former zone to draw.
    table_ = {};
    zoneFound_ = engine_->PanelQueries().GetZoneWavetable(programIndex_, zoneId_, level, info);
    if (width <= 0 || !zoneFound_)
        return true;
    if (info.pending)
        return false;
    // Recorded before the size check: a sample without usable frames then counts as seen, and
    // Refresh() does not take it for a new one on each tick.
    table_.zoneIndex = info.zoneIndex;
    table_.sampleSerial = info.sampleSerial;
    table_.width = width;
    table_.height = rect_.height();
    const int32_t size = wavetable::LevelSize(level);
    if (info.frameCount <= 0 || info.level.size() != size_t(info.frameCount) * size_t(size))
        return true;
    // Each column the mean of the samples it covers, upside down around 0.5.
    const int32_t span = std::max(1, size / width);
    table_.values.resize(size_t(info.frameCount) * size_t(width));
    for (int32_t frame = 0; frame < info.frameCount; ++frame) {
        const float* samples = info.level.data() + size_t(frame) * size_t(size);
        float at = 0.0f;
        for (int32_t column = 0; column < width; ++column, at += 1.0f / float(width)) {
            // A 256-sample level at width 64 has a span of 4, so column 10 starts at sample 40 and
            // averages 40 to 43.
            const auto start = int32_t(std::floor(float(size) * at));
            float sum = 0.0f;
            for (int32_t i = 0; i < span; ++i)
                sum += samples[(start + i) % size];
            // Screen y grows downwards, hence the subtraction: a mean of +0.5 is stored as 0 (top)
            // and -0.5 as 1 (bottom). Louder samples fall outside 0..1.
            table_.values[size_t(frame) * size_t(width) + size_t(column)] = 0.5f - sum / float(span);
        }
    }
    return true;
}

// Reads between two columns of a row and wraps from the last to the first, as the row is one
// cycle. At width 100, p = 99.25 takes 0.75 of column 99 and 0.25 of column 0. p must not be
// negative and the frame must exist.
float WaveTableDisplay::interpolated(int32_t frame, float p) const
{
    const int32_t width = table_.width;
    const int32_t q = std::min(int32_t(std::floor(p)), width - 1);
    const float r = p - float(q);
    const float* row = table_.values.data() + size_t(frame) * size_t(width);
    return (1.0f - r) * row[q] + r * row[(q + 1) % width];
}

void WaveTableDisplay::drawFrame(OV::UIA::Picture& picture, float a, float skewX, float skewY, uint32_t colour) const
{
    const int32_t frames = GetTableFrames();
    const int32_t width = rect_.width();
    const int32_t height = rect_.height();
    // The row is indexed with the control's width below, so a copy made for another width is not
    // drawn.
    if (frames <= 0 || width != table_.width || width < 2)
        return;
    const bool single = displayMode_ == kSingleFrame;
    // With 4 frames and a = 0.5 the position is 1.5: frame 1, blended half and half with frame 2.
    // At a = 1 the blend is 0, so no frame past the last is read.
    const auto frame = int32_t(std::floor(float(frames - 1) * a));
    const float blend = float(frames - 1) * a - float(frame);
    const auto [offsetX, offsetY, scaleY, step] = PlaceFrame(a, skewX, skewY, width, height);
    // A step of 2 at width 101 gives 50 segments, each advancing the phase by 0.02: the full cycle
    // in half the columns.
    const auto points = int32_t(std::floor(float(width - 1) / step));
    if (points < 1)
        return;
    const float* row = table_.values.data() + size_t(frame) * size_t(width);
    float phase = single ? phase_ : 0.0f;
    int32_t previous = -1;
    float lastX = 0.0f;
    float lastY = 0.0f;
    for (int32_t i = 0; i <= points; ++i) {
        // The stack's last point reads just short of 1, because the phase may already have wrapped
        // to 0 and would draw the cycle's start there.
        const float read = single ? WarpedPhase(form_, phase, formAmount_) : (i == points ? 0.999f : phase);
        const float p = float(width) * read;
        const int32_t q = std::min(int32_t(std::floor(p)), width - 1);
        float value = 0.0f;
        bool extreme = false;
        // Peaks the decimation would step over survive.
        if (q > 1 && q < width - 2 && q > previous && previous >= 0) {
            for (int32_t k = previous + 1; k <= q; ++k) {
                const bool low = row[k] <= row[k - 1] && row[k] < row[k + 1];
                const bool high = row[k] >= row[k - 1] && row[k] > row[k + 1];
                if (low || high) {
                    value = row[k];
                    extreme = true;
                }
            }
        }
        if (!extreme)
            value = interpolated(frame, p);
        // The extreme comes from this frame's row alone; the next frame is read at the same p
        // whether or not one was found.
        if (frame < frames - 1 && blend != 0.0f)
            value = (1.0f - blend) * value + blend * interpolated(frame + 1, p);
        // Scaled around the zero line, so a window of 0 flattens the curve to 0.5 instead of
        // pulling it to the top.
        if (single)
            value = 0.5f + (value - 0.5f) * Window(form_, phase);
        const float x = float(rect_.left) + offsetX + float(i);
        const float y = float(rect_.top) + offsetY + value * float(height - 1) * scaleY;
        if (i > 0)
            picture.drawLineAA(lastX, lastY, x, y, colour);
        lastX = x;
        lastY = y;
        previous = q;
        phase += step / float(width - 1);
        // One subtraction is enough: with at least one segment, the phase advances by at most 1 a
        // point.
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
}

void WaveTableDisplay::draw(OV::UIA::Picture& picture)
{
    if (zoneId_ == -1 || programIndex_ < 0 || engine_ == nullptr || !engine_->IsProgramSlotUsed(programIndex_))
        return;
    // Still being made: the background until a tick finds the table set done.
    if (rebuild_ && rebuildTable())
        rebuild_ = false;
    if (!zoneFound_)
        return;
    // A loud frame's ringing may reach past the edges: it stays inside.
    OV::UIA::PictureStateGuard clip(picture, rect_);
    const bool alphaMode = picture.getAlphaMode();
    picture.setAlphaMode(false);
    picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), backgroundColor_);
    const uint32_t current = Blend(currentColorStart_, currentColorEnd_, position_);
    if (displayMode_ == kSingleFrame) {
        drawFrame(picture, position_, 0.0f, 0.0f, current);
    } else if (displayMode_ == kStack) {
        const int32_t frames = GetTableFrames();
        // A single frame has no stack position, as k / (frames - 1) would divide by zero; it is
        // drawn unskewed instead.
        if (frames >= 2) {
            for (int32_t k = 0; k < frames; ++k) {
                const float a = float(k) / float(frames - 1);
                drawFrame(picture, a, skewX_, skewY_, Blend(stackColorFirst_, stackColorLast_, a));
            }
            // Drawn last so that no frame of the stack covers it.
            drawFrame(picture, position_, skewX_, skewY_, current);
        } else {
            drawFrame(picture, position_, 0.0f, 0.0f, current);
        }
    }
    picture.setAlphaMode(alphaMode);
}
