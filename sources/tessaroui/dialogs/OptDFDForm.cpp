/*
 * Converts between the slider's position, 0 to 1, and a preload size in bytes, and passes the
 * stored settings on to the engine. A drag writes each new size to BAppSettings and refreshes the
 * label from there; applyToEngine runs when the drag ends, provided the override is on, and after
 * each change of the switch. Since applyToEngine passes no size itself, the settings have to be
 * written before it is called.
 */
#include "tessaroui/dialogs/OptDFDForm.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "memory/BPoolString.h"
#include "tessaroui/dialogs/OptPageControls.h"
#include "vux/core/src/AppCursors.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"

#include <algorithm>

namespace {

constexpr int32_t kWaitCursor = 11;

} // namespace

// Position 0.5 gives 19.5, cut to 19, so 20 steps or 122880 bytes. The ends give 6144 and 245760,
// and the clamp keeps positions outside 0 to 1 at those sizes.
int32_t OptDFDForm::SizeOfPosition(float position)
{
    const float clamped = std::clamp(position, 0.0f, 1.0f);
    return (int32_t(clamped * float(kSteps - 1)) + 1) * kSizeStep;
}

// Whole steps are counted by integer division: 122880 bytes are 20 steps, giving 19/39 or about
// 0.487. A size of 0 would give -1/39 and is clamped to 0; sizes above 40 steps end at 1.
float OptDFDForm::PositionOfSize(int32_t size)
{
    return std::clamp(float(size / kSizeStep - 1) / float(kSteps - 1), 0.0f, 1.0f);
}

void OptDFDForm::initialize()
{
    if (isInitialised()) return;
    OptSubForm::initialize();
    const BAppSettings& settings = BAppSettings::Get();
    OptListenToSwitch(*this, kOverrideId, settings.overrideInstDFD);
    if (auto* slider = dynamic_cast<OV::VUX::SelectorControl*>(findControl(kSliderId))) {
        slider->setMinimum(0.0f);
        slider->setMaximum(1.0f);
        // Forty sizes have 39 gaps between them, the same number both conversions use.
        slider->setSteps(kSteps - 1);
        // Set before the listener is added, so this page gets no notice of its own starting value.
        slider->setValue(PositionOfSize(settings.overrideInstPreloadSize));
        slider->addListener(this);
    }
    UpdatePreloadSizeText();
}

void OptDFDForm::UpdatePreloadSizeText()
{
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(kSizeLabelId));
    if (label == nullptr) return;
    BPoolString text;
    text.FormatByteSize(BAppSettings::Get().overrideInstPreloadSize);
    label->setText(text.c_str());
    label->invalidate(OV::VUX::Control::kAllDirty);
}

void OptDFDForm::applyToEngine()
{
    BEngineOperations* engine = GetContext();
    if (engine == nullptr) return;
    // The wait cursor lasts until the function returns, which covers the suspend, the
    // re-preparation and the resume.
    const BScopedCursor waiting(kWaitCursor, this);
    engine->SuspendProgram(-1);
    engine->ZoneOperations().ReapplyDFDSettings(BPath(), -1);
    engine->ResumeProgram(-1);
}

bool OptDFDForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code == OV::VUX::ControlNotice::kGestureBegan) return false;
    BAppSettings& settings = BAppSettings::Get();
    if (controlId == kSliderId) {
        // Each step of a drag is shown; the engine takes the size once, where the drag ends.
        if (code == OV::VUX::ControlNotice::kGestureEnded) {
            // With the override off the new size is only stored; switching the override on applies
            // it later.
            if (settings.overrideInstDFD) applyToEngine();
            return false;
        }
        // The value is read through data, so a notice without a record is left alone.
        if (code != OV::VUX::ControlNotice::kValueChanged || data == nullptr) return true;
        settings.overrideInstPreloadSize = SizeOfPosition(static_cast<const OV::VUX::SelectorNoticeRecord*>(data)->value);
        UpdatePreloadSizeText();
        return true;
    }
    // The switch acts on a change of its value only: every other event would suspend the engine again.
    if (controlId == kOverrideId && code == OV::VUX::ControlNotice::kValueChanged) {
        settings.overrideInstDFD = OptSwitchIsOn(*this, kOverrideId);
        applyToEngine();
    }
    return true;
}
