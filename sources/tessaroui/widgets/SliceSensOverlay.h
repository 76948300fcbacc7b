#pragma once
// The slicer's sensitivity over the wave: two dotted lines at the same
// distance from the top and the bottom edge, dragged apart or together; the
// distance (0 to maxMargin) maps to value (minValue to maxValue). It tells
// its owner while dragged (1002) and at the release (1000), and the owner
// reads `value`. Transparent; created hidden and disabled. UI thread.

#include "platform/Rect.h"
#include "vux/core/src/controls/Control.h"

#include <cstdint>

namespace OV::UIA {
class Picture;
}

class SliceSensOverlay : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "SliceSensOverlay";

    enum State : int32_t { kIdle = 0, kOverLine = 1, kDragging = 2 };
    enum Line : int32_t { kNoLine = 0, kUpperLine = 1, kLowerLine = 2 };
    // The 100001 notice: the event that caused it and its record.
    struct Notice {
        int32_t sourceCode;
        void* sourceEvent;
    };
    static constexpr uint32_t kLineColour = 0x4b3bddff;
    static constexpr uint32_t kDraggedLineColour = 0xffff0000;

    SliceSensOverlay();

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void setRect(const OV::GP::Rect& rect) override;
    void setVisible(bool visible) override;
    void draw(OV::UIA::Picture& picture) override;

    // The smaller of m and half the height; a negative m gives half the height.
    void SetMaxMargin(int32_t m);
    // Limited to [minValue, maxValue]; an equal value or a NaN changes nothing.
    void SetValue(float v);
    // The line under the point (the form's coordinates), kept in activeLine.
    int32_t LineAt(OV::GP::Point point);

    float minValue = 0.0f;
    float maxValue = 1.0f;
    float value = 0.0f;
    int32_t state = kIdle;
    int32_t activeLine = kNoLine;
    int32_t pressY = -1;
    int32_t lineThickness = 1;
    int32_t hitBand = 5;
    // Both lines' distance from their edges, never past half the height.
    int32_t margin = 0;
    int32_t maxMargin = 0;
    uint32_t lineColour = kLineColour;
    uint32_t shadeColour = 0x50393939;

private:
    int32_t halfHeight() const { return rect_.height() / 2; }
    // Lets go of the capture and gives the lines their colour back.
    void reset();
    void drag(int32_t y);
    void notify(int32_t sourceCode, void* sourceEvent);
};
