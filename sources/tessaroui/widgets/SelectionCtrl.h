#pragma once
// The sample editor's selection of the selected zone (start and length in
// frames) and its edit cursor, over the visible part of the waveform: a press
// sets the cursor, a drag selects, the selection's edges and body drag. The
// engine snaps to slices unless Shift is held. UI thread.

#include "tessaroui/widgets/WaveViewBinding.h"
#include "vux/core/src/controls/Control.h"

#include <cstdint>

namespace OV::UIA {
struct MouseButtonRecord;
}

class SelectionCtrl : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "SelectionCtrl";
    static constexpr int32_t kEdgeReach = 8;
    // An edge never comes closer to the other one.
    static constexpr int32_t kMinLength = 32;
    enum Mode : int32_t { kIdle = 0, kNew = 1, kLeftEdge = 2, kRightEdge = 3, kBody = 4 };
    // Listener notices (100001): kind 200 after each handled event, 201 when
    // a drag ended with the release.
    static constexpr int32_t kHandled = 200;
    static constexpr int32_t kFinished = 201;
    struct Notice {
        int32_t event = 0;
        void* record = nullptr;
        int32_t kind = 0;
    };

    SelectionCtrl() { setTypeName(kTypeName); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void draw(OV::UIA::Picture& picture) override;

    // Empty without a zone or a selection of at least one frame.
    OV::GP::Rect GetSelectionRect() const;
    int32_t HitTest(OV::GP::Point point) const;
    int32_t GetDragMode() const { return dragMode_; }

    WaveViewBinding binding;
    // The first frame the control's left shows.
    int32_t viewStart = 0;
    uint32_t selectionColour = 0x40ffffff;
    uint32_t cursorColour = 0xffe02020;

private:
    bool onPress(const OV::UIA::MouseButtonRecord& mouse);
    bool onDrag(OV::GP::Point point, bool shift);
    void setSelection(int32_t start, int32_t length, bool snap);
    void notify(int32_t event, void* record, int32_t kind);

    OV::GP::Point pressPoint_{};
    int32_t dragStart_ = 0;
    int32_t dragLength_ = 0;
    int32_t dragMode_ = kIdle;
};
