/*
 * Drives the full header of a slot that holds one instrument. After a one-time set-up, a refresh
 * copies the program's and the container's state into the controls, and control events carry the
 * user's changes back to them and on to the form manager. Routing menus, read-outs and lamps are
 * left to the base layer, which runs first in the refresh. The choice between snapshot bar and
 * read-outs is stored in the program as headerView and mirrored in infoViewOn_, a flag the base
 * layer's tick also reads.
 */
#include "tessaroui/frontend/InstHeaderBig.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "tessaroui/frontend/InstSnapshotForm.h"
#include "tessaroui/frontend/InstrumentIconPictures.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/detail/PanelItem.h"

void InstHeaderBig::initialize()
{
    if (isInitialised()) return;
    InstHeaderBigBase::initialize();
    ShowControl(findControl(10), false);
    for (const int32_t id : {kNameEditId, kDeleteId, kAuxSendsId, kSnapshotViewId, kInfoViewId})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    ComboKnob* tune = nullptr;
    if (AttachControl(tune, kTuneKnobId)) tune->SetUnitText("r");
    setBackgroundColor(kHeaderColour);
    // Starts in the info view until a refresh has read the program's headerView. ShowSnapshotView
    // would be wrong here, as it writes the choice into the program before it was read.
    ApplySnapshotView(false);
    // The rack widens the header to its instrument's performance view, never
    // below the form's own size; a resize lays the controls out again.
    setMinimumSize(true, getSize());
    // Comes last so that the rack or editor visibility wins over the steps above, such as the
    // hiding of control 10.
    UpdateState();
}

void InstHeaderBig::RefreshFromEngine()
{
    InstHeaderBigBase::RefreshFromEngine();
    // The base's early return does not end this method, so the conditions are tested again before
    // the engine is used below.
    if (!IsRefreshable() || !IsSlotUsed()) return;
    // Applied on a difference only, because switching the bar on also rebuilds its snapshot list.
    if (const BProgram* program = GetEngine()->GetProgram(programIndex_))
        if ((program->headerView != 0) != IsSnapshotViewOn()) ApplySnapshotView(program->headerView != 0);
    if (InstSnapshotForm* bar = GetSnapshotBar()) {
        // The header can have been given another program since the bar was filled; the list is
        // rebuilt for a new index, while the refresh below runs each time.
        if (bar->GetProgramIndex() != programIndex_) {
            bar->SetProgramIndex(programIndex_);
            bar->RebuildSnapshotList();
        }
        bar->RefreshFromEngine();
    }
    ShowInstrumentName();
    ShowInstrumentIcon();
    if (auto* tune = dynamic_cast<ComboKnob*>(findControl(kTuneKnobId))) RefreshKnob(*tune);
    if (OV::VUX::SwitchControl* edit = FindSwitch(kEditSwitchId)) {
        const int32_t edited = GetEngine()->GetEditedProgram();
        // Programs are numbered 128 to a slot: edited program 300 gives 300 / 128 = 2 and lights
        // the switch of slot 2. The test for a negative index is needed because -1 / 128 is 0 in
        // C++ and would light slot 0.
        edit->setState(edited >= 0 && edited / 128 == GetSlot() ? 1 : 0);
    }
    if (OV::VUX::SwitchControl* aux = FindSwitch(kAuxSendsId)) aux->setState(GetContainer()->auxSendsVisible != 0 ? 1 : 0);
}

bool InstHeaderBig::onEvent(int32_t event, void* record, intptr_t extra)
{
    // A hidden header (the rack's other page) does no periodic work.
    if (event == OV::VUX::ToolkitEvent::kTick && !IsHostShown()) return true;
    return InstHeaderBigBase::onEvent(event, record, extra);
}

bool InstHeaderBig::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // Taken before the base and before the kValueChanged filter, so that the name field's other
    // notices arrive too.
    if (controlId == kNameEditId && IsRefreshable()) return OnNameEditEvent(code);
    if (InstHeaderBigBase::onControlEvent(controlId, code, data)) return true;
    if (code != OV::VUX::ControlNotice::kValueChanged || !IsRefreshable()) return false;
    if (controlId == kTuneKnobId) {
        // The cast rests on the control id alone. An event without a record is consumed and
        // changes nothing.
        if (data != nullptr) OnKnobEvent(*static_cast<const KnobEventInfo*>(data));
        return true;
    }
    if (controlId == kEditSwitchId) {
        OnEditSwitch();
        return true;
    }
    if (controlId == kDeleteId) {
        CloseInstrument();
        return true;
    }
    if (controlId == kSnapshotViewId || controlId == kInfoViewId) {
        // Pressing the switch that is already lit applies its view again instead of turning it
        // off, since ApplySnapshotView sets both switches.
        ShowSnapshotView(controlId == kSnapshotViewId);
        return true;
    }
    if (controlId == kAuxSendsId) {
        // The flag is stored before the notifications go out, so that whoever reads it in response
        // finds the new value.
        const OV::VUX::SwitchControl* aux = FindSwitch(kAuxSendsId);
        if (BProgramContainer* container = GetContainer(); container != nullptr && aux != nullptr)
            container->auxSendsVisible = aux->getState() != 0 ? 1 : 0;
        // The rack adds or drops the strip, then the instrument's panels follow.
        const ModuleNotification everyone{-1, 0};
        NotifyFormManager(&everyone, true);
        const ModuleNotification own{programIndex_, 0};
        NotifyFormManager(&own, true);
        return true;
    }
    return false;
}

