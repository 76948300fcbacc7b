#pragma once
// The browser's libraries tab: the library list with a search field that
// filters the boxes by library or company name, an A-Z switch, a refresh
// button and the button that opens the settings on their libraries page.

#include "tessaroui/browser/BrowserView.h"

#include <array>
#include <chrono>
#include <string>

class BrowserLibraries;
class BrowserLibrariesSFC;
class InstrumentNavigatorSFCtrl;

namespace OV::VUX {
class SwitchControl;
class TextEditControl;
class LabelControl;
} // namespace OV::VUX

class BrowserViewLibraries : public BrowserView {
public:
    static const char* TypeName() { return "BrowserViewLibraries"; }
    static constexpr int32_t kListId = 1;
    static constexpr int32_t kNavigatorId = 2;
    static constexpr int32_t kSeparatorId = 6;
    static constexpr int32_t kListFrameId = 13;
    static constexpr int32_t kManageId = 18;
    static constexpr int32_t kNavigatorSwitchId = 19;
    static constexpr int32_t kRefreshId = 22;
    static constexpr int32_t kAlphabeticalId = 23;
    static constexpr int32_t kSearchIconId = 24;
    static constexpr int32_t kPlaceholderId = 25;
    static constexpr int32_t kSearchId = 26;
    static constexpr int32_t kClearSearchId = 27;
    // The lines over the empty list: no library, and how to add one.
    static constexpr int32_t kFirstEmptyNoteId = 28;
    static constexpr int32_t kEmptyNoteLines = 4;
    // The settings dialog's libraries page.
    static constexpr int32_t kLibrariesOptionPane = 9;
    // The navigator follows the rack at most this often.
    static constexpr std::chrono::milliseconds kNavigatorRefreshPeriod{500};

    void initialize() override;
    void setSize(OV::UIA::Size size) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void Relayout() override;
    void Activate() override;
    OV::VUX::Control* GetSeparator1() override { return separator; }
    int32_t GetViewFormId() const override { return kLibrariesForm; }

    void ApplyFilter(bool alphabetical, const std::string& searchText);
    // Shows or hides the navigator with its separator: the switch and the
    // navigator's own close button.
    void ToggleLibrariesNavigator();
    InstrumentNavigatorSFCtrl* GetNavigatorControl() const { return navigatorControl; }
    void Refilter();
    // The records re-read, the boxes rebuilt, and the product registry asked
    // to look at the installed products again: the refresh button. The boxes
    // are built again once the registry's scan has ended.
    void RefreshLibraries();
    // The records re-read and the boxes rebuilt.
    void RebuildLibraries();

    BrowserLibraries* GetList() const;
    OV::VUX::TextEditControl* GetSearchEdit() const { return searchEdit; }
    OV::VUX::SwitchControl* GetAlphabeticalSwitch() const { return alphabeticalSwitch; }
    OV::VUX::Control* GetPlaceholder() const;

private:
    std::string searchText() const;

    BrowserLibrariesSFC* listControl = nullptr;
    InstrumentNavigatorSFCtrl* navigatorControl = nullptr;
    OV::VUX::Control* separator = nullptr;
    OV::VUX::SwitchControl* navigatorSwitch = nullptr;
    OV::VUX::SwitchControl* refreshSwitch = nullptr;
    OV::VUX::SwitchControl* alphabeticalSwitch = nullptr;
    OV::VUX::SwitchControl* manageSwitch = nullptr;
    OV::VUX::TextEditControl* searchEdit = nullptr;
    OV::VUX::Control* placeholderLabel = nullptr;
    OV::VUX::Control* listFrameLabel = nullptr;
    std::array<OV::VUX::Control*, kEmptyNoteLines> emptyNote{};
    OV::VUX::SwitchControl* clearSearchSwitch = nullptr;
    std::string lastSearchText;
    std::chrono::steady_clock::time_point refreshWatch{};
    bool ready = false;
};
