/*
 * Ties the controls of a rack slot's header to the engine, with programIndex_ as the address: the
 * slot is derived from it and the container is looked up again on each use. User actions write to
 * the engine and then notify the form manager so that other panels follow; RefreshFromEngine
 * carries the state back into the controls, and the tick keeps the meters, the CPU text and a
 * bank's current entry up to date. initialize has to run before control events can arrive, since
 * it registers the listeners, and bankHeader_ must be set by then because it decides the fader
 * parameters.
 */
#include "tessaroui/frontend/Header.h"
#include "tessaroui/frontend/InstHeaderBase.h"

#include "tessaroui/browser/QuickLoadModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "gp/MessageBox.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/TranslateText.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <algorithm>
#include <cstdio>

InstHeaderBase::InstHeaderBase() = default;

OV::VUX::SwitchControl* InstHeaderBase::FindSwitch(int32_t id) const
{
    return dynamic_cast<OV::VUX::SwitchControl*>(findControl(id));
}

OV::VUX::LabelControl* InstHeaderBase::FindLabel(int32_t id) const
{
    return dynamic_cast<OV::VUX::LabelControl*>(findControl(id));
}

// Accepts null, so callers pass findControl's result straight in and a form that lacks one of the
// ids needs no special case.
void InstHeaderBase::ShowControl(OV::VUX::Control* control, bool shown)
{
    if (control == nullptr) return;
    control->setVisible(shown);
    control->setEnabled(shown);
}

BProgramContainer* InstHeaderBase::GetContainer() const
{
    BEngineOperations* engine = GetEngine();
    const BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    // The index test keeps GetSlot's -1 away from the rack. Program index 300, for instance, leads
    // to slot 300 / 128 = 2.
    return rack != nullptr && programIndex_ >= 0 ? rack->GetSlot(GetSlot()) : nullptr;
}

bool InstHeaderBase::IsSlotUsed() const
{
    const BProgramContainer* container = GetContainer();
    return container != nullptr && container->IsInUse();
}

bool InstHeaderBase::IsHostShown() const
{
    const auto* host = dynamic_cast<const OV::VUX::Control*>(getOwner());
    return host == nullptr || host->isVisible();
}

void InstHeaderBase::MoveControlTo(int32_t id, int32_t left, int32_t top)
{
    OV::VUX::Control* control = findControl(id);
    if (control == nullptr) return;
    const OV::GP::Rect& rect = control->getRect();
    // The rectangle takes edges, not a size: a control 20 wide and 10 high moved to 5, 7 gets {5,
    // 7, 25, 17}.
    control->setRect({left, top, left + rect.width(), top + rect.height()});
}

void InstHeaderBase::ShowHeaderFrame(bool on)
{
    EnableSelectionFrame(on);
    PlaceSelectionFrame(-8, 0, 8, 0, 2);
    // A rebuilt rack keeps the selection it showed.
    BEngineOperations* engine = GetEngine();
    const BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    // The slot test is needed because selectedSlot is -1 while nothing is selected, which would
    // otherwise match the -1 of a header without a slot. This line can raise the frame but does
    // not take it away.
    if (on && rack != nullptr && GetSlot() >= 0 && rack->selectedSlot == GetSlot()) SetSelectionFrame(true);
}

void InstHeaderBase::OnSelectionChanged()
{
    BEngineOperations* engine = GetEngine();
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    if (rack == nullptr || GetSlot() < 0) return;
    rack->selectedSlot = IsSelectionFrameShown() ? GetSlot() : -1;
}

void InstHeaderBase::layoutControls(OV::UIA::Size oldSize)
{
    Module::layoutControls(oldSize);
    // Uses the same insets as ShowHeaderFrame. Change both together, or the frame shifts at the
    // next layout.
    PlaceSelectionFrame(-8, 0, 8, 0, 2);
}

void InstHeaderBase::UpdateState()
{
    // The rack's view: closing, quick-loading and stepping are offered.
    for (const int32_t id : {10, 1000, 41, 40}) ShowControl(findControl(id), true);
}

