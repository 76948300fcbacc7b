#pragma once
// A column display whose values its owner supplies: one (minimum, maximum)
// pair per pixel column, drawn about a centre line; with an optional split
// marker, labelled "er" and "tail", that the user drags.

#include "vux/core/src/controls/Control.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>
#include <vector>

namespace OV::UIA {
struct MouseButtonRecord;
}

class SimpleWaveFormDisplay : public OV::VUX::Control {
public:
    static const char* TypeName() { return "SimpleWaveFormDisplay"; }
    // What the listeners get after the user moved the marker (code 100001).
    struct MarkerMoved {
        int32_t event;
        void* record;
    };

    SimpleWaveFormDisplay() { setTypeName(TypeName()); }
    ~SimpleWaveFormDisplay() override { labelFont_.release(); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;
    void setLabelFont(uint32_t id);

    // The marker's x; only while it is shown (markerPosition 0 or more).
    int32_t MarkerX() const;
    // Whether x lies on the marker's 16-pixel handle.
    bool OnHandle(int32_t x) const;

    // Pairs of values in -1..1, column x at 2x and 2x + 1; columns beyond
    // the pairs stay empty.
    std::vector<float> columnValues;
    // The split marker as a fraction 0..1 of the width; negative: none.
    float markerPosition = -1.0f;
    uint32_t waveColour = 0xff9ec4ca;
    uint8_t dragging = 0;
    uint8_t markerMoved = 0;

private:
    bool onButton(const OV::UIA::MouseButtonRecord& mouse);
    void onMove(int32_t x);
    void drawMarker(OV::UIA::Picture& picture) const;

    OV::VUX::DETAIL::ResourceRef<OV::VUX::Font, OV::VUX::FontManager> labelFont_;
};
