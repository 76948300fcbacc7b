#pragma once
// The panels of the effects that may sit in an instrument's send slots (the
// delays, reverbs and modulation effects) and of their chain-only kin (the
// wah, the stereo modeller): the frame of EffectBaseModule,
// the knobs, faders, switches and menus their form carries, bound through
// the control-parameter table, and the return stage. In a send slot only
// the return knob shows, with its return-target menu (parameter 637); in a
// chain the dry and wet faders show instead. What differs between the kinds
// is a row of the layout table, registered by the class names the panel
// table asks for. UI thread only.

#include "tessaroui/editor/EffectBaseModule.h"

#include <cstdint>

struct SendEffectLayout;
class ComboFader;
class ComboKnob;

class SendEffectModule : public EffectBaseModule {
public:
    static constexpr int32_t kDryFaderId = 100;
    static constexpr int32_t kWetFaderId = 101;
    static constexpr int32_t kReturnTargetParameter = 637;

    SendEffectModule(const SendEffectLayout& layout, bool instrumentLevel);

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void UpdateAppearance() override;

    // Send slot: the return knob alone; elsewhere the dry and wet faders.
    // Nothing unless the form has all three.
    void ArrangeReturnControls();

private:
    // The controls the type menu's value shows, the others of its rule hidden.
    void applyShownByMenu();
    int32_t readRuleValue();
    void refreshControls();

    const SendEffectLayout& layout_;
    ComboKnob* returnKnob_ = nullptr;
    ComboFader* dryFader_ = nullptr;
    ComboFader* wetFader_ = nullptr;
    // The rule menu's value the shown controls follow; -2 before the first.
    int32_t shownRuleValue_ = -2;
};

// The classes of every send-capable effect kind with a layout.
void RegisterSendEffectPanelTypes();
