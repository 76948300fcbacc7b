#include "tessaroui/frontend/HeaderControls.h"

#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/TranslateText.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/menus/ButtonMenuControl.h"

#include <optional>
#include <string>

namespace {

HeaderControls* headerStripForm(const OV::VUX::SubFormControl* strip)
{
    return strip != nullptr ? dynamic_cast<HeaderControls*>(strip->getSubForm()) : nullptr;
}

int32_t headerCheckState(bool flag)
{
    return flag ? 1 : 2;
}

} // namespace

void HeaderControls::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    resourceWidth_ = getSize().width;
    workspaceMenu_ = dynamic_cast<OV::VUX::ButtonMenuControl*>(findControl(workspaceMenuId()));
    if (workspaceMenu_ == nullptr) return;
    workspaceMenu_->addListener(this);
    fillWorkspaceMenu();
}

std::span<const HeaderControls::WorkspaceEntry> HeaderControls::workspaceEntries() const
{
    static constexpr WorkspaceEntry kEntries[] = {
        {"Browser", " (F1)", ViewChoice::kBrowser},   {"Master", " (F4)", ViewChoice::kMaster},
        {"Info", " (F9)", ViewChoice::kInfo},         {"Outputs", " (F2)", ViewChoice::kOutputs},
        {"Keyboard", " (F3)", ViewChoice::kKeyboard}, {"Quickload", " (Ctrl+F)", ViewChoice::kQuickLoad}};
    return kEntries;
}

std::span<const HeaderControls::WorkspaceEntry> HeaderControlsMini::workspaceEntries() const
{
    static constexpr WorkspaceEntry kEntries[] = {{"Keyboard", "", ViewChoice::kKeyboard},
                                                  {"Quickload", "", ViewChoice::kQuickLoad}};
    return kEntries;
}

void HeaderControls::fillWorkspaceMenu()
{
    OV::VUX::PopupMenu& menu = workspaceMenu_->menu();
    int32_t id = 0;
    for (const WorkspaceEntry& entry : workspaceEntries()) menu.addItem(TranslateText(entry.word) + entry.key, id++);
    refreshWorkspaceMenu();
}

void HeaderControls::refreshWorkspaceMenu()
{
    const TessaroFormManager* manager = GetFormManager();
    if (workspaceMenu_ == nullptr || manager == nullptr) return;
    const RackContainerForm* rack = manager->GetRackContainer();
    const auto has = [&](RackContainerForm::SidePanel panel) { return rack != nullptr && rack->HasSidePanel(panel); };
    OV::VUX::PopupMenu& menu = workspaceMenu_->menu();
    int32_t index = 0;
    for (const WorkspaceEntry& entry : workspaceEntries()) {
        // The flag the entry ticks, and whether its panel exists.
        std::pair<uint8_t, bool> state;
        switch (entry.choice) {
        case ViewChoice::kBrowser: state = {manager->showBrowser, manager->GetBrowserContainer() != nullptr}; break;
        case ViewChoice::kInfo: state = {manager->showInfoBar, manager->GetInfoBar() != nullptr}; break;
        case ViewChoice::kMaster: state = {manager->masterVisible, has(RackContainerForm::SidePanel::kMaster)}; break;
        case ViewChoice::kOutputs: state = {manager->outputsVisible, has(RackContainerForm::SidePanel::kOutputs)}; break;
        case ViewChoice::kKeyboard: state = {manager->keyboardVisible, has(RackContainerForm::SidePanel::kKeyboard)}; break;
        case ViewChoice::kQuickLoad:
            state = {manager->quickloadVisible, has(RackContainerForm::SidePanel::kQuickLoad)};
            break;
        }
        menu.setItemChecked(index, headerCheckState(state.first != 0));
        // A separator with a label is the menu's greyed entry: drawn faded, never chosen.
        menu.setSeparator(index, !state.second);
        ++index;
    }
}

bool HeaderControls::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (workspaceMenu_ == nullptr || controlId != workspaceMenuId()) return false;
    if (code == OV::VUX::ButtonMenuNotice::kOpening) {
        refreshWorkspaceMenu();
        return false;
    }
    if (code != OV::VUX::ButtonMenuNotice::kChosen || data == nullptr) return false;
    const int32_t index = static_cast<const OV::VUX::ButtonMenuChoiceRecord*>(data)->selectedIndex;
    const std::span<const WorkspaceEntry> entries = workspaceEntries();
    const OV::VUX::PopupMenu::Item* item = workspaceMenu_->menu().getItem(index);
    if (item == nullptr || item->id < 0 || size_t(item->id) >= entries.size()) return false;
    // The menu has toggled the entry's check before telling.
    applyViewChoice(entries[size_t(item->id)].choice, item->checkState == 1);
    return false;
}

void HeaderControls::applyViewChoice(ViewChoice choice, bool checked)
{
    TessaroFormManager* manager = GetFormManager();
    if (manager == nullptr) return;
    switch (choice) {
    case ViewChoice::kBrowser:
        manager->showBrowser = checked ? 1 : 0;
        if (RackContainerForm* rack = manager->GetRackContainer()) rack->invalidateAll();
        manager->RequestRelayout(true);
        break;
    case ViewChoice::kInfo: manager->SetInfoBarShown(manager->showInfoBar == 0); break;
    // Greyed until the rack has these panels.
    case ViewChoice::kMaster:
    case ViewChoice::kOutputs:
    case ViewChoice::kKeyboard:
    case ViewChoice::kQuickLoad: break;
    }
    refreshWorkspaceMenu();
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
