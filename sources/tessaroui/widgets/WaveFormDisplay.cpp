/*
 * Draws a zone's sample as minimum and maximum pairs per pixel column, or the splice of its loop.
 * A paint picks the view, has readPeaks fetch the engine's pairs into the one shared buffer, and
 * then drawPeaks turns them into lines lane by lane. Each read overwrites the buffer, so its peaks
 * must be drawn before the next read, with the same column count. AllocatePeakBuffer has to come
 * before the first paint, since its capacity limits every read. Presses go to the listeners at
 * once, double clicks later on a tick.
 */
#include "tessaroui/widgets/WaveFormDisplay.h"

#include "engine/editing/BWaveformOverviews.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BPanelQueries.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "gp/Region.h"
#include "tessaroui/widgets/ControlCursor.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kWaveTimer = 0;

// Rectangles that do not meet give right below left or bottom below top, not an empty one at zero:
// 0 to 10 with 20 to 30 gives left 20, right 10. Callers test for this before drawing.
OV::GP::Rect intersect(const OV::GP::Rect& a, const OV::GP::Rect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

} // namespace

float* WaveFormDisplay::AllocatePeakBuffer(int32_t columns)
{
    peakCapacity_ = std::max(columns, 0);
    // Two floats per column and channel: 800 columns take 800 × 16 × 2 = 25600. The returned
    // pointer holds until the next call, which may move the buffer.
    peakBuffer_.assign(size_t(peakCapacity_) * kMaxChannels * 2, 0.0f);
    return peakBuffer_.data();
}

int32_t WaveFormDisplay::GetChannelCount() const
{
    const BZone* zone = binding.zone();
    return zone != nullptr ? std::clamp(zone->GetSample()->info.channelCount, 0, kMaxChannels) : 0;
}

int32_t WaveFormDisplay::FramesPerColumn(int32_t framesPerPixel, int64_t frames, int32_t columns)
{
    // The fewest frames per column that fit the sample into the columns, at
    // most the zoom's: found at once, as a zoom from a file may be huge.
    const int64_t fitting = std::max<int64_t>(frames, 0) / (int64_t{std::max(columns, 0)} + 1) + 1;
    // 1000 frames in 300 columns give 1000 / 301 + 1 = 4. A zoom of 8 leaves that at 4, a zoom of
    // 2 cuts it to 2.
    return int32_t(std::clamp<int64_t>(fitting, 1, std::max(framesPerPixel, 1)));
}

float WaveFormDisplay::VerticalZoomOf(const BZone& zone)
{
    const float zoom = zone.zoomScaleY;
    // The comparison is false for NaN, which therefore becomes 1; testing for below 1 instead
    // would let it through.
    return zoom > 1.0f ? std::min(zoom, kMaxVerticalZoom) : 1.0f;
}

OV::GP::Rect WaveFormDisplay::LaneRect(int32_t lane, int32_t channels) const
{
    const int32_t n = std::max(channels, 1);
    // A visible height of 100 with 2 lanes gives (100 + 2) / 2 - 2 = 49, so the lanes span 0 to 49
    // and 51 to 100. Too many lanes for the height make this negative, and the rectangle below
    // comes out empty.
    const int32_t height = (visibleHeight + kLaneGap) / n - kLaneGap;
    const int32_t top = rect_.top + visibleTop + lane * (height + kLaneGap);
    return {rect_.left, top, rect_.right, top + std::max(height, 0)};
}

void WaveFormDisplay::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    startTimer(kWaveTimer, 1);
}

void WaveFormDisplay::detach()
{
    cancelTimer(kWaveTimer);
    Control::detach();
}

bool WaveFormDisplay::readPeaks(int32_t zoneIndex, int64_t firstFrame, int32_t columns, int32_t framesPerColumn,
                                int32_t channels)
{
    BWaveformOverviewRequest request;
    request.programIndex = binding.slot();
    request.zoneIndex = zoneIndex;
    request.firstFrame = firstFrame;
    request.columns = columns;
    request.framesPerColumn = framesPerColumn;
    // Channels the engine does not fill stay at zero and are drawn as flat lines. The caller must
    // keep columns within peakCapacity_ and channels within kMaxChannels, or this writes past the
    // buffer.
    std::fill_n(peakBuffer_.begin(), size_t(channels) * size_t(columns) * 2, 0.0f);
    if (binding.engine()->PanelQueries().GetWaveformOverview(request) != 0) return false;
    // Limited both by the channels asked for and by what the reply holds. The pairs keep their
    // order, one channel's columns after the other, which drawPeaks relies on.
    const size_t filled = size_t(std::min(request.channelsFilled, channels)) * size_t(columns) * 2;
    std::copy_n(request.pairs.begin(), std::min(filled, request.pairs.size()), peakBuffer_.begin());
    return true;
}

