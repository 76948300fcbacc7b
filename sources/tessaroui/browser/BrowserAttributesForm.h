#pragma once
// The database tab's attribute search: a row of columns whose ticks narrow
// the results. Four set-ups, one per kind of file searched (0 instruments,
// banks and multis, 1 samples, 2 presets, 3 groups), each a list of column
// states; switching the kind swaps the whole row. The menus add, change and
// remove columns and set how a column's ticks combine and select. The
// set-ups survive a restart through the settings store; the ticks only
// while the program runs. UI thread.

#include "tessaroui/browser/BrowserAttributesFormBase.h"
#include "tessaroui/database/AttributesContainers.h"

#include <array>
#include <string>
#include <vector>

namespace BRWS {

class BrowserAttributesForm : public BrowserAttributesFormBase {
public:
    static const char* TypeName() { return "BrowserAttributesForm"; }
    static constexpr int32_t kFormId = 230;
    static constexpr int32_t kSetupCount = 4;
    static constexpr const char* kSettingsPrefix = "BrowserSearchSettings";
    // Menu entries: a container id plus one of these.
    enum MenuAction : int32_t {
        kChangeContainer = 1 << 20,
        kOrMode = 2 << 20,
        kAndMode = 3 << 20,
        kSingleSelect = 5 << 20,
        kMultiSelect = 6 << 20,
        kAddColumn = 7 << 20,
        kActionMask = 0xFF << 20,
    };

    // One column of a set-up as it was last shown.
    struct ColumnState {
        AttributesContainerIdentifier container{"", kSetContainerCode};
        int32_t listCount = 1;
        int32_t combinationMode = 0;
        int32_t listsActive = 1;
        int32_t selectionMode = -1;
        int32_t containerId = 0;
        bool inUse = false;
        // Per list, the ticked texts.
        std::vector<std::vector<std::string>> ticks;
    };
    using Setup = std::vector<ColumnState>;

    void initialize() override;
    void release() override;
    // Keeps the set-ups in the settings store and takes the columns down;
    // once only (the view's exit or the form's release, whichever is first).
    void Close();
    void BuildContextMenu(BrowserMultilistForm* column) override;
    bool OnContextMenuEntry(int32_t entryId) override;
    void RemoveColumn(int32_t slotId) override;

    BrowserMultilistForm* AddSearchColumn();
    void SelectSearchSetup(int32_t index);
    void StoreSearchSetup(int32_t index);
    int32_t GetCurrentSetup() const { return currentSetup; }
    const Setup& GetSetup(int32_t index) const { return searchSetups[size_t(index)]; }
    void SetAllListsActive(bool active);
    void ClearAllSelections();
    void ChangeContainer(BrowserMultilistForm& column, int32_t containerId);

    static std::array<Setup, kSetupCount> DefaultSearchSetups();
    // The set-ups from the settings store; the defaults when it holds none
    // or what it holds cannot be read whole.
    void LoadSearchSettings();
    void SaveSearchSettings();
    // The stored form, and back; false leaves the set-ups alone.
    static std::string EncodeSetups(const std::array<Setup, kSetupCount>& setups);
    static bool DecodeSetups(const uint8_t* bytes, size_t size, std::array<Setup, kSetupCount>& setups);

private:
    void restoreSearchSetup(int32_t index);

    int32_t currentSetup = -1;
    std::array<Setup, kSetupCount> searchSetups = DefaultSearchSetups();
    int32_t settingsBusy = 0;
};

} // namespace BRWS
