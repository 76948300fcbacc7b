#pragma once
// The zone envelope editor: the current envelope of the instrument's
// selected zone drawn over the zone's whole sample (levels -1 at the bottom
// to 1 at the top), its points moved by a left drag (the first point keeps
// frame 0; Ctrl moves the later points along, Shift does not snap to
// slices), each segment bent by a drag of the handle at its middle, points
// removed by a right click on them, marked as the release point by one with
// Ctrl, and added by a right click elsewhere. A left drag elsewhere selects
// a range of the sample, a click puts the cursor there. With the envelope's
// pen on, a left drag draws the level of the slices it crosses instead. A
// drag is one undo step, made when the button is released; every other edit
// is one step of its own. The curve is drawn by the graph display (bipolar,
// unfilled), sampled five times a column afresh on every paint. UI thread only.

#include "tessaroui/widgets/GraphDisplay.h"

#include <cstdint>
#include <vector>

class BEngineOperations;
class ZoneEnvTransport;

namespace OV::UIA {
struct MouseButtonRecord;
}

class ZLEnvEditor : public GraphDisplay {
public:
    static constexpr const char* kTypeName = "ZLEnvEditor";
    static const char* TypeName() { return kTypeName; }
    static constexpr uint32_t kLineColour = 0xFFFF4343;
    static constexpr uint32_t kWaveColour = 0xFF6F8F94;
    static constexpr uint32_t kFieldColour = 0xFF262C2E;
    static constexpr uint32_t kSelectionColour = 0xFF3A4C52;
    static constexpr uint32_t kMarkedColour = 0xFF00FF00;

    // What drags and clicks do to the envelope.
    enum DragMode : int32_t {
        kIdle = 0, kDraggingPoint = 1, kRightOnPoint = 2, kDraggingCurve = 3, kDrawingSlices = 4, kSelecting = 5
    };

    ZLEnvEditor() { setTypeName(kTypeName); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void draw(OV::UIA::Picture& picture) override;
    // The companion follows.
    void setEnabled(bool enabled) override;
    void setVisible(bool visible) override;

    // Set by the owning form; the editor reads everything else from them.
    BEngineOperations* engine = nullptr;
    int32_t programIndex = -1;
    // The loop bar over the editor, shown and enabled with it; a right click
    // adds no point while the bar draws a loop. Not owned; may be null.
    ZoneEnvTransport* companion = nullptr;
    // One (minimum, maximum) pair per column of the sample, from the owner.
    std::vector<float> waveColumns;

    int32_t GetDragMode() const { return dragMode_; }
    // The view: the whole sample over the width.
    int32_t FramesPerPixel() const;
    int32_t PixelOfFrame(int32_t frame) const;
    int32_t PixelOfLevel(float level) const;
    int32_t FrameOfPixel(int32_t x) const;
    float LevelOfPixel(int32_t y) const;
    // The point under the pixel, -1 for none.
    int32_t PointAt(int32_t x, int32_t y) const;
    // Where the handle of the segment from `point` to the next is drawn:
    // halfway between their frames, on the curve. False for the last point.
    bool HandleOf(int32_t point, int32_t& x, int32_t& y) const;
    // The segment whose handle is under the pixel, -1 for none.
    int32_t HandleAt(int32_t x, int32_t y) const;
    // The shown envelope's pen is on: drags draw whole slices.
    bool DrawsSlices() const;

private:
    // False without a selected zone showing an envelope.
    bool current(int32_t& zone, int32_t& envelope) const;
    int64_t sampleFrames() const;
    bool onButton(const OV::UIA::MouseButtonRecord& mouse);
    bool onLeftPress(int32_t x, int32_t y, int32_t zone, int32_t envelope);
    bool onLeftRelease(int32_t x);
    bool onRightRelease(const OV::UIA::MouseButtonRecord& mouse, bool held, int32_t zone, int32_t envelope);
    void onDrag(int32_t x, int32_t y, bool ctrl, bool shift);
    void select(int32_t x, bool released);
    // A gesture cut short or ended: its edits go in place as one step.
    void endGesture();
    static bool hits(int32_t x, int32_t y, int32_t atX, int32_t atY);
    // The graph's values from the envelope, each at the height its level's
    // point is drawn at.
    void sampleCurve(int32_t zone, int32_t envelope);
    void drawField(OV::UIA::Picture& picture, bool shows, int32_t zone);
    void drawPoints(OV::UIA::Picture& picture, int32_t zone, int32_t envelope) const;

    int32_t dragMode_ = kIdle;
    int32_t dragIndex_ = -1;
    int32_t pressX_ = 0;
    int32_t pressY_ = 0;
    int32_t savedFrame_ = 0;
    // The level of a dragged point, the curve of a dragged segment.
    float savedValue_ = 0.0f;
};
