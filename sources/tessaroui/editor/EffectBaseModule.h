#pragma once
// What every effect panel shares: the title, the Mod and Bypass switches and
// the Output knob of its form, and finding its effect again from its address
// on every read. A concrete panel adds its own controls and calls these
// steps first. UI thread only.

#include "tessaroui/editor/InstEditModule.h"

#include <cstdint>

class BParFX;
class BPath;
class ButtonMenuControlWrapper;

namespace OV::UIA {
struct Event;
}
namespace OV::VUX {
class SwitchControl;
}

class EffectBaseModule : public InstEditModule {
public:
    static constexpr int32_t kModSwitchId = 9;
    static constexpr int32_t kBypassSwitchId = 11;
    static constexpr int32_t kOutputKnobId = 12;
    static constexpr int32_t kPresetMenuId = 22;

    // instrumentLevel: the panel of an instrument chain, which has no group.
    EffectBaseModule(int32_t effectType, bool instrumentLevel);

    // The common step: concrete panels call it first, bind their own
    // controls and then refresh.
    void initialize() override;
    bool ShowsModulationIndicators() const override { return true; }
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    int32_t GetGroupIndex() const override;
    // Colours by chain; instrument chains have no Mod switch.
    void UpdateAppearance() override;
    // Delete on the selected panel: its effect leaves the chain (in a group
    // also the other selected groups' effect of its kind in that slot), one
    // undo step; the output section's effect goes with its selection.
    void DeleteModule() override;

    // A send panel: instrument level, send chain.
    bool IsSendEffectPanel() const;
    // Send effect presets on a send panel, insert effect presets elsewhere.
    int32_t GetPresetType() override;
    int32_t GetEffectType() const { return effectType_; }
    // The slot the panel edits, null when the address reaches none.
    const BParFX* GetEffectParameters() const;
    static bool IsModulatableType(int32_t effectType);

protected:
    // Whether the slot holds what this panel's controls edit: its effect
    // type, and for the filter panels a subtype of their family.
    virtual bool ShowsSlot(const BParFX& slot) const;
    // Whether a preset of the folders with that key suits this panel's effect.
    virtual bool AcceptsPresetKey(int32_t key) const;
    // The two decorative labels of the instrument-level frame (id 0: none).
    void ShowFrameLabels(const int32_t (&ids)[2]);

    OV::VUX::SwitchControl* modSwitch_ = nullptr;
    OV::VUX::SwitchControl* bypassSwitch_ = nullptr;
    ButtonMenuControlWrapper* presetMenu_ = nullptr;

private:
    BParFX* effectSlot() const;
    // The one preset file of this panel's kind a drag offers; empty otherwise.
    BPath DroppablePreset(const OV::UIA::Event& drag) const;
    // A drag over or dropped: true when the preset is taken.
    bool onPresetDrag(int32_t event, OV::UIA::Event& drag);
    void onModSwitch();

    int32_t effectType_;
    bool instrumentLevel_;
};
