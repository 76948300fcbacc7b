/*
 * Shows the selected zone's tab, loop, tempo and grid state, and turns presses into changes of
 * that zone. RefreshFromEngine copies what it needs into a ZoneState with readZone, which holds
 * the slot's guard only while it reads, and then sets the controls from the copy. Presses arrive
 * in onControlEvent, which acts through SelectTab or the owner, or passes the event to the slice
 * grid. currentTab_ is the tab whose form is in place; the zone's own curEditorTab can differ from
 * it, as when the sync tab is stored for a zone that cannot show it.
 */
#include "tessaroui/editor/LoopEditSubForm.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "gp/MessageBox.h"
#include "tessaroui/editor/SESampleLoop.h"
#include "tessaroui/editor/SESubFormBaseCtrl.h"
#include "tessaroui/editor/SETempoSync.h"
#include "tessaroui/editor/SEWaveEdit.h"
#include "tessaroui/editor/SEZoneEnvelopes.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/editor/SliceGridControls.h"
#include "uia/BMessage.h"
#include "vux/core/src/controls/SwitchControl.h"

namespace {

// The tabs: the zone's tab, its switch and its form.
struct TabEntry {
    int32_t tab;
    int32_t switchId;
    const char* typeName;
    int32_t formId;
};
// Drives the listeners, the presses, the lit switch and the form lookup, so a new tab needs a row
// here; whether its switch is enabled is listed apart, in RefreshFromEngine.
constexpr TabEntry kTabs[] = {
    {SampleEditorModule::kSampleLoopTab, LoopEditSubForm::kSampleLoopTabId, SESampleLoop::kTypeName,
     SESampleLoop::kFormId},
    {SampleEditorModule::kSyncSliceTab, LoopEditSubForm::kSyncSliceTabId, SETempoSync::kTypeName,
     SETempoSync::kFormId},
    {SampleEditorModule::kZoneEnvelopesTab, LoopEditSubForm::kZoneEnvelopesTabId, SEZoneEnvelopes::kTypeName,
     SEZoneEnvelopes::kFormId},
    {SampleEditorModule::kSampleEditTab, LoopEditSubForm::kSampleEditTabId, SEWaveEdit::kTypeName,
     SEWaveEdit::kFormId},
};

const TabEntry* tabEntry(int32_t tab)
{
    for (const TabEntry& entry : kTabs)
        if (entry.tab == tab) return &entry;
    return nullptr;
}

OV::VUX::SwitchControl* switchOf(const OV::VUX::Form& form, int32_t id)
{
    return dynamic_cast<OV::VUX::SwitchControl*>(form.findControl(id));
}

void setSwitch(const OV::VUX::Form& form, int32_t id, bool on, bool enabled)
{
    if (OV::VUX::SwitchControl* button = switchOf(form, id)) {
        button->setState(on ? 1 : 0);
        button->setEnabled(enabled);
        button->invalidate(0);
    }
}

// What the area shows of the selected zone, read under the slot's guard.
struct ZoneState {
    // These defaults are what a missing engine, program or zone yields: the sample loop tab shows,
    // and the other three tab switches are disabled.
    bool zone = false;
    int32_t tab = SampleEditorModule::kSampleLoopTab;
    bool sample = false;
    bool userZone = false;
    int32_t sourceMode = BParSrcMode::kSampler;
    bool loopPlays = false;
    bool synced = false;
    int32_t gridMode = BZone::kGridNone;
};

// The machines that can follow the tempo, once the group's speed is locked to it.
bool followsTempo(const BParSrcMode& source)
{
    switch (source.sourceMode) {
    case BParSrcMode::kTimeMachine:
    case BParSrcMode::kBeatMachine:
    case BParSrcMode::kTimeMachine2:
    case BParSrcMode::kS1200Machine:
    case BParSrcMode::kMP60Machine:
    case BParSrcMode::kDuvuDuzavudEvu: return source.speedLock;
    // A speed lock has no effect on the lamp in the remaining modes.
    default: return false;
    }
}

ZoneState readZone(SampleEditorModule& owner)
{
    ZoneState state;
    BEngineOperations* e = owner.GetEngine();
    if (e == nullptr) return state;
    // Held to the end of the function, since the program, zone and group are read through
    // pointers; the result is a plain copy that stays usable after the guard goes.
    BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(owner.GetProgramIndex()));
    const BProgram* p = owner.program();
    const BZone* zone = owner.selectedZone();
    if (p == nullptr || zone == nullptr) return state;
    state.zone = true;
    state.tab = zone->curEditorTab;
    state.sample = zone->GetSample() != nullptr;
    state.userZone = zone->userZone != 0;
    // Without a group the zone reads as a sampler that is not synced.
    if (const BGroup* group = p->GetGroup(zone->groupIndex)) {
        state.sourceMode = group->sourceMode.sourceMode;
        state.synced = followsTempo(group->sourceMode);
    }
    for (int32_t n = 0; n < BLoopArray::kLoopCount; ++n) {
        const int32_t mode = zone->loops.GetLoop(n)->mode;
        // One loop in any of these three modes is enough; later loops cannot clear it.
        state.loopPlays = state.loopPlays || mode == BLoop::kModeOneShot || mode == BLoop::kModeUntilEnd ||
                          mode == BLoop::kModeUntilRelease;
    }
    state.gridMode = zone->gridMode;
    return state;
}

