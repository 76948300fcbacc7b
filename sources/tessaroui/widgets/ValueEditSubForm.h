#pragma once
// The form inside an extended value edit: caption 1, value edit 4 and the up
// and down arrows 2 and 3, shown while the pointer is over the form. It lays
// the caption, value edit and arrows out itself; the arrows step as the strip
// does.

#include "tessaroui/widgets/ValueEditSubFormBase.h"

#include <cstdint>

class ValueEditSubForm : public ValueEditSubFormBase {
public:
    static constexpr int32_t kUpArrowId = 2;
    static constexpr int32_t kDownArrowId = 3;

    void initialize() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void layoutControls(OV::UIA::Size oldSize) override;

    void SetValuePosY(int16_t offset);
    // Arrows and fonts for the enabled state of the owner.
    void ApplyEnabled(bool enabled);
    // The font while enabled, shown now.
    void SetEnabledFont(int32_t fontId);

    uint8_t arrowsEnabled = 1;
    uint8_t hover = 0;
    int16_t insetLeft = 0;
    int16_t insetTop = 0;
    int16_t valuePosY = 0;
    int32_t disabledFontId = 0;
    int32_t enabledFontId = 0;
    OV::VUX::Control* upArrow = nullptr;
    OV::VUX::Control* downArrow = nullptr;

private:
    void showArrows(bool shown);
    void setFonts(int32_t fontId);
};
