/*
 * Lays out one zone's sample as a horizontally scrolling waveform with its time scale, loops,
 * slices, boundary handles and transports. The content width is the frame count divided by the
 * zoom, which is stored in the zone as frames per pixel. Refresh detects a new zone or sample,
 * fits and rewinds the view, then calls UpdateContentSize, which places the widgets in an order
 * they depend on. The widgets reach the engine through callbacks on this form, and their notices
 * come back to onControlEvent. Positions are content pixels and the scroll offset is negative to
 * the right, so overlays fixed to the view are moved after each scroll.
 */
#include "tessaroui/editor/WaveFormForm.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/editing/AuditionPreview.h"
#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/editor/SampleLoopTransport.h"
#include "tessaroui/editor/SampleSliceTransport.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "tessaroui/widgets/GraphDisplay.h"
#include "tessaroui/widgets/RubberBandZoom.h"
#include "tessaroui/widgets/SampleBoundary.h"
#include "tessaroui/widgets/SampleLoopsControl.h"
#include "tessaroui/widgets/SliceGrid.h"
#include "tessaroui/widgets/SampleTimeScale.h"
#include "tessaroui/widgets/WaveFormDisplay.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/resource/Font.h"

#include <algorithm>

namespace {

constexpr uint32_t kWaveFormBarColour = 0xff1a1a1a;
// Far below what the pane's offsets hold.
constexpr int64_t kMaxContentWidth = int64_t(1) << 30;

// The context must be the WaveFormForm itself, as bindToForm stores it. The owner is asked on each
// call, so widgets can be bound before an owner is set and get null until then.
BEngineOperations* waveFormFormEngine(void* context)
{
    const SampleEditorModule* owner = static_cast<const WaveFormForm*>(context)->GetOwnerPanel();
    return owner != nullptr ? owner->GetEngine() : nullptr;
}

int32_t waveFormFormSlot(void* context)
{
    const SampleEditorModule* owner = static_cast<const WaveFormForm*>(context)->GetOwnerPanel();
    return owner != nullptr ? owner->GetProgramIndex() : -1;
}

// Gives a widget its way to the engine and makes the form its listener. The binding keeps the
// form's address, so it is valid only while the form lives. A widget that was not found is passed
// over.
template <typename Widget> void bindToForm(Widget* widget, WaveFormForm& form)
{
    if (widget == nullptr) return;
    widget->binding.engineContext = &form;
    widget->binding.getEngine = &waveFormFormEngine;
    widget->binding.getSlot = &waveFormFormSlot;
    widget->addListener(&form);
}

} // namespace

void WaveFormForm::initialize()
{
    if (isInitialised()) return;
    // The form's resource size is what it shows; the sample makes the content.
    const OV::UIA::Size loaded = size_;
    OV::VUX::ScrollableForm::initialize();
    // The base version is called on purpose: the override would also allocate peaks and refresh,
    // and the widgets are not looked up yet.
    if (loaded.width > 0 && loaded.height > 0) OV::VUX::ScrollableForm::setViewSize(loaded);
    setHorizontalScrollBarMode(2);
    setVerticalScrollBarMode(0);
    setHorizontalBarColor(kWaveFormBarColour);
    setBaseSize({0, 0});
    getControlAs(display_, kDisplayId);
    getControlAs(timeScale_, kTimeScaleId);
    getControlAs(rubberBand_, kRubberBandId);
    getControlAs(loops_, kLoopsId);
    getControlAs(sliceGrid_, kSliceGridId);
    if (getControlAs(crossfadeGraph_, kCrossfadeGraphId)) {
        // The graph stays hidden until placeCrossfadeGraph finds a loop whose fade is at least one
        // pixel wide.
        crossfadeGraph_->setVisible(false);
        crossfadeGraph_->fillColour = kCrossfadeFillColour;
        crossfadeGraph_->lineColour = kCrossfadeLineColour;
        crossfadeGraph_->bipolar = false;
    }
    getControlAs(startBoundary_, kStartBoundaryId);
    getControlAs(endBoundary_, kEndBoundaryId);
    getControlAs(statusLabel_, kStatusLabelId);
    transportHost_ = findControl(kLoopTransportId);
    sliceTransportHost_ = findControl(kSliceTransportId);
    bindToForm(display_, *this);
    bindToForm(timeScale_, *this);
    bindToForm(loops_, *this);
    bindToForm(sliceGrid_, *this);
    bindToForm(startBoundary_, *this);
    bindToForm(endBoundary_, *this);
    // The rubber band gets no engine binding; it only reports its band, and the form does the
    // zooming.
    if (rubberBand_ != nullptr) rubberBand_->addListener(this);
    if (endBoundary_ != nullptr) endBoundary_->SetKind(SampleBoundary::kEnd);
    if (timeScale_ != nullptr) timeScale_->SetFont(kTimeScaleFont);
    // The peak buffer follows the width of the view, not of the content, which can be far wider
    // when zoomed in.
    if (display_ != nullptr) display_->AllocatePeakBuffer(VisibleWidth());
    HideStatusMessage();
    UpdateContentSize();
}

