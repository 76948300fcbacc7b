#pragma once
// Lines of text that scroll up through the control's rectangle on its form's
// ticks, one pixel every few ticks, and start again from the top once the
// last line has left: the about box's credits. UI thread.

#include "vux/core/src/controls/Control.h"
#include "vux/core/src/detail/TextItem.h"

#include <cstdint>
#include <string>

class ScrollingText : public OV::VUX::Control {
public:
    // Form ticks per pixel: slow enough to read.
    static constexpr int32_t kTicksPerPixel = 3;

    ScrollingText();
    ~ScrollingText() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;

    void setText(const std::string& text);
    // The program's text resource `id` (type "TXT"); false and no text without it.
    bool loadTextResource(int32_t id);
    void setFontId(uint32_t id);
    // Pixels the text has moved up.
    int32_t offset() const { return offset_; }

private:
    int32_t contentHeight() const;
    void advance();

    OV::VUX::DETAIL::TextItem text_;
    int32_t offset_ = 0;
    bool tickRegistered_ = false;
};
