#pragma once
// The base of every panel: a toolkit form that listens to its own controls and
// reaches the engine through the host it adopts when it is initialised. The
// identity queries say which engine object the panel edits, -1 meaning none.
// UI thread only.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include "tessaroui/frontend/ModuleHost.h"

#include <cstdint>

class BEngine;
class BGroup;
class TessaroFormManager;

namespace OV::VUX {
class PopupMenu;
}

class Module : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    // The learn entry the panel's modulation menus carry.
    static constexpr int32_t kLearnMidiModulationId = 0x60200;

    Module();
    ~Module() override;

    void initialize() override;

    virtual void RefreshFromEngine() {}
    // A notification the panel subscribed to, in one of the passes 0 to 7.
    virtual void OnNotification(const ModuleNotification&, int32_t) {}
    virtual int32_t GetProgramIndex() const { return -1; }
    virtual int32_t GetGroupIndex() const { return -1; }
    virtual int32_t GetSlotIndex() const { return -1; }
    virtual int32_t GetLocationKind() const { return -1; }
    virtual bool UsesSourceModeUnits() const { return false; }

    // Null without a host.
    BEngine* GetEngine() const;
    TessaroFormManager* GetFormManager() const;
    ModuleHost* GetHost() const { return host_; }
    void SetHost(ModuleHost* host) { host_ = host; }

    // Null stands for this panel's instrument; with includeSender this panel
    // is told as well. Nothing without a host.
    void NotifyFormManager(const ModuleNotification* entry, bool includeSender);

    // Both clear the menu first.
    void FillMidiLearnMenu(OV::VUX::PopupMenu& menu, bool withLearn);
    void FillModulationSourceMenu(OV::VUX::PopupMenu& menu, bool withLearn, int32_t moduleSlot);

    // Whether the modulator in the source slot may modulate the one in the
    // target slot without closing a cycle; the caller clears the marks.
    bool CanModulateWithoutCycle(int32_t sourceSlot, int32_t targetSlot);
    void ClearCycleCheckMarks();

    // A change while the panel is among the host's panels refreshes the shown ones.
    void SetActive(bool active);
    bool IsActivePanel() const { return panelActive_; }

    // Whether the panel's controls offer the automation menu and take automation drops.
    bool modulationMenusEnabled() const { return modulationMenusEnabled_; }
    void setModulationMenusEnabled(bool enabled) { modulationMenusEnabled_ = enabled; }

private:
    // The edited group, null without engine, instrument or group.
    const BGroup* editedGroup() const;

    bool modulationMenusEnabled_ = true;
    uint8_t cycleCheckMarks_[16] = {};
    bool panelActive_ = false;
    ModuleHost* host_ = nullptr;
};
