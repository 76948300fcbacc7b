#pragma once
// The toolkit's continuous value control: a handle sliding along a track, or
// a knob whose picture frame shows the value. It keeps a position in [0, 1]
// mapped to a range and a number of steps, and reports changes inside
// gesture brackets.

#include "vux/core/src/controls/Control.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/detail/PanelItem.h"

namespace OV::VUX {

// The payload of the selector's 100001.
struct SelectorNoticeRecord {
    NoticeTrigger trigger;
    int32_t step = 0;
    float value = 0.0f;
};

class SelectorControl : public Control {
public:
    static constexpr const char* kTypeName = "Selector";
    enum DragMode : int32_t { kRelativeDrag = 0, kDirectDrag = 1, kRotaryDrag = 2 };
    enum ResetMode : int32_t {
        kResetToZero = 0,
        kNoReset = 1,
        kResetOnDoubleClick = 2,
        kResetOnCtrlPress = 3,
        kResetOnRightButton = 4,
    };
    // The wheel gesture ends this many form ticks after the last notch.
    static constexpr int32_t kWheelTicks = 25;

    SelectorControl();
    ~SelectorControl() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool isTransparent() const override;
    bool getOpaqueRegion(GP::Region& region) const override;
    void setRect(const GP::Rect& rect) override;
    void attach(ControlParent* parent) override;
    void detach() override;
    void draw(UIA::Picture& picture) override;

    float getDefaultValue() const { return defaultValue_; }
    float getValue() const;
    int32_t getStepIndex() const;
    void setStepIndex(int32_t index);
    float positionFromDrag(int32_t x, int32_t y, bool start, float sensitivity);
    float positionFromPoint(int32_t x, int32_t y, bool start);
    float positionFromAngle(int32_t x, int32_t y) const;
    bool onWheel(const UIA::WheelRecord& event);

    // Not clamped: a value outside the range stores a position outside [0, 1].
    // A move under 0.0001 is dropped. No notification.
    void setValue(float value);
    // One gesture of its own around the change and its notification.
    void setValueAndNotify(float value, int32_t code, void* event);
    void setVertical(bool vertical);
    void setMinimum(float minimum);
    void setMaximum(float maximum);
    void setSteps(int32_t steps);
    void setFineFactor(float factor) { fineFactor_ = factor; }
    // A negative factor inverts the drag.
    void setSensitivity(float factor) { sensitivity_ = factor; }
    void setDefaultValue(float value);
    // Plain stores, as the record sets them.
    void setFixedHandle(bool fixed) { fixedHandle_ = fixed; }
    void setKeyboard(bool keyboard) { keyboard_ = keyboard; }
    void setDisabledFrame(bool has) { disabledFrame_ = has; }
    void setDragMode(int32_t mode) { dragMode_ = mode; }
    void setGrabInset(int32_t inset) { grabInset_ = inset; }
    void setRotaryOffset(int32_t x, int32_t y)
    {
        rotaryOffsetX_ = x;
        rotaryOffsetY_ = y;
    }
    void setWrap(bool wrap) { wrap_ = wrap; }
    void setResetMode(int32_t mode) { resetMode_ = mode; }
    void setHandlePictureId(uint32_t id);
    void updateHandlePosition();
    void fitToPicture();

    // The record keeps every field of the slider; older layouts are converted.
    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;

    float getPosition() const { return position_; }
    float getMinimum() const { return minimum_; }
    float getMaximum() const { return maximum_; }
    int32_t getSteps() const { return steps_; }
    bool isVertical() const { return vertical_; }
    int32_t getWheelCountdown() const { return wheelCountdown_; }
    GP::Point getHandlePosition() const { return {handleX_, handleY_}; }
    DETAIL::PanelItem& getTrack() { return track_; }
    DETAIL::ResourceRef<UIA::Picture, PictureManager>& getHandle() { return handle_; }
    bool hasFixedHandle() const { return fixedHandle_; }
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

protected:
    // The step count the mapping divides by: never below 1.
    int32_t stepCount() const { return steps_ > 0 ? steps_ : 1; }
    void storePosition(float position);
    GP::Rect handleRect(int32_t x, int32_t y) const;
    void computeHandlePosition(int32_t& x, int32_t& y) const;
    float positionByDragMode(int32_t x, int32_t y, bool start, float factor);
    void notifyValue(int32_t code, void* event);
    bool onButton(const UIA::MouseButtonRecord& mouse, void* record);
    bool onKey(const UIA::KeyRecord& key, void* record);
    bool loadFields(GP::Stream& stream, uint32_t version);
    // The fields versions 8 and 9 share, read around each one's own mode field.
    struct OldLayout;
    static void readOldHead(GP::Stream& stream, OldLayout& layout);
    static void readOldTail(GP::Stream& stream, OldLayout& layout);
    // All but the direction, which each version decides.
    void applyOldLayout(const OldLayout& layout);
    bool loadVersion9(GP::Stream& stream);
    bool loadVersion8(GP::Stream& stream);
    bool loadVersion7(GP::Stream& stream);

    DETAIL::PanelItem track_;
    DETAIL::ResourceRef<UIA::Picture, PictureManager> handle_;
    float position_ = 0.0f;
    float minimum_ = 0.0f;
    float maximum_ = 1.0f;
    int32_t steps_ = 1;
    bool fixedHandle_ = false;
    bool vertical_ = true;
    bool keyboard_ = false;
    bool disabledFrame_ = false;
    int32_t handleX_ = 0;
    int32_t handleY_ = 0;
    GP::Rect handleDirty_;
    bool wheelTimer_ = false;
    int32_t wheelCountdown_ = -1;
    int32_t dragMode_ = kRelativeDrag;
    float sensitivity_ = 1.0f;
    int32_t grabInset_ = 8;
    int32_t rotaryOffsetX_ = 2;
    int32_t rotaryOffsetY_ = 2;
    bool wrap_ = false;
    float fineFactor_ = 0.2f;
    int32_t resetMode_ = kResetToZero;
    float defaultValue_ = 0.0f;
    int32_t dragAnchor_ = 0;
    int32_t dragLast_ = 0;
    float dragStartPosition_ = 0.0f;
};

} // namespace OV::VUX