void InstHeaderBig::UpdateState()
{
    InstHeaderBase::UpdateState();
    ShowControl(findControl(kDeleteId), inEditor_);
    for (const int32_t id : {10, 36, kMinimiseId}) ShowControl(findControl(id), !inEditor_);
    ShowControl(findControl(35), false);
    ShowHeaderFrame(!inEditor_);
    // The rack's layout of the controls that move between the views.
    if (OV::VUX::Control* minimise = findControl(kMinimiseId)) MoveControlTo(kMinimiseId, minimise->getRect().left, 17);
    // One coordinate is fixed and the other read back from the control, so repeated calls do not
    // make it wander.
    if (OV::VUX::Control* name = findControl(kNameEditId)) MoveControlTo(kNameEditId, 70, name->getRect().top);
}

void InstHeaderBig::layoutControls(OV::UIA::Size oldSize)
{
    // Half of the width change: from 600 to 700 pixels each control moves 50 to the right, and
    // back by 50 when the width returns. The shift is added to the current place, so oldSize must
    // be the width the controls were last laid out for.
    const int32_t shift = (getSize().width - oldSize.width) / 2;
    if (shift != 0)
        for (const int32_t id : {49, 14, 30, 31, 21, 50, 51, 12, 60, 17, 23})
            if (OV::VUX::Control* control = findControl(id)) {
                const OV::GP::Rect& rect = control->getRect();
                MoveControlTo(id, rect.left + shift, rect.top);
            }
    InstHeaderBigBase::layoutControls(oldSize);
}

// The flag is set before UpdateState, which chooses the controls by it. ShowInstrumentIcon reads
// it as well, when a refresh calls it.
void InstHeaderBig::SetShownInEditView(bool shown)
{
    if (shown == inEditor_) return;
    inEditor_ = shown;
    UpdateState();
}

// Changes the display alone; the next refresh sets the switch again from the engine's edited
// program.
void InstHeaderBig::ClearEditSwitch()
{
    if (OV::VUX::SwitchControl* edit = FindSwitch(kEditSwitchId)) edit->setState(0);
}

void InstHeaderBig::ShowInstrumentIcon()
{
    const BProgram* program = GetEngine()->GetProgram(programIndex_);
    auto* icon = FindLabel(kIconId);
    if (program == nullptr || icon == nullptr) return;
    const bool shown = inEditor_ || program->IsInstrumentIconShown();
    const auto picture = static_cast<uint32_t>(InstrumentIconPicture(program->zurIconIdx));
    // Refreshes are frequent, so the label is repainted only when its picture really differs.
    if (icon->getPictureId() != picture) {
        icon->setPictureId(picture);
        icon->invalidate(OV::VUX::Control::kAllDirty);
    }
    ShowControl(icon, shown);
    ShowControl(findControl(kIconFrameId), shown);
}

InstSnapshotForm* InstHeaderBig::GetSnapshotBar() const
{
    const auto* host = dynamic_cast<const InstSnapshotSubForm*>(findControl(kSnapshotBarId));
    return host != nullptr ? host->GetModule() : nullptr;
}

void InstHeaderBig::ShowSnapshotView(bool on)
{
    // The view switches even when no program can be reached; the choice is then just not stored.
    if (BProgram* program = programIndex_ >= 0 && GetEngine() != nullptr ? GetEngine()->GetProgram(programIndex_) : nullptr)
        program->headerView = on ? 1 : 0;
    ApplySnapshotView(on);
}

void InstHeaderBig::ApplySnapshotView(bool on)
{
    // IsSnapshotViewOn is derived from this flag, so a later refresh finds it equal to headerView
    // and does not apply the view again.
    infoViewOn_ = !on;
    ShowControl(findControl(kSnapshotBarId), on);
    if (OV::VUX::SwitchControl* snapshot = FindSwitch(kSnapshotViewId)) snapshot->setState(on ? 1 : 0);
    if (OV::VUX::SwitchControl* info = FindSwitch(kInfoViewId)) info->setState(on ? 0 : 1);
    // The routing menus and read-outs with their captions give the bar their place.
    for (const int32_t id : {kMidiChannelMenuId, kOutputMenuId, kVoicesLabelId, kMemoryLabelId, kMidiInLampId, kMaxVoicesId,
                             19, 20, 21, 30, 31})
        ShowControl(findControl(id), !on);
    if (on)
        if (InstSnapshotForm* bar = GetSnapshotBar()) {
            // The index goes in before the rebuild, as in RefreshFromEngine, since the list
            // belongs to that program.
            bar->SetProgramIndex(programIndex_);
            bar->RebuildSnapshotList();
        }
}

void InstHeaderBig::SetBannerMode(bool banner)
{
    if (banner == bannerMode_) return;
    bannerMode_ = banner;
    setBackgroundMode(banner ? OV::VUX::DETAIL::PanelItem::kNoFill : OV::VUX::DETAIL::PanelItem::kColourFill);
}