int32_t WaveFormForm::VisibleWidth() const { return std::max(getViewRect().width(), 0); }

// The height of the scroll bar is taken off, and a view lower than the bar counts as 0 rather than
// negative.
int32_t WaveFormForm::VisibleHeight() const { return std::max(getViewRect().height() - kBarThickness, 0); }

int64_t WaveFormForm::FirstVisibleFrame() const
{
    const BZone* z = zone();
    // With an offset of -200 and 64 frames per pixel the view starts at frame 12800. The product
    // is formed in 64 bits, since a long sample times its zoom can pass the 32-bit range.
    return z != nullptr ? int64_t(-getScrollOffset().x) * WaveViewBinding::FramesPerPixel(*z) : 0;
}

// The zone is resolved through the display's binding, so the form lays out the same zone the
// waveform draws. Without a display there is no zone.
BZone* WaveFormForm::zone(int32_t* zoneIndex) const { return display_ != nullptr ? display_->binding.zone(zoneIndex) : nullptr; }

// Writes the zoom while holding the processing guard of the instrument's slot. Without an engine
// nothing is written. It does not lay anything out, so callers follow it with UpdateContentSize.
void WaveFormForm::setZoom(BZone& zone, int32_t framesPerPixel)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (engine == nullptr) return;
    BProcessingLocks::SlotGuard guard(engine->GetProcessingLocks(),
                                      BProcessingLocks::GuardedSlotOf(owner_->GetProgramIndex()));
    // Later code divides by the zoom, so it is never stored below 1.
    zone.zoomScaleX = std::max(framesPerPixel, 1);
}

void WaveFormForm::setViewSize(OV::UIA::Size size)
{
    OV::VUX::ScrollableForm::setViewSize(size);
    // The buffer must match the new width before Refresh lays out the display again.
    if (display_ != nullptr) display_->AllocatePeakBuffer(VisibleWidth());
    Refresh();
}

void WaveFormForm::setScrollPosition(OV::GP::Point offset, bool exact)
{
    OV::VUX::ScrollableForm::setScrollPosition(offset, exact);
    // The overlays are placed from the scroll offset, so this has to come after the base class has
    // changed it.
    AnchorOverlays();
}

void WaveFormForm::Refresh()
{
    if (display_ == nullptr) return;
    int32_t zoneIndex = -1;
    BZone* z = zone(&zoneIndex);
    if (z == nullptr) {
        // Forgetting the zone and path makes the next zone count as changed, even if it is the
        // same one again.
        displayedZone_ = -1;
        displayedPath_.clear();
        UpdateContentSize();
        return;
    }
    const std::string path = z->GetSample()->path.GetFileName().ToString();
    // The path is compared as well as the index, so another sample in the same zone also resets
    // the view.
    const bool changed = zoneIndex != displayedZone_ || path != displayedPath_;
    // An audition of the zone shown before ends with its view.
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (changed && displayedZone_ >= 0 && engine != nullptr) StopPreview(*engine->GetOwnerEngine(), false);
    displayedZone_ = zoneIndex;
    displayedPath_ = path;
    if (changed) {
        HideStatusMessage();
        selectedSlice_ = -1;
    }
    // The zoom is fitted for a new sample, for a zone that has no zoom yet, or after the view's
    // width changed. On other refreshes the user's own zoom is kept.
    if (changed || z->zoomScaleX < 1 || VisibleWidth() != fitWidth_) FitToSample();
    UpdateContentSize();
    if (changed) scrollToFrame(0);
}

