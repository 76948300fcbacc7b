#pragma once
// The forms inside a fader: the fader selector (control 30) and a label
// (control 31) whose rectangle shows the value, from the left edge or the
// bottom (unipolar) or from the centre (bipolar). The form takes the width of
// the fader control that hosts it; the selector and the bar follow it.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>
#include <string>

class ComboFader;
class ParameterPanel;

namespace OV::VUX {
class LabelControl;
class SelectorControl;
} // namespace OV::VUX

class ComboFaderSubFormBase : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFaderId = 30;
    static constexpr int32_t kBarId = 31;

    void initialize() override;
    void layoutControls(OV::UIA::Size oldSize) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    virtual void UpdateBar() = 0;
    // The value bar drawn with the picture, stretched to the bar; nothing
    // before the form is initialised.
    void SetLabelPicture(uint32_t pictureId);

    // The parameter's display text and unit for the owner's object; without a
    // parameter the text the owner gave the fader; empty without an engine.
    std::string ValueOverlayText() const;
    // The same for any parameter of the panel's object (a knob's overlay).
    static std::string ValueOverlayText(ParameterPanel& panel, int32_t parameterId);

    ComboFader* owner = nullptr;
    uint8_t vertical = 0;
    OV::VUX::SelectorControl* fader = nullptr;
    OV::VUX::LabelControl* bar = nullptr;
    int32_t handleWidth = 0;
    int32_t barRect[4] = {0, 0, 0, 0};

protected:
    float faderValue() const;
    void saveBarRect();
    void placeBar(int32_t left, int32_t top, int32_t right, int32_t bottom);
};

class ComboFaderSubFormBi : public ComboFaderSubFormBase {
public:
    void UpdateBar() override;
};

class ComboFaderSubFormUni : public ComboFaderSubFormBase {
public:
    void UpdateBar() override;
};
