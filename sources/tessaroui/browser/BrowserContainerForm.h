#pragma once
// The browser beside the rack: five tab views in one rectangle and a row of
// five tab switches above them; one view shows at a time, each activated the
// first time its tab is chosen.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <array>
#include <cstdint>

namespace OV::VUX {
class SwitchControl;
}
class BrowserViewSubFormControl;
class ModuleHost;

class BrowserContainerForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kViewCount = 5;
    // View indices, left to right.
    enum View : int32_t { kLibraries = 0, kFiles = 1, kDatabase = 2, kExpert = 3, kAutomation = 4 };
    static constexpr std::array<int32_t, kViewCount> kViewControlIds{7, 1, 3, 12, 10};
    static constexpr std::array<int32_t, kViewCount> kTabSwitchIds{9, 2, 6, 11, 8};
    // The forms of the views built on their first activation, not at start
    // (0: built with the container).
    static constexpr std::array<int32_t, kViewCount> kDeferredFormIds{0, 0, 122, 93, 130};

    void initialize() override;
    void setSize(OV::UIA::Size size) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void SelectView(int32_t index);
    // Above 4 (the front end passes -1): every view not activated yet; else that view again.
    void ActivateViews(int32_t index);
    void ShowDatabaseView() { SelectView(kDatabase); }

    int32_t GetSelectedView() const { return selected; }
    BrowserViewSubFormControl* GetViewControl(int32_t index) const;
    OV::VUX::SwitchControl* GetTabSwitch(int32_t index) const;
    bool IsActivated(int32_t index) const { return index >= 0 && index < kViewCount && activated[index] != 0; }

private:
    void activate(int32_t index);

    std::array<BrowserViewSubFormControl*, kViewCount> viewControls{};
    std::array<OV::VUX::SwitchControl*, kViewCount> tabSwitches{};
    std::array<int32_t, kViewCount> tabWidths{};
    int32_t designWidth = 0;
    int32_t firstTabLeft = 0;
    int32_t rightMargin = 0;
    std::array<uint8_t, kViewCount> activated{};
    int32_t selected = -1;
    ModuleHost* host = nullptr;
};