void InstHeaderBase::initialize()
{
    // A second call ends here, before listeners are added and faders set up again.
    if (isInitialised()) return;
    Module::initialize();
    for (const int32_t id : {kEditSwitchId, 10, kMinimiseId, kQuickLoadListId, kSoloId, kMuteId, 300})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    // A bank header adds itself to 40 and 41 in its own initialize, as InstContainerSmall does, so
    // doing it here too would register it twice.
    if (!bankHeader_)
        for (const int32_t id : {40, 41})
            if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    // bankHeader_ is read at this point through the two parameter methods: a bank's faders get 422
    // and 423, an instrument's 411 and 412. Changing the flag later would leave the faders on the
    // earlier parameters.
    for (const auto& [id, parameterId] : {std::pair{kVolumeId, VolumeParameter()}, std::pair{kPanId, PanParameter()}}) {
        ComboFader* fader = nullptr;
        if (AttachControl(fader, id)) fader->SetParameter(parameterId, true);
    }
    ShowControl(findControl(kCpuLabelId), false);
    if (OV::VUX::SwitchControl* minimise = FindSwitch(kMinimiseId)) minimise->setState(1);
    // The meters start hidden to agree with shownMeterGroup_ at -1 and the cached channel count at
    // 0. A slot that reports 0 channels makes ArrangeMeters return at once, so nothing else would
    // hide them.
    for (int32_t group = 0; group < kMeterGroupCount; ++group)
        for (int32_t i = 0; i < kMeterGroupSize[group]; ++i)
            if (auto* meter = dynamic_cast<LevelMeter2*>(findControl(kMeterGroupFirstId[group] + i))) {
                meter->vertical = 1;
                ShowControl(meter, false);
            }
}

// Picks the smallest group that fits the channels: 2 channels show group 0 (ids 200 and 201), 6
// show group 1 (202 to 209), 12 show group 2 (210 to 225), and fewer than 1 hides them all. The
// cached count spares repeated refreshes the new layout.
void InstHeaderBase::ArrangeMeters(int32_t channelCount)
{
    if (channelCount == cachedChannelCount_) return;
    cachedChannelCount_ = channelCount;
    shownMeterGroup_ = channelCount < 1 ? -1 : channelCount <= 2 ? 0 : channelCount <= 8 ? 1 : 2;
    for (int32_t group = 0; group < kMeterGroupCount; ++group)
        for (int32_t i = 0; i < kMeterGroupSize[group]; ++i)
            ShowControl(findControl(kMeterGroupFirstId[group] + i), group == shownMeterGroup_);
    // layoutControls is virtual, so a subclass's own placement runs here too. shownMeterGroup_ is
    // therefore set before this call.
    layoutControls(getSize());
}

void InstHeaderBase::RefreshFromEngine()
{
    // IsRefreshable has to hold before the engine is dereferenced and the slot used, as it demands
    // an engine, an index of at least 0 and a visible header. A hidden header keeps its old values
    // until a later refresh.
    if (!CanRefreshNow() || !IsRefreshable()) return;
    BEngineOperations& engine = *GetEngine();
    const int32_t slot = GetSlot();
    bool solo = false;
    bool mute = false;
    engine.GetSlotSoloMute(slot, solo, mute);
    if (OV::VUX::SwitchControl* control = FindSwitch(kSoloId)) control->setState(solo ? 1 : 0);
    if (OV::VUX::SwitchControl* control = FindSwitch(kMuteId)) control->setState(mute ? 1 : 0);
    // The CPU read-out only while the engine measures the instruments' load.
    ShowControl(findControl(kCpuLabelId), engine.IsProcessTimingOn(true));
    // An unused slot leaves the faders as they stand, while solo, mute and the meter arrangement
    // are refreshed for it as well.
    if (IsSlotUsed())
        for (const int32_t id : {kVolumeId, kPanId})
            if (auto* fader = dynamic_cast<ComboFader*>(findControl(id))) RefreshKnobValue(*fader);
    ArrangeMeters(engine.GetSlotOutputChannelCount(slot));
}

void InstHeaderBase::UpdateMeters()
{
    if (shownMeterGroup_ < 0) return;
    // The array has as many places as the largest group in kMeterGroupSize. A wider group needs a
    // longer array, because the group's size is passed as the number of levels wanted.
    float levels[16] = {};
    const int32_t count = GetEngine()->UpdateSlotLevels(GetSlot(), levels, kMeterGroupSize[shownMeterGroup_]);
    for (int32_t c = 0; c < count; ++c) {
        auto* meter = dynamic_cast<LevelMeter2*>(findControl(kMeterGroupFirstId[shownMeterGroup_] + c));
        if (meter == nullptr) continue;
        // The bar stops at 1.0 but the overload test looks at the raw level: 1.3 gives a target of
        // 1.0 and, if the meter draws overloads, starts its hold count afresh.
        meter->target = std::min(levels[c], 1.0f);
        if (levels[c] >= 1.0f && meter->drawOverload != 0) meter->overloadTicks = meter->overloadHold;
    }
}

