#pragma once
// The wavetable of a zone whose group plays in wavetable mode: the frame at
// the group's position as the oscillator reads it (bent by its form, from
// its phase), or every frame as an oblique stack with that frame on top.
// The zone is named by its id; the group's settings are polled on the
// form's timer, and the table is copied out of the engine again when the
// zone, its sample or the width changes.

#include "engine/face/BEngineOperations.h"
#include "vux/core/src/controls/Control.h"

#include <cstdint>
#include <vector>

class WaveTableDisplay : public OV::VUX::Control {
public:
    enum Mode : int32_t { kSingleFrame = 1, kStack = 2 };

    WaveTableDisplay() { setTypeName("WaveTableDisplay"); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void setRect(const OV::GP::Rect& rect) override;
    void setVisible(bool visible) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;
    bool isTransparent() const override { return true; }

    void SetZone(BEngineOperations* engine, int32_t programIndex, int32_t slot, int32_t zoneId);
    void SetDisplayMode(int32_t mode);
    // Millionths: 1000000 draws each frame at half size.
    void SetSkewX(int32_t millionths);
    void SetSkewY(int32_t millionths);
    // Colours as alpha << 24 | RGB.
    void SetStackColorFirst(uint32_t argb) { setColour(stackColorFirst_, argb); }
    void SetStackColorLast(uint32_t argb) { setColour(stackColorLast_, argb); }
    void SetCurrentColorStart(uint32_t argb) { setColour(currentColorStart_, argb); }
    void SetCurrentColorEnd(uint32_t argb) { setColour(currentColorEnd_, argb); }
    void SetBackgroundColor(uint32_t argb) { setColour(backgroundColor_, argb); }

    // The group's settings as last read; false when the zone is not there.
    bool Refresh();

    int32_t GetZoneId() const { return zoneId_; }
    int32_t GetDisplayMode() const { return displayMode_; }
    float GetPosition() const { return position_; }
    // Frames and columns of the copied table; 0 before the first paint.
    int32_t GetTableFrames() const;
    int32_t GetTableWidth() const { return table_.width; }
    // The table value of a frame's column (0.5 is the zero line).
    float GetTableValue(int32_t frame, int32_t column) const;

    // The sample level the table is taken from for a width: the first of the
    // 29 levels with a threshold of at most width / 2.
    static int32_t LevelForWidth(int32_t width);
    // The oscillator's read phase for form 0..13 at phase x and amount b.
    static float WarpedPhase(int32_t form, float x, float amount);
    // Where the frame at stack position a (0..1) lies with the skews: its
    // offsets from the control's corner, its vertical scale and the
    // columns it advances a point.
    struct FramePlacement {
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        float scaleY = 1.0f;
        float step = 1.0f;
    };
    static FramePlacement PlaceFrame(float a, float skewX, float skewY, int32_t width, int32_t height);

private:
    struct Table {
        int32_t zoneIndex = -1;
        uint64_t sampleSerial = 0;
        int32_t width = 0;
        int32_t height = 0;
        std::vector<float> values;
    };
    void setColour(uint32_t& field, uint32_t argb);
    // False while the sample's table set is still being made.
    bool rebuildTable();
    // Frame position a in 0..1 of the stack, with the skews, in `colour`.
    void drawFrame(OV::UIA::Picture& picture, float a, float skewX, float skewY, uint32_t colour) const;
    float interpolated(int32_t frame, float p) const;

    BEngineOperations* engine_ = nullptr;
    int32_t programIndex_ = -1;
    int32_t slot_ = 0;
    int32_t zoneId_ = -1;
    int32_t displayMode_ = kSingleFrame;
    float position_ = 0.0f;
    float formAmount_ = 0.0f;
    float phase_ = 0.0f;
    float skewX_ = 0.0f;
    float skewY_ = 0.0f;
    int32_t form_ = 0;
    bool rebuild_ = false;
    // The zone was there at the last look.
    bool zoneFound_ = false;
    Table table_;
    uint32_t currentColorStart_ = 0xFFFFFFFF;
    uint32_t stackColorFirst_ = 0x80FFFFFF;
    uint32_t currentColorEnd_ = 0xFFFFFFFF;
    uint32_t stackColorLast_ = 0x80FFFFFF;
    uint32_t backgroundColor_ = 0xFF1C1C1C;
};
