#pragma once
// The marker of the selected zone's sample start or end over the waveform,
// dragged at its handle in the bottom 10 pixels; the engine moves the zone's
// sample window, one undo step per drag. UI thread.

#include "tessaroui/widgets/WaveViewBinding.h"
#include "vux/core/src/controls/Control.h"

#include <cstdint>

class SampleBoundary : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "SampleBoundary";
    enum Kind : int32_t { kStart = 0, kEnd = 1 };
    static constexpr int32_t kHandleHeight = 10;
    static constexpr int32_t kWidth = 11;
    static constexpr uint32_t kStartColour = 0xff7fe400;
    static constexpr uint32_t kEndColour = 0xffff890e;
    static constexpr uint32_t kDisabledColour = 0xff929292;
    // The handle at the bottom, drawn beside the line.
    static constexpr int32_t kHandleWidth = 10;
    // Listener notices (100001): {1000, event} at the press and the end of a
    // drag; a null record while it drags and while the pointer is on the handle.
    struct Notice {
        int32_t event = 0;
        void* record = nullptr;
    };

    SampleBoundary() { setTypeName(kTypeName); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void setVisible(bool visible) override;
    void draw(OV::UIA::Picture& picture) override;

    void SetKind(int32_t kind);
    int32_t GetKind() const { return kind_; }
    bool IsDragging() const { return hasCapture() && pressX_ >= 0; }
    // The frame position the marker stands for: the sample start, or the end
    // (frames plus the end offset).
    int64_t Position() const;

    WaveViewBinding binding;

private:
    void applyDrag(int32_t x, float factor, bool intermediate, bool snap);
    void notify(int32_t event, void* record);
    int32_t dragOrigin_ = 0;
    int32_t dragValue_ = 0;
    int32_t pressX_ = -1;
    int32_t kind_ = kStart;
};