void WaveFormForm::FitToSample()
{
    BZone* z = zone();
    // The width is noted even if no fit follows, because Refresh compares it with the view to
    // decide on the next fit and dragTempo needs it above zero.
    fitWidth_ = VisibleWidth();
    if (z == nullptr || fitWidth_ <= 0 || z->GetSample()->info.frameCount <= 0) return;
    setZoom(*z, FitZoom());
}

// Sets the content width and places the widgets for the current zone, zoom, tab and mode. Call it
// after any change to one of these. It works without a zone too: the width is then 0 and the parts
// that need a zone are hidden or disabled.
void WaveFormForm::UpdateContentSize()
{
    const BZone* z = zone();
    const int32_t visibleWidth = VisibleWidth();
    const int32_t height = VisibleHeight();
    // The splice view is as wide as the view: its halves are the loop's end and start.
    const bool splice = owner_ != nullptr && owner_->IsLoopEditViewOn();
    int32_t width = 0;
    if (z != nullptr && splice) {
        width = visibleWidth;
    } else if (z != nullptr) {
        const int64_t frames = z->GetSample()->info.frameCount;
        const int32_t scale = WaveViewBinding::FramesPerPixel(*z);
        // Rounded up so the last partial pixel is kept: 1001 frames at 10 per pixel make 101
        // pixels. The limit is applied in 64 bits, before the value is narrowed.
        width = int32_t(std::min<int64_t>((frames + scale - 1) / scale, kMaxContentWidth));
    }
    if (display_ != nullptr) {
        display_->setRect({0, kTimeScaleHeight, width, std::max(height - kBottomMargin, kTimeScaleHeight)});
        display_->visibleTop = 0;
        display_->visibleHeight = std::max(height - kTimeScaleHeight - kBottomMargin, 0);
        display_->invalidate(OV::VUX::Control::kAllDirty);
    }
    if (timeScale_ != nullptr) {
        // At least as wide as the view, so the scale still fills it when the sample is shorter.
        timeScale_->setRect({0, 0, std::max(width, visibleWidth), kTimeScaleHeight});
        timeScale_->visibleWidth = visibleWidth;
        timeScale_->mode = z != nullptr && z->gridMode != BZone::kGridNone && !splice ? SampleTimeScale::kBarsAndBeats
                                                                                    : SampleTimeScale::kTime;
        timeScale_->setEnabled(!splice);
        timeScale_->invalidate(OV::VUX::Control::kAllDirty);
    }
    if (loops_ != nullptr) {
        // The loops show on the loop and slice tabs and are edited on the first.
        const int32_t tab = owner_ != nullptr ? owner_->GetShownTab() : SampleEditorModule::kSampleLoopTab;
        const bool zoom = owner_ != nullptr && owner_->IsZoomModeOn();
        loops_->setVisible(z != nullptr && tab != SampleEditorModule::kZoneEnvelopesTab && !splice);
        // Editing also needs zoom mode to be off, besides the right tab and a zone that is not the
        // user's.
        loops_->setEnabled(z != nullptr && tab == SampleEditorModule::kSampleLoopTab && !zoom && z->userZone == 0);
        loops_->setRect({0, kTimeScaleHeight, std::max(width, visibleWidth), std::max(height - kBottomMargin, kTimeScaleHeight)});
        loops_->invalidate(OV::VUX::Control::kAllDirty);
    }
    if (sliceGrid_ != nullptr) {
        // The markers are edited unless the zone is the user's; their regions are picked on the slice tab.
        const int32_t tab = owner_ != nullptr ? owner_->GetShownTab() : SampleEditorModule::kSampleLoopTab;
        sliceGrid_->setVisible(!splice);
        sliceGrid_->setEnabled(z != nullptr && z->userZone == 0 && !splice);
        sliceGrid_->showRegions = tab == SampleEditorModule::kSyncSliceTab;
        sliceGrid_->setRect({0, kTimeScaleHeight, std::max(width, visibleWidth), std::max(height, kTimeScaleHeight)});
        sliceGrid_->invalidate(OV::VUX::Control::kAllDirty);
    }
    // The order matters from here on. The overlays and handles need the content size and scroll
    // offset, and the two transports read the rectangles, visibility and enabled state that the
    // loops and the slice grid were given above.
    setBaseSize({width, height});
    AnchorOverlays();
    PlaceBoundaries();
    PlaceLoopTransport();
    PlaceSliceTransport();
    invalidateAll();
}

