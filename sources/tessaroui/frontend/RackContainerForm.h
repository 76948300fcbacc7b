#pragma once
// The rack's frame (form 142): the multi rack with the output section below
// it, the master panel on top, and at the bottom either the quick-load panel
// under its draggable separator or the keyboard; each of those is made the
// first time the layout places it. It tells the form manager the size the
// rack would like. UI thread only.

#include "tessaroui/panels/Module.h"
#include "uia/Geometry.h"

#include <array>
#include <cstdint>

class DeferredSubFormControl;
class DraggableSeparator;
class Multi;

namespace OV::VUX {
class SubFormControl;
}

class RackContainerForm : public Module {
public:
    static constexpr const char* kTypeName = "RackContainerForm";
    static constexpr int32_t kFormId = 142;
    static constexpr int32_t kSeparatorPictureId = 120;
    // Width of an instrument without a wider performance view.
    static constexpr int32_t kInstrumentWidth = 633;
    static constexpr int32_t kMinimisedQuickLoadHeight = 270;
    // An instrument and the list's frame: the rack is never laid out narrower.
    static constexpr int32_t kMinimumWidth = kInstrumentWidth + 16;

    ~RackContainerForm() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void setSize(OV::UIA::Size size) override;
    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void UpdateLayout();
    OV::UIA::Size GetPreferredSize(bool useSingleViewSlot);
    int32_t ClampQuickLoadHeight(int32_t height) const;
    void OnViewModeChanged();
    void SetMinimisedView(bool on);
    // Null until the panel was first shown.
    OV::VUX::Form* GetQuickLoadForm() const;

    Multi* GetMulti() const;
    // Whether the rack holds that panel: one the program does not have yet leaves its place empty.
    enum class SidePanel { kMaster, kOutputs, kKeyboard, kQuickLoad };
    bool HasSidePanel(SidePanel panel) const;
    DeferredSubFormControl* GetSidePanelHost(SidePanel panel) const;
    // The height the quick-load panel keeps for the rest of the run.
    static int32_t RememberedQuickLoadHeight();

private:
    // Outputs, master, keyboard and quick-load: the usage panels 0 to 3.
    static constexpr int kTimedPanels = 4;
    // Starts or stops the usage timer of each panel whose shown state changed.
    void ReportPanelsShown(const std::array<bool, kTimedPanels>& shown);

    std::array<bool, kTimedPanels> panelsShown_ = {};
    OV::VUX::SubFormControl* multi_ = nullptr;
    DeferredSubFormControl* outputs_ = nullptr;
    DeferredSubFormControl* master_ = nullptr;
    DeferredSubFormControl* keyboard_ = nullptr;
    DraggableSeparator* separator_ = nullptr;
    DeferredSubFormControl* quickLoad_ = nullptr;
};
