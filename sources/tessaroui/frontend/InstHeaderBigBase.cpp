/*
 * Runs what a full instrument header and an expanded bank header have in common. A refresh
 * rebuilds the routing menus and selects the slot's current entries; a menu choice goes to the
 * engine and is followed by another refresh, so that the controls show what the engine holds.
 * Toolkit ticks drive the read-outs and lamps, and tickCounter_ keeps the heavier queries to one
 * tick in four. bankHeader_ tells the engine calls whether they concern one program or a bank.
 */
#include "tessaroui/frontend/InstHeaderBigBase.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BVoiceLimit.h"
#include "memory/BPoolString.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "vux/core/src/controls/AlphaNumericalValue.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/LevelMonitorControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "vux/core/src/menus/PopupMenuControl.h"

namespace {

// The routing parameter of a group.
constexpr int32_t kBigBaseGroupOutput = 484;
// Load states of the engine and the lamp states that show them.
constexpr int32_t kBigBaseAllLoaded = 1;
constexpr int32_t kBigBasePartlyLoaded = 2;
constexpr int32_t kBigBaseLoadedLampState = 2;
constexpr int32_t kBigBasePartlyLoadedLampState = 3;
constexpr int32_t kBigBaseBusyLampState = 5;
// Modes of the engine's sample pool update for purge commands 1 to 3.
constexpr int32_t kBigBasePoolModes[] = {2, 4, 5};

} // namespace

InstHeaderBigBase::InstHeaderBigBase() = default;

// The cast gives null for a missing control and for one of another type alike, so callers need a
// single test.
ButtonMenuControl2* InstHeaderBigBase::FindMenu(int32_t id) const
{
    return dynamic_cast<ButtonMenuControl2*>(findControl(id));
}

OV::VUX::LevelMonitorControl* InstHeaderBigBase::FindLamp(int32_t id) const
{
    // A bank header shows every load state on its one lamp.
    if (bankHeader_ && (id == kPartlyLoadedLampId || id == kPurgeLampId)) id = kLoadedLampId;
    return dynamic_cast<OV::VUX::LevelMonitorControl*>(findControl(id));
}

void InstHeaderBigBase::initialize()
{
    // Without this guard a second call would register the header as a listener again.
    if (isInitialised()) return;
    InstHeaderBase::initialize();
    if (OV::VUX::SwitchControl* minimise = FindSwitch(kMinimiseId)) minimise->setState(0);
    for (const int32_t id : {kMidiChannelMenuId, kOutputMenuId, kPurgeMenuId, kMaxVoicesId})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    // The output menu is not filled here but at the first refresh, together with the slot's
    // current choice.
    RefillMidiChannelMenu();
    if (auto* voices = dynamic_cast<OV::VUX::ValueEditControl*>(findControl(kMaxVoicesId))) {
        voices->setMinimum(OV::VUX::AlphaNumericalValue::fromInt(1));
        voices->setMaximum(OV::VUX::AlphaNumericalValue::fromInt(BVoiceLimit::kMaxVoices));
        voices->setPixelStep(0.05f);
    }
    if (ButtonMenuControl2* purge = FindMenu(kPurgeMenuId)) {
        // Built as a temporary menu and then transferred to the button's own. The item ids are the
        // command numbers that RunPurgeCommand receives.
        OV::VUX::PopupMenu commands;
        commands.addItem("reset markers", kResetMarkers);
        commands.addItem("update sample pool", kUpdateSamplePool);
        commands.addSeparator();
        commands.addItem("purge all samples", kPurgeAllSamples);
        commands.addItem("reload all samples", kReloadAllSamples);
        RebuildMenuFromPopupMenu(commands, purge->getMenu());
    }
}

void InstHeaderBigBase::RefillMidiChannelMenu()
{
    ButtonMenuControl2* midi = FindMenu(kMidiChannelMenuId);
    if (midi == nullptr) return;
    OV::VUX::PopupMenu channels;
    FillMidiChannelMenu(channels, false);
    RebuildMenuFromPopupMenu(channels, midi->getMenu());
}

// The menu must be filled before this call, since the entry is looked up by its id. When the id is
// not found, both the current entry and the caption stay as they were.
bool InstHeaderBigBase::SelectMenuEntry(ButtonMenuControl2& button, int32_t id, const std::string& caption)
{
    OV::VUX::DETAIL::MenuPath path;
    if (!findEntryPathById(button.getMenu(), id, path)) return false;
    button.getMenu().setCurrentEntry(button.getMenu().entryAt(path));
    if (button.getText() != caption) button.setText(caption);
    return true;
}

