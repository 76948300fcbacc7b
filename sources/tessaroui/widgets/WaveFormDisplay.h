#pragma once
// The sample editor's waveform of the selected zone: per pixel column the
// minimum and maximum of the frames that fall into it, one lane per channel;
// in the instrument's loop-edit view the current loop's splice instead.
// The peaks come from the engine on each paint (it keeps
// the last request), into a buffer the owning form sizes once. UI thread.

#include "tessaroui/widgets/WaveViewBinding.h"
#include "vux/core/src/controls/Control.h"

#include <cstdint>
#include <vector>

namespace OV::GP {
class Region;
}

class BLoop;

class WaveFormDisplay : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "WaveFormDisplay";
    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kLaneGap = 2;
    static constexpr uint32_t kDefaultWaveColour = 0xff787878;
    static constexpr uint32_t kCentreLineColour = 0xffa1a1a1;
    static constexpr uint32_t kLaneSeparatorColour = 0xff5f5f5f;
    static constexpr uint32_t kPlayCursorColour = 0xffffe040;
    // Listener notices (100001): a press (kind 1) and, one tick after it,
    // a double click (kind 2, at minus the control's left and top).
    static constexpr int32_t kPressed = 1;
    static constexpr int32_t kDoubleClicked = 2;
    struct Notice {
        int32_t event = 0;
        void* record = nullptr;
        int32_t kind = 0;
        int32_t x = 0;
        int32_t y = 0;
    };

    WaveFormDisplay() { setTypeName(kTypeName); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    bool paint(OV::UIA::Picture& picture, const OV::GP::Region& region) override;

    // Room for `columns` columns of every channel; nothing is drawn past them.
    float* AllocatePeakBuffer(int32_t columns);
    // Of the selected zone's sample; 0 without.
    int32_t GetChannelCount() const;
    // The frames one column covers when the work area starts `columns` wide
    // at the zone's scale: a sample that would not fill it is stretched, never
    // below 1 frame per column.
    static int32_t FramesPerColumn(int32_t framesPerPixel, int64_t frames, int32_t columns);
    // The zone's vertical zoom within 1 .. kMaxVerticalZoom (a stored value
    // out of range, or not a number, taken as the nearest).
    static constexpr float kMaxVerticalZoom = 64.0f;
    static float VerticalZoomOf(const BZone& zone);
    // The lanes' rectangles for `channels` channels, from the visible strip.
    OV::GP::Rect LaneRect(int32_t lane, int32_t channels) const;

    WaveViewBinding binding;
    int32_t visibleHeight = 10;
    int32_t visibleTop = 0;
    uint32_t waveColour = kDefaultWaveColour;
    // The frame the audition plays, a line across the lanes; -1 for none.
    int32_t playCursor = -1;
    // The play cursor's column (control-relative); -1 without one.
    int32_t PlayCursorColumn() const;
    // The loop whose splice the display shows: the instrument's loop-edit
    // view is on and the zone's current loop plays until the end or the
    // release. Null otherwise.
    const BLoop* SplicedLoop() const;
    static constexpr uint32_t kSpliceColour = 0xbeffbe31;
    static constexpr uint32_t kPastLoopColour = 0x60ffffff;
    static constexpr uint32_t kSeamColour = 0x80ffffff;

private:
    // `columns` columns of `framesPerColumn` frames from `firstFrame` into the buffer.
    bool readPeaks(int32_t zoneIndex, int64_t firstFrame, int32_t columns, int32_t framesPerColumn, int32_t channels);
    // The splice view: the frames before the loop's end left of the middle,
    // the loop's start right of it, one frame a column.
    void paintSplice(OV::UIA::Picture& picture, const OV::GP::Region& region, int32_t zoneIndex, const BLoop& loop,
                     int32_t channels);
    void drawPeaks(OV::UIA::Picture& picture, const OV::GP::Rect& work, int32_t channels, uint32_t colour,
                   float verticalZoom) const;
    void notify(int32_t event, void* record, int32_t kind, int32_t x, int32_t y);

    std::vector<float> peakBuffer_;
    int32_t peakCapacity_ = 0;
    int32_t doubleClickCountdown_ = 0;
};
