#pragma once
// The sample editor's scrolling waveform view of the selected zone: the time
// scale at the top, the waveform, the loops over it, the sample start and end
// handles and the rubber-band zoom. The zone keeps its zoom (frames per
// pixel), so each zone reopens at its own scale; a new zone or a resized view
// fits the sample to the visible width. The widgets reach the engine through
// the owning panel's engine and instrument. UI thread only.

#include "tessaroui/widgets/SampleTimeScale.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/ScrollableForm.h"

#include <cstdint>
#include <string>

class BZone;
class RubberBandZoom;
class SampleBoundary;
class SampleEditorModule;
class SampleLoopTransport;
class SampleSliceTransport;
class SampleLoopsControl;
class SliceGrid;
class WaveFormDisplay;
class XFadeGraph;

namespace OV::VUX {
class LabelControl;
}

class WaveFormForm : public OV::VUX::ScrollableForm, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "WaveFormForm";
    static constexpr int32_t kFormId = 56;
    static constexpr int32_t kStatusLabelId = 1;
    static constexpr int32_t kRubberBandId = 2;
    static constexpr int32_t kStartBoundaryId = 3;
    static constexpr int32_t kTimeScaleId = 5;
    static constexpr int32_t kLoopsId = 6;
    static constexpr int32_t kEndBoundaryId = 7;
    static constexpr int32_t kSliceGridId = 8;
    static constexpr int32_t kDisplayId = 13;
    static constexpr int32_t kLoopTransportId = 9;
    static constexpr int32_t kSliceTransportId = 4;
    static constexpr int32_t kCrossfadeGraphId = 10;
    static constexpr uint32_t kCrossfadeFillColour = 0x64DBDBDB;
    static constexpr uint32_t kCrossfadeLineColour = 0x80DBDBDB;
    static constexpr int32_t kTimeScaleHeight = 19;
    // Below the slice grid's flags: the top of the slice transport.
    static constexpr int32_t kSliceTransportTop = kTimeScaleHeight + 8;
    // Below the waveform: the room of the boundary handles.
    static constexpr int32_t kBottomMargin = 11;
    static constexpr int32_t kBarThickness = 12;
    static constexpr int32_t kTimeScaleFont = 16;
    // A band narrower and lower than this steps back instead of zooming.
    static constexpr int32_t kMinBand = 4;
    // A drag along the time scale sets the sliced zone's tempo within these.
    static constexpr float kMinTempo = 20.0f;
    static constexpr float kMaxTempo = 400.0f;

    void initialize() override;
    // The middle button scrolls the view by hand; any click hides the status message.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void setViewSize(OV::UIA::Size size) override;
    void setScrollPosition(OV::GP::Point offset, bool exact) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void SetOwner(SampleEditorModule* owner) { owner_ = owner; }
    SampleEditorModule* GetOwnerPanel() const { return owner_; }

    // The view follows the owner's selected zone.
    void Refresh();
    // The zone's scale that shows the whole sample in the visible width.
    void FitToSample();
    void UpdateContentSize();
    // The overlays that stay in view while the content scrolls.
    void AnchorOverlays();
    void PlaceBoundaries();
    // The transport over the selected loop's bottom band, and its crossfade
    // rising towards the loop's start; hidden without one.
    void PlaceLoopTransport();
    // The transport over the selected slice, on the slice tab; hidden
    // without one.
    void PlaceSliceTransport();
    // The frames per pixel at which the whole sample fits the visible width;
    // 1 without a sample or without room.
    int32_t FitZoom() const;
    // Fewer frames per pixel (divided by `factor`, 2 by default), at least 1;
    // ZoomOut more (times `factor`), at most FitZoom. Both keep the view's
    // place in the sample; false when nothing changed.
    bool ZoomIn(int32_t factor = kZoomFactor);
    bool ZoomOut(int32_t factor = kZoomFactor);
    static constexpr int32_t kZoomFactor = 2;
    // The waveform's height, 1 to 64 times the lane's; the zone keeps it.
    // Both false when nothing changed.
    bool ZoomInVertically(float factor = kVerticalZoomFactor);
    bool ZoomOutVertically(float factor = kVerticalZoomFactor);
    static constexpr float kVerticalZoomFactor = 1.75f;
    // The frame in the middle of the view, as far as the content reaches.
    void CentreOnFrame(int64_t frame);
    // The frames from `first` filling the view from its left edge.
    void ShowFrames(int64_t first, int64_t count);
    // The audition's frame (-1 when none plays) as the display's cursor.
    // Following, the view keeps it in the middle while it plays and goes
    // back to where it was when it ends.
    void ShowPlayPosition(int32_t frame, bool follow);
    // Zooms so that the band (form coordinates) fills the view; a band of
    // less than kMinBand pixels steps back to the view before the last zoom.
    void ZoomToRubberBand();
    void ShowStatusMessage(const std::string& text);
    void HideStatusMessage() { ShowStatusMessage(""); }

    int32_t VisibleWidth() const;
    // Of the content, below the bar.
    int32_t VisibleHeight() const;
    // The first frame in view.
    int64_t FirstVisibleFrame() const;
    WaveFormDisplay* GetDisplay() const { return display_; }
    SampleLoopsControl* GetLoops() const { return loops_; }
    RubberBandZoom* GetRubberBand() const { return rubberBand_; }
    SampleBoundary* GetBoundary(int32_t kind) const { return kind == 0 ? startBoundary_ : endBoundary_; }
    SampleTimeScale* GetTimeScale() const { return timeScale_; }
    // Null without the transport's form.
    SampleLoopTransport* GetLoopTransport() const;
    SampleSliceTransport* GetSliceTransport() const;
    SliceGrid* GetSliceGrid() const { return sliceGrid_; }
    XFadeGraph* GetCrossfadeGraph() const { return crossfadeGraph_; }
    // The slice region last picked in the slice grid; -1 for none.
    int32_t GetSelectedSlice() const { return selectedSlice_; }