void WaveFormForm::AnchorOverlays()
{
    if (owner_ != nullptr) owner_->SyncSelectionOverlay();
    if (rubberBand_ == nullptr) return;
    // The band lies in content coordinates but must cover just the view: with an offset of -300
    // and a view of 800 pixels it spans 300 to 1100.
    const int32_t left = -getScrollOffset().x;
    rubberBand_->setRect({left, kTimeScaleHeight, left + VisibleWidth(),
                          kTimeScaleHeight + std::max(VisibleHeight() - kTimeScaleHeight - kBottomMargin, 0)});
}

// Runs on each layout and on each notice of a handle, so a dragged handle moves with its frame.
// Handles are shown for any zone outside the splice view, but take the mouse only if the zone is
// not the user's, zoom mode is off and the envelopes tab is not shown.
void WaveFormForm::PlaceBoundaries()
{
    const BZone* z = zone();
    for (SampleBoundary* boundary : {startBoundary_, endBoundary_}) {
        if (boundary == nullptr) continue;
        const bool splice = owner_ != nullptr && owner_->IsLoopEditViewOn();
        boundary->setVisible(z != nullptr && !splice);
        boundary->setEnabled(z != nullptr && !splice && z->userZone == 0 && (owner_ == nullptr || !owner_->IsZoomModeOn()) &&
                             (owner_ == nullptr || owner_->GetShownTab() != SampleEditorModule::kZoneEnvelopesTab));
        if (z == nullptr) continue;
        const int64_t scale = WaveViewBinding::FramesPerPixel(*z);
        int32_t left = 0;
        if (boundary->GetKind() == SampleBoundary::kStart) {
            // The start handle begins at the pixel of its frame and extends to the right of it.
            left = int32_t(boundary->Position() / scale);
        } else {
            // The end handle lies to the left of the pixel of the frame before its position. For
            // position 10000 at 100 frames per pixel that is pixel 99, less the handle's width;
            // near the start of the sample it stops at 0.
            left = std::max(int32_t((boundary->Position() - 1) / scale) - SampleBoundary::kWidth, 0);
        }
        boundary->setRect({left, kTimeScaleHeight, left + SampleBoundary::kWidth, VisibleHeight()});
        // A handle dragged out of the view brings the view along.
        const int32_t viewLeft = -getScrollOffset().x;
        if (boundary->IsDragging() && left < viewLeft) setScrollPosition({-left, 0}, true);
        // Scrolls just far enough to put the handle's right edge on the view's: with a view of 800
        // pixels and that edge at 1000 the offset becomes -200.
        if (boundary->IsDragging() && left + SampleBoundary::kWidth > viewLeft + VisibleWidth())
            setScrollPosition({VisibleWidth() - left - SampleBoundary::kWidth, 0}, true);
    }
    invalidateAll();
}

// Null when the host is absent, is not a sub-form control or holds a form of another type;
// PlaceLoopTransport then does nothing.
SampleLoopTransport* WaveFormForm::GetLoopTransport() const
{
    const auto* host = dynamic_cast<const OV::VUX::SubFormControl*>(transportHost_);
    return host != nullptr ? dynamic_cast<SampleLoopTransport*>(host->getSubForm()) : nullptr;
}

