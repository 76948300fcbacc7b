#pragma once
// A script panel slider: a smart control whose sub-form holds the slider
// selector (control 30). The script's integer range scales its value; with
// quantisation steps it snaps unless dragged finely (Shift).

#include "tessaroui/widgets/SmartControl.h"

#include <cstdint>

class ScriptSliderSubForm;

namespace OV::VUX {
class SelectorControl;
}

class ScriptSlider : public SmartControl {
public:
    static const char* TypeName() { return "ScriptSlider"; }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;

    void SetParameter(int32_t id, bool force) override;
    void SetValue(float normalised) override;
    float GetValue() override;

    void SetRange(int32_t lowest, int32_t highest);
    void SetScaledValue(float x);
    float GetScaledValue();
    void SetPicture(uint32_t id);
    int32_t GetPictureId() const { return pictureId; }
    int32_t GetPictureWidth() const { return pictureSize[0]; }
    int32_t GetPictureHeight() const { return pictureSize[1]; }
    void SetDefaultValue(float x);
    void SetVertical(bool vertical);
    void SetSensitivity(float x);

    ScriptSliderSubForm* subForm() const;
    OV::VUX::SelectorControl* selector() const;
    // The value snapped to quantSteps, unless fine or without steps.
    float Quantised(float v) const;

    int32_t syncKind = 0;
    float minimum = 0.0f;
    float maximum = 1.0f;
    int32_t pictureId = -1;
    int32_t pictureSize[2] = {0, 0};
    int32_t quantSteps = 0;
    uint8_t fine = 0;
};
