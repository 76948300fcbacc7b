/*
 * Looks up a picture, a text, a rule and a foot among the form's controls and stacks picture, text
 * and foot to the height of the text. The host control's setRect drives the layout through
 * LayoutForSize.
 */
#include "tessaroui/browser/BrowserModuleInfo.h"

#include "tessaroui/browser/ModulePictures.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <algorithm>

void BrowserModuleInfo::initialize()
{
    if (isInitialised()) return;
    Form::initialize();
    // A control that is absent or of another type leaves a null pointer, which the methods below
    // check for.
    picture_ = dynamic_cast<OV::VUX::LabelControl*>(findControl(kPictureLabelId));
    text_ = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kTextId));
    rule_ = findControl(kRuleId);
    foot_ = findControl(kFootId);
    // The host scrolls the whole form: the text never scrolls on its own.
    if (text_ != nullptr) {
        text_->setVerticalScrollBarMode(0);
        text_->setHorizontalScrollBarMode(0);
    }
}

void BrowserModuleInfo::ShowModulePicture(int32_t moduleIndex)
{
    // The unsigned cast rejects negative indexes with the same comparison, as -1 becomes
    // 4294967295.
    if (static_cast<uint32_t>(moduleIndex) >= static_cast<uint32_t>(kModulePictureCount) || picture_ == nullptr)
        return;
    picture_->setPictureId(uint32_t(kModulePictures[moduleIndex]));
}

// Uses only the width given; the height follows from the content. A picture ending at 120 puts the
// text at 128, and three lines of 14 end it at 170, where the foot begins. An empty text still
// takes one line.
void BrowserModuleInfo::LayoutForSize(OV::UIA::Size size)
{
    const int32_t width = std::max(size.width - kScrollBarRoom, 0);
    int32_t bottom = picture_ != nullptr ? picture_->getRect().bottom : 0;
    if (text_ != nullptr) {
        OV::GP::Rect rect = text_->getRect();
        rect.top = bottom + kTextGap;
        rect.right = rect.left + width;
        const auto lines = int32_t(text_->lines().size());
        rect.bottom = rect.top + std::max(lines, 1) * text_->lineHeight();
        text_->setRect(rect);
        bottom = rect.bottom;
    }
    if (foot_ != nullptr) {
        OV::GP::Rect rect = foot_->getRect();
        const int32_t height = rect.height();
        rect.top = bottom;
        rect.bottom = bottom + height;
        foot_->setRect(rect);
        bottom = rect.bottom;
    }
    if (rule_ != nullptr) {
        OV::GP::Rect rect = rule_->getRect();
        rect.right = rect.left + width;
        rule_->setRect(rect);
    }
    setSize({width, bottom});
}

BrowserModuleInfo* BrowserModuleInfoCtrl::GetInfo() const { return dynamic_cast<BrowserModuleInfo*>(getSubForm()); }

void BrowserModuleInfoCtrl::setRect(const OV::GP::Rect& rect)
{
    // No minimum size: the form is then made narrower than its host.
    if (OV::VUX::Form* form = getSubForm()) form->setSize({rect.width(), rect.height()});
    SubFormControl::setRect(rect);
    // Comes last, so the narrower width and the content height it sets are not replaced by the
    // host's size.
    if (BrowserModuleInfo* info = GetInfo()) info->LayoutForSize({rect.width(), rect.height()});
}