// Puts the transport under the selected loop. It depends on the loops' visibility and rectangle,
// so UpdateContentSize calls it after placing them; a notice from the loops control calls it again
// when a loop moves.
void WaveFormForm::PlaceLoopTransport()
{
    SampleLoopTransport* transport = GetLoopTransport();
    if (transportHost_ == nullptr || transport == nullptr) return;
    transport->SetOwner(owner_);
    const BZone* z = zone();
    int32_t xs = 0;
    int32_t xe = 0;
    const bool shown = z != nullptr && loops_ != nullptr && loops_->isVisible() && z->userZone == 0 &&
                       loops_->LoopSpan(*z, z->selectedLoopIdx, xs, xe);
    transportHost_->setVisible(shown);
    transportHost_->setEnabled(shown);
    // Comes before the early return, so that the fade is hidden together with the transport. A
    // null zone means hide.
    placeCrossfadeGraph(shown ? z : nullptr, xs);
    if (!shown) return;
    transport->SetLoopIndex(z->selectedLoopIdx);
    const int32_t bottom = loops_->getRect().bottom;
    // The transport takes the lowest strip of the loops' rectangle and exactly the loop's width;
    // the form inside is then given the same size as its host.
    transportHost_->setRect({xs, bottom - SampleLoopsControl::kTransportHeight, xe, bottom});
    transport->setSize({xe - xs, SampleLoopsControl::kTransportHeight});
    invalidateAll();
}

// Draws the fade as a rising ramp that ends at the loop's left edge. A non-null zone must come
// with a placed loops control, as its rectangle is read without a test; PlaceLoopTransport ensures
// this.
void WaveFormForm::placeCrossfadeGraph(const BZone* z, int32_t loopLeft)
{
    if (crossfadeGraph_ == nullptr) return;
    const BLoop* loop = z != nullptr ? z->loops.GetLoop(z->selectedLoopIdx) : nullptr;
    const BGroup* group = loop != nullptr && owner_ != nullptr && owner_->program() != nullptr
                              ? owner_->program()->GetGroup(z->groupIndex)
                              : nullptr;
    // Without a group the source counts as the sampler, so the fade is still shown.
    const int32_t source = group != nullptr ? group->sourceMode.sourceMode : int32_t{BParSrcMode::kSampler};
    // Only the sources that cross-fade a loop show its fade.
    const bool fades = source == BParSrcMode::kSampler || source == BParSrcMode::kDFD || source > BParSrcMode::kLastMode;
    // The fade's length in pixels: 6400 frames at 64 per pixel give 100 pixels to the left of the
    // loop start. A fade shorter than one pixel comes out as 0 and is hidden.
    const int32_t width =
        loop != nullptr ? int32_t(float(loop->xfadeLength) * (1.0f / float(WaveViewBinding::FramesPerPixel(*z)))) : 0;
    const bool shown = loop != nullptr && fades && width > 0;
    crossfadeGraph_->setVisible(shown);
    if (!shown) return;
    const OV::GP::Rect loopsRect = loops_->getRect();
    // A new size clears the values: the ramp is written after it.
    crossfadeGraph_->setRect(
        {loopLeft - width, loopsRect.top, loopLeft, loopsRect.bottom - SampleLoopsControl::kTransportHeight});
    const int32_t count = crossfadeGraph_->ValueCount();
    // The ramp reaches 1 at the first of the last ten values: of 110 values, number 50 is 0.5 and
    // number 100 is 1. With ten values or fewer the divisor is held at 1, which avoids dividing by
    // zero.
    const float rise = float(std::max(count - 10, 1));
    for (int32_t i = 0; i < count; ++i) crossfadeGraph_->SetValue(i, float(i) / rise, false);
    crossfadeGraph_->invalidate(OV::VUX::Control::kAllDirty);
}

SampleSliceTransport* WaveFormForm::GetSliceTransport() const
{
    const auto* host = dynamic_cast<const OV::VUX::SubFormControl*>(sliceTransportHost_);
    return host != nullptr ? dynamic_cast<SampleSliceTransport*>(host->getSubForm()) : nullptr;
}

// Shows the slice transport over the selected region. The slice grid must be up to date first,
// since its visibility, enabled state and regions decide whether there is anything to show.
void WaveFormForm::PlaceSliceTransport()
{
    SampleSliceTransport* transport = GetSliceTransport();
    if (sliceTransportHost_ == nullptr || transport == nullptr) return;
    transport->SetOwner(owner_);
    int32_t xs = 0;
    int32_t xe = 0;
    // The last test drops a region that has shrunk to no width at the current zoom.
    const bool shown = sliceGrid_ != nullptr && sliceGrid_->isVisible() && sliceGrid_->isEnabled() &&
                       sliceGrid_->showRegions && sliceGrid_->RegionSpan(selectedSlice_, xs, xe) && xe > xs;
    sliceTransportHost_->setVisible(shown);
    sliceTransportHost_->setEnabled(shown);
    if (!shown) return;
    transport->SetSliceIndex(selectedSlice_);
    sliceTransportHost_->setRect({xs, kSliceTransportTop, xe, kSliceTransportTop + SampleSliceTransport::kHeight});
    transport->setSize({xe - xs, SampleSliceTransport::kHeight});
    invalidateAll();
}

