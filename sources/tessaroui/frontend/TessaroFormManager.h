#pragma once
// The application's form manager: the main form of the main window, the
// busy state that keeps input off while the engine works, the close query,
// and the value overlay that knobs and faders show next to the pointer
// while they are dragged, in the manager's overlay layer. UI thread only.

#include "engine/core/BFormManager.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"

#include <cstdint>

namespace OV::VUX {
class Form;
class ResourceManager;
} // namespace OV::VUX

class TessaroFormManager : public OV::VUX::FormManager, public BFormManager {
public:
    static constexpr int32_t kValueOverlayId = 1999999999;
    static constexpr int32_t kMainFormId = 104;
    static constexpr int32_t kNotifyEvent = 10003;

    // Hints show after one tick and stay on a click; text is not dragged out of edits.
    TessaroFormManager();
    ~TessaroFormManager() override;

    // The main form loaded into `form` from the resources and placed as the
    // manager's active form, which owns it; null (the form deleted) when the
    // resources lack it. Later calls answer the form placed first.
    OV::VUX::Form* GetMainForm(OV::VUX::ResourceManager* resources, OV::VUX::Form* form);
    OV::VUX::Form* mainForm() const { return mainForm_; }

    // True: nothing is left unsaved that the user could lose.
    bool MayClose();
    // A notification with its value; false: nothing listened.
    bool Notify(uint64_t value);

    // Nothing while a popup menu is open or for a null text.
    void ShowValueOverlay(OV::UIA::Point point, OV::UIA::Size minimum, const char* text);
    void HideValueOverlay();

    const OV::VUX::LabelControl& valueOverlay() const { return valueOverlay_; }
    bool isValueOverlayShown() const { return overlayShown_; }

protected:
    void RefreshForms() override;

private:
    OV::VUX::LabelControl valueOverlay_;
    OV::VUX::Form* mainForm_ = nullptr;
    bool overlayShown_ = false;
};