bool InstHeaderBase::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick && IsRefreshable()) {
        // RefreshFromEngine shows this label only while the engine measures its load, so its
        // visibility also tells whether parameter 424 needs reading. Comparing first avoids
        // setting the same text on each tick.
        if (OV::VUX::LabelControl* cpu = FindLabel(kCpuLabelId); cpu != nullptr && cpu->isVisible()) {
            const std::string text = ReadParameterText(424) + "%";
            if (cpu->getText() != text) cpu->setText(text);
        }
        UpdateMeters();
        if (bankHeader_) FollowBankEntry();
        if (IsSlotUsed() && inEditor_) setBackgroundColor(kHeaderColour);
    }
    return Module::onEvent(event, record, extra);
}

void InstHeaderBase::RefreshAllSlots()
{
    RefreshFromEngine();
    const ModuleNotification everyone{-1, 0};
    NotifyFormManager(&everyone, false);
}

// Returns true once an event is dealt with, even if it had no effect, and false to leave it to a
// subclass, which is how InstContainerSmall gets 40 and 41. The IsRefreshable test also covers the
// engine reference taken below.
bool InstHeaderBase::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || !IsRefreshable()) return false;
    BEngineOperations& engine = *GetEngine();
    const int32_t slot = GetSlot();
    switch (controlId) {
    case kSoloId:
    case kMuteId: {
        const OV::VUX::SwitchControl* control = FindSwitch(controlId);
        const bool on = control != nullptr && control->getState() != 0;
        if (controlId == kSoloId)
            engine.SetSlotSolo(slot, on);
        else
            engine.SetSlotMute(slot, on);
        RefreshAllSlots();
        return true;
    }
    case kMinimiseId: {
        BProgramContainer* container = GetContainer();
        if (inEditor_ || container == nullptr || !container->IsInUse()) return true;
        // ChooseForm picks the full or the minimised form from this flag, so it has to be flipped
        // before the notification asks for the rebuild.
        container->smallRackUnit = container->smallRackUnit != 0 ? 0 : 1;
        if (container->slotKind == BProgramContainer::kKindInstrument) engine.UpdateSlotState(programIndex_, true, true);
        const ModuleNotification rebuild{-1, 0};
        NotifyFormManager(&rebuild, true);
        return true;
    }
    case 10: CloseInstrument(); return true;
    case kQuickLoadListId:
        if (TessaroFormManager* forms = GetFormManager(); forms != nullptr && !inEditor_) {
            const OV::VUX::Control* list = findControl(kQuickLoadListId);
            // The list opens at the control's lower left corner, converted from form to window
            // coordinates. A bank is addressed by the first program of its slot: with 128 programs
            // per slot, index 300 becomes 2 * 128 = 256.
            OV::GP::Point at{list->getRect().left, list->getRect().bottom};
            formPointToWindow(at);
            if (bankHeader_)
                QuickLoadModule::ShowForSlot(forms, at, slot * BBank::kProgramsPerSlot, QuickLoadModule::kBankSlotMode);
            else
                QuickLoadModule::ShowForSlot(forms, at, programIndex_, QuickLoadModule::kInstrumentSlotMode);
        }
        return true;
    case kPreviousId:
    case kNextId:
        // The bank headers step through their entries instead.
        if (bankHeader_) return false;
        if (TessaroFormManager* forms = GetFormManager()) {
            forms->SetAdjacentInstrumentRequest(programIndex_, controlId == kNextId);
            forms->LoadAdjacentInstrument();
        }
        return true;
    case kVolumeId:
    case kPanId:
        if (data != nullptr) OnFaderEvent(*static_cast<const FaderEventInfo*>(data));
        return true;
    case kContextMenuId: {
        const auto* choice = static_cast<const ButtonMenuChoiceRecord*>(data);
        auto* menu = dynamic_cast<ButtonMenuControl2*>(findControl(kContextMenuId));
        // The menu's own notice sits inside the choice record's trigger. If the record, the notice
        // or the menu is missing, the event is consumed and no command runs.
        if (choice == nullptr || choice->trigger.event == nullptr || menu == nullptr) return true;
        RunContextCommand(
            getEventEntryId(menu->getMenu(), *static_cast<const OV::VUX::MenuPathNoticeRecord*>(choice->trigger.event)));
        return true;
    }
    default: return false;
    }
}