bool WaveFormDisplay::paint(OV::UIA::Picture& picture, const OV::GP::Region& region)
{
    int32_t zoneIndex = -1;
    const BZone* zone = binding.zone(&zoneIndex);
    if (zone == nullptr) return binding.program() != nullptr;
    if (rect_.width() <= 0 || rect_.height() <= 0) return true;
    const int32_t channels = std::max(GetChannelCount(), 1);
    // The splice replaces the whole normal view, so the vertical zoom and the play cursor do not
    // apply to it.
    if (const BLoop* loop = SplicedLoop(); loop != nullptr) {
        paintSplice(picture, region, zoneIndex, *loop, channels);
        return true;
    }
    OV::GP::Rect work = region.bounds();
    work.left = std::max(work.left, rect_.left);
    // Peaks are read just for the columns to repaint, but over the full height. Before the buffer
    // is allocated the capacity is 0, so no columns remain and nothing is drawn.
    work.right = std::min({work.right, rect_.right, work.left + peakCapacity_});
    work.top = rect_.top;
    work.bottom = rect_.bottom;
    const int32_t columns = work.right - work.left;
    if (columns <= 0) return true;
    const int32_t z = WaveViewBinding::FramesPerPixel(*zone);
    const auto first = int64_t(float(work.left - rect_.left) * float(z));
    if (!readPeaks(zoneIndex, first, columns, FramesPerColumn(z, zone->GetSample()->info.frameCount, columns),
                   channels))
        return true;
    OV::UIA::PictureStateGuard guard(picture, intersect(work, region.bounds()));
    drawPeaks(picture, work, channels, 0, VerticalZoomOf(*zone));
    const int32_t cursor = PlayCursorColumn();
    if (cursor >= 0 && rect_.left + cursor >= work.left && rect_.left + cursor < work.right)
        picture.drawVLine(rect_.left + cursor, work.top, work.height(), kPlayCursorColour);
    return true;
}

const BLoop* WaveFormDisplay::SplicedLoop() const
{
    const BProgram* program = binding.program();
    const BZone* zone = binding.zone();
    const BLoop* loop = zone != nullptr ? zone->loops.GetLoop(zone->selectedLoopIdx) : nullptr;
    const bool plays = loop != nullptr && (loop->mode == BLoop::kModeUntilEnd || loop->mode == BLoop::kModeUntilRelease);
    return program != nullptr && program->loopEditView != 0 && plays ? loop : nullptr;
}

void WaveFormDisplay::paintSplice(OV::UIA::Picture& picture, const OV::GP::Region& region, int32_t zoneIndex,
                                  const BLoop& loop, int32_t channels)
{
    const int64_t frames = binding.zone()->GetSample()->info.frameCount;
    const int32_t mid = rect_.left + rect_.width() / 2;
    // Summed in 64 bits so that a late start plus a long loop cannot wrap.
    const int64_t loopEnd = int64_t{loop.start} + loop.length;
    // One frame a column from `first` over [x0, x1), cut to the sample; a
    // run that starts before the sample starts further right.
    const auto run = [&](int32_t x0, int32_t x1, int64_t first, uint32_t colour) {
        if (first < 0) {
            // With the left edge at 0, the middle at 100 and the loop ending at frame 60, first is
            // -40: the run moves to column 40 and starts at frame 0, so frame 59 still lands just
            // left of the middle.
            x0 = int32_t(std::min<int64_t>(x1, x0 - first));
            first = 0;
        }
        // A first frame past the sample's end leaves no columns, and the clip test below returns
        // before any read.
        x1 = int32_t(std::min<int64_t>({x1, x0 + std::max<int64_t>(frames - first, 0), int64_t{x0} + peakCapacity_}));
        const OV::GP::Rect work{x0, rect_.top, x1, rect_.bottom};
        const OV::GP::Rect clip = intersect(work, region.bounds());
        if (clip.left >= clip.right || clip.top >= clip.bottom) return;
        if (!readPeaks(zoneIndex, first, x1 - x0, 1, channels)) return;
        OV::UIA::PictureStateGuard guard(picture, clip);
        drawPeaks(picture, work, channels, colour, 1.0f);
    };
    // The last column left of the middle is the frame before the loop's end and the first one
    // right of it is the loop's start, so the seam shows the jump that playback makes.
    run(rect_.left, mid, loopEnd - (mid - rect_.left), kSpliceColour);
    run(mid, rect_.right, loop.start, kSpliceColour);
    // What would follow the loop's end without the loop.
    run(mid, rect_.right, loopEnd, kPastLoopColour);
    const OV::GP::Rect seam = intersect({mid, rect_.top, mid + 1, rect_.bottom}, region.bounds());
    if (seam.left < seam.right && seam.top < seam.bottom) {
        OV::UIA::PictureStateGuard guard(picture, seam);
        picture.drawVLine(mid, rect_.top, rect_.height(), kSeamColour);
    }
}

int32_t WaveFormDisplay::PlayCursorColumn() const
{
    const BZone* zone = playCursor >= 0 ? binding.zone() : nullptr;
    // Frame 1000 at 8 frames per pixel is column 125.
    return zone != nullptr ? playCursor / WaveViewBinding::FramesPerPixel(*zone) : -1;
}

