/*
 * Turns the three controls of the preview bar into settings and preview commands. The fader acts
 * at once on the engine and the stored volume, while play and stop are only noted in request and
 * carried out by onEvent on a tick. That same tick sets the pre-listen switch from the engine's
 * real state, so the switch also goes off when a preview ends by itself.
 */
#include "tessaroui/browser/BrowserPreviewSubForm.h"

#include "engine/face/BEngineOperations.h"
#include "engine/editing/AuditionPreview.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/widgets/ComboFader.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kSmallestPreviewGain = 1.0f / 1048576.0f;
}

// Half way up the fader gives 0.5 cubed, a gain of 0.125. Values outside 0 to 1 are clamped first.
float BrowserPreviewSubForm::GainFromFader(float value)
{
    const float v = std::clamp(value, 0.0f, 1.0f);
    return v * v * v;
}

// Full gain stores 0, half gain 600, and a gain of 0 stores 12000, the largest result. Gains above
// 1 are cut to 1, which keeps the number from going negative.
int32_t BrowserPreviewSubForm::StoredVolumeFromGain(float gain)
{
    const float kept = std::max(gain, kSmallestPreviewGain);
    return static_cast<int32_t>(-600.0 * std::log2(static_cast<double>(std::min(kept, 1.0f))));
}

float BrowserPreviewSubForm::GainFromStoredVolume(int32_t stored)
{
    // Negative numbers are read as 0, so the gain never exceeds 1.
    return static_cast<float>(std::exp2(-static_cast<double>(std::max(stored, 0)) / 600.0));
}

void BrowserPreviewSubForm::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    autoSwitch = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kAutoPrelistenId));
    prelistenSwitch = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kPrelistenId));
    volumeFader = dynamic_cast<ComboFader*>(findControl(kVolumeId));
    for (OV::VUX::Control* control : {static_cast<OV::VUX::Control*>(autoSwitch),
                                      static_cast<OV::VUX::Control*>(prelistenSwitch),
                                      static_cast<OV::VUX::Control*>(volumeFader)})
        if (control != nullptr) control->addListener(this);
    if (autoSwitch != nullptr) autoSwitch->setState(BAppSettings::Get().browserAutoPreviewEnabled ? 1 : 0);
    ShowEngineVolume();
}

void BrowserPreviewSubForm::ShowEngineVolume()
{
    if (volumeFader == nullptr) return;
    const float gain = GainFromStoredVolume(BAppSettings::Get().previewVolume);
    // The cube root undoes GainFromFader: a gain of 0.125 puts the fader at 0.5. A fader left at 0
    // comes back at about 0.01, because the stored gain has a floor.
    volumeFader->SetValue(std::cbrt(gain));
}

bool BrowserPreviewSubForm::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    switch (controlId) {
    case kVolumeId:
        if (volumeFader != nullptr) {
            const float gain = GainFromFader(volumeFader->GetValue());
            // Without an engine the volume is still stored.
            if (auto* engine = GetEngine()) SetPreviewVolume(*engine->GetOwnerEngine(), gain);
            BAppSettings::Get().previewVolume = StoredVolumeFromGain(gain);
        }
        return true;
    case kPrelistenId:
        // A click does not replace a request still waiting for its tick.
        if (request == kNone && prelistenSwitch != nullptr) request = prelistenSwitch->getState() > 0 ? kPlay : kStop;
        return true;
    case kAutoPrelistenId:
        if (autoSwitch != nullptr) BAppSettings::Get().browserAutoPreviewEnabled = autoSwitch->getState() != 0;
        return true;
    default: return false;
    }
}

bool BrowserPreviewSubForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick) {
        auto* engine = GetEngine();
        if (engine == nullptr) {
            request = kNone;
        } else if (request == kPlay) {
            // A playing preview is stopped first; the new file starts on a later tick.
            if (IsPreviewIdle(*engine->GetOwnerEngine())) {
                if (!currentFile.IsEmpty()) StartFilePreview(*engine->GetOwnerEngine(), currentFile);
                request = kNone;
            } else {
                // The request stays at kPlay, so the next tick looks again whether the engine is
                // idle.
                StopPreview(*engine->GetOwnerEngine(), false);
            }
        } else if (request == kStop) {
            StopPreview(*engine->GetOwnerEngine(), false);
            request = kNone;
        }
        const int32_t playing = engine != nullptr && !IsPreviewIdle(*engine->GetOwnerEngine()) ? 1 : 0;
        if (prelistenSwitch != nullptr && prelistenSwitch->getState() != playing) prelistenSwitch->setState(playing);
    }
    return Module::onEvent(event, record, extra);
}
