#pragma once
// A background (colour or picture frame) and a text on its form. Labels lie
// below the other controls.

#include "vux/core/src/controls/Control.h"
#include "vux/core/src/detail/TextPanelItem.h"

#include <string>

namespace OV::VUX {

class LabelControl : public Control {
public:
    static constexpr const char* kTypeName = "Label";

    LabelControl();
    ~LabelControl() override;

    // Each setter does nothing for an unchanged value, else re-fits the label
    // to its picture and invalidates it. UI thread.
    bool setText(const std::string& text);
    bool setTextCStr(const char* text);
    void setBackgroundColor(uint32_t colour);
    void setBackgroundMode(int32_t mode);
    // Resolved through the form's managers while attached, else only named.
    void setPictureId(uint32_t id);
    bool setFontId(uint32_t id);
    void setHorizontalAlignment(int32_t alignment);
    void setVerticalAlignment(int32_t alignment);
    void setTextInsetRight(int32_t inset);
    void setTextInsetTop(int32_t inset);
    void setFrame(int32_t frame);
    void setHighlighted(bool highlighted);

    const std::string& getText() const { return item_.text(); }
    Font* getFont() const { return item_.getFont(); }
    uint32_t getFontId() const { return item_.fontId(); }
    UIA::Picture* getPicture() const { return item_.picture(); }
    uint32_t getPictureId() const { return item_.pictureId(); }
    int32_t getFrame() const { return frame_; }
    DETAIL::TextPanelItem& item() { return item_; }

    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;

    bool isTransparent() const override { return item_.isTransparent(); }
    void attach(ControlParent* parent) override;
    void detach() override;
    void draw(UIA::Picture& picture) override;

private:
    void fitToPanel();
    void changed();

    DETAIL::TextPanelItem item_;
    bool highlighted_ = false;
    int32_t frame_ = 0;
};

// Runs a label's picture frames backwards, one frame every second step, for
// the busy indicators.
class LabelFrameAnimator {
public:
    explicit LabelFrameAnimator(LabelControl* label) : label_(label) {}

    // False, and nothing done, without a label or while it is hidden.
    bool step();
    int32_t frameIndex() const { return frameIndex_; }

private:
    LabelControl* label_;
    int32_t frameIndex_ = 0;
    int32_t phase_ = 0;
};

} // namespace OV::VUX
