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
#include <string>
#include <vector>

class BEngine;
class BPath;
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
    // A notification the panel subscribed to, in one of the passes 0 to 7.
    virtual void OnNotification(const ModuleNotification&, int32_t) {}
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

    // --- Output and MIDI channel menus (ModuleRoutingMenus.cpp; the rack
    // headers' area). Both clear the menu first. Output kinds: 0 a group's
    // output, 1 an instrument bus's, 2 an instrument's. MIDI ids: -1
    // default, 0 omni, 16 x port + channel (1 to 64).
    static constexpr int32_t kGroupOutputMenu = 0;
    static constexpr int32_t kBusOutputMenu = 1;
    static constexpr int32_t kInstrumentOutputMenu = 2;
    void FillOutputMenu(OV::VUX::PopupMenu& menu, int32_t kind);
    // The device outputs the output channel's audio channels go to, "1|2".
    std::string FormatOutputRouting(int32_t output);
    void FillMidiChannelMenu(OV::VUX::PopupMenu& menu, bool withDefault);
    // The second text of a MIDI channel entry, "[A]  1"; "omni" for 0.
    static std::string MidiChannelText(int32_t id, bool withDefault);

    // --- Broadcasts, which the rack hears first and last. Both do nothing
    // without a host.
    // One more registration for pass 0..7; panels call it from initialize.
    void Subscribe(int32_t pass);
    // Delivered at once; null stands for this panel's instrument, and
    // without includeSender this panel is skipped.
    void BroadcastChange(const ModuleNotification* entry, bool includeSender);
    // --- Load and save commands (ModuleLoadSave.cpp). UI thread; each
    // reports its failures in message boxes and notifies the panels.
    // Into slot 0..63, or the current rack page's first free slot for a
    // negative one. The file is looked at first, and what the slot held gives
    // way only once the engine has read the new one.
    bool LoadFilesIntoSlot(const std::vector<BPath>& files, int32_t slot);
    // "Load Patch": a multi replaces (or joins) the rack, anything else goes
    // to the page's first free slot.
    void ShowLoadDialog();
    bool LoadMultiFile(const BPath& path);
    // The snapshot's instrument (the rack's own when it is loaded already),
    // then the snapshot applied to it.
    bool LoadSnapshotFile(const BPath& path);
    // Saves to the instrument's own file with its remembered options, else
    // asks as SaveAs does. The engine's result; 0 also when cancelled.
    int32_t QuickSaveInstrument(int32_t slot, int32_t programIndex);
    // `address`: an instrument address, a slot (0..63) or -1 for the multi.
    // 0 saved, negative for a failure or a cancel.
    int32_t SaveAs(int32_t address, bool instrumentAddress, bool asDefault);

private:
    // The edited group, null without engine, instrument or group.
    const BGroup* editedGroup() const;

    bool modulationMenusEnabled_ = true;
    uint8_t cycleCheckMarks_[16] = {};
    bool panelActive_ = false;
    ModuleHost* host_ = nullptr;
};
