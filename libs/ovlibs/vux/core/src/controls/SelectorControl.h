#pragma once
// A value between a minimum and a maximum, shown as a filled bar over its
// track. Only what the progress form uses: the value and the bar; the
// slider's handle, knob and input arrive with its full form.

#include "vux/core/src/controls/Control.h"
#include "vux/core/src/detail/PanelItem.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceRef.h"

namespace OV::VUX {

class SelectorControl : public Control {
public:
    static constexpr const char* kTypeName = "Selector";
    static constexpr uint32_t kTrackColour = 0xFFB0B0B0;
    static constexpr uint32_t kBarColour = 0xFF3C64A0;

    SelectorControl();
    ~SelectorControl() override { handle_.release(); }

    // Not clamped: a value outside the range stores a position outside
    // [0, 1], and the bar shows it clamped. No notification. UI thread.
    void setValue(double value);
    double getValue() const { return minimum_ + position_ * (maximum_ - minimum_); }
    double getPosition() const { return position_; }
    void setRange(double minimum, double maximum);

    // The record keeps every field of the slider; older layouts are converted.
    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;

    void draw(UIA::Picture& picture) override;

    const DETAIL::PanelItem& track() const { return track_; }
    uint32_t getHandlePictureId() const { return handle_.id(); }
    double getMinimum() const { return minimum_; }
    double getMaximum() const { return maximum_; }
    int32_t getSteps() const { return steps_; }
    bool hasFixedHandle() const { return fixedHandle_; }
    bool isVertical() const { return vertical_; }
    bool takesKeyboard() const { return keyboard_; }
    bool hasDisabledFrame() const { return disabledFrame_; }
    int32_t getDragMode() const { return dragMode_; }
    float getSensitivity() const { return sensitivity_; }
    int32_t getGrabInset() const { return grabInset_; }
    int32_t getRotaryOffsetX() const { return rotaryOffsetX_; }
    int32_t getRotaryOffsetY() const { return rotaryOffsetY_; }
    bool wraps() const { return wrap_; }
    float getFineFactor() const { return fineFactor_; }
    int32_t getResetMode() const { return resetMode_; }
    float getDefaultValue() const { return defaultValue_; }

private:
    bool loadFields(GP::Stream& stream, uint32_t version);
    bool loadVersion9(GP::Stream& stream);
    bool loadVersion8(GP::Stream& stream);
    bool loadVersion7(GP::Stream& stream);
    void setHandlePictureId(uint32_t id);

    DETAIL::PanelItem track_;
    DETAIL::ResourceRef<UIA::Picture, PictureManager> handle_;
    double minimum_ = 0.0;
    double maximum_ = 1.0;
    double position_ = 0.0;
    int32_t steps_ = 0;
    bool fixedHandle_ = false;
    bool vertical_ = false;
    bool keyboard_ = false;
    bool disabledFrame_ = false;
    int32_t dragMode_ = 0;
    float sensitivity_ = 1.0f;
    int32_t grabInset_ = 0;
    int32_t rotaryOffsetX_ = 0;
    int32_t rotaryOffsetY_ = 0;
    bool wrap_ = false;
    float fineFactor_ = 0.1f;
    int32_t resetMode_ = 0;
    float defaultValue_ = 0.0f;
};

} // namespace OV::VUX