void WaveFormForm::scrollToFrame(int64_t frame)
{
    const BZone* z = zone();
    const int64_t scale = z != nullptr ? WaveViewBinding::FramesPerPixel(*z) : 1;
    // The reverse of FirstVisibleFrame, down to a whole pixel: frame 12830 at 64 frames per pixel
    // gives offset -200, which reads back as frame 12800. The pixel is limited before it is
    // narrowed to 32 bits.
    setScrollPosition({-int32_t(std::clamp<int64_t>(frame / scale, 0, INT32_MAX)), 0}, true);
}

// A band wider than kMinBand zooms in on it; a smaller one, such as a plain click leaves, goes
// back to the range last pushed on the history.
void WaveFormForm::ZoomToRubberBand()
{
    BZone* z = zone();
    if (z == nullptr || rubberBand_ == nullptr) return;
    const OV::GP::Rect band = rubberBand_->GetBand();
    const int64_t scale = WaveViewBinding::FramesPerPixel(*z);
    const int32_t width = VisibleWidth();
    if (band.width() > kMinBand && width > 0) {
        // The history keeps the frames the view showed before.
        const int64_t first = FirstVisibleFrame();
        // Frames are stored instead of pixels, because pixels lose their meaning once the zoom
        // changes. At 64 frames per pixel a view of 800 pixels from frame 0 is kept as 0 to 51200,
        // and going back gives 51200 / 800 = 64 again.
        rubberBand_->PushHistory({int32_t(std::min<int64_t>(first, INT32_MAX)), 0,
                                  int32_t(std::min<int64_t>(first + scale * width, INT32_MAX)), 0});
        // Computed with the old scale, before setZoom replaces it. A band from pixel 100, 200
        // wide, at 64 frames per pixel in a view of 800 starts at frame 6400 and gives a zoom of
        // 200 * 64 / 800 = 16.
        const int64_t from = int64_t(band.left) * scale;
        setZoom(*z, int32_t(std::max<int64_t>(int64_t(band.width()) * scale / width, 1)));
        UpdateContentSize();
        scrollToFrame(from);
        return;
    }
    OV::GP::Rect previous;
    // A non-zero result means no earlier range was returned, and the view stays as it is.
    if (rubberBand_->PopHistory(previous) != 0 || width <= 0) return;
    setZoom(*z, int32_t(std::max<int64_t>((int64_t(previous.right) - previous.left) / width, 1)));
    UpdateContentSize();
    scrollToFrame(previous.left);
}

bool WaveFormForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
        // While a message is shown, a press of any button only dismisses it; it does not reach the
        // code below. A release leaves the message up.
        if (statusLabel_ != nullptr && statusLabel_->isVisible() && mouse.click != OV::UIA::kButtonUp) {
            HideStatusMessage();
            return true;
        }
        if (mouse.button == OV::UIA::kMiddleButton) {
            if (mouse.click == OV::UIA::kButtonUp) {
                handScrollX_ = -1;
                releaseMouse();
            } else {
                handScrollX_ = mouse.x;
                // The capture keeps the moves coming when the pointer leaves the form during the
                // drag; the release of the button gives it back.
                captureMouse();
            }
            return true;
        }
    }
    // A negative handScrollX_ means that no middle-button drag is running, and the move goes to
    // the base form.
    if (event == OV::UIA::WindowEvent::kMouseMove && record != nullptr && handScrollX_ >= 0) {
        const int32_t x = static_cast<const OV::UIA::MouseMoveRecord*>(record)->x;
        const OV::GP::Point offset = getScrollOffset();
        setScrollPosition({offset.x + handScrollX_ - x, offset.y}, true);
        // The next move is measured from here, so each event adds only its own distance to the
        // offset.
        handScrollX_ = x;
        return true;
    }
    return OV::VUX::ScrollableForm::onEvent(event, record, extra);
}

