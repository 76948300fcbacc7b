/*
 * Shows the cabinet selected in the engine and lets two buttons step through a fixed table. The
 * panel keeps no index of its own: each display reads the parameter again, and a button press
 * writes it before redrawing. Refreshes and ticks that report a change end in the same drawing
 * method, whose table lookup clamps the index.
 */
#include "tessaroui/editor/CabModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <algorithm>

namespace {

// A row's position is the index stored in the parameter, so moving a row changes what existing
// values select. Rows that differ only in microphone share a picture: 2 and 3 both use frame 2.
constexpr CabModule::Cabinet kCabinets[CabModule::kCabinetCount] = {
    {"2x12", "Tweed Green", "(On Axis)", 0}, {"2x12", "Brit 60s", "(On Axis)", 1},
    {"2x12", "Chief V-30", "(On Axis)", 2},  {"2x12", "Chief V-30", "(Back)", 2},
    {"4x10", "Tweed Alnico", "(On Axis)", 3}, {"4x10", "Tweed Alnico", "(Far)", 3},
    {"4x12", "UK 70s", "(On Axis)", 4},      {"4x12", "UK 70s", "(Far)", 4},
    {"4x10", "Bass-WR", "(On Axis)", 5},     {"4x10", "Bass-WR", "(Horn)", 5},
    {"Closed", "Leslie 122", "(On Axis)", 6},
};

constexpr int32_t kCabinetParameter = ParameterId::cabinet_type;

} // namespace

EffectControlsModule* MakeCabinetPanel(const EffectControlsLayout& layout, bool instrumentLevel)
{
    return new CabModule(layout, instrumentLevel);
}

const CabModule::Cabinet& CabModule::CabinetOf(int32_t index)
{
    return kCabinets[std::clamp(index, 0, kCabinetCount - 1)];
}

std::string CabModule::NameText(const Cabinet& cabinet)
{
    return std::string(cabinet.name) + " " + cabinet.microphone;
}

void CabModule::initialize()
{
    if (isInitialised()) return;
    OV::VUX::SwitchControl* button = nullptr;
    // The pointer only receives each control in turn and is not kept.
    AttachControl(button, kPreviousButtonId);
    AttachControl(button, kNextButtonId);
    EffectControlsModule::initialize();
}

void CabModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    EffectControlsModule::RefreshFromEngine();
    const BParFX* slot = GetEffectParameters();
    // The slot may be absent or may not be one this panel shows, and then the labels stay as they
    // are.
    if (slot != nullptr && ShowsSlot(*slot)) showCabinet();
}

void CabModule::showCabinet()
{
    if (GetEngine() == nullptr) return;
    const Cabinet& cabinet = CabinetOf(ReadParameter(kCabinetParameter, kValueNormalized).GetInt());
    // A layout may lack any of the three labels; a missing one is skipped.
    if (auto* size = dynamic_cast<OV::VUX::LabelControl*>(findControl(kSizeLabelId))) size->setTextCStr(cabinet.size);
    if (auto* name = dynamic_cast<OV::VUX::LabelControl*>(findControl(kNameLabelId)))
        name->setText(NameText(cabinet));
    if (auto* picture = dynamic_cast<OV::VUX::LabelControl*>(findControl(kPictureLabelId)))
        picture->setFrame(cabinet.pictureFrame);
    invalidateAll();
}

// The previous button counts up and the next one down, as the chooser has
// always stepped.
void CabModule::stepCabinet(int32_t step)
{
    const BParFX* slot = GetEffectParameters();
    if (GetEngine() == nullptr || slot == nullptr || !ShowsSlot(*slot)) return;
    const int32_t index = ReadParameter(kCabinetParameter, kValueNormalized).GetInt() + step;
    // Stepping stops at the ends instead of wrapping: from index 10 a step up gives 11, which is
    // clamped back to 10.
    SetParameter(kCabinetParameter, std::clamp(index, 0, kCabinetCount - 1), -1, true);
    showCabinet();
}

bool CabModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code == OV::VUX::ControlNotice::kValueChanged &&
        (controlId == kPreviousButtonId || controlId == kNextButtonId)) {
        stepCabinet(controlId == kPreviousButtonId ? 1 : -1);
        return true;
    }
    return EffectControlsModule::onControlEvent(controlId, code, data);
}

// Automation and presets change the cabinet behind the panel's back.
bool CabModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The engine is asked only when there is one and the program index is valid. The tick still
    // goes on to the base class afterwards.
    if (event == OV::VUX::ToolkitEvent::kTick && GetEngine() != nullptr && GetProgramIndex() >= 0 &&
        GetEngine()->IsParameterChanged(GetProgramIndex(), kCabinetParameter))
        RefreshFromEngine();
    return EffectControlsModule::onEvent(event, record, extra);
}
