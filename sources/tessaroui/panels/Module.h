#pragma once
// The base of every panel: a toolkit form that listens to its own controls and
// reaches the engine through the host it adopts when it is initialised. The
// identity queries say which engine object the panel edits, -1 meaning none.
// UI thread only.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include "engine/parameters/ParameterAddress.h"
#include "formats/files/BPath.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/widgets/ParameterPanel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BEngineOperations;
class BPath;
class BGroup;
class ButtonMenuControlWrapper;
class ComboFader;
class ComboKnob;
class SmartControl;
class PanelFormServices;
class TessaroFormManager;
class ValueEditBase;
struct FaderEventInfo;
struct KnobEventInfo;
struct ValueEditEventInfo;

namespace OV::VUX {
class LabelControl;
class PopupMenu;
class SwitchControl;
} // namespace OV::VUX

class Module : public OV::VUX::Form, public OV::VUX::ControlListener, public ParameterPanel {
public:
    Module();
    ~Module() override;

    void initialize() override;
    // The tick refreshes changed controls; clicks, Delete and Backspace serve
    // the selection frame; a preset file may be dragged over.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    // Showing runs the refresh that was asked for while hidden.
    void setVisible(bool visible) override;

    // Overridden by the panels; the base does nothing or says no.
    virtual void DeleteModule() {}
    virtual bool OnRightButtonDown() { return false; }
    virtual bool OnRightButtonUp(OV::UIA::Point /*point*/) { return false; }
    virtual bool PresetUsesSamples() { return false; }
    // The user's or the factory's preset folder of the panel; empty without a
    // subfolder or when the root is unknown or not absolute.
    virtual BPath GetPresetFolder(bool user);
    virtual BPath GetPresetSubfolder() { return presetSubfolder_; }
    // -1: no presets and no preset drops.
    virtual int32_t GetPresetType() { return -1; }
    // The program index presets are saved from and applied to; the panels of
    // the rack's own objects name the rack level (Preset::kOutputBase).
    virtual int32_t GetPresetProgramIndex() { return GetProgramIndex(); }
    virtual void UpdateGraphs() {}
    // Implementations begin with `if (!CanRefreshNow()) return;`.
    virtual void RefreshFromEngine() {}
    // A notification the panel subscribed to, in one of the passes 0 to 7.
    virtual void OnNotification(const ModuleNotification&, int32_t) {}
    // False while hidden; the refresh then waits until the panel is shown.
    virtual bool CanRefreshNow();
    virtual void OnSelectionChanged() {}
    int32_t GetProgramIndex() const override { return -1; }
    int32_t GetGroupIndex() const override { return -1; }
    int32_t GetSlotIndex() const override { return -1; }
    int32_t GetLocationKind() const override { return -1; }
    bool UsesSourceModeUnits() const override { return false; }

    // Null without a host.
    BEngineOperations* GetEngine() const override;
    // What the form manager serves the panels; null without a host or form manager.
    PanelFormServices* GetFormServices() const;
    // The application's form manager whole, for the main frame's panels.
    TessaroFormManager* GetFormManager() const;
    ModuleHost* GetHost() const { return host_; }
    void SetHost(ModuleHost* host) { host_ = host; }

