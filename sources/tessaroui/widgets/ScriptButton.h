#pragma once
// A script panel button (and the button of a script switch): a toggling
// switch whose font follows its state as the script set the state fonts,
// and whose face, given two colours, is lit while it is on.

#include "tessaroui/widgets/ScriptStateFont.h"

#include "vux/core/src/controls/SwitchControl.h"

#include <cstdint>

class ScriptButton : public OV::VUX::SwitchControl {
public:
    explicit ScriptButton(int32_t controlKind = ScriptStateFont::kButtonKind);

    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    void BindFont(BEngineOperations* engine, int32_t instrumentIndex, int32_t scriptSlot, int32_t controlIndex,
                  ScriptStateFont::FontMapper mapper);
    // The state's font, and its face colour when SetFaceColours gave them.
    void ApplyStateFont();
    void SetFaceColours(uint32_t off, uint32_t on);
    // Fits the switch to its picture and repaints it.
    void UpdateSize();

    ScriptStateFont stateFont;

private:
    uint32_t offFace_ = 0;
    uint32_t onFace_ = 0;
};
