/*
 * Adds hover arrows, its own layout and fonts for the enabled state to the shared stepping form.
 * Pointer events set the hover state, which shows or hides the arrows, and then pass through the
 * base's stepping before the form sees them. The layout places the caption first, since the value
 * edit starts where the caption text ends.
 */
#include "tessaroui/widgets/ValueEditSubForm.h"

#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/resource/Font.h"

void ValueEditSubForm::initialize()
{
    ValueEditSubFormBase::initialize();
    upArrow = findControl(kUpArrowId);
    downArrow = findControl(kDownArrowId);
    showArrows(hover != 0);
    // Needs the base's initialize to have found the value edit. It overwrites enabledFontId, so a
    // font chosen earlier is lost.
    if (valueEdit != nullptr) enabledFontId = static_cast<int32_t>(valueEdit->getTextItem().fontId());
}

void ValueEditSubForm::showArrows(bool shown)
{
    for (OV::VUX::Control* arrow : {upArrow, downArrow}) {
        if (arrow == nullptr) continue;
        arrow->setVisible(shown);
        arrow->setEnabled(shown);
    }
}

bool ValueEditSubForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseEnter || event == OV::UIA::WindowEvent::kMouseLeave) {
        // Entering copies arrowsEnabled, so a disabled form keeps its arrows hidden under the
        // pointer.
        hover = event == OV::UIA::WindowEvent::kMouseEnter ? arrowsEnabled : 0;
        showArrows(hover != 0);
        invalidateAll();
    }
    // The arrows lie in the stepping strip, so a press on one is taken here as a step and does not
    // reach the form.
    if (handleStepping(event, record)) return true;
    return Form::onEvent(event, record, extra);
}

void ValueEditSubForm::layoutControls(OV::UIA::Size oldSize)
{
    Form::layoutControls(oldSize);
    const int32_t width = getSize().width;
    const int32_t height = getSize().height;
    const int32_t arrowWidth = upArrow != nullptr ? upArrow->getRect().width() : 0;
    const int32_t arrowHeight = upArrow != nullptr ? upArrow->getRect().height() : 0;
    int32_t captionRight = insetLeft + 2;
    if (caption != nullptr) {
        const int32_t left = insetLeft + 2;
        const OV::VUX::Font* font = caption->getFont();
        captionRight = font != nullptr ? left + font->getTextWidth(caption->getText()) : width;
        caption->setRect({left, insetTop - 1, captionRight, height});
    }
    if (valueEdit != nullptr)
        valueEdit->setRect({captionRight + 3, insetTop, width - arrowWidth - 6, height + valuePosY});
    // The value edit has already left room for the arrows, enabled or not, so its width does not
    // depend on that state.
    if (arrowsEnabled == 0) return;
    // With width 100, height 20, no insets and arrows of 7 by 4, mid is 10 and x0 is 90: up spans
    // 5 to 9, down 12 to 16.
    const int32_t mid = (insetTop + height) / 2;
    const int32_t x0 = width - arrowWidth - 3;
    if (upArrow != nullptr) upArrow->setRect({x0, mid - arrowHeight - 1, x0 + arrowWidth, mid - 1});
    if (downArrow != nullptr) downArrow->setRect({x0, mid + 2, x0 + arrowWidth, mid + 2 + arrowHeight});
}

void ValueEditSubForm::SetValuePosY(int16_t offset)
{
    valuePosY = offset;
    relayout();
}

void ValueEditSubForm::setFonts(int32_t fontId)
{
    if (valueEdit != nullptr) {
        valueEdit->getTextItem().setFontId(static_cast<uint32_t>(fontId), getFontManager());
        valueEdit->invalidate(0);
    }
    if (caption != nullptr) caption->setFontId(static_cast<uint32_t>(fontId));
}

void ValueEditSubForm::SetEnabledFont(int32_t fontId)
{
    if (fontId == enabledFontId) return;
    enabledFontId = fontId;
    setFonts(fontId);
}

void ValueEditSubForm::ApplyEnabled(bool enabled)
{
    arrowsEnabled = enabled ? 1 : 0;
    // A disabledFontId of 0 means no separate font, and the text keeps the one it has.
    if (enabled) setFonts(enabledFontId);
    else if (disabledFontId != 0) setFonts(disabledFontId);
}