void WaveFormDisplay::drawPeaks(OV::UIA::Picture& picture, const OV::GP::Rect& work, int32_t channels,
                                uint32_t colour, float verticalZoom) const
{
    // A colour of 0 stands for the display's own waveColour.
    const uint32_t ink = colour != 0 ? colour : waveColour;
    const int32_t n = std::max(channels, 1);
    const float m = float((rect_.height() + kLaneGap) / n - kLaneGap) * 0.5f;
    const int32_t columns = work.width();
    for (int32_t lane = 0; lane < n; ++lane) {
        const OV::GP::Rect laneRect = LaneRect(lane, n);
        const OV::GP::Rect clip = intersect(laneRect, work);
        // Skipping empty clips also keeps top below bottom for std::clamp further down, which
        // requires that order.
        if (clip.left >= clip.right || clip.top >= clip.bottom) continue;
        const int32_t yc = int32_t(float(laneRect.top) + m - float(visibleTop / n));
        {
            OV::UIA::PictureStateGuard laneGuard(picture, clip);
            // The stride is the width of work, so work must be exactly as wide as the columns last
            // read.
            const float* pairs = peakBuffer_.data() + size_t(lane) * size_t(columns) * 2;
            float previousMin = 0.0f;
            float previousMax = 0.0f;
            // Zoomed in, the peaks reach past the lane and are cut at its edges.
            const float reach = m * verticalZoom;
            // The limits lie one pixel outside the clip, so a high zoom cannot produce far-off
            // coordinates and a cut peak still runs to the lane's edge.
            const float top = float(clip.top) - 1.0f;
            const float bottom = float(clip.bottom) + 1.0f;
            for (int32_t x = clip.left; x < clip.right; ++x) {
                const int32_t i = x - work.left;
                // y grows downwards, so yMin, from the smallest sample, is the lower end of the
                // line. With yc 50 and reach 40, a maximum of 0.5 gives yMax 30.
                float yMin = std::clamp(float(yc) - reach * pairs[2 * i], top, bottom);
                const float yMax = std::clamp(float(yc) - reach * pairs[2 * i + 1], top, bottom);
                // A flat column still shows one pixel.
                if (yMin == yMax) yMin += 1.0f;
                picture.drawLineAA(float(x), yMax, float(x), yMin, ink);
                // Slanted lines join each column to the one before, so steep parts do not break up
                // where the ranges do not overlap. The clip's first column has no predecessor to
                // join.
                if (x > clip.left) {
                    picture.drawLineAA(float(x - 1), previousMin, float(x), yMax + 1.0f, ink);
                    picture.drawLineAA(float(x - 1), previousMax, float(x), yMin - 1.0f, ink);
                }
                previousMin = yMin;
                previousMax = yMax;
            }
            picture.drawHLine(clip.left, yc, clip.width(), kCentreLineColour);
        }
        if (lane + 1 < n) {
            const OV::GP::Rect gap = intersect({work.left, laneRect.bottom, work.right, laneRect.bottom + kLaneGap}, work);
            if (gap.top < gap.bottom) {
                OV::UIA::PictureStateGuard gapGuard(picture, gap);
                picture.drawHLine(gap.left, laneRect.bottom + 1, gap.width(), kLaneSeparatorColour);
            }
        }
    }
}

void WaveFormDisplay::notify(int32_t event, void* record, int32_t kind, int32_t x, int32_t y)
{
    Notice notice{event, record, kind, x, y};
    notifyListeners(OV::VUX::ControlNotice::kValueChanged, &notice, false);
}

bool WaveFormDisplay::onEvent(int32_t event, void* record, intptr_t extra)
{
    switch (event) {
    case OV::UIA::WindowEvent::kMouseButton: {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        // A release goes on to the base control, while presses end here.
        if (mouse == nullptr || mouse->click == OV::UIA::kButtonUp) break;
        notify(event, record, kPressed, mouse->x, mouse->y);
        // The press notice has already gone out, so listeners get kind 1 before kind 2. Double
        // clicks of other buttons send just the press.
        if (mouse->button == OV::UIA::kLeftButton && mouse->click == OV::UIA::kDoubleClick) doubleClickCountdown_ = 2;
        return true;
    }
    case OV::VUX::ToolkitEvent::kTick:
        if (doubleClickCountdown_ > 0) {
            // From 2, the first tick counts down to 1 and the second sends the notice, carrying
            // that tick's event and record instead of the mouse's.
            if (doubleClickCountdown_ == 1) notify(event, record, kDoubleClicked, -rect_.left, -rect_.top);
            --doubleClickCountdown_;
        }
        return true;
    case OV::UIA::WindowEvent::kMouseMove: SetControlCursor(ControlCursor::kArrow, this); return true;
    case OV::UIA::WindowEvent::kMouseLeave: invalidate(kAllDirty); return true;
    case OV::VUX::ToolkitEvent::kCaptureLost:
        if (hasCapture()) releaseMouse();
        return true;
    default: break;
    }
    return Control::onEvent(event, record, extra);
}