void showSynced(const OV::VUX::Form& form, const ZoneState& state)
{
    // Unlike the grid switches this needs no sample, only a zone that is neither a script's nor a
    // wavetable.
    const bool editable = state.zone && !state.userZone && state.sourceMode != BParSrcMode::kWavetable;
    setSwitch(form, LoopEditSubForm::kSyncedId, state.synced, editable);
}

void showGridMode(const OV::VUX::Form& form, int32_t id, bool on, bool enabled)
{
    setSwitch(form, id, on, enabled);
    if (OV::VUX::SwitchControl* button = switchOf(form, id))
        button->setFontId(on ? LoopEditSubForm::kActiveGridModeFont : LoopEditSubForm::kTabFont);
}

} // namespace

void LoopEditSubForm::initialize()
{
    // Keeps a second call from registering the listeners twice.
    if (isInitialised()) return;
    SESubFormBase::initialize();
    for (const TabEntry& entry : kTabs)
        if (OV::VUX::SwitchControl* button = switchOf(*this, entry.switchId)) button->addListener(this);
    for (int32_t id : {kAllLoopsId, kSyncedId, kGridId, kGridFixedId, kGridAutoId})
        if (OV::VUX::SwitchControl* button = switchOf(*this, id)) button->addListener(this);
    for (int32_t id : slice_grid_controls::kControlIds)
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    for (int32_t id : slice_grid_controls::kAutoControlIds)
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
}

SESubFormBaseCtrl* LoopEditSubForm::GetTabFormControl() const
{
    return dynamic_cast<SESubFormBaseCtrl*>(findControlOfType(kTabFormId, SESubFormBaseCtrl::kTypeName));
}

void LoopEditSubForm::SetOwnerModule(SampleEditorModule* owner)
{
    SetOwner(owner);
    if (SESubFormBaseCtrl* tabForm = GetTabFormControl()) tabForm->SetOwnerModule(owner);
}

void LoopEditSubForm::RefreshFromEngine()
{
    if (owner_ == nullptr) return;
    const ZoneState state = readZone(*owner_);
    const bool wavetable = state.sourceMode == BParSrcMode::kWavetable;
    // A script's zone keeps its range, loops and grid; a wavetable has no
    // loops or slices and is only seen in the edit tab.
    const bool ownSample = state.zone && state.sample && !state.userZone && !wavetable;
    const bool editable = state.zone && !state.userZone && !wavetable;
    int32_t tab = tabEntry(state.tab) != nullptr ? state.tab : SampleEditorModule::kSampleLoopTab;
    // This fallback changes only what is shown: the zone keeps the sync tab as its choice and gets
    // it back once it has a sample of its own again.
    if (tab == SampleEditorModule::kSyncSliceTab && !ownSample) tab = SampleEditorModule::kSampleLoopTab;
    if (wavetable) tab = SampleEditorModule::kSampleEditTab;
    // Only the edit tab shows a wavetable: the zone is in edit mode.
    if (wavetable && tab != state.tab) {
        BEngineOperations* e = owner_->GetEngine();
        // readZone has let go of the guard, so the zone is looked up afresh under a new one. The
        // engine needs no test, since a wavetable mode can only have been read through it.
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        if (BZone* zone = owner_->selectedZone()) zone->curEditorTab = static_cast<int8_t>(tab);
    }
    // Comes first, because showTabSwitches and refreshGrid both go by currentTab_.
    showTab(tab);
    showTabSwitches();
    const struct {
        int32_t id;
        bool enabled;
    } tabsEnabled[] = {{kSampleLoopTabId, !wavetable},
                       {kSyncSliceTabId, ownSample},
                       {kZoneEnvelopesTabId, editable},
                       {kSampleEditTabId, editable || wavetable}};
    for (const auto& entry : tabsEnabled)
        if (OV::VUX::Control* control = findControl(entry.id)) control->setEnabled(entry.enabled);
    if (SESubFormBaseCtrl* tabForm = GetTabFormControl()) tabForm->RefreshForm();
    setSwitch(*this, kAllLoopsId, state.loopPlays && !wavetable, ownSample);
    showSynced(*this, state);
    setSwitch(*this, kGridId, state.gridMode != BZone::kGridNone, ownSample);
    showGridMode(*this, kGridFixedId, state.gridMode == BZone::kGridFixed, ownSample);
    showGridMode(*this, kGridAutoId, state.gridMode == BZone::kGridAuto, ownSample);
    refreshGrid();
}

