#pragma once
// The panels of the effects that may sit in an instrument's send slots: the
// frame of EffectBaseModule and the knobs their form carries, each bound to
// its engine parameter through the control-parameter table. So far the delay's time, damping, pan and feedback.
// UI thread only.

#include "tessaroui/editor/EffectBaseModule.h"

#include <cstdint>

struct SendEffectLayout;

class SendEffectModule : public EffectBaseModule {
public:
    SendEffectModule(const SendEffectLayout& layout, bool instrumentLevel);

    void initialize() override;

private:
    const SendEffectLayout& layout_;
};

// The classes of every send-capable effect kind with a layout.
void RegisterSendEffectPanelTypes();
