#pragma once
// A transparent control over a view: the user drags a rectangle (with Alt,
// or with a plain press in zoom mode); on release the owner reads the band
// and zooms to it, and steps back through the history of earlier zooms it
// keeps here. UI thread.

#include "vux/core/src/controls/Control.h"

#include <cstdint>
#include <vector>

class RubberBandZoom : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "RubberBandZoom";
    static constexpr uint32_t kDefaultBandColour = 0xa0e6e6e6;
    static constexpr int32_t kZoomCursor = 12;
    // Listener notice (100001) when a band was released.
    struct Notice {
        int32_t event = 0;
        void* record = nullptr;
    };

    RubberBandZoom() { setTypeName(kTypeName); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void draw(OV::UIA::Picture& picture) override;
    // Keeps the top-left corner.
    void setSize(int32_t width, int32_t height);

    void SetZoomMode(bool on) { zoomMode_ = on; }
    void SetHorizontalOnly(bool on) { horizontalOnly_ = on; }
    void PushHistory(const OV::GP::Rect& rect) { history_.push_back(rect); }
    // 0 and the last rectangle, which is removed; -1 when there is none.
    int32_t PopHistory(OV::GP::Rect& rect);
    // Normalised, in the form's coordinates.
    const OV::GP::Rect& GetBand() const { return band_; }
    bool IsDrawing() const { return anchor_.x >= 0; }

    uint32_t bandColour = kDefaultBandColour;

private:
    bool updateBand(OV::GP::Point point);
    void endBand();

    OV::GP::Rect band_{};
    OV::GP::Point anchor_{-1, -1};
    bool zoomMode_ = false;
    bool horizontalOnly_ = false;
    std::vector<OV::GP::Rect> history_;
};