bool LoopEditSubForm::showTab(int32_t tab)
{
    const TabEntry* entry = tabEntry(tab);
    SESubFormBaseCtrl* tabForm = GetTabFormControl();
    // currentTab_ is set only after these checks, so a refresh that finds no tab form control is
    // tried again by the next one.
    if (entry == nullptr || tabForm == nullptr || tab == currentTab_) return false;
    currentTab_ = tab;
    tabForm->setFormTypeName(entry->typeName);
    tabForm->setFormId(entry->formId);
    tabForm->SetOwnerModule(owner_);
    return true;
}

void LoopEditSubForm::showTabSwitches()
{
    // A press on the shown tab's switch leaves it on.
    for (const TabEntry& entry : kTabs)
        if (OV::VUX::SwitchControl* button = switchOf(*this, entry.switchId)) {
            button->setState(entry.tab == currentTab_ ? 1 : 0);
            button->invalidate(0);
        }
}

void LoopEditSubForm::SelectTab(int32_t tab)
{
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const ZoneState state = owner_ != nullptr ? readZone(*owner_) : ZoneState{};
    // Both comparisons are needed: with the sync tab stored but the sample loop tab shown in its
    // place, a press on sample loop still has to be stored.
    if (e == nullptr || !state.zone || tabEntry(tab) == nullptr || (tab == currentTab_ && tab == state.tab)) {
        // The press has already changed the switch, so the lit one is put back even though no tab
        // changes.
        showTabSwitches();
        return;
    }
    if (tab == SampleEditorModule::kSampleEditTab && state.sourceMode == BParSrcMode::kBeatMachine) {
        // Done before the message, so that the edit tab's switch does not stay lit behind it.
        showTabSwitches();
        BMessage::ShowMessageBox("", kBeatMachineRefusal, OV::GP::kIconInformation, OV::GP::kButtonsOK,
                                 OV::GP::kButtonOK);
        return;
    }
    {
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        BProgram* p = owner_->program();
        if (BZone* zone = owner_->selectedZone()) zone->curEditorTab = static_cast<int8_t>(tab);
        // Another tab shows the waveform again.
        if (p != nullptr) p->loopEditView = 0;
    }
    // Called outside the guard, which readZone takes for itself. currentTab_ is still the old tab
    // here; showTab moves it during a refresh of this form.
    owner_->RefreshFromEngine();
}

void LoopEditSubForm::refreshGrid()
{
    if (owner_ == nullptr) return;
    slice_grid_controls::Refresh(*this, *owner_, currentTab_ == SampleEditorModule::kSyncSliceTab);
}

void LoopEditSubForm::onGridSwitch()
{
    // Toggles by the zone's grid mode, not by the state of the switch; turning the grid on brings
    // back the owner's last mode rather than a fixed default.
    const ZoneState state = readZone(*owner_);
    owner_->SetGridMode(state.gridMode == BZone::kGridNone ? owner_->GetLastGridMode() : BZone::kGridNone);
}

bool LoopEditSubForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (owner_ == nullptr) return false;
    if (code == OV::VUX::ControlNotice::kValueChanged) {
        for (const TabEntry& entry : kTabs)
            if (entry.switchId == controlId) {
                SelectTab(entry.tab);
                return true;
            }
        switch (controlId) {
        case kAllLoopsId:
            // The switch already holds its new state here, so on means activate; -1 addresses
            // every loop of the zone.
            if (const OV::VUX::SwitchControl* button = switchOf(*this, kAllLoopsId);
                button != nullptr && button->getState() > 0)
                owner_->ActivateLoop(-1);
            else
                owner_->DeactivateLoop(-1);
            return true;
        case kSyncedId:
            SelectTab(SampleEditorModule::kSyncSliceTab);
            // The lamp reports the group's tempo lock and is no toggle, so the state the click
            // gave it is overwritten: a group that is not locked shows an unlit lamp again.
            showSynced(*this, readZone(*owner_));
            return true;
        case kGridId: onGridSwitch(); return true;
        case kGridFixedId: owner_->SetGridMode(BZone::kGridFixed); return true;
        case kGridAutoId: owner_->SetGridMode(BZone::kGridAuto); return true;
        default: break;
        }
    }
    // Gets the events not handled above, including those with other codes.
    return slice_grid_controls::OnControl(*this, *owner_, controlId, code, data);
}
