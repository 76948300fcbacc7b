#pragma once
// The form inside a script switch: one script button (control 1000) that
// fills it and whose changes the switch passes on.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>

class ScriptButton;
class ScriptSwitch;

class ScriptSwitchForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kButtonId = 1000;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    ScriptSwitch* owner = nullptr;
    ScriptButton* button = nullptr;
};
