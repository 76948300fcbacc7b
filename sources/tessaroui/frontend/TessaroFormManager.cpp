#include "tessaroui/frontend/TessaroFormManager.h"

#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "vux/resource/Font.h"

#include <algorithm>
#include <string>

TessaroFormManager::TessaroFormManager()
{
    valueOverlay_.setId(kValueOverlayId);
    hintShowDelay = 1;
    hideHintOnClick = false;
    OV::VUX::TextEditControl::setDefaultTextDragEnabled(false);
}

TessaroFormManager::~TessaroFormManager()
{
    // The overlay form must not delete the manager's own label.
    if (overlayShown_) closePopup();
}

OV::VUX::Form* TessaroFormManager::GetMainForm(OV::VUX::ResourceManager* resources, OV::VUX::Form* form)
{
    if (mainForm_ != nullptr) {
        if (form != mainForm_) delete form;
        return mainForm_;
    }
    form->setResourceManager(resources);
    setOwnsForms(true);
    if (!appendFormFromResource(form, kMainFormId, true)) {
        delete form;
        return nullptr;
    }
    mainForm_ = form;
    return mainForm_;
}

bool TessaroFormManager::MayClose()
{
    // Nothing is edited in the window yet that a close could lose.
    return GetBusyCount() == 0;
}

bool TessaroFormManager::Notify(uint64_t)
{
    return false;
}

void TessaroFormManager::RefreshForms()
{
    setWholeWindowDirty();
}

void TessaroFormManager::ShowValueOverlay(OV::UIA::Point point, OV::UIA::Size minimum, const char* text)
{
    if (text == nullptr || OV::VUX::PopupMenu::openRootMenu() != nullptr) return;
    const std::string shown(text);
    const OV::VUX::Font* font = valueOverlay_.getFont();
    const int32_t width = std::max((font != nullptr ? font->getTextWidth(shown) : 0) + 12, minimum.width);
    const int32_t height = std::max((font != nullptr ? font->getLineHeight() : 0) + 2, minimum.height);
    const int32_t left = std::max(point.x, 0);
    if (!overlayShown_) {
        overlayShown_ = showPopup(&valueOverlay_);
    }
    valueOverlay_.setRect({left, point.y, left + width, point.y + height});
    valueOverlay_.setText(shown);
}

void TessaroFormManager::HideValueOverlay()
{
    if (!overlayShown_ || OV::VUX::PopupMenu::openRootMenu() != nullptr) return;
    closePopup();
    overlayShown_ = false;
}
