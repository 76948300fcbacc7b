#pragma once
// A parameter fader: a smart control whose sub-form holds the fader selector
// and a bar that shows the value, as wide as the control. While dragged it
// shows the parameter's value next to the handle, or, on a fader bound to no
// parameter, the text its owner last gave it.

#include "tessaroui/widgets/SmartControl.h"

#include <cstdint>
#include <string>

class ComboFaderSubFormBase;

class ComboFader : public SmartControl {
public:
    ComboFader();
    ~ComboFader() override;

    void SetParameter(int32_t id, bool force) override;
    void SetValue(float normalised) override;
    float GetValue() override;
    void SetValueText(const char* text) override;
    void attach(OV::VUX::ControlParent* parent) override;
    OV::VUX::Form* createForm() override;

    void SetDefaultValue(float x);
    void SetVertical(bool vertical);
    void SetHandlePicture(uint32_t id);

    const std::string& GetValueText() const { return valueText_; }

    ComboFaderSubFormBase* subForm = nullptr;

private:
    std::string valueText_;
};
