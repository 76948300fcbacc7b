#pragma once
// A parameter fader: a smart control whose sub-form holds the fader selector
// and a bar that shows the value. While dragged it shows the parameter's
// value next to the handle.

#include "tessaroui/widgets/SmartControl.h"

#include <cstdint>

class ComboFaderSubFormBase;

class ComboFader : public SmartControl {
public:
    ComboFader();
    ~ComboFader() override;

    void SetParameter(int32_t id, bool force) override;
    void SetValue(float normalised) override;
    float GetValue() override;
    void attach(OV::VUX::ControlParent* parent) override;
    OV::VUX::Form* createForm() override;

    void SetDefaultValue(float x);
    void SetVertical(bool vertical);
    void SetHandlePicture(uint32_t id);

    ComboFaderSubFormBase* subForm = nullptr;
};
