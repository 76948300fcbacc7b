#include "tessaroui/frontend/InfoBar.h"

#include "tessaroui/frontend/TessaroFormManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/TextEditControl.h"

void InfoBar::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    fileInfo_ = findControlOfType(kFileInfoId, kFileInfoTypeName);
    getControlAs(icon_, kIconId);
    getControlAs(helpText_, kHelpTextId);
    if (helpText_ != nullptr) {
        // Mode 1: shown, never edited.
        helpText_->setEditMode(1);
        helpText_->setHasFocusFrame(false);
        helpText_->setHasDisabledFrame(false);
    }
    if (const TessaroFormManager* manager = GetFormManager()) rackAreaWidth_ = manager->GetRackAreaWidth();
}

void InfoBar::setSize(OV::UIA::Size size)
{
    Module::setSize(size);
    if (const TessaroFormManager* manager = GetFormManager()) rackAreaWidth_ = manager->GetRackAreaWidth();
    placeParts();
}

void InfoBar::SetBrowserShown(bool shown)
{
    if (browserShown_ == shown) return;
    browserShown_ = shown;
    placeParts();
}

void InfoBar::placeParts()
{
    const int32_t width = getSize().width;
    const int32_t height = getSize().height;
    if (fileInfo_ != nullptr) {
        const OV::GP::Rect& rect = fileInfo_->getRect();
        fileInfo_->setRect({rect.left, rect.top, rect.left + (width - rect.left - rackAreaWidth_), rect.top + height});
        fileInfo_->setVisible(browserShown_);
    }
    if (icon_ != nullptr) icon_->setVisible(browserShown_);
    if (helpText_ != nullptr) {
        const OV::GP::Rect& rect = helpText_->getRect();
        const int32_t left = browserShown_ ? width - rackAreaWidth_ : 0;
        helpText_->setRect({left, rect.top, left + rect.width(), rect.bottom});
    }
    invalidateAll();
}

void InfoBar::SetHelpText(const std::string& text)
{
    if (helpText_ != nullptr) helpText_->setText(text);
}
