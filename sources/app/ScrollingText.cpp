/*
 * Draws wrapped text that creeps upwards through the control's rectangle and starts over once it
 * has left. Attaching to a form registers a timer, whose ticks reach onEvent and raise the offset
 * by one pixel; draw places the lines by that offset. Detaching undoes the timer and the font.
 */
#include "app/ScrollingText.h"

#include "gp/ResourceRegistry.h"
#include "uia/Picture.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/ControlParent.h"
#include "vux/core/src/detail/TextLines.h"
#include "vux/core/src/forms/Form.h"
#include "vux/resource/Font.h"

ScrollingText::ScrollingText() = default;

ScrollingText::~ScrollingText()
{
    // A text destroyed while attached still takes itself off the form's timer, so no tick is sent
    // to an object that is gone.
    if (parent_ != nullptr) ScrollingText::detach();
}

void ScrollingText::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    text_.resolveFont(parent != nullptr ? parent->getFontManager() : nullptr);
    auto* form = dynamic_cast<OV::VUX::Form*>(parent);
    // The flag keeps a second attach from adding a second timer. A parent that is no form still
    // provides the font, but the text then stands still.
    if (form != nullptr && !tickRegistered_) {
        form->addTimer(this, 0, kTicksPerPixel - 1);
        tickRegistered_ = true;
    }
}

void ScrollingText::detach()
{
    // Done before Control::detach, while parent_ still leads to the form that holds the timer.
    auto* form = dynamic_cast<OV::VUX::Form*>(parent_);
    if (tickRegistered_ && form != nullptr) form->removeTimer(this, 0);
    tickRegistered_ = false;
    text_.releaseFont();
    Control::detach();
}

void ScrollingText::setText(const std::string& text)
{
    text_.setText(text);
    offset_ = 0;
    invalidate(0);
}

bool ScrollingText::loadTextResource(int32_t id)
{
    const OV::GP::ResourceData data = OV::GP::lookupIndexedResource("TXT", id);
    if (data.data == nullptr) {
        // A missing resource clears the text instead of leaving the previous one in view.
        setText({});
        return false;
    }
    // Copied by its size, so the resource needs no closing zero.
    setText(std::string(static_cast<const char*>(data.data), size_t(data.size)));
    return true;
}

void ScrollingText::setFontId(uint32_t id)
{
    text_.setFontId(id, parent_ != nullptr ? parent_->getFontManager() : nullptr);
    invalidate(0);
}

// Wraps the text anew at the present width, so a resized control gets the right height. Without a
// font the height is 0 and advance keeps the offset at 0.
int32_t ScrollingText::contentHeight() const
{
    const OV::VUX::Font* font = text_.getFont();
    if (font == nullptr) return 0;
    const auto lines = OV::VUX::DETAIL::TextLines::layout(text_.text(), font, rect_.width(), true);
    return int32_t(lines.size()) * font->getLineHeight();
}

void ScrollingText::advance()
{
    // The text moves up out of the rectangle; once all of it has gone it
    // starts again from the top.
    ++offset_;
    // Five lines of 14 pixels make 70: the offset runs from 0 to 70, where the last line has just
    // left, and then returns to 0.
    if (offset_ > contentHeight()) offset_ = 0;
    invalidate(0);
}

bool ScrollingText::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick) {
        advance();
        return true;
    }
    return Control::onEvent(event, record, extra);
}

void ScrollingText::draw(OV::UIA::Picture& picture)
{
    const OV::VUX::Font* font = text_.getDrawFontRef();
    if (font == nullptr) return;
    const std::string& text = text_.text();
    const int32_t lineHeight = font->getLineHeight();
    OV::UIA::PictureStateGuard clip(picture, rect_);
    int32_t y = rect_.top - offset_;
    // Laid out with the same width and font rules as contentHeight, so the lines end where the
    // offset starts over. Lines wholly outside the rectangle are not drawn but still move y on.
    for (const OV::VUX::DETAIL::TextLine& line : OV::VUX::DETAIL::TextLines::layout(text, font, rect_.width(), true)) {
        if (y + lineHeight > rect_.top && y < rect_.bottom)
            font->drawText(picture, rect_.left, y, rect_.width(), lineHeight,
                           std::string_view(text).substr(size_t(line.start), size_t(line.end - line.start)));
        y += lineHeight;
    }
}