void WaveFormForm::ShowStatusMessage(const std::string& text)
{
    if (statusLabel_ == nullptr) return;
    statusLabel_->setText(text);
    // An empty text hides the label, which also stops onEvent from swallowing the next press.
    statusLabel_->setVisible(!text.empty());
    invalidateAll();
}

// Turns a drag on the time scale into a new tempo for the zone. The press only records where the
// drag starts; each later notice reads the tempo from the engine, changes it by the distance since
// the last one and writes it back. Zones without a grid are left alone.
void WaveFormForm::dragTempo(const SampleTimeScale::Notice& notice)
{
    int32_t zoneIndex = -1;
    const BZone* z = zone(&zoneIndex);
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (notice.kind == SampleTimeScale::kPressed) tempoDragX_ = notice.point.x;
    if (notice.kind == SampleTimeScale::kPressed || z == nullptr || engine == nullptr || z->gridMode == BZone::kGridNone ||
        fitWidth_ <= 0)
        return;
    float tempo = 0.0f;
    if (engine->ZoneOperations().GetZoneTempo(owner_->GetProgramIndex(), zoneIndex, tempo) != 0) return;
    // The distance is weighted by the zoom relative to the whole-sample fit, so a closer view
    // gives finer control. At 16 frames per pixel with a fit of 64, dragging 40 pixels to the
    // right lowers the tempo by 10, say from 120 to 110, within the allowed range.
    const double fit = double(FitZoom());
    // Dragged left the slices close up: a faster tempo.
    const double moved = double(WaveViewBinding::FramesPerPixel(*z)) / fit * (notice.point.x - tempoDragX_);
    // Moved on with each notice, because the tempo read next time already contains this step.
    tempoDragX_ = notice.point.x;
    const auto next = float(std::clamp(double(tempo) - moved, double(kMinTempo), double(kMaxTempo)));
    engine->ZoneOperations().SetZoneTempo(owner_->GetProgramIndex(), zoneIndex, next);
    owner_->RefreshFromEngine();
}

// Answers only value changes. The data may be null: the layout work is still done, and just the
// parts that read the notice are skipped.
bool WaveFormForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    switch (controlId) {
    case kDisplayId: {
        const auto* notice = static_cast<const WaveFormDisplay::Notice*>(data);
        // A press makes the panel the one the zoom keys go to.
        if (notice != nullptr && notice->kind == WaveFormDisplay::kPressed && owner_ != nullptr)
            owner_->SetActive(true);
        if (notice != nullptr && notice->kind == WaveFormDisplay::kDoubleClicked && owner_ != nullptr)
            owner_->SwitchToMappingEditor();
        return true;
    }
    case kTimeScaleId:
        if (data != nullptr) dragTempo(*static_cast<const SampleTimeScale::Notice*>(data));
        return true;
    case kRubberBandId: ZoomToRubberBand(); return true;
    case kStartBoundaryId:
    case kEndBoundaryId:
        // The handle is moved first, which may also scroll the view, and then the owner panel
        // reads the changed boundary back.
        PlaceBoundaries();
        if (owner_ != nullptr) owner_->RefreshFromEngine();
        return true;
    case kSliceGridId: {
        // A picked region is the selected slice; added or removed slices
        // renumber the regions, so none stays selected.
        const auto* notice = static_cast<const SliceGrid::Notice*>(data);
        if (notice != nullptr && notice->kind == SliceGrid::kRegionPressed) selectedSlice_ = notice->value;
        if (notice != nullptr && notice->kind == SliceGrid::kSlicesChanged) selectedSlice_ = -1;
        // Comes after the selection was updated, as the transport is placed by selectedSlice_ and
        // is hidden when that region has no span.
        PlaceSliceTransport();
        invalidateAll();
        if (notice != nullptr && owner_ != nullptr) owner_->PrelistenFromView(notice->kind);
        return true;
    }
    case kLoopsId: {
        PlaceLoopTransport();
        if (owner_ == nullptr) return true;
        owner_->RefreshFromEngine();
        if (const auto* notice = static_cast<const SampleLoopsControl::Notice*>(data)) owner_->PrelistenFromView(notice->kind);
        return true;
    }
    default: return false;
    }
}
