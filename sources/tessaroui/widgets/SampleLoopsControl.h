#pragma once
// The selected zone's eight loops over the waveform: each active loop drawn
// as a region, picked, moved and resized with the left button, created with
// the right one in the first free slot. A frame f lies at f / the zone's view
// scale from the control's left. Edits go through the engine's loop edits,
// one undo step per drag. UI thread.

#include "tessaroui/widgets/WaveViewBinding.h"
#include "vux/core/src/controls/Control.h"

#include <cstdint>

namespace OV::UIA {
struct MouseButtonRecord;
struct MouseMoveRecord;
}

class SampleLoopsControl : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "SampleLoopsControl";
    // The band at the bottom where the selected loop's transport lies.
    static constexpr int32_t kTransportHeight = 14;
    static constexpr int32_t kEdgeReach = 4;
    // A right-button drag creates a loop once it is further than this.
    static constexpr int32_t kCreateDistance = 3;
    static constexpr uint32_t kLoopColour = 0xffffbe31;
    static constexpr uint32_t kSelectedFill = 0x40f4ae44;
    static constexpr uint32_t kDashColour = 0xff0d0d0d;
    static constexpr int32_t kMoveCursor = 13;

    enum Kind : int32_t { kNone = 0, kTransport = 1, kMove = 2, kStartEdge = 3, kEndEdge = 4 };
    struct Hit {
        int32_t loop = -1;
        int32_t kind = kNone;
    };
    // Listener notices (100001): kind 1 the selected loop changed, 3 a loop is
    // dragged, 4 a drag ended.
    static constexpr int32_t kSelectionChanged = 1;
    static constexpr int32_t kDragged = 3;
    static constexpr int32_t kDragFinished = 4;
    struct Notice {
        int32_t event = 0;
        void* record = nullptr;
        OV::GP::Point point{};
        int32_t kind = 0;
        int32_t unused = -1;
    };

    SampleLoopsControl() { setTypeName(kTypeName); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void draw(OV::UIA::Picture& picture) override;

    Hit HitTest(OV::GP::Point point) const;
    // A loop's span in pixels from the control's left; false when empty.
    bool LoopSpan(const BZone& zone, int32_t loop, int32_t& xs, int32_t& xe) const;

    WaveViewBinding binding;

private:
    bool onButton(const OV::UIA::MouseButtonRecord& mouse);
    void onMove(const OV::UIA::MouseMoveRecord& move);
    void startDrag(const Hit& hit, OV::GP::Point point);
    void endDrag(int32_t x, bool shift);
    // Off the press by more than kCreateDistance: the loop that the right
    // button draws.
    void createLoop(int32_t x, float factor);
    void applyDrag(int32_t x, float factor, bool snap, bool final);
    void notify(int32_t event, void* record, int32_t kind, OV::GP::Point point);
    void sendPending(int32_t event, void* record, OV::GP::Point point);

    int32_t newLoopIndex_ = -1;
    OV::GP::Point pressPoint_{};
    int32_t dragKind_ = kNone;
    int32_t origStart_ = 0;
    int32_t origLength_ = 0;
    bool selectionChanged_ = false;
    bool dragged_ = false;
    bool dragFinished_ = false;
    bool loopCreated_ = false;
};
