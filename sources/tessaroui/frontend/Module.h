#pragma once
// The base of every panel: a toolkit form that listens to its own controls and
// reaches the engine through the host it adopts when it is initialised. The
// identity queries say which engine object the panel edits, -1 meaning none.
// UI thread only.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include "tessaroui/frontend/ModuleHost.h"
#include "tessaroui/widgets/ParameterPanel.h"

#include <cstdint>

class BEngine;
class BGroup;
class TessaroFormManager;

namespace OV::VUX {
class PopupMenu;
}

class Module : public OV::VUX::Form, public OV::VUX::ControlListener, public ParameterPanel {
public:
    Module();
    ~Module() override;

    void initialize() override;

    virtual void RefreshFromEngine() {}
    int32_t GetProgramIndex() const override { return -1; }
    int32_t GetGroupIndex() const override { return -1; }
    int32_t GetSlotIndex() const override { return -1; }
    int32_t GetLocationKind() const override { return -1; }
    bool UsesSourceModeUnits() const override { return false; }

    // Null without a host.
    BEngine* GetEngine() const override;
    TessaroFormManager* GetFormManager() const;
    ModuleHost* GetHost() const { return host_; }
    void SetHost(ModuleHost* host) { host_ = host; }

    // Null stands for this panel's instrument; with includeSender this panel
    // is told as well. Nothing without a host.
    void NotifyFormManager(const ModuleNotification* entry, bool includeSender) override;

    // Both clear the menu first.
    void FillMidiLearnMenu(OV::VUX::PopupMenu& menu, bool withLearn) override;
    void FillModulationSourceMenu(OV::VUX::PopupMenu& menu, bool withLearn, int32_t moduleSlot) override;

    // Whether the modulator in the source slot may modulate the one in the
    // target slot without closing a cycle; the caller clears the marks.
    bool CanModulateWithoutCycle(int32_t sourceSlot, int32_t targetSlot);
    void ClearCycleCheckMarks();

    // A change while the panel is among the host's panels refreshes the shown ones.
    void SetActive(bool active);
    bool IsActivePanel() const { return panelActive_; }

    // Whether the panel's controls offer the automation menu and take automation drops.
    bool modulationMenusEnabled() const override { return modulationMenusEnabled_; }
    void setModulationMenusEnabled(bool enabled) { modulationMenusEnabled_ = enabled; }

    // The form manager's value hint; nothing without one.
    void ShowValueHint(OV::UIA::Point point, OV::UIA::Size minimum, const char* text) override;
    void HideValueHint() override;

private:
    // The edited group, null without engine, instrument or group.
    const BGroup* editedGroup() const;

    bool modulationMenusEnabled_ = true;
    uint8_t cycleCheckMarks_[16] = {};
    bool panelActive_ = false;
    ModuleHost* host_ = nullptr;
};