void InstHeaderBigBase::RefreshRoutingMenus()
{
    // The engine is used without a null test; RefreshFromEngine checks IsRefreshable before coming
    // here.
    BEngineOperations& engine = *GetEngine();
    const int32_t slot = GetSlot();
    ButtonMenuControl2* output = FindMenu(kOutputMenuId);
    if (output != nullptr) {
        OV::VUX::PopupMenu outputs;
        FillOutputMenu(outputs, kInstrumentOutputMenu);
        RebuildMenuFromPopupMenu(outputs, output->getMenu());
        const int32_t current = engine.GetSlotOutput(slot);
        const BOutputConfiguration::OutputPartition* partition =
            engine.GetRack()->GetOutputConfiguration().GetPartition(current);
        // The space after the partition's name separates it from a later mark: "Main " becomes
        // "Main + Groups". An output without a partition gets an empty caption.
        SelectMenuEntry(*output, current, partition != nullptr ? partition->name + " " : std::string());
    }
    ButtonMenuControl2* midi = FindMenu(kMidiChannelMenuId);
    if (midi != nullptr) {
        RefillMidiChannelMenu();
        const int32_t channel = engine.GetSlotMidiChannel(slot);
        SelectMenuEntry(*midi, channel, MidiChannelText(channel, false));
    }
    // Must follow the two selections above. They set the plain captions, and the marks are
    // appended to whatever text the buttons have, so without that reset each refresh would
    // lengthen them.
    if (!bankHeader_) MarkGroupRouting(output, midi);
}

void InstHeaderBigBase::MarkGroupRouting(ButtonMenuControl2* output, ButtonMenuControl2* midi)
{
    BEngineOperations& engine = *GetEngine();
    const BProgram* program = engine.GetProgram(programIndex_);
    if (program == nullptr) return;
    const int32_t slotOutput = engine.GetSlotOutput(GetSlot());
    const int32_t slotChannel = engine.GetSlotMidiChannel(GetSlot());
    // A missing menu counts as marked already: its button is then not touched, and the loop can
    // end as soon as the other one is marked.
    bool outputMarked = output == nullptr;
    bool midiMarked = midi == nullptr;
    for (int32_t g = 0; g < program->GetGroupCount() && !(outputMarked && midiMarked); ++g) {
        const BGroup* group = program->GetGroup(g);
        if (group == nullptr) continue;
        // A group with output -1 has no routing of its own to compare. With the slot on output 2
        // and groups on -1, 2 and 5, the third group sets the mark. Outputs from kOutputCount up
        // are passed over too.
        if (!outputMarked && group->output != -1 && group->output < BOutputConfiguration::kOutputCount &&
            group->output != slotOutput) {
            output->setText(output->getText() + "+ Groups");
            outputMarked = true;
        }
        if (!midiMarked && group->midiChannel != -1 && group->midiChannel != slotChannel) {
            // This mark brings its own leading space, while the output caption already ends with
            // one.
            midi->setText(midi->getText() + " + Groups");
            midiMarked = true;
        }
    }
}

void InstHeaderBigBase::RefreshFromEngine()
{
    InstHeaderBase::RefreshFromEngine();
    if (!IsRefreshable()) return;
    RefreshRoutingMenus();
    if (auto* voices = dynamic_cast<OV::VUX::ValueEditControl*>(findControl(kMaxVoicesId))) {
        const int32_t limit = GetEngine()->GetMaxVoices(programIndex_, bankHeader_);
        // A tick can cause a refresh, so the field is left alone while it already shows the
        // engine's limit.
        if (voices->value().toInt() != limit)
            voices->setValue(OV::VUX::AlphaNumericalValue::fromInt(limit), false, 0, nullptr, true);
    }
}

void InstHeaderBigBase::UpdateReadOuts()
{
    BEngineOperations& engine = *GetEngine();
    if (infoViewOn_)
        if (OV::VUX::LevelMonitorControl* lamp = FindLamp(kMidiInLampId))
            lamp->setLevel(engine.TakeMidiActivity(GetSlot()) ? kBigBaseBusyLampState : 0);
    if (OV::VUX::LabelControl* voices = FindLabel(kVoicesLabelId)) {
        const std::string text = std::to_string(engine.GetPlayingVoiceCount(programIndex_, bankHeader_));
        // This runs on ticks, so an unchanged text is not set again.
        if (voices->getText() != text) voices->setText(text);
    }
    // The bank's memory is the sum over all its instruments: counted every fourth tick only.
    if (!bankHeader_ || tickCounter_ == 0)
        if (OV::VUX::LabelControl* memory = FindLabel(kMemoryLabelId)) {
            BPoolString text;
            text.FormatByteSize(double(engine.GetSampleMemoryUsage(programIndex_, bankHeader_)));
            if (memory->getText() != text.c_str()) memory->setText(text.c_str());
        }
}