    // Null stands for this panel's instrument; with includeSender this panel
    // is told as well. Nothing without a host.
    void NotifyFormManager(const ModuleNotification* entry, bool includeSender) override;
    // The panel's instrument one step back in its undo history; true when
    // that restored a state, which the instrument's panels are then told.
    bool UndoLastStep();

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
    // Whether the panel's knobs show where modulation moves their parameter
    // now, on the mirror of each knob; the panels of modulated objects say so.
    virtual bool ShowsModulationIndicators() const { return false; }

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
    // The entry of an instrument's output menu that asks for a channel of its own.
    static constexpr int32_t kNewOutputChannelEntry = -1;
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
    // The first empty slot of the rack page shown; -1 when all 16 are in use
    // or the panel has no form manager.
    int32_t FindFreeSlotOnPage() const;
    // "Load Patch": a multi replaces (or joins) the rack, anything else goes
    // to the page's first free slot.
    void ShowLoadDialog();
    bool LoadMultiFile(const BPath& path);
    // The message of a file whose format is not supported or that is corrupt.
    static std::string FormatFailureText(const BPath& file);
    // A quick-load list's item into the instrument address (negative: this
    // panel's own, and for a panel of no instrument the rack): a multi file
    // goes through LoadMultiFile's question, an instrument for the rack into
    // the page's first free slot, never over the loaded multi unasked.
    bool LoadQuickLoadItem(const BPath& item, int32_t address);
    // "New (default)": the rack emptied and the user's default multi read
    // into it (written from the empty multi when it is missing). False when
    // the user kept the modified instruments.
    bool NewDefaultMulti();
    // The snapshot's instrument (the rack's own when it is loaded already),
    // then the snapshot applied to it.
    bool LoadSnapshotFile(const BPath& path);
    // Saves to the instrument's own file with its remembered options, else
    // asks as SaveAs does. The engine's result; 0 also when cancelled.
    int32_t QuickSaveInstrument(int32_t slot, int32_t programIndex);
    // Takes one instrument (a bank's entry by its program index) out of the
    // rack. Unsaved changes are asked about first ("Save changes to
    // instrument?"): Cancel, or a save that was not made, keeps it. True
    // when it was removed.
    bool RemoveInstrument(int32_t programIndex);
    // `address`: an instrument address, a slot (0..63) or -1 for the multi.
    // 0 saved, negative for a failure or a cancel.
    int32_t SaveAs(int32_t address, bool instrumentAddress, bool asDefault);
    // The control with that id as T (null otherwise), listened to by this
    // panel; a parameter control also gets this panel as its owner.
    template <class T> bool AttachControl(T*& out, int32_t id)
    {
        out = dynamic_cast<T*>(findControl(id));
        if (out != nullptr) attachControl(*out);
        return out != nullptr;
    }
    // Every id of the list that is not 0, as a T.
    template <class T, size_t N> void AttachControls(const int32_t (&ids)[N])
    {
        T* control = nullptr;
        for (int32_t id : ids)
            if (id != 0) AttachControl(control, id);
    }
    // Found only: no listener, no owner.
    template <class T> bool GetSwitchControl(T*& out, int32_t id)
    {
        out = dynamic_cast<T*>(findControl(id));
        return out != nullptr;
    }

