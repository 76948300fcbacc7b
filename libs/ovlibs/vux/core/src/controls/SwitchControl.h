/*
 * Holds the look and the behaviour of a clickable picture side by side: the text, font, picture
 * and inset getters read from one panel item, while the click settings and counters are plain
 * members here. Behaviour setters store their value and do nothing else, so a change takes effect
 * when a later event or draw reads it. State, press and hover are kept apart, so one can change
 * without the others. The frame to show is asked for through currentFrame.
 */
#pragma once
// The toolkit's button: a picture with one frame per state value and optional
// pressed, hover and disabled frames, a caption, and a click behaviour chosen
// by the click mode.

#include "vux/core/src/controls/Control.h"
#include "vux/core/src/detail/TextPanelItem.h"

#include <string>

namespace OV::VUX {

// The payload of the switch's 100001.
struct SwitchNoticeRecord {
    NoticeTrigger trigger;
    // Starts at 0, the value isOff tests for.
    int32_t state = 0;
};

class SwitchControl : public Control {
public:
    static constexpr const char* kTypeName = "Switch";
    // setClickMode takes an int32_t and clickMode_ holds one, so the numbers here are what gets
    // stored and returned.
    enum ClickMode : int32_t {
        kToggle = 0,
        kMomentary = 1,
        kAutoRepeat = 2,
        kRawButtons = 3,
        kClickOnRelease = 4,
        kLink = 5,
    };
    static constexpr const char* kBrowserFailedText = "Problems while starting the Internet browser!";

    // Opens a link with the desktop's browser; replaceable for tests.
    using UrlOpener = bool (*)(const char* url);
    // Static, so a replaced opener serves all switches in the process. It returns nothing, and the
    // old opener has to be known by whoever wants it back.
    static void setUrlOpener(UrlOpener opener);

    SwitchControl();
    ~SwitchControl() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;
    // The control has no transparency of its own; the panel item's answer is passed on.
    bool isTransparent() const override { return panel_.isTransparent(); }
    void setEnabled(bool enabled) override;
    void setVisible(bool visible) override;
    void attach(ControlParent* parent) override;
    void detach() override;
    void draw(UIA::Picture& picture) override;
    // Asked after a press that did not keep the capture: true ends it at once.
    virtual bool endsPressWithoutCapture() { return true; }

    // On change: stored, re-fitted to the picture, invalidated.
    void setText(const std::string& text);
    void setTextCStr(const char* text);
    void setBackgroundColor(uint32_t colour);
    void setBackgroundMode(int32_t mode);
    void setPictureId(uint32_t id);
    void setFontId(uint32_t id);
    void setTextAlignment(int32_t alignment);
    void setTextInsetLeft(int32_t inset);
    void setTextInsetRight(int32_t inset);
    void setTextInsetTop(int32_t inset);
    void setTextInsetBottom(int32_t inset);

    // Plain stores.
    void setToggles(bool toggles) { toggles_ = toggles; }
    void setClickMode(int32_t mode) { clickMode_ = mode; }
    void setDoubleClickAsClick(bool doubleAsClick) { doubleAsClick_ = doubleAsClick; }
    void setLeftButtonOnly(bool leftOnly) { leftOnly_ = leftOnly; }
    // Leaves the vertical offset as it was, so after setPressOffset(2, 2) a call with 5 gives (5,
    // 2).
    void setPressedOffsetX(int32_t offset) { pressOffsetX_ = offset; }
    void setPressOffset(int32_t x, int32_t y)
    {
        pressOffsetX_ = x;
        pressOffsetY_ = y;
    }
    void setRepeatPeriod(int32_t period) { repeatPeriod_ = period; }
    void setRepeatDelay(int32_t delay) { repeatDelay_ = delay; }
    // Taken by value and moved in, so a temporary string is not copied a second time.
    void setUrl(std::string url) { url_ = std::move(url); }
    void setOnTextHighlight(bool highlight) { textHighlight_ = highlight; }

    void setHasPressedFrames(bool has);
    void setHasDisabledFrame(bool has);
    void setHasHoverFrames(bool has);

    void setState(int32_t state);
    // Counted: nested calls balance.
    void setPressed(bool pressed);
    void setHovered(bool hovered);
    // Public way to the protected fitToPicture, for callers that need the size taken from the
    // picture again.
    void applyPictureSize() { fitToPicture(); }

    // Hands out a mutable reference: changes made through it go straight to the item and pass none
    // of this class's setters.
    DETAIL::TextPanelItem& getPanelItem() { return panel_; }
    // Zero alone is off. A switch with states 0 to 3 is on in 1, 2 and 3.
    bool isOff() const { return state_ == 0; }
    int32_t getState() const { return state_; }
    int32_t getClickMode() const { return clickMode_; }
    const std::string& getUrl() const { return url_; }
    bool toggles() const { return toggles_; }
    bool hasHoverFrames() const { return hoverFrames_; }
    bool hasPressedFrames() const { return pressedFrames_; }
    bool hasDisabledFrame() const { return disabledFrame_; }
    bool isLeftButtonOnly() const { return leftOnly_; }
    bool doubleClickAsClick() const { return doubleAsClick_; }
    int32_t getRepeatPeriod() const { return repeatPeriod_; }
    int32_t getRepeatDelay() const { return repeatDelay_; }
    GP::Point getPressOffset() const { return {pressOffsetX_, pressOffsetY_}; }
    int32_t getFramesPerState() const { return framesPerState_; }
    int32_t getPressedCount() const { return pressedCount_; }
    int32_t getHoverCount() const { return hoverCount_; }
    uint32_t getPictureId() const { return panel_.pictureId(); }
    int32_t getTextInsetLeft() const { return panel_.insetLeft(); }
    int32_t getTextInsetRight() const { return panel_.insetRight(); }
    int32_t getTextInsetTop() const { return panel_.insetTop(); }
    bool getOnTextHighlight() const { return textHighlight_; }
    const std::string& getText() const { return panel_.text(); }
    uint32_t getFontId() const { return panel_.fontId(); }
    Font* getFont() const { return panel_.getFont(); }
    // The frame draw shows now.
    int32_t currentFrame() const;

protected:
    bool endPress(int32_t code, void* event);
    void fitToPicture();
    void computeFramesPerState();
    void clearPress();
    void notifyState(int32_t code, void* event, bool* handled);

    // Owned by value, so it lives exactly as long as the control.
    DETAIL::TextPanelItem panel_;
    bool hoverFrames_ = false;
    bool pressedFrames_ = false;
    bool disabledFrame_ = false;
    bool toggles_ = true;
    bool leftOnly_ = true;
    bool doubleAsClick_ = true;
    bool textHighlight_ = false;
    bool silent_ = false;
    std::string url_;
    int32_t clickMode_ = kToggle;
    int32_t repeatDelay_ = 1;
    int32_t repeatPeriod_ = 0;
    int32_t pressOffsetX_ = 1;
    // With the two defaults the press offset is (1, 1) until a setter changes it.
    int32_t pressOffsetY_ = 1;
    int32_t state_ = 0;
    int32_t framesPerState_ = 1;
    // A depth and not a flag: two setPressed(true) calls need two setPressed(false) calls to get
    // back to 0.
    int32_t pressedCount_ = 0;
    int32_t hoverCount_ = 0;
    int32_t repeatCountdown_ = 0;
    bool pressed_ = false;
    int32_t savedFontId_ = 0;
    int32_t disabledFontId_ = -1;
};

} // namespace OV::VUX
