#include "tessaroui/frontend/HeaderControls.h"

#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/TranslateText.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/menus/ButtonMenuControl.h"

#include <string>

namespace {

HeaderControls* headerStripForm(const OV::VUX::SubFormControl* strip)
{
    return strip != nullptr ? dynamic_cast<HeaderControls*>(strip->getSubForm()) : nullptr;
}

int32_t headerCheckState(uint8_t flag)
{
    return flag != 0 ? 1 : 2;
}

} // namespace

void HeaderControls::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    resourceWidth_ = getSize().width;
    workspaceMenu_ = dynamic_cast<OV::VUX::ButtonMenuControl*>(findControl(workspaceMenuId()));
    if (workspaceMenu_ != nullptr) fillWorkspaceMenu();
}

void HeaderControls::fillWorkspaceMenu()
{
    struct Entry {
        const char* word;
        const char* key;
    };
    static constexpr Entry kEntries[] = {{"Browser", " (F1)"},   {"Master", " (F4)"},   {"Info", " (F9)"},
                                         {"Outputs", " (F2)"},   {"Keyboard", " (F3)"}, {"Quickload", " (Ctrl+F)"}};
    OV::VUX::PopupMenu& menu = workspaceMenu_->menu();
    const TessaroFormManager* manager = GetFormManager();
    const uint8_t flags[] = {
        manager != nullptr ? manager->showBrowser : uint8_t(0),      manager != nullptr ? manager->masterVisible : uint8_t(0),
        manager != nullptr ? manager->showInfoBar : uint8_t(0),      manager != nullptr ? manager->outputsVisible : uint8_t(0),
        manager != nullptr ? manager->keyboardVisible : uint8_t(0), manager != nullptr ? manager->quickloadVisible : uint8_t(0)};
    int32_t id = 0;
    for (const Entry& entry : kEntries) {
        const int32_t index = menu.addItem(TranslateText(entry.word) + entry.key, id);
        menu.setItemChecked(index, headerCheckState(flags[id]));
        ++id;
    }
}

void HeaderControlsMini::fillWorkspaceMenu()
{
    OV::VUX::PopupMenu& menu = workspaceMenu_->menu();
    const TessaroFormManager* manager = GetFormManager();
    menu.setItemChecked(menu.addItem(TranslateText("Keyboard"), 0),
                        headerCheckState(manager != nullptr ? manager->keyboardVisible : 0));
    menu.setItemChecked(menu.addItem(TranslateText("Quickload"), 1),
                        headerCheckState(manager != nullptr ? manager->quickloadVisible : 0));
}

void HeaderControls::SetInfoChecked(OV::VUX::SubFormControl* strip, bool visible)
{
    HeaderControls* form = headerStripForm(strip);
    if (form == nullptr || form->workspaceMenu_ == nullptr) return;
    form->workspaceMenu_->menu().setItemChecked(kInfoItem, visible ? 1 : 2);
}

void HeaderControls::SetSuspended(OV::VUX::SubFormControl* strip, bool suspended)
{
    if (HeaderControls* form = headerStripForm(strip)) form->suspended_ = suspended;
}

int32_t HeaderControls::GetResourceWidth(const OV::VUX::SubFormControl* strip)
{
    const HeaderControls* form = headerStripForm(strip);
    return form != nullptr ? form->resourceWidth_ : 0;
}
