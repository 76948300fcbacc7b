#pragma once
// A range selector: a filled span between two edges that the user drags by
// grab zones 12 pixels wide. start and end are fractions of the width; the
// owner writes them and reads them back.

#include "vux/core/src/controls/Control.h"

#include <cstdint>

namespace OV::UIA {
struct MouseButtonRecord;
}

class RangeControl : public OV::VUX::Control {
public:
    static const char* TypeName() { return "RangeControl"; }
    enum DragPart : int32_t { kNone = 0, kStartEdge = 1, kEndEdge = 2 };

    RangeControl() { setTypeName(TypeName()); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void draw(OV::UIA::Picture& picture) override;

    int32_t startEdge() const;
    int32_t endEdge() const;
    // The zone under the point, the start zone where both apply.
    int32_t zoneAt(int32_t x, int32_t y) const;

    uint32_t color = 0x40f4ae44;
    float start = 0.0f;
    float end = 0.25f;
    int32_t dragPart = kNone;
    int32_t pressX = 0;

private:
    bool onButton(const OV::UIA::MouseButtonRecord& mouse);
    void onMove(int32_t x, int32_t y);
};
