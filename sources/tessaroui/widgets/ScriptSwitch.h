#pragma once
// A script panel switch: a smart control whose form holds one script button
// (control 1000) filling it. The value is the button's state.

#include "tessaroui/widgets/ScriptStateFont.h"
#include "tessaroui/widgets/SmartControl.h"

#include <cstdint>

class ScriptButton;
class ScriptSwitchForm;

class ScriptSwitch : public SmartControl {
public:
    static const char* TypeName() { return "ScriptSwitch"; }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;

    void SetParameter(int32_t id, bool force) override;
    void SetValue(float x) override;
    float GetValue() override;

    void SetText(const char* text);
    void SetTextInsetTop(int32_t inset);
    // 0 left and 1 centred; anything else is right.
    void SetTextAlignment(int32_t alignment);
    void SetPicture(uint32_t id);
    ScriptButton* GetButton() const;
    // While the button is drawn pressed.
    bool IsPressed() const;
    void BindFont(BEngineOperations* engine, int32_t instrumentIndex, int32_t scriptSlot, int32_t controlIndex,
                  ScriptStateFont::FontMapper mapper);
    void ApplyStateFont();

    ScriptSwitchForm* subForm() const;
};