// Fills the menu anew at each click; without clearMenu the two entries would pile up. The ids
// given to addEntry come back through the kContextMenuId case of onControlEvent, which passes them
// to RunContextCommand.
bool InstHeaderBase::OnRightButtonUp(OV::UIA::Point point)
{
    auto* menu = dynamic_cast<ButtonMenuControl2*>(findControl(kContextMenuId));
    TessaroFormManager* forms = GetFormManager();
    if (bankHeader_ || menu == nullptr || forms == nullptr || !IsSlotUsed()) return false;
    EasyPopupMenuControl& entries = menu->getMenu();
    entries.clearMenu();
    entries.addEntry({}, TranslateText("save instrument as..."), "", kSaveAsCommand);
    entries.addEntry({}, TranslateText("instrument options..."), "", kOptionsCommand);
    formPointToWindow(point);
    entries.showAtPoint(point, forms);
    return true;
}

void InstHeaderBase::RunContextCommand(int32_t command)
{
    // Tested again here because the slot may have been emptied since the menu was opened.
    if (!IsSlotUsed()) return;
    if (command == kSaveAsCommand) {
        SaveAs(programIndex_, true, false);
    } else if (command == kOptionsCommand) {
        if (TessaroFormManager* forms = GetFormManager()) forms->ShowInstrumentOptions(programIndex_);
        // The pages wrote to the instrument: this header (its icon) and its panels read it again.
        RefreshFromEngine();
        const ModuleNotification own{programIndex_, 0};
        NotifyFormManager(&own, true);
    }
}

void InstHeaderBase::ShowInstrumentName()
{
    const BProgram* program = GetEngine() != nullptr ? GetEngine()->GetProgram(programIndex_) : nullptr;
    auto* name = dynamic_cast<OV::VUX::TextEditControl*>(findControl(6));
    if (program != nullptr && name != nullptr && name->getText() != program->name) name->setText(program->name);
}

bool InstHeaderBase::OnNameEditEvent(int32_t code)
{
    BProgram* program = GetEngine() != nullptr ? GetEngine()->GetProgram(programIndex_) : nullptr;
    auto* name = dynamic_cast<OV::VUX::TextEditControl*>(findControl(6));
    if (program == nullptr || name == nullptr) return false;
    if (code == OV::VUX::ControlNotice::kValueChanged) {
        if (BEngineOperations* engine = GetEngine()) SetProgramName(*engine->GetOwnerEngine(), programIndex_, name->getText());
        return true;
    }
    // The field is reloaded from the program at both ends of an edit, so text that was typed but
    // not committed gives way to the stored name.
    if (code == OV::VUX::ControlNotice::kGestureBegan || code == OV::VUX::ControlNotice::kGestureEnded) {
        ShowInstrumentName();
        return true;
    }
    return false;
}

void InstHeaderBase::ChooseOutput(int32_t outputId, int32_t slot)
{
    if (outputId == kNewOutputChannelEntry)
        CreateOwnOutputChannel(slot);
    else if (GetEngine() != nullptr)
        GetEngine()->SetProgramOutputChannel(slot, outputId);
}

void InstHeaderBase::OnEditSwitch()
{
    OV::VUX::SwitchControl* edit = FindSwitch(kEditSwitchId);
    if (edit == nullptr || GetEngine() == nullptr) return;
    // The state must be read before setState(0) puts the switch back: on passes this header's
    // program, off passes -1.
    GetEngine()->SetEditedProgram(edit->getState() != 0 ? programIndex_ : -1);
    edit->setState(0);
    const ModuleNotification everyone{-1, 0};
    NotifyFormManager(&everyone, true);
}

void InstHeaderBase::ShowBankEntry(int32_t entryLabelId)
{
    const BProgramContainer* container = GetContainer();
    if (container == nullptr) return;
    // bankEntry_ remembers what the header shows, and FollowBankEntry compares against it. If the
    // engine reports no entry, the label and the name keep their last texts. Entry 4 reads "005",
    // as entries count from 0.
    bankEntry_ = GetEngine()->GetBankEntry(GetSlot());
    if (bankEntry_ < 0) return;
    char number[16];
    std::snprintf(number, sizeof number, "%03d", int(bankEntry_ + 1));
    if (OV::VUX::LabelControl* label = FindLabel(entryLabelId); label != nullptr && label->getText() != number)
        label->setText(number);
    const BProgram* program = container->GetProgram(bankEntry_);
    const std::string name = program != nullptr ? program->name : std::string("-");
    auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(findControl(6));
    if (edit != nullptr && edit->getText() != name) edit->setText(name);
}

