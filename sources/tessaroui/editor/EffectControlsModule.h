#pragma once
// The parameter panels of the effect types: the frame of EffectBaseModule
// plus the knobs, switches and menus its form carries, each bound to its
// engine parameter through the control-parameter table. What differs between
// the effect kinds (their knobs, faders, switches, units and menu entries, a
// gain-reduction meter, the send chain's return knob) is a row of the layout
// table; a kind with behaviour of its own names its subclass there.
// Registered by the class names the panel table asks for. UI thread only.

#include "tessaroui/editor/EffectBaseModule.h"
#include "tessaroui/editor/EffectMeterSubscription.h"

#include <cstdint>

struct EffectControlsLayout;

namespace OV::VUX {
class SwitchControl;
}

class EffectControlsModule : public EffectBaseModule {
public:
    static constexpr int32_t kMeterId = 200;

    EffectControlsModule(const EffectControlsLayout& layout, bool instrumentLevel);
    ~EffectControlsModule() override;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void UpdateAppearance() override;

    // The meter's place, program -1 when the panel has none.
    const EffectMeterSubscription::Place& GetMeterPlace() const { return meter_.GetPlace(); }

private:
    void refreshSwitch(OV::VUX::SwitchControl& button);
    void applyMenuRule();
    void updateSideChainSwitch();
    // The send chain's return knob, or the other chains' level controls.
    void arrangeReturnStage();
    bool isHiddenReturnStageControl(int32_t controlId) const;
    void refreshReturnTarget();
    void showFaderPictures();
    // Asks for the meter of the place the panel shows now.
    void followMeterPlace();
    void updateMeter();

    const EffectControlsLayout& layout_;
    EffectMeterSubscription meter_;
};

// The Group and Inst classes of every effect kind with a layout.
void RegisterEffectPanelTypes();
