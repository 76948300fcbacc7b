#pragma once
// The Interface page of the "Options" dialog: the keyboard's mapping marks,
// the browser's auto-refresh, the info pane's language (stored at once, in
// force at the next start), the map editor's unselected groups, and a reset
// of the main window's remembered size. UI thread.

#include "tessaroui/dialogs/OptSubForm.h"

#include <map>
#include <string>

class OptAppearanceForm : public OptSubForm {
public:
    static constexpr const char* kTypeName = "OptAppearanceForm";
    static constexpr int32_t kFormId = 184;
    static constexpr int32_t kMappingOnKeyboardId = 33;
    static constexpr int32_t kAutoRefreshBrowserId = 40;
    static constexpr int32_t kLanguageMenuId = 41;
    static constexpr int32_t kOnlySelectedGroupsId = 36;
    static constexpr int32_t kResetSizeId = 43;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // "Automatic" (the empty code) first, then the languages by code; the
    // stored code selected, or "Automatic" for one no catalogue has.
    void FillLanguageMenu();
    // The languages the program has catalogues for, by the code "Locale"
    // holds ("de"), with "Automatic" for the empty code.
    static std::map<std::string, std::string> LocaleLanguages();

private:
    void chooseLanguage();

    std::map<std::string, std::string> languages_;
};
