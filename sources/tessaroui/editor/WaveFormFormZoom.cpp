// The waveform view's horizontal zoom, between one frame per pixel and the
// scale at which the whole sample fits, keeping the view's place; its
// vertical zoom; the places it is taken to; and the audition's cursor, which
// the view can follow.

#include "tessaroui/editor/WaveFormForm.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/widgets/WaveFormDisplay.h"

#include <algorithm>
#include <climits>

int32_t WaveFormForm::FitZoom() const
{
    const BZone* z = zone();
    const int64_t width = VisibleWidth();
    const int64_t frames = z != nullptr && z->GetSample() != nullptr ? z->GetSample()->info.frameCount : 0;
    // A view of no width fits nothing: one frame per pixel, never a division by 0.
    if (width <= 0 || frames <= 0) return 1;
    // Rounds up so that the last partial pixel of frames still fits: 1000 frames over 300 pixels
    // give 1299 / 300 = 4, where 3 would show only 900. The result is at least 1, so it can serve
    // as a divisor and as an upper clamp bound.
    return int32_t(std::clamp<int64_t>((frames + width - 1) / width, 1, INT32_MAX));
}

bool WaveFormForm::ZoomIn(int32_t factor)
{
    BZone* z = zone();
    if (z == nullptr || factor < 2 || inSpliceView()) return false;
    const int32_t scale = WaveViewBinding::FramesPerPixel(*z);
    if (scale < 2) return false;
    // The division rounds down, so a scale of 5 halves to 2; a factor above the scale gives 0,
    // which is raised to 1.
    return rescale(*z, std::max(scale / factor, 1));
}

bool WaveFormForm::ZoomOut(int32_t factor)
{
    BZone* z = zone();
    if (z == nullptr || factor < 2 || inSpliceView()) return false;
    const int32_t scale = WaveViewBinding::FramesPerPixel(*z);
    const int32_t fit = FitZoom();
    if (scale >= fit) return false;
    // The product is taken in 64 bits so that a large scale cannot overflow before the cap. With a
    // scale of 6, a factor of 2 and a fit of 10, the result is 10, not 12.
    return rescale(*z, int32_t(std::min<int64_t>(int64_t(scale) * factor, fit)));
}

// ZoomIn, ZoomOut and ShowFrames do nothing while this holds; the vertical zoom does not ask.
bool WaveFormForm::inSpliceView() const { return owner_ != nullptr && owner_->IsLoopEditViewOn(); }

bool WaveFormForm::ZoomInVertically(float factor)
{
    BZone* z = zone();
    // Written as a negated comparison so that a NaN factor is refused too.
    if (z == nullptr || !(factor > 1.0f)) return false;
    const float zoom = WaveFormDisplay::VerticalZoomOf(*z);
    return zoom < WaveFormDisplay::kMaxVerticalZoom &&
           setVerticalZoom(*z, std::min(zoom * factor, WaveFormDisplay::kMaxVerticalZoom));
}

bool WaveFormForm::ZoomOutVertically(float factor)
{
    BZone* z = zone();
    if (z == nullptr || !(factor > 1.0f)) return false;
    const float zoom = WaveFormDisplay::VerticalZoomOf(*z);
    return zoom > 1.0f && setVerticalZoom(*z, std::max(zoom / factor, 1.0f));
}

bool WaveFormForm::setVerticalZoom(BZone& z, float zoom)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (engine == nullptr) return false;
    {
        // The guard covers only the write to the zone and is released before the repaint is
        // requested.
        BProcessingLocks::SlotGuard guard(engine->GetProcessingLocks(),
                                          BProcessingLocks::GuardedSlotOf(owner_->GetProgramIndex()));
        z.zoomScaleY = zoom;
    }
    if (display_ != nullptr) display_->invalidate(OV::VUX::Control::kAllDirty);
    return true;
}

void WaveFormForm::CentreOnFrame(int64_t frame)
{
    const BZone* z = zone();
    if (z == nullptr) return;
    // Scroll offsets are zero or negative. With a view of 800 pixels at 10 frames per pixel, frame
    // 10000 gives 400 - 1000 = -600.
    const int64_t x = int64_t(VisibleWidth()) / 2 - frame / WaveViewBinding::FramesPerPixel(*z);
    // Only offsets into the content; the sample's start stays at the left edge.
    setScrollPosition({int32_t(std::clamp<int64_t>(x, INT32_MIN, 0)), getScrollOffset().y}, true);
}

void WaveFormForm::ShowFrames(int64_t first, int64_t count)
{
    BZone* z = zone();
    const int64_t width = VisibleWidth();
    if (z == nullptr || width <= 0 || count <= 0 || inSpliceView()) return;
    // Rounds down so that the span fills the view; a remainder of the frames can lie past the
    // right edge.
    setZoom(*z, int32_t(std::clamp<int64_t>(count / width, 1, FitZoom())));
    UpdateContentSize();
    scrollToFrame(first);
}

bool WaveFormForm::rescale(BZone& z, int32_t framesPerPixel)
{
    if (framesPerPixel == WaveViewBinding::FramesPerPixel(z)) return false;
    const auto range = [this] { return int64_t(getBaseSize().width) - VisibleWidth(); };
    // Content as wide as the view has no range to keep a place in.
    const int64_t before = range();
    // The fraction of the scroll range, not a frame, is what is kept, so a view at either end
    // stays there. An offset of -750 in content 2000 wide and a view of 500 is 0.5; at a content
    // width of 4000 it becomes -1750.
    const double place = before > 0 ? double(-getScrollOffset().x) / double(before) : 0.0;
    setZoom(z, framesPerPixel);
    UpdateContentSize();
    // Measured again only after the content size has followed the new zoom.
    const int64_t after = range();
    const auto x = after > 0 ? int32_t(std::clamp<double>(place * double(after), 0.0, double(after))) : 0;
    setScrollPosition({-x, getScrollOffset().y}, true);
    return true;
}

void WaveFormForm::ShowPlayPosition(int32_t frame, bool follow)
{
    const BZone* z = zone();
    if (display_ == nullptr) return;
    // Forgets the followed audition, so that its end no longer moves the view and following again
    // saves a fresh offset.
    if (!follow || z == nullptr) followedFrame_ = -1;
    if (follow && z != nullptr) {
        // Runs only on the change from no frame to a first one, before the scroll below replaces
        // the offset.
        if (followedFrame_ < 0 && frame >= 0) offsetBeforePlay_ = getScrollOffset().x;
        if (followedFrame_ >= 0 && frame < 0) setScrollPosition({offsetBeforePlay_, getScrollOffset().y}, false);
        followedFrame_ = frame;
        if (frame >= 0) {
            // Stays at 0 until the cursor reaches the middle of the view; from there the content
            // moves under it.
            const int32_t x = VisibleWidth() / 2 - frame / WaveViewBinding::FramesPerPixel(*z);
            setScrollPosition({std::min(x, 0), getScrollOffset().y}, false);
        }
    }
    // Tested after the scrolling, so that switching to following moves the view even when the
    // frame is unchanged.
    if (display_->playCursor == frame) return;
    display_->playCursor = frame;
    display_->invalidate(OV::VUX::Control::kAllDirty);
}