private:
    BZone* zone(int32_t* zoneIndex = nullptr) const;
    // The zone's scale, under the slot's guard.
    void setZoom(BZone& zone, int32_t framesPerPixel);
    bool setVerticalZoom(BZone& zone, float zoom);
    // The owner shows the current loop's splice: the horizontal zoom rests.
    bool inSpliceView() const;
    void scrollToFrame(int64_t frame);
    // The zoom, then the scroll offset at the same fraction of the new range.
    bool rescale(BZone& zone, int32_t framesPerPixel);
    void dragTempo(const SampleTimeScale::Notice& notice);
    void placeCrossfadeGraph(const BZone* zone, int32_t loopLeft);

    SampleEditorModule* owner_ = nullptr;
    WaveFormDisplay* display_ = nullptr;
    SampleTimeScale* timeScale_ = nullptr;
    RubberBandZoom* rubberBand_ = nullptr;
    SampleLoopsControl* loops_ = nullptr;
    SliceGrid* sliceGrid_ = nullptr;
    XFadeGraph* crossfadeGraph_ = nullptr;
    SampleBoundary* startBoundary_ = nullptr;
    SampleBoundary* endBoundary_ = nullptr;
    OV::VUX::LabelControl* statusLabel_ = nullptr;
    OV::VUX::Control* transportHost_ = nullptr;
    OV::VUX::Control* sliceTransportHost_ = nullptr;
    int32_t selectedSlice_ = -1;
    // The position last shown while following; -1 while none played, and
    // the scroll offset from before the audition began.
    int32_t followedFrame_ = -1;
    int32_t offsetBeforePlay_ = 0;
    int32_t displayedZone_ = -1;
    std::string displayedPath_;
    int32_t fitWidth_ = 0;
    int32_t tempoDragX_ = 0;
    // The pointer's last x while the middle button scrolls; -1 otherwise.
    int32_t handScrollX_ = -1;
};
