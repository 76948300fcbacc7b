#pragma once
// The time ruler above the waveform, in minutes and seconds (labels at a
// step of 1, 2 or 5 times a power of ten that leaves at most 8 labels in the
// visible width, ten ticks per step) or in bars and beats, and on its last
// row how far start modulation may move the playback start. Presses above
// the band are reported for the owner's tempo drag. UI thread.

#include "tessaroui/widgets/WaveViewBinding.h"
#include "vux/core/src/controls/Control.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>
#include <string>

class SampleTimeScale : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "SampleTimeScale";
    static constexpr uint32_t kFillColour = 0xff666666;
    static constexpr uint32_t kTickColour = 0xff00161a;
    static constexpr uint32_t kBandLineColour = 0xff5a7981;
    static constexpr uint32_t kRangeColour = 0xff7fe400;
    static constexpr int32_t kMaxLabels = 8;
    enum Mode : int32_t { kTime = 0, kBarsAndBeats = 1 };
    // Listener notices (100001): kind 1 press, 2 release, 3 drag.
    static constexpr int32_t kPressed = 1;
    static constexpr int32_t kReleased = 2;
    static constexpr int32_t kDragged = 3;
    struct Notice {
        int32_t event = 0;
        int64_t unused = 0;
        int32_t kind = 0;
        OV::GP::Point point{};
    };

    SampleTimeScale() { setTypeName(kTypeName); }
    ~SampleTimeScale() override { font_.release(); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;
    void SetFont(uint32_t id);

    // The label step in seconds for `seconds` in view: the first of 1 ms,
    // 2 ms, 5 ms, 10 ms ... that leaves at most `maxLabels` labels.
    static double LabelStep(double seconds, int32_t maxLabels);
    // A label's text at time `t` for the step `step` (seconds).
    static std::string LabelText(double t, double step);
    // Every `BeatLabelEvery`th beat is labelled, so that labels `labelWidth`
    // wide do not meet at `pixelsPerBeat`.
    static int32_t BeatLabelEvery(double pixelsPerBeat, int32_t labelWidth);

    WaveViewBinding binding;
    int32_t bandHeight = 5;
    // The width of the wave view's visible area.
    int32_t visibleWidth = 10;
    int32_t mode = kTime;

private:
    void drawRange(OV::UIA::Picture& picture, const BZone& zone) const;
    void drawLabels(OV::UIA::Picture& picture, const OV::GP::Rect& clip, const BZone& zone) const;
    void drawBeats(OV::UIA::Picture& picture, const OV::GP::Rect& clip, const BZone& zone) const;
    void notify(int32_t event, int32_t kind, OV::GP::Point point);

    OV::VUX::DETAIL::ResourceRef<OV::VUX::Font, OV::VUX::FontManager> font_;
};
