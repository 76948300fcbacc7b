#pragma once
// The quick-load panel: the side panel of the rack area that shows one of the
// three quick-load trees (multis, instrument banks, instruments) in its
// folders form, chosen by three tab switches; a lock switch keeps the trees
// from being edited, a hide switch closes the panel. What the folders form
// chooses is loaded into the rack. The current tab survives restarts in the
// registry, the lock state in the application settings. The same form opens
// as a popup over a slot header, loading into that slot. UI thread only.

#include "tessaroui/panels/Module.h"
#include "tessaroui/browser/QuickLoadTree.h"

#include <array>
#include <cstdint>

namespace OV::VUX {
class SubFormControl;
class SwitchControl;
} // namespace OV::VUX

namespace QL {
class QLFoldersForm;
}

class QuickLoadModule : public Module, public QL::TreeListener {
public:
    static constexpr const char* kTypeName = "QuickLoadForm";
    // The rack's host of the side panel.
    static constexpr const char* kHostTypeName = "QuickLoadSubFormControl";
    static constexpr int32_t kFormId = 41;
    static constexpr int32_t kTitleId = 1;
    static constexpr int32_t kTitleBarId = 10;
    static constexpr int32_t kFoldersId = 5;
    static constexpr int32_t kMultisTabId = 13;
    static constexpr int32_t kBanksTabId = 14;
    static constexpr int32_t kInstrumentsTabId = 16;
    static constexpr int32_t kLockId = 17;
    static constexpr int32_t kHideId = 36;
    static constexpr std::array<int32_t, 3> kTabIds = {kMultisTabId, kBanksTabId, kInstrumentsTabId};
    static constexpr const char* kTabValue = "quickloadtype";
    // What the popup over a slot header loads: a bank, an instrument.
    static constexpr int32_t kBankSlotMode = 1;
    static constexpr int32_t kInstrumentSlotMode = 2;

    QuickLoadModule();
    ~QuickLoadModule() override;

    void initialize() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The title bar and the folders follow the panel's width, the folders its height.
    void setSize(OV::UIA::Size size) override;

    void SelectTab(int32_t tab);
    // Attaches to the quick-load trees again, after they were (re)read.
    void RefreshTrees();
    int32_t GetCurrentTab() const { return currentTab_; }
    QL::QLFoldersForm* GetFoldersForm() const { return folders_; }
    // In a popup: what the panel loads goes to this engine address, and the
    // popup closes after a load; -1 for the side panel.
    void SetTargetAddress(int32_t address);
    int32_t GetTargetAddress() const { return targetAddress_; }

    // Opens the panel as a popup at the window point, loading into the
    // address (a slot's own place, or a bank's entry) and showing the
    // banks' (mode 1) or the instruments' (mode 2) tree.
    static bool ShowForSlot(PanelFormServices* forms, OV::GP::Point at, int32_t address, int32_t mode);

    void treeDestroyed(const QL::Tree& tree) override;

private:
    QL::Tree* currentTree() const;
    void attachToCurrentTree();
    void loadFiles(const std::vector<BPath>& files, int32_t slot);
    bool slotName(int32_t slot, std::string& name) const;
    void applyLock(bool locked);
    void close();

    OV::VUX::Control* foldersHost_ = nullptr;
    QL::QLFoldersForm* folders_ = nullptr;
    OV::VUX::SwitchControl* hideSwitch_ = nullptr;
    OV::VUX::SwitchControl* lockSwitch_ = nullptr;
    std::array<OV::VUX::SwitchControl*, 3> tabs_{};
    std::array<QL::Tree*, 3> trees_{};
    int32_t currentTab_ = QL::Tree::kInstruments;
    int32_t targetAddress_ = -1;
};