// A purge flash takes precedence over the load state. Activity sets the countdown to 5 and the
// same tick lowers it to 4; the next three ticks bring 3, 2 and 1 and leave early. From 0 down the
// load state may show again, at the first tick where tickCounter_ is 0.
void InstHeaderBigBase::UpdateLamps()
{
    BEngineOperations& engine = *GetEngine();
    if (engine.TakePurgeActivity(GetSlot())) {
        purgeCountdown_ = kPurgeFlashTicks;
        if (OV::VUX::LevelMonitorControl* lamp = FindLamp(kPurgeLampId)) lamp->setLevel(kBigBaseBusyLampState);
    }
    --purgeCountdown_;
    if (purgeCountdown_ >= 1 || tickCounter_ != 0) return;
    // All lamps go dark before one is lit. On a bank header the three ids lead to the same lamp,
    // so clearing after setting would wipe out the state just shown.
    for (const int32_t id : {kLoadedLampId, kPartlyLoadedLampId, kPurgeLampId})
        if (OV::VUX::LevelMonitorControl* lamp = FindLamp(id)) lamp->setLevel(0);
    // State 1 lights the loaded lamp at level 2, state 2 the partly loaded lamp at level 3, and
    // any other state the purge lamp at level 5. On a bank's single lamp the level is what tells
    // them apart.
    const int32_t state = engine.GetSampleLoadState(programIndex_, bankHeader_);
    if (state == kBigBaseAllLoaded) {
        if (OV::VUX::LevelMonitorControl* lamp = FindLamp(kLoadedLampId)) lamp->setLevel(kBigBaseLoadedLampState);
    } else if (state == kBigBasePartlyLoaded) {
        if (OV::VUX::LevelMonitorControl* lamp = FindLamp(kPartlyLoadedLampId))
            lamp->setLevel(kBigBasePartlyLoadedLampState);
    } else if (OV::VUX::LevelMonitorControl* lamp = FindLamp(kPurgeLampId)) {
        lamp->setLevel(kBigBaseBusyLampState);
    }
}

bool InstHeaderBigBase::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The base's answer is returned whatever happens below, so the tick work does not claim the
    // event.
    const bool handled = InstHeaderBase::onEvent(event, record, extra);
    if (event != OV::VUX::ToolkitEvent::kTick || !IsRefreshable() || !IsSlotUsed()) return handled;
    UpdateReadOuts();
    UpdateLamps();
    // Advanced after both updates, so that they see the same value. The counter runs 0, 1, 2, 3,
    // 0, which puts the first memory count and load state on the first tick.
    tickCounter_ = (tickCounter_ + 1) % 4;
    // A changed group output can add or remove the "+ Groups" mark, and that is worked out in a
    // refresh. The call is virtual, so a derived header refreshes its own controls too.
    if (infoViewOn_ && GetEngine()->IsParameterChanged(programIndex_, kBigBaseGroupOutput)) RefreshFromEngine();
    return handled;
}

// The chosen entry's path lies in the toolkit event nested inside the button's record. A missing
// record or event gives -1, which callers must expect.
int32_t InstHeaderBigBase::ChosenEntryId(ButtonMenuControl2& button, void* data) const
{
    const auto* choice = static_cast<const ButtonMenuChoiceRecord*>(data);
    if (choice == nullptr || choice->trigger.event == nullptr) return -1;
    return getEventEntryId(button.getMenu(), *static_cast<const OV::VUX::MenuPathNoticeRecord*>(choice->trigger.event));
}

void InstHeaderBigBase::RunPurgeCommand(int32_t command)
{
    BEngineOperations& engine = *GetEngine();
    // One instrument by its program index, a bank as its whole slot.
    const int32_t index = bankHeader_ ? GetSlot() : programIndex_;
    const bool byProgram = !bankHeader_;
    if (command == kResetMarkers) {
        engine.ResetSampleMarkers(index, byProgram);
    } else if (command >= kUpdateSamplePool && command <= kReloadAllSamples) {
        // The command less 1 picks the mode: purge all samples (2) reads index 1, which is mode 4.
        // The range test keeps the index within the three entries and also drops the -1 of a
        // failed lookup.
        engine.UpdateSamplePool(index, byProgram, kBigBasePoolModes[command - kUpdateSamplePool], 0, nullptr);
    }
}

bool InstHeaderBigBase::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (InstHeaderBase::onControlEvent(controlId, code, data)) return true;
    if (!IsRefreshable()) return false;
    BEngineOperations& engine = *GetEngine();
    // Handled ahead of the kValueChanged filter, which would discard the opening notice.
    if (controlId == kMidiChannelMenuId && code == ButtonMenuControl2::kOpeningNotice) {
        RefillMidiChannelMenu();
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    const ModuleNotification own{programIndex_, 1};
    switch (controlId) {
    case kMidiChannelMenuId:
    case kOutputMenuId:
    case kPurgeMenuId: {
        ButtonMenuControl2* menu = FindMenu(controlId);
        const int32_t id = menu != nullptr ? ChosenEntryId(*menu, data) : -1;
        // A failed lookup gives -1, which must not be set as a channel. RunPurgeCommand drops it
        // by its own range test.
        if (controlId == kMidiChannelMenuId && id >= 0) engine.SetSlotMidiChannel(GetSlot(), id);
        if (controlId == kOutputMenuId) ChooseOutput(id, GetSlot());
        if (controlId == kPurgeMenuId) RunPurgeCommand(id);
        RefreshFromEngine();
        NotifyFormManager(&own, false);
        return true;
    }
    case kMaxVoicesId:
        if (const auto* voices = dynamic_cast<OV::VUX::ValueEditControl*>(findControl(kMaxVoicesId)))
            engine.SetMaxVoices(programIndex_, bankHeader_, voices->value().toInt());
        // Should the engine keep another limit than the one entered, this puts the engine's number
        // into the field.
        RefreshFromEngine();
        return true;
    default: return false;
    }
}
