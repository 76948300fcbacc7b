#pragma once
// A level meter of outputs, buses and instrument headers: a bar that rises at
// once and falls by 40 % a tick, a peak line held for some ticks and an
// overload lamp at the far end. The owner writes the target level (and the
// overload countdown); the meter's own tick moves what is shown. UI thread.

#include "platform/Rect.h"
#include "vux/core/src/controls/Control.h"

#include <cstdint>

class LevelMeter2 : public OV::VUX::Control {
public:
    static const char* TypeName() { return "LevelMeter2"; }

    LevelMeter2();

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;
    bool paint(OV::UIA::Picture& picture, const OV::GP::Region& region) override;
    bool getDirtyRegion(OV::GP::Region& region, uint32_t bits) const override;
    bool isTransparent() const override { return (backgroundColor >> 24) < 255; }
    bool getOpaqueRegion(OV::GP::Region& region) const override;

    // Recomputes the draw flags from the colours' alphas.
    virtual void UpdateColors();

    // One timer event's ballistics; invalidates only what changed.
    void tick();
    // A new target on the display scale (0 floor, 1 full scale); full
    // scale lights the overload lamp for its hold.
    void ShowLevel(float level);

    uint8_t reset = 1;
    uint8_t vertical = 0;
    uint8_t dottedTrack = 1;
    float target = 0.0f;
    float shown = 0.0f;
    float peak = 0.0f;
    int32_t overloadTicks = 0;
    int32_t peakCountdown = 0;
    int32_t overloadHold = 25;
    int32_t peakHold = 10;
    uint32_t backgroundColor = 0xff5e5e5e;
    uint32_t trackColor = 0xff686868;
    uint32_t barColor = 0xffffffff;
    uint32_t peakColor = 0xffffffff;
    uint32_t overloadColor = 0xffff0000;
    uint8_t drawBackground = 1;
    uint8_t drawTrack = 1;
    uint8_t drawBar = 1;
    uint8_t drawPeak = 1;
    uint8_t drawOverload = 1;
    uint8_t backgroundOpaque = 1;
    int32_t indicatorSize = 3;
    int32_t indicatorGap = 1;
    uint8_t overloadShown = 0;
    float lastShown = 0.0f;
    float lastPeak = 0.0f;

protected:
    // Outside the bits a plain invalidate sets: only the changed strips are dirty.
    static constexpr uint32_t kChangedPart = 0x10000;

    // What the next repaint must cover beyond the last paint.
    void invalidateChanges() { invalidate(kChangedPart); }

    // Pixels of the bar area (the length less the lamp and its gap), never negative.
    int32_t usableLength() const;
    int32_t pixelsFor(float level) const;
    // From the start (left, or bottom upward), `length` pixels from `offset` on.
    OV::GP::Rect span(int32_t offset, int32_t length) const;
    OV::GP::Rect indicatorRect() const;
    // The background (a fill here, a picture in the styled meter).
    virtual void drawMeterBackground(OV::UIA::Picture& picture);
    virtual bool drawsUnlitTrack() const { return true; }
    void drawUnlitTrack(OV::UIA::Picture& picture, int32_t barLength);
};
