#pragma once
// One frame of a picture strip chosen by an integer level, for meters and
// lamps: level frames first, then peak frames drawn over them.

#include "vux/core/src/controls/Control.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceRef.h"

namespace OV::VUX {

class LevelMonitorControl : public Control {
public:
    static constexpr const char* kTypeName = "LevelMonitor";
    static constexpr int32_t kDefaultRange = 255;

    LevelMonitorControl() { setTypeName(kTypeName); }
    ~LevelMonitorControl() override { picture_.release(); }

    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;
    bool isTransparent() const override { return picture_.get() == nullptr || picture_.get()->hasAlpha(); }
    // Splits the strip, recomputes the frames and takes one frame's size.
    void attach(ControlParent* parent) override;
    void detach() override;
    void draw(UIA::Picture& picture) override;

    // Each invalidates only when a shown frame changed.
    void setLevel(int32_t level);
    void setPeak(int32_t peak);
    // The level that shows the last level frame.
    void setRange(int32_t range);
    // Named only; resolved when attached.
    void setPictureId(uint32_t id);
    void setPeakFrames(int32_t frames) { peakFrames_ = frames; }
    int32_t getRange() const { return range_; }

    int32_t getLevelFrame() const { return levelFrame_; }
    int32_t getPeakFrame() const { return peakFrame_; }
    int32_t getLevelFrames() const { return levelFrames_; }
    int32_t getPeakFrames() const { return peakFrames_; }
    DETAIL::ResourceRef<UIA::Picture, PictureManager>& getPictureRef() { return picture_; }

protected:
    // True when a frame changed.
    bool computeFrames();

    DETAIL::ResourceRef<UIA::Picture, PictureManager> picture_;
    int32_t levelFrames_ = 0;
    int32_t peakFrames_ = 0;
    int32_t range_ = kDefaultRange;
    int32_t level_ = 0;
    int32_t peak_ = 0;
    int32_t levelFrame_ = 0;
    int32_t peakFrame_ = 0;
};

} // namespace OV::VUX
