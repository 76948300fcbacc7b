#pragma once
// The frame of a group modulator's panel: the Mod switch that shows the
// modulator's routing rows, Bypass, the preset menu, the caption of the
// modulated target with the way there, and the context menu that deletes
// or renames the modulator. The panel addresses the modulator by its slot
// (0..15) in the edited group; the concrete panels add their controls and
// run these steps first. UI thread only.

#include "tessaroui/editor/InstEditModule.h"
#include "tessaroui/widgets/EasyPopupMenuControl.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class BParInternalMod;
class ButtonMenuControlWrapper;
class GraphDisplay;

namespace OV::VUX {
class LabelControl;
class SwitchControl;
} // namespace OV::VUX

class GroupIntModBaseModule : public InstEditModule {
public:
    static constexpr int32_t kModSwitchId = 9;
    static constexpr int32_t kBypassSwitchId = 11;
    static constexpr int32_t kPresetMenuId = 17;
    static constexpr int32_t kTargetLabelId = 47;
    static constexpr int32_t kGoToSwitchId = 48;
    static constexpr int32_t kGoToMenuId = 49;
    static constexpr int32_t kContextMenuId = 195643562;
    static constexpr int32_t kDeleteCommand = 1;
    static constexpr int32_t kRenameCommand = 2;
    static constexpr const char* kDeleteText = "  Delete  ";
    static constexpr const char* kRenameText = "  Rename...  ";
    static constexpr const char* kNoTargetCaption = "???";
    static constexpr const char* kMultiCaption = "Multi";

    // `presetFolder`: the panel's folder under "Modulators".
    explicit GroupIntModBaseModule(const char* presetFolder);
    ~GroupIntModBaseModule() override;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    int32_t GetPresetType() override;

    // Removes the modulator from the group and from each group selected for
    // editing that has it, as one undo step; the edit view then drops the panel.
    void DeleteModule() override;
    bool OnRightButtonDown() override { return true; }
    bool OnRightButtonUp(OV::UIA::Point point) override;
    // "  Delete  " and the rename entry at the point (form coordinates);
    // false without a form manager.
    bool OpenContextMenu(OV::UIA::Point point);
    EasyPopupMenuControl& GetContextMenu() { return contextMenu_; }
    // Asks for the modulator's new name ("Enter Name") and stores it on OK.
    void RenameModulator();
    // The same menu and rename for another panel of a modulator (its
    // modulation rows): "  Delete  ", and "  Rename...  " when asked for,
    // at the point in the panel's form; false without a form manager.
    static bool ShowContextMenu(InstEditModule& panel, EasyPopupMenuControl& menu, OV::UIA::Point point,
                                bool withRename);
    static void RenameModulatorOf(InstEditModule& panel, int32_t slot);

    // The modulator slot 0..15 of the panel.
    int32_t GetModulatorSlot() const { return InstEditModule::GetSlotIndex(); }
    // The slot's modulator while it takes part (a kind and a target), else null.
    const BParInternalMod* GetModulator() const;
    // Envelope follower and glide panels have no Mod switch.
    void SetModulationSwitchShown(bool shown) { modulationSwitchShown_ = shown; }

    // The target caption: "???" without targets, the target's short name for
    // one, "Multi" for several.
    static std::string TargetCaption(const BParInternalMod& modulator);
    // The go-to menu's text of a target entry.
    static std::string TargetEntryText(int32_t targetKind, int32_t slotId);

protected:
    // The panels redraw their displays when one of their parameters changed.
    bool AnyParameterChanged(std::initializer_list<int32_t> ids) const;
    // Shown and enabled together.
    void ShowControl(int32_t id, bool shown);
    // Knobs, switches, menus and value edits of these ids from the engine.
    void RefreshControls(std::initializer_list<int32_t> ids);
    // A value change of one of the panel's own parameter controls written
    // to the engine; false for other controls and events.
    bool WriteControlValue(int32_t controlId, int32_t code, void* data);
    // Draws `values` (one per sub-sample of the display's columns) at 0.95
    // of their height; nothing on a display without width.
    static void DrawValues(GraphDisplay& display, const std::vector<float>& values);
    // The number of values DrawValues takes for the display; 0 without width.
    static int32_t DisplayPoints(const GraphDisplay& display);
    // A parameter's control position 0..1, and its plain value.
    float Normalized(int32_t parameterId);
    float Plain(int32_t parameterId);

private:
    void refreshTargets(const BParInternalMod& modulator);
    void goToTarget(int32_t entry);
    void onModSwitch(const OV::VUX::SwitchControl& button);

    bool modulationSwitchShown_ = true;
    OV::VUX::SwitchControl* modSwitch_ = nullptr;
    OV::VUX::SwitchControl* bypassSwitch_ = nullptr;
    ButtonMenuControlWrapper* presetMenu_ = nullptr;
    OV::VUX::LabelControl* targetLabel_ = nullptr;
    OV::VUX::SwitchControl* goToSwitch_ = nullptr;
    ButtonMenuControlWrapper* goToMenu_ = nullptr;
    EasyPopupMenuControl contextMenu_;
};
