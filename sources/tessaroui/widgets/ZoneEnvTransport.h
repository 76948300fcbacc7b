#pragma once
// The bar over the zone envelope editor that shows and moves the loop of the
// selected zone's shown envelope: two lines at its ends and a bar between
// them along the bottom, in the editor's view (the whole sample over the
// width). A left drag of an end (8 pixels either side of its line) moves
// that end, of the bar the whole loop; a right drag of more than 10 pixels
// draws a new loop from the press and switches the loop on. Slices snap
// the ends unless Shift is held; the loop keeps 32 frames and stays inside
// the sample. A drag is one undo step. A right click that draws nothing
// goes on to the editor beneath, which adds its point. UI thread only.

#include "vux/core/src/controls/Control.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>

class BEngineOperations;

namespace OV::UIA {
class Picture;
}

class ZoneEnvTransport : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "ZoneEnvTransport";
    static constexpr uint32_t kLineColour = 0xffff6613;
    static constexpr uint32_t kBarPictureId = 1078;
    // An end is taken this many pixels either side of its line.
    static constexpr int32_t kEndReach = 8;
    // A right drag draws a loop once it has gone further than this.
    static constexpr int32_t kDrawThreshold = 10;
    // What the listeners hear when a right drag drew a loop.
    static constexpr int32_t kLoopDrawn = 300;

    enum DragMode : int32_t { kIdle = 0, kRightHeld = 1, kMovingStart = 2, kMovingEnd = 3, kMovingLoop = 4 };

    struct Notice {
        int32_t controlId;
        int64_t reserved;
        int32_t reason;
    };

    ZoneEnvTransport() { setTypeName(kTypeName); }
    ~ZoneEnvTransport() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;

    // The engine and instrument the transport edits; the sample editor's
    // envelope page sets them on every refresh.
    void SetTarget(BEngineOperations* engine, int32_t programIndex);
    int32_t GetDragMode() const { return dragMode_; }
    // The editor beneath took the right press (on a point): what this held goes.
    void CancelRightPress();

    // The loop's ends in pixels; false (both 0) while nothing shows: no
    // envelope shown, or its loop off.
    bool LoopPixels(int32_t& startX, int32_t& endX) const;
    // kMovingStart, kMovingEnd, kMovingLoop or kIdle at the point.
    int32_t HitTest(int32_t x, int32_t y) const;

private:
    bool current(int32_t& zone, int32_t& envelope) const;
    int64_t sampleFrames() const;
    int32_t framesPerPixel() const;
    int32_t barHeight() const;
    bool onButton(int32_t x, int32_t y, int32_t button, int32_t click);
    bool onMove(int32_t x, int32_t y, bool snap);
    // Right drag past the threshold: the new loop, then an end drag.
    void drawLoop(int32_t x, int32_t zone, int32_t envelope, bool snap);
    void endGesture();

    OV::VUX::DETAIL::ResourceRef<OV::UIA::Picture, OV::VUX::PictureManager> bar_;
    BEngineOperations* engine_ = nullptr;
    int32_t programIndex_ = -1;
    int32_t pressX_ = 0;
    int32_t pressY_ = 0;
    int32_t dragMode_ = kIdle;
    int32_t savedStart_ = 0;
    int32_t savedLength_ = 0;
    // The drag's edits gather into one undo step.
    bool stepOpen_ = false;
    int32_t shownCursor_ = 0;
};
