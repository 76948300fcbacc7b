#include "app/MainPanel.h"

#include "engine/core/BEngine.h"
#include "engine/parameters/ParameterAddress.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/KnobEventInfo.h"

#include <iterator>

namespace {

struct MainPanelKnob {
    int32_t controlId;
    int32_t parameterId;
    const char* name;
};

// The instrument's amplifier.
constexpr MainPanelKnob kMainPanelKnobs[] = {
    {MainPanel::kVolumeKnobId, 411, "Volume"},
    {MainPanel::kPanKnobId, 412, "Pan"},
    {MainPanel::kTuneKnobId, 413, "Tune"},
};

const MainPanelKnob* mainPanelKnob(int32_t controlId)
{
    for (const MainPanelKnob& knob : kMainPanelKnobs)
        if (knob.controlId == controlId) return &knob;
    return nullptr;
}

} // namespace

void MainPanel::BindControls()
{
    for (const MainPanelKnob& entry : kMainPanelKnobs) {
        auto* knob = dynamic_cast<ComboKnob*>(findControl(entry.controlId));
        if (knob == nullptr) continue;
        knob->owner = this;
        knob->SetName(entry.name);
        knob->SetParameter(entry.parameterId, true);
        knob->addListener(this);
    }
    RefreshFromEngine();
}

void MainPanel::RefreshFromEngine()
{
    BEngine* engine = GetEngine();
    if (engine == nullptr) return;
    for (const MainPanelKnob& entry : kMainPanelKnobs) {
        auto* knob = dynamic_cast<ComboKnob*>(findControl(entry.controlId));
        if (knob == nullptr) continue;
        BParameterCell cell;
        engine->GetEngineParameter(&cell, GetProgramIndex(), entry.parameterId, kValueNormalized, -1, -1, -1);
        knob->SetValue(cell.GetFloat());
    }
}

bool MainPanel::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    const MainPanelKnob* entry = mainPanelKnob(controlId);
    BEngine* engine = GetEngine();
    if (entry == nullptr || code != OV::VUX::ControlNotice::kValueChanged || engine == nullptr) return false;
    // A right click reports as a change too; only a turn carries a value.
    const auto* info = static_cast<const KnobEventInfo*>(data);
    if (info != nullptr && info->kind != KnobEventInfo::kValueChanged) return false;
    auto* knob = static_cast<ComboKnob*>(findControl(controlId));
    BParameterCell cell;
    cell.SetFloat(knob->GetValue());
    engine->SetEngineParameter(GetProgramIndex(), entry->parameterId, kValueNormalized, &cell, -1, -1, -1, true, false,
                               true, false);
    return true;
}
