/*
 * Shows the amplifier settings of the edited group and writes the user's changes back. Knobs, the
 * output and the phase and swap switches go through the parameter helpers of the base class, while
 * the two view switches are read from and written to fields of BProgram directly. The panel keeps
 * no copy of the values, so a refresh reads them all again. Output, swap and view switch changes
 * are announced to the other panels; between refreshes the tick watches the output parameter.
 */
#include "tessaroui/editor/GroupAmpModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SwitchControl.h"

namespace {

constexpr int32_t kHiddenLabelIds[] = {7, 28};
constexpr int32_t kOutputFrameId = 12;

} // namespace

void GroupAmpModule::initialize()
{
    if (isInitialised()) return;
    InstEditModule::initialize();
    ComboKnob* knob = nullptr;
    // Volume gets its unit set here; pan keeps the one it has.
    if (AttachControl(knob, kVolumeKnobId)) knob->SetUnitText("o");
    AttachControl(knob, kPanKnobId);
    if (AttachControl(outputMenu_, kOutputMenuId)) outputMenu_->SetCaptionFollowsSelection(true);
    OV::VUX::SwitchControl* toggle = nullptr;
    for (int32_t id : {kModSwitchId, kChannelRoutingSwitchId, kPhaseInvertSwitchId, kSwapSwitchId})
        AttachControl(toggle, id);
    // The group editor keeps solo and mute; this panel never shows them.
    for (int32_t id : {kMuteSwitchId, kSoloSwitchId})
        if (OV::VUX::Control* hidden = findControl(id)) {
            // Hidden and disabled both, where the labels below are just hidden and the output
            // frame stays visible but disabled.
            hidden->setVisible(false);
            hidden->setEnabled(false);
        }
    for (int32_t id : kHiddenLabelIds)
        if (OV::VUX::Control* hidden = findControl(id)) hidden->setVisible(false);
    if (OV::VUX::Control* frame = findControl(kOutputFrameId)) frame->setEnabled(false);
    ApplyDefaultLocationStyle();
    Subscribe(kNotificationPass);
    // Needs the controls attached above, so it ends the set-up.
    RefreshFromEngine();
}

void GroupAmpModule::RefreshFromEngine()
{
    BEngineOperations* engine = GetEngine();
    // A negative index means there is no instrument to show; the controls then keep their last
    // state.
    if (!CanRefreshNow() || engine == nullptr || GetProgramIndex() < 0) return;
    const BProgram* program = engine->GetProgram(GetProgramIndex());
    if (program == nullptr) return;
    OV::VUX::SwitchControl* toggle = nullptr;
    // These two switches mirror fields of the instrument, so they are set by hand; the others are
    // refreshed through their parameters.
    if (GetSwitchControl(toggle, kModSwitchId)) toggle->setState(program->routersOpenAmp != 0 ? 1 : 0);
    if (GetSwitchControl(toggle, kChannelRoutingSwitchId)) toggle->setState(program->upDownMixOpenGroup != 0 ? 1 : 0);
    for (int32_t id : {kPhaseInvertSwitchId, kSwapSwitchId})
        if (GetSwitchControl(toggle, id)) RefreshSwitch(*toggle);
    for (int32_t id : {kVolumeKnobId, kPanKnobId})
        if (auto* knob = dynamic_cast<ComboKnob*>(findControl(id))) RefreshKnob(*knob);
    refreshOutputMenu();
}

void GroupAmpModule::refreshOutputMenu()
{
    if (outputMenu_ == nullptr) return;
    OV::VUX::PopupMenu& menu = outputMenu_->GetPopupMenu();
    // The list is built anew on each call, so the marks and the selection have to be set again
    // below.
    FillOutputMenu(menu, kGroupOutputMenu);
    const int32_t output = ReadParameter(kOutputParameter, kValueNormalized).GetInt();
    // The check mark and the selection follow the output; the separators,
    // whose id is -1 as the default's, take neither.
    menu.clearSelection();
    for (int32_t i = 0; i < menu.itemCount(); ++i) {
        const OV::VUX::PopupMenu::Item* item = menu.getItem(i);
        if (item == nullptr || item->isSeparator) continue;
        // State 1 goes to the current output and 2 to the rest. If two items share the id, both
        // are marked but the first is selected.
        menu.setItemChecked(i, item->id == output ? 1 : 2);
        if (item->id == output && menu.selectedIndex() < 0) menu.setSelectedIndex(i);
    }
    // Comes after the loop, when the selection that the button takes over is final.
    outputMenu_->SyncFromMenu();
}

void GroupAmpModule::notifyProgram()
{
    const ModuleNotification entry{GetProgramIndex(), 0};
    NotifyFormManager(&entry, true);
}

// The pointer to member lets both view switches share one path. Without a program or the switch,
// nothing is stored and no notice goes out.
void GroupAmpModule::setViewFlag(uint8_t BProgram::*flag, int32_t switchId)
{
    BEngineOperations* engine = GetEngine();
    BProgram* program = engine != nullptr ? engine->GetProgram(GetProgramIndex()) : nullptr;
    const auto* toggle = dynamic_cast<const OV::VUX::SwitchControl*>(findControl(switchId));
    if (program == nullptr || toggle == nullptr) return;
    // A state of 0 or below is stored as 0, so the field holds just 0 or 1.
    program->*flag = toggle->getState() > 0 ? 1 : 0;
    notifyProgram();
}

bool GroupAmpModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    switch (controlId) {
    case kVolumeKnobId:
    case kPanKnobId:
        // For the knobs, data must point to a KnobEventInfo; a null one changes nothing but still
        // counts as handled.
        if (data != nullptr) OnKnobEvent(*static_cast<const KnobEventInfo*>(data));
        return true;
    case kModSwitchId: setViewFlag(&BProgram::routersOpenAmp, controlId); return true;
    case kChannelRoutingSwitchId: setViewFlag(&BProgram::upDownMixOpenGroup, controlId); return true;
    case kOutputMenuId:
        if (outputMenu_ == nullptr) return false;
        // The value is written before the notice, so panels that read again find the new output.
        OnMenuControlEvent(*outputMenu_);
        notifyProgram();
        return true;
    case kPhaseInvertSwitchId:
    case kSwapSwitchId:
        if (auto* toggle = dynamic_cast<OV::VUX::SwitchControl*>(findControl(controlId))) OnSwitchControlEvent(*toggle);
        // A swap changes what every panel of the instrument shows.
        if (controlId == kSwapSwitchId) notifyProgram();
        return true;
    default: return false;
    }
}

bool GroupAmpModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // Testing the index and the engine first keeps the query from running without an instrument.
    // The event reaches the base whether or not the menu was refreshed.
    if (event == OV::VUX::ToolkitEvent::kTick && GetProgramIndex() >= 0 && GetEngine() != nullptr &&
        GetEngine()->IsParameterChanged(GetProgramIndex(), kOutputParameter))
        refreshOutputMenu();
    return InstEditModule::onEvent(event, record, extra);
}
