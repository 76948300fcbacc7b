#pragma once
// The application's form manager. Here: the value overlay that knobs and
// faders show next to the pointer while they are dragged, shown in the
// manager's overlay layer. UI thread only.

#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"

#include <cstdint>

class TessaroFormManager : public OV::VUX::FormManager {
public:
    static constexpr int32_t kValueOverlayId = 1999999999;

    TessaroFormManager();
    ~TessaroFormManager() override;

    // Nothing while a popup menu is open or for a null text.
    void ShowValueOverlay(OV::UIA::Point point, OV::UIA::Size minimum, const char* text);
    void HideValueOverlay();

    const OV::VUX::LabelControl& valueOverlay() const { return valueOverlay_; }
    bool isValueOverlayShown() const { return overlayShown_; }

private:
    OV::VUX::LabelControl valueOverlay_;
    bool overlayShown_ = false;
};
