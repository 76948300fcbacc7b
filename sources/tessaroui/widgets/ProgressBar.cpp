/*
 * Draws either a bar of the current progress or, in busy mode, a block that each tick moves by
 * busyStep. Timer 0 runs from attach to detach, whether busy or not, and the font is resolved only
 * while there is a parent to supply the font manager.
 */
#include "tessaroui/widgets/ProgressBar.h"

#include "uia/Picture.h"
#include "vux/resource/Font.h"

#include <algorithm>

bool ProgressBar::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event != OV::VUX::ToolkitEvent::kTick) return Control::onEvent(event, record, extra);
    if (busy != 0) tick();
    return true;
}

void ProgressBar::tick()
{
    const int32_t width = rect_.width();
    // The direction is tested before the move, so the block can pass an end by part of a step.
    // With width 100 and step 3 it goes from 78 to 81, then turns, as 81 + 20 >= 100, and returns
    // to 78.
    if (busyOffset < 0 || busyOffset + width / 5 >= width) busyStep = -busyStep;
    busyOffset += busyStep;
    if (busyStep != 0) invalidate(0);
}

void ProgressBar::attach(OV::VUX::ControlParent* parent)
{
    Control::attach(parent);
    if (parent != nullptr) font_.resolve(parent->getFontManager());
    startTimer(0, 1);
}

void ProgressBar::detach()
{
    cancelTimer(0);
    font_.release();
    Control::detach();
}

void ProgressBar::setFontId(uint32_t id)
{
    font_.set(id, parent_ != nullptr ? parent_->getFontManager() : nullptr);
}

void ProgressBar::SetProgress(float value, const std::string& caption)
{
    // A NaN fails this test too and keeps the old progress.
    if (value >= 0.0f) progress = value;
    text = caption;
    invalidate(0);
}

void ProgressBar::draw(OV::UIA::Picture& picture)
{
    const int32_t width = rect_.width();
    const int32_t height = rect_.height();
    if (busy != 0) {
        picture.fillRect(rect_.left + busyOffset, rect_.top, width / 5, height, barColor);
    } else {
        // Written like this so a NaN draws no bar.
        const float fraction = progress > 0.0f ? std::min(progress, 1.0f) : 0.0f;
        // Adding 0.5 rounds to the nearest pixel: half of a width of 101 gives 51.
        picture.fillRect(rect_.left, rect_.top, static_cast<int32_t>(static_cast<float>(width) * fraction + 0.5f),
                         height, barColor);
    }
    const OV::VUX::Font* font = font_.get();
    if (font == nullptr || text.empty()) return;
    const int32_t lineHeight = font->getLineHeight();
    // Centred, then raised one pixel: height 20 and line height 14 put the text 2 pixels below the
    // top.
    font->drawText(picture, rect_.left + 2, rect_.top + (height - lineHeight) / 2 - 1, width, lineHeight, text);
}