// Relies on the tick having checked IsRefreshable, so the engine is there. RefreshFromEngine is
// virtual, and a bank header's version has to call ShowBankEntry to store the new entry; otherwise
// the next raised mark would find the same difference again.
void InstHeaderBase::FollowBankEntry()
{
    BEngineOperations& engine = *GetEngine();
    // The slot's changed mark is raised by whatever changes what it plays;
    // between changes the tick reads nothing more.
    if (!engine.TakeSlotChangedFlag(GetSlot()) || engine.GetBankEntry(GetSlot()) == bankEntry_) return;
    // Keeps the new entry and shows it; the other panels of the slot follow.
    RefreshFromEngine();
    NotifyFormManager(nullptr, true);
}

// Walks away from the current entry, passing over empty ones, and stops at the ends without
// wrapping. With 0, 3 and 7 used and 3 current, 1 leads to 7 and -1 to 0; from 7 a step up changes
// nothing. direction must not be 0, or an empty current entry would keep the loop running for
// ever.
void InstHeaderBase::StepBankEntry(int32_t direction)
{
    const BProgramContainer* container = GetContainer();
    const int32_t current = GetEngine() != nullptr ? GetEngine()->GetBankEntry(GetSlot()) : -1;
    if (container == nullptr || current < 0) return;
    for (int32_t entry = current + direction; entry >= 0 && entry < BBank::kProgramsPerSlot;
         entry += direction) {
        if (container->GetProgram(entry) == nullptr) continue;
        GetEngine()->SetBankEntry(GetSlot(), entry);
        const ModuleNotification own{programIndex_, 1};
        NotifyFormManager(&own, true);
        return;
    }
}

namespace {

// Looks at the whole slot, so in a bank one modified instrument is enough, even if it is not the
// current entry.
bool AnyProgramModified(const BProgramContainer& container)
{
    for (int32_t entry = 0; entry < BBank::kProgramsPerSlot; ++entry)
        if (const BProgram* program = container.GetProgram(entry); program != nullptr && program->modified != 0)
            return true;
    return false;
}

} // namespace

void InstHeaderBase::CloseInstrument()
{
    BEngineOperations* engine = GetEngine();
    BProgramContainer* container = GetContainer();
    if (engine == nullptr || container == nullptr || !container->IsInUse()) return;
    const int32_t slot = GetSlot();
    if (AnyProgramModified(*container)) {
        static constexpr char kQuestion[] = "Save changes to instrument?";
        const int32_t answer = OV::GP::showMessageBox(kQuestion, sizeof kQuestion - 1, OV::GP::kButtonsYesNoCancel,
                                                      OV::GP::kButtonYes, OV::GP::kIconQuestion, nullptr);
        if (answer == OV::GP::kButtonCancel) return;
        // A save that failed or was cancelled keeps the instrument.
        if (answer == OV::GP::kButtonYes && (QuickSaveInstrument(slot, -1) < 0 || AnyProgramModified(*container)))
            return;
    }
    // Editing ends before anything is removed, so the engine is not left with an edited program
    // that is gone. This closes the edited program whichever slot it belongs to.
    if (engine->GetEditedProgram() >= 0) engine->SetEditedProgram(-1);
    engine->ResetSlotSoloMute(slot);
    // False just for a bank header in the editor, where one entry goes and the bank stays. In slot
    // 2 with entry 5 current that is program 2 * 128 + 5 = 261; a reported entry of -1 is taken as
    // entry 0.
    const bool wholeSlot = !(bankHeader_ && inEditor_);
    if (wholeSlot)
        engine->ClearSlot(slot);
    else
        engine->RemoveProgram(slot * BBank::kProgramsPerSlot + std::max(engine->GetBankEntry(slot), 0));
    const ModuleNotification everyone{-1, 0};
    NotifyFormManager(&everyone, true);
    if (!wholeSlot) return;
    // Read after ClearSlot, so the mask shows the rack as it is now. Bit s stands for slot s: with
    // bits 0 and 2 set, program indices 0 and 256 are notified.
    const uint64_t used = engine->GetRack()->GetSlotsInUse();
    for (int32_t s = 0; s < BBank::kSlotCount; ++s)
        if ((used >> s) & 1u) {
            const ModuleNotification entry{s * BBank::kProgramsPerSlot, 0};
            NotifyFormManager(&entry, true);
        }
}
