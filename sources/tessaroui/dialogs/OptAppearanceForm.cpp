/*
 * Loads the page's switches from BAppSettings and writes each change straight back there, while
 * the language code goes to the registry under "Locale". After initialize has attached the page to
 * its controls, changes arrive in onControlEvent. The language menu is given only names, so
 * languages_ is the link back to the codes: chooseLanguage counts through the map to the selected
 * index, which works because FillLanguageMenu added the items in the map's order.
 */
#include "tessaroui/dialogs/OptAppearanceForm.h"

#include "engine/core/BFormManager.h"
#include "engine/face/BEngineOperations.h"
#include "formats/files/BAppSettings.h"
#include "gp/LocaCatalogue.h"
#include "gp/RegistryBackEnd.h"
#include "gp/SystemInfo.h"
#include "tessaroui/dialogs/OptDialog.h"
#include "tessaroui/dialogs/OptPageControls.h"
#include "tessaroui/widgets/TranslateText.h"

#include <iterator>

void OptAppearanceForm::initialize()
{
    // A second call must not attach the listeners again or refill the menu.
    if (isInitialised()) return;
    OptSubForm::initialize();
    const BAppSettings& settings = BAppSettings::Get();
    OptListenToSwitch(*this, kMappingOnKeyboardId, settings.showMappingOnMasterKB);
    OptListenToSwitch(*this, kAutoRefreshBrowserId, settings.autoRefreshBrowserX);
    OptListenToSwitch(*this, kOnlySelectedGroupsId, settings.onlyDrawSelectedGroupsInMapEditor);
    if (auto* reset = findControl(kResetSizeId)) reset->addListener(this);
    OptListenToMenu(*this, kLanguageMenuId);
    FillLanguageMenu();
}

std::map<std::string, std::string> OptAppearanceForm::LocaleLanguages()
{
    // The catalogues name their language by three letters, the setting by two.
    std::map<std::string, std::string> languages;
    // A catalogue is listed only if its name matches the three-letter form of one of these six
    // codes; any other is dropped.
    for (const auto& [catalogue, name] : OV::GP::getAvailableLanguages())
        for (const char* code : {"de", "en", "es", "fr", "it", "ja"})
            if (catalogue == OV::GP::threeLetterLanguageCode(code)) languages[code] = name;
    // The empty string sorts before every other key, so this entry is always first in the map and
    // has index 0 in the menu.
    languages[""] = TranslateText("Automatic");
    return languages;
}

void OptAppearanceForm::FillLanguageMenu()
{
    ButtonMenuControlWrapper* menu = OptMenu(*this, kLanguageMenuId);
    if (menu == nullptr) return;
    languages_ = LocaleLanguages();
    std::string stored;
    OV::GP::readRegistryString("Locale", "", stored, 0);
    // A stored code without a catalogue selects "Automatic" here; the registry keeps its value
    // until a language is chosen.
    if (languages_.count(stored) == 0) stored.clear();
    OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
    // Old items have to go first, or the indices would no longer match positions in languages_.
    popup.clear();
    int32_t selected = 0;
    for (const auto& [code, name] : languages_) {
        const int32_t index = popup.addItem(name, 0);
        if (code == stored) selected = index;
    }
    popup.setSelectedIndex(selected);
    menu->SyncFromMenu();
    menu->setText(popup.getItemCaption(selected));
}

void OptAppearanceForm::chooseLanguage()
{
    ButtonMenuControlWrapper* menu = OptMenu(*this, kLanguageMenuId);
    if (menu == nullptr) return;
    const int32_t index = menu->GetPopupMenu().selectedIndex();
    // The check keeps the iterator inside the map. With "", "de" and "en" listed, index 2 advances
    // to "en".
    if (index >= 0 && index < int32_t(languages_.size())) {
        auto chosen = languages_.begin();
        std::advance(chosen, index);
        // Stored at once: the next start takes it even if this one ends abruptly.
        OV::GP::writeRegistryString("Locale", chosen->first, 0);
        OV::GP::flushRegistry();
        menu->setText(chosen->second);
    }
    ShowRestartNotice();
}

bool OptAppearanceForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    BAppSettings& settings = BAppSettings::Get();
    switch (controlId) {
    case kMappingOnKeyboardId: settings.showMappingOnMasterKB = OptSwitchIsOn(*this, controlId); break;
    case kAutoRefreshBrowserId: settings.autoRefreshBrowserX = OptSwitchIsOn(*this, controlId); break;
    case kOnlySelectedGroupsId: settings.onlyDrawSelectedGroupsInMapEditor = OptSwitchIsOn(*this, controlId); break;
    case kLanguageMenuId: chooseLanguage(); break;
    case kResetSizeId:
        // Without a context or a form manager the button does nothing, yet the event still counts
        // as handled.
        if (GetContext() != nullptr)
            if (BFormManager* manager = GetContext()->GetFormManager()) manager->ResetMainWindowSize();
        break;
    default: break;
    }
    return true;
}
