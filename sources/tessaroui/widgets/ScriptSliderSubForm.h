#pragma once
// The form inside a script slider: the slider selector as control 30.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>

class ScriptSlider;

namespace OV::VUX {
class SelectorControl;
}

class ScriptSliderSubForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kSliderId = 30;
    // The groove the plain slider's cap runs along.
    static constexpr int32_t kGrooveId = 9;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    OV::VUX::SelectorControl* selector() const;

    ScriptSlider* owner = nullptr;
};
