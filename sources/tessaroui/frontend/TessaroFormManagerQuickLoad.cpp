// The quick-load panel's ties to the form manager: the side panel's
// attachment to the trees, and the popup that opens over a slot header.

#include "tessaroui/frontend/TessaroFormManager.h"

#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/browser/QuickLoadModule.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/SubFormControl.h"

#include <algorithm>

namespace {

// No other control of the popup layer uses it.
constexpr int32_t kQuickLoadPopupControlId = 41041;
// The side panel's resource size.
constexpr int32_t kQuickLoadPopupWidth = 320;
constexpr int32_t kQuickLoadPopupHeight = 280;

} // namespace

void TessaroFormManager::RefreshQuickLoadPanel()
{
    RackContainerForm* rack = GetRackContainer();
    if (auto* panel = dynamic_cast<QuickLoadModule*>(rack != nullptr ? rack->GetQuickLoadForm() : nullptr))
        panel->RefreshTrees();
}

OV::VUX::SubFormControl* TessaroFormManager::GetQuickLoadPopup()
{
    if (!quickLoadPopup_) {
        quickLoadPopup_ = std::make_unique<OV::VUX::SubFormControl>();
        quickLoadPopup_->setId(kQuickLoadPopupControlId);
        quickLoadPopup_->setFormTypeName(QuickLoadModule::kTypeName);
        quickLoadPopup_->setFormId(QuickLoadModule::kFormId);
        quickLoadPopup_->setRect({0, 0, kQuickLoadPopupWidth, kQuickLoadPopupHeight});
    }
    return quickLoadPopup_.get();
}

bool TessaroFormManager::ShowQuickLoadPopup(OV::GP::Point at)
{
    OV::VUX::SubFormControl* popup = GetQuickLoadPopup();
    // Inside the window where it fits: a header low in the rack opens it upwards.
    const OV::UIA::Size bounds = getFormsBoundingSize();
    const int32_t left = std::max(0, std::min(at.x, bounds.width - kQuickLoadPopupWidth));
    const int32_t top = at.y + kQuickLoadPopupHeight <= bounds.height ? at.y : std::max(0, at.y - kQuickLoadPopupHeight);
    popup->setRect({left, top, left + kQuickLoadPopupWidth, top + kQuickLoadPopupHeight});
    // The panel made at the first showing belongs to this manager's panels.
    host_.BeginModuleCreation();
    const bool shown = showPopup(popup);
    host_.EndModuleCreation();
    return shown;
}

bool TessaroFormManager::IsQuickLoadPopupShown() const
{
    return quickLoadPopup_ && isPopupShown() && getPopupControlId() == kQuickLoadPopupControlId;
}

void TessaroFormManager::CloseQuickLoadPopup()
{
    if (IsQuickLoadPopupShown()) closePopup();
}

void TessaroFormManager::HideQuickLoadPanel()
{
    quickloadVisible = 0;
    UpdateAfterRackChange(true, false);
}

bool TessaroFormManager::CloseQuickLoadPopupFor(int32_t code, const void* record)
{
    if (record == nullptr) return false;
    if (code == OV::UIA::WindowEvent::kKeyDown) {
        if ((static_cast<const OV::UIA::KeyRecord*>(record)->key & 0x1ffff) != OV::UIA::kKeyEsc) return false;
        CloseQuickLoadPopup();
        return true;
    }
    if (code != OV::UIA::WindowEvent::kMouseButton) return false;
    const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
    const OV::GP::Rect area = quickLoadPopup_->getRect();
    if (mouse->click == OV::UIA::kButtonUp ||
        (mouse->x >= area.left && mouse->x < area.right && mouse->y >= area.top && mouse->y < area.bottom))
        return false;
    CloseQuickLoadPopup();
    return false;
}