    // Four strips along the form's edges, hidden at first; a left click
    // toggles them, Delete and Backspace then delete the panel's object.
    void EnableSelectionFrame(bool on);
    void PlaceSelectionFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t thickness);
    // Showing hides the frame of every other panel of the host.
    void SetSelectionFrame(bool shown);
    bool HasSelectionFrame() const { return selectionFrame_[0] != nullptr; }
    bool IsSelectionFrameShown() const;
    // The frame's colour: the caption highlight of the editor panels.
    void SetHighlightVariant(bool on) { highlightVariant_ = on; }

    // Whether the file lies inside the user or the factory preset folder,
    // both made canonical first ("..", symbolic links).
    bool IsInPresetFolder(const BPath& file);

    // --- Module presets (ModulePresets.cpp). The menu: "Factory" and "User"
    // with the preset trees (folders first), then "Save Preset...  " (-1).
    // A file's id is its index in the panel's preset list, which only grows.
    static constexpr int32_t kSavePresetId = -1;
    void FillPresetMenu(OV::VUX::PopupMenu& menu);
    // The menu's chosen entry: a preset loaded into the panel's object, or the
    // save flow, which only writes inside the user's preset folder.
    void HandlePresetMenuChoice(OV::VUX::PopupMenu& menu, int32_t presetType);
    const std::vector<BPath>& GetPresetList() const { return presetList_; }
    // The new entry's id.
    int32_t AddToPresetList(const BPath& file)
    {
        presetList_.push_back(file);
        return static_cast<int32_t>(presetList_.size()) - 1;
    }
    // What the save dialog answers; `withSampleOptions` shows its sample choices.
    struct PresetSaveChoice {
        BPath path;
        int32_t saveMode = 0;
        bool absolutePaths = false;
        bool compressSamples = false;
    };
    using PresetSaveDialog = std::function<bool(const BPath& folder, const std::string& proposedName,
                                                bool withSampleOptions, PresetSaveChoice& choice)>;
    // Stands in for the program's file dialog when set.
    static PresetSaveDialog presetSaveDialog;

    // --- Parameter controls: writing, reading, following the engine.
    // A negative kind stands for the panel's location kind. Positions of
    // continuous parameters travel as floats; choices, flags and counts as ints.
    void SetParameter(int32_t parameterId, float value, int32_t kind, bool final);
    void SetParameter(int32_t parameterId, int32_t value, int32_t kind, bool final);
    // The final flags of the gestures.
    bool OnFaderEvent(const FaderEventInfo& event);
    bool OnKnobEvent(const KnobEventInfo& event);
    bool OnKnobValueEvent(const KnobEventInfo& event);
    bool ApplyTypedValue(const KnobEventInfo& event);
    void OnMenuControlEvent(ButtonMenuControlWrapper& menu);
    void OnSwitchControlEvent(OV::VUX::SwitchControl& control);
    void OnValueEditEvent(const ValueEditEventInfo& event);

    // Once per tick: the shown controls follow what changed elsewhere.
    void RefreshChangedControls();
    void RefreshKnob(ComboKnob& knob);
    void RefreshKnobValue(SmartControl& control);
    void RefreshSwitch(OV::VUX::SwitchControl& control);
    void RefreshButtonMenu(ButtonMenuControlWrapper& menu);
    void RefreshValueEdit(ValueEditBase& edit);

    // The parameter in one of the engine's value forms, with the panel's address.
    BParameterCell ReadParameter(int32_t parameterId, int32_t representation, int32_t kind = -1);
    // Representation 3 as a string.
    std::string ReadParameterText(int32_t parameterId, int32_t kind = -1);

    static constexpr int32_t kSelectionFrameFirstId = 2000000000;
    static constexpr uint32_t kSelectionFrameColour = 0xFFFD8C43;
    static constexpr uint32_t kSelectionFrameHighlightColour = 0xFFFFEC8C;

protected:
    // Set by the panels that have presets.
    BPath presetSubfolder_;
    // The panels whose clicks the usage data counts set their number (0 to 4,
    // UsagePanelKey); -1 counts nothing.
    int usagePanel_ = -1;
    // Tells the engine which parameter was touched and how (708): the first,
    // a middle or the last event of a gesture.
    void sendTouch(int32_t parameterId, float value, bool final, bool first);

private:
    void attachControl(OV::VUX::Control& control);
    bool onMouseButton(void* record);
    // The undo step the engine opens for edits of parameters outside the
    // descriptor table (above 481), except 708, for instruments only.
    void openUndoStepFor(int32_t parameterId);
    void writeParameter(int32_t parameterId, const BParameterCell& value, int32_t kind, bool final);
    void setKnobFromEngine(ComboKnob& knob, int32_t parameterId);
    void refreshChangedKnobOrFader(SmartControl& control, bool& changed);

    // The edited group, null without engine, instrument or group.
    const BGroup* editedGroup() const;

    bool refreshPending_ = false;
    bool modulationMenusEnabled_ = true;
    bool highlightVariant_ = false;
    uint8_t cycleCheckMarks_[16] = {};
    OV::VUX::LabelControl* selectionFrame_[4] = {};
    bool panelActive_ = false;
    ModuleHost* host_ = nullptr;
    std::vector<BPath> presetList_;
};

// One level of a preset tree into the menu, sub-folders first (only those
// holding presets), then the files whose extension is `extension` (upper
// case, "QZP" when null); an unreadable folder adds nothing.
void FillPresetFolderMenu(Module& module, const BPath& folder, OV::VUX::PopupMenu& menu,
                          const char* extension = nullptr);
