#pragma once
// A switch whose font follows its visual state: after every event and every
// enable change it takes the font given for disabled, pressed, hover or plain,
// each on or off. An id of 0 keeps the current font.

#include "vux/core/src/controls/SwitchControl.h"

#include <array>
#include <cstdint>

class MultiStateSwitch : public OV::VUX::SwitchControl {
public:
    static const char* TypeName() { return "MultiStateSwitch"; }
    enum FontSlot : int32_t { kOff, kOn, kPressedOff, kPressedOn, kHoverOff, kHoverOn, kDisabled, kFontSlots };

    MultiStateSwitch() { setTypeName(TypeName()); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void setEnabled(bool enabled) override;

    // State 1 for a flag of 0, else 0; then the font is picked.
    void SetInverseState(int32_t flag);
    // The browser's tab switches; the font is picked at the next event.
    void ApplyFontPreset1();
    void ApplyFontPreset2();

    std::array<int32_t, kFontSlots> fonts{};

private:
    void pickFont();
};
