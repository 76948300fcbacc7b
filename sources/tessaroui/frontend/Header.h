#pragma once
// The header bar across the top of the main window: the product and maker
// logos, the minimize button and the two control strips, of which the full
// one shows in the rack view and the mini one in the mini view. The form
// manager's layout places the strips and picks the logo. UI thread only.

#include "tessaroui/panels/Module.h"

namespace OV::VUX {
class LabelControl;
class SubFormControl;
class SwitchControl;
} // namespace OV::VUX

class Header : public Module {
public:
    static constexpr const char* kTypeName = "Header";
    static constexpr int32_t kProductLogoId = 1;
    static constexpr int32_t kFullStripId = 2;
    static constexpr int32_t kMakerLogoId = 3;
    static constexpr int32_t kMiniStripId = 4;
    static constexpr int32_t kSmallLabelId = 6;
    static constexpr int32_t kMinimizeButtonId = 10;
    static constexpr uint32_t kFullLogoPicture = 304;
    static constexpr uint32_t kCompactLogoPicture = 669;

    void initialize() override;
    // A left press on either logo opens the about box.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void SetMiniMode(bool mini);
    // Compact with the argument or in the mini view.
    void UpdateLogos(bool compact);
    // Both strips at (x, 3), as wide as the full strip's form plus extraWidth.
    void LayoutStrips(int32_t x, int32_t extraWidth);

    OV::VUX::SubFormControl* GetFullStrip() const { return fullStrip_; }
    OV::VUX::SubFormControl* GetMiniStrip() const { return miniStrip_; }
    OV::VUX::SwitchControl* GetProductLogo() const { return productLogo_; }
    OV::VUX::SwitchControl* GetMinimizeButton() const { return minimizeButton_; }
    OV::VUX::LabelControl* GetSmallLabel() const { return smallLabel_; }

private:
    OV::VUX::SubFormControl* fullStrip_ = nullptr;
    OV::VUX::SubFormControl* miniStrip_ = nullptr;
    OV::VUX::SwitchControl* makerLogo_ = nullptr;
    OV::VUX::SwitchControl* productLogo_ = nullptr;
    OV::VUX::LabelControl* smallLabel_ = nullptr;
    OV::VUX::SwitchControl* minimizeButton_ = nullptr;
};
