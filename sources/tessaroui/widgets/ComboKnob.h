#pragma once
// A parameter knob: a smart control whose sub-form holds the knob selector,
// its name, its value text, a tempo-unit or output menu button and a mirror
// selector. It shows the parameter's name and value, quantises and scales the
// value and tells its listeners of every change (100001, KnobEventInfo).

#include "tessaroui/widgets/SmartControl.h"

#include <cstdint>
#include <string>

class ButtonMenuControl2;
class ComboKnobSubForm;

namespace OV::VUX {
class PopupMenu;
}

class ComboKnob : public SmartControl {
public:
    static const char* TypeName() { return "ComboKnob"; }

    // Unit ids of the tempo menu.
    static constexpr int32_t kDefaultUnit = 0;
    static constexpr int32_t kZoneUnit = 22;

    ComboKnob();
    ~ComboKnob() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;

    void SetParameter(int32_t id, bool force) override;
    void SetValue(float normalised) override;
    float GetValue() override;
    void SetValueText(const char* text) override;
    void StartLearn() override;
    void FinishLearn(int32_t controller) override;
    virtual std::string GetValueText();

    void SetName(const char* text);
    void SetLabel(const std::string& text);
    void SetRange(const char* label, int32_t minimum, int32_t maximum, int32_t divisor);
    void SetScaledValue(float x);
    float GetScaledValue();
    void SetOverrideText(const char* text);
    void SetUnitText(const char* text);
    void SetSyncKind(int32_t kind, bool force);
    void SelectTempoUnit(int32_t id);
    void SelectOutput(int32_t id);
    void BuildOutputMenu();
    void SetDefaultValue(float x);
    void SetStepCount(int32_t n);
    void SetFineFactor(float x);
    void SetMirrorValue(float x);
    void ResetMirror();
    void SetVisibleParts(uint32_t flags);
    void SetKnobEnabled(bool on);
    void SetValueEntryEnabled(bool on);
    void SetBackgroundPicture(uint32_t id);
    void ChangeForm(int32_t formId);

    // The printf format for a divisor's decimals; n < 0 leaves the format.
    static int32_t DecimalsOf(float divisor);
    // The value as the knob shows it: snapped to quantSteps unless fine.
    float Quantised(float v) const;
    // The tempo units the knob offers, and the outputs, as the unit button shows them.
    void FillTempoMenu(OV::VUX::PopupMenu& menu) const;
    static void FillOutputMenu(OV::VUX::PopupMenu& menu);

    ComboKnobSubForm* subForm() const;
    void setFine(bool fine) { fine_ = fine ? 1 : 0; }
    void formatValueText();

    int32_t unitMenuMode = 0;
    std::string unitText;
    int32_t syncKind = 0;
    float divisor = 1.0f;
    float minimum = 0.0f;
    float maximum = 1.0f;
    std::string valueFormat;
    std::string overrideText;
    std::string savedLabel;
    int32_t quantSteps = 0;
    uint8_t mirrorDetached = 0;
    uint8_t hasZoneEntry = 0;
    uint8_t has256thEntry = 1;

private:
    ButtonMenuControl2* unitButton() const;
    // 1 the tempo units, 2 the outputs.
    void buildUnitMenu(int32_t mode);
    std::string labelText() const;
    void setLabelText(const std::string& text);

    uint8_t fine_ = 0;
};
