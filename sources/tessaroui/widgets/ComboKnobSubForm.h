#pragma once
// The form inside a knob: selector 1 (the knob), the value text 2, the unit
// button 3, the name label 4, control 5 shown while the knob is disabled, an
// extra control 6, the mirror selector 7 and control 8 shown while the value
// may be typed. Controls 2, 3, 6 and 8 may be missing.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>

class ButtonMenuControl2;
class ComboKnob;

namespace OV::VUX {
class LabelControl;
class SelectorControl;
class TextEditControl;
} // namespace OV::VUX

class ComboKnobSubForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kKnobId = 1;
    static constexpr int32_t kValueTextId = 2;
    static constexpr int32_t kUnitButtonId = 3;
    static constexpr int32_t kNameLabelId = 4;
    static constexpr int32_t kDisabledMarkId = 5;
    static constexpr int32_t kExtraId = 6;
    static constexpr int32_t kMirrorId = 7;
    static constexpr int32_t kValueEntryId = 8;

    void initialize() override;
    void release() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    OV::VUX::SelectorControl* knob() const;
    OV::VUX::SelectorControl* mirror() const;
    OV::VUX::TextEditControl* valueText() const;
    OV::VUX::LabelControl* nameLabel() const;
    ButtonMenuControl2* unitButton() const;
    // Shows control 8 and enables the value text, or hides and disables both.
    void setValueEntry(bool on);

    ComboKnob* owner = nullptr;

private:
    void initializeUnitButton();
    bool onKnobChanged(void* data);
    bool onUnitChosen(void* data);
};
