#pragma once
// The parameter panels of the effect types: the frame of EffectBaseModule
// plus the knobs, switches and menus its form carries, each bound to its
// engine parameter through the control-parameter table. What differs between
// the effect kinds (their controls, units and menu entries) is a row of the
// layout table; registered by the class names the panel table asks for.
// UI thread only.

#include "tessaroui/frontend/EffectBaseModule.h"

#include <cstdint>

struct EffectControlsLayout;

namespace OV::VUX {
class SwitchControl;
}

class EffectControlsModule : public EffectBaseModule {
public:
    EffectControlsModule(const EffectControlsLayout& layout, bool instrumentLevel);

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void UpdateAppearance() override;

private:
    void refreshSwitch(OV::VUX::SwitchControl& button);
    void applyMenuRule();

    const EffectControlsLayout& layout_;
};

// The Group and Inst classes of every effect kind with a layout.
void RegisterEffectPanelTypes();
