/*
 * Shows the engine's output channels as a scrolling row of strips and turns changes on their
 * controls into edits of the output configuration. The row compares itself with the configuration,
 * recreates its strips when their structure differs, then lays them out and refreshes them. A
 * strip keeps just its channel number and looks its output up again on each use, so the engine
 * remains the source of names, levels and routing. Ticks drive the meters, while edits to names,
 * inserts and routing also notify the other forms. Insert selection lives in the owning section,
 * which strips reach through their row.
 */
#include "tessaroui/frontend/OutputStrip.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BHostTransport.h"
#include "engine/editing/OutputChannelEdits.h"
#include "engine/parameters/EffectTypeMenuLists.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/dialogs/OutputDialog.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/OutputSection.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/LevelMeter3.h"
#include "tessaroui/widgets/ModuleTypeMenus.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "uia/WindowProperties.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// Null without an engine or a rack; callers then show or change nothing. The pointer is fetched
// anew for each use and not stored.
const BOutputConfiguration* stripOutputs(const Module& module)
{
    BEngineOperations* engine = module.GetEngine();
    const BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    return rack != nullptr ? &rack->GetOutputConfiguration() : nullptr;
}

// The engine the output edits work on; null without one.
BEngine* stripEngine(const Module& module)
{
    BEngineOperations* engine = module.GetEngine();
    return engine != nullptr ? engine->GetOwnerEngine() : nullptr;
}

// Indexed by the category number from the effect list, so the order here matters; a number outside
// the table is labelled "Effects".
constexpr const char* kStripCategoryNames[] = {"Dynamics", "Amps", "Stomps", "Delay",
                                               "Reverb", "Modulation", "Utilities"};

} // namespace

// The strip learns its channel as soon as its form exists, because OutputChannel::initialize looks
// up that channel to decide on the selection frame.
OV::VUX::Form* OutputChannelSubFormCtrl::createForm()
{
    OV::VUX::Form* form = OV::VUX::SubFormControl::createForm();
    if (auto* strip = dynamic_cast<OutputChannel*>(form)) strip->SetChannel(channel_);
    return form;
}

// Null while there is no sub-form or when it is of another type, so callers test the result.
OutputChannel* OutputChannelSubFormCtrl::GetStrip() const
{
    return dynamic_cast<OutputChannel*>(getSubForm());
}

void Outputs::initialize()
{
    if (isInitialised()) return;
    OV::VUX::ScrollableForm::initialize();
    setBackgroundColor(0xff1a1a1a);
    setHorizontalBarColor(0xff1a1a1a);
    // The horizontal bar always, the vertical one never.
    setHorizontalScrollBarMode(2);
    setVerticalScrollBarMode(0);
    setBaseSize({0, 0});
}

// Meters and the device check run on the tick; each event, ticks included, is then passed on to
// the base class.
bool Outputs::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick) {
        for (OutputChannelSubFormCtrl* host : strips_)
            if (host != nullptr)
                if (OutputChannel* strip = host->GetStrip()) strip->UpdateMeters();
        // Another device has other outputs: the strips show which they reach.
        if (const int32_t devices = section_ != nullptr ? section_->DeviceOutputCount() : 0; devices != shownDevices_) {
            // Stored before the refresh, so one device change causes one refresh and not one on
            // each tick.
            shownDevices_ = devices;
            RefreshStrips();
        }
        // The stand-alone program needs no re-open message; it is shown once at most.
        if (channelDeleted) {
            channelDeleted = false;
            messageShown = true;
        }
    }
    return OV::VUX::ScrollableForm::onEvent(event, record, extra);
}

// Accepts any number, and gives null for one out of range or without a strip, which lets callers
// loop up to kStripCount unchecked.
OutputChannel* Outputs::GetStrip(int32_t output) const
{
    return output >= 0 && output < kStripCount && strips_[output] != nullptr ? strips_[output]->GetStrip() : nullptr;
}

// Recreates the strips only when their structure no longer fits, for example when the insert slots
// were switched on or off or a channel changed width. A new name, level or routing needs just the
// refresh at the end, which runs either way.
void Outputs::RebuildStrips()
{
    if (section_ == nullptr) return;
    const BOutputConfiguration* outputs = stripOutputs(*section_);
    if (outputs == nullptr) return;
    const bool inserts = section_->InsertsVisible();
    bool rebuild = false;
    if (OutputChannel* first = GetStrip(0)) rebuild = first->HasInsertSlots() != inserts;
    const int32_t used = outputs->GetUsedOutputCount();
    for (int32_t o = 0; o < kStripCount && !rebuild; ++o) {
        // Numbers past the used outputs expect 0 meters, so a leftover strip is noticed: after
        // going from three stereo outputs to two, strip 2 still shows 2 against 0.
        const int32_t count = o < used ? outputs->partitions[o].numChannels : 0;
        OutputChannel* strip = GetStrip(o);
        const int32_t shown = strip != nullptr ? strip->VisibleMeterCount() : 0;
        rebuild = shown != count || (strip != nullptr && strip->IsAux() != outputs->partitions[o].IsAux());
    }
    if (rebuild) {
        deleteAllControls();
        // The array does not own the controls; once they are deleted its pointers would dangle,
        // and GetStrip would follow them.
        std::fill(std::begin(strips_), std::end(strips_), nullptr);
        ModuleHost* host = section_->GetHost();
        if (host != nullptr) host->BeginModuleCreation();
        for (int32_t o = 0; o < used; ++o) {
            const BOutputConfiguration::OutputPartition& output = outputs->partitions[o];
            auto* control = new OutputChannelSubFormCtrl(o);
            control->setId(o);
            control->setFormTypeName(OutputChannel::kTypeName);
            // The form decides whether a strip has insert slots; HasInsertSlots later finds out by
            // looking for the first slot menu.
            control->setFormId(output.IsAux() ? (inserts ? kAuxInsertsForm : kAuxForm)
                                              : (inserts ? kRegularInsertsForm : kRegularForm));
            // Provisional size; LayoutStrips sets the real rectangle from the meters and the
            // form's height.
            control->setRect({0, 0, 112, 240});
            addControl(control);
            strips_[o] = control;
            if (OutputChannel* strip = control->GetStrip()) {
                // Through its area a strip reaches the section for the device output count and the
                // insert selection; without one it counts 0 device outputs.
                strip->SetOwnerArea(this);
                if (strip->GetHost() == nullptr) strip->SetHost(host);
            }
        }
        if (host != nullptr) host->EndModuleCreation();
    }
    LayoutStrips();
    RefreshStrips();
}

// Places the strips from left to right, each as wide as its visible meters need, and sizes the
// scrolled area to the total width and the tallest strip.
void Outputs::LayoutStrips()
{
    int32_t x = 0;
    int32_t tallest = 0;
    for (OutputChannelSubFormCtrl* host : strips_) {
        OutputChannel* strip = host != nullptr ? host->GetStrip() : nullptr;
        if (strip == nullptr) continue;
        const int32_t meters = std::max(strip->VisibleMeterCount(), 1);
        // Meter ids are consecutive, so the last visible one is found by adding to the first id. A
        // right edge at 100 asks for 112, unless the minimum width is larger.
        const OV::VUX::Control* last = strip->findControl(OutputChannel::kFirstMeterId + meters - 1);
        // The name, fader and slots need their width on narrow channels.
        const int32_t width =
            std::max(last != nullptr ? last->getRect().right + 12 : kMinimumStripWidth, kMinimumStripWidth);
        const int32_t height = strip->getSize().height;
        host->setRect({x, 0, x + width, height});
        if (strip->HasSelectionFrame()) strip->PlaceSelectionFrame(0, 0, width, height, 1);
        x += width;
        tallest = std::max(tallest, height);
    }
    contentWidth_ = x;
    setBaseSize({x, tallest});
}

void Outputs::RefreshStrips()
{
    for (OutputChannelSubFormCtrl* host : strips_)
        if (host != nullptr)
            if (OutputChannel* strip = host->GetStrip()) strip->RefreshFromEngine();
}

// Returns the lowest channel whose frame is shown, or -1 if none is.
int32_t Outputs::MarkedChannel() const
{
    for (int32_t o = 0; o < kStripCount; ++o)
        if (OutputChannel* strip = GetStrip(o); strip != nullptr && strip->IsSelectionFrameShown()) return o;
    return -1;
}

// Keeps at most one frame shown. A number without a strip, such as -1, or a strip without a frame
// leaves nothing marked, because the frames of the others are still taken away.
void Outputs::MarkStrip(int32_t output)
{
    OutputChannel* marked = GetStrip(output);
    if (marked != nullptr && marked->HasSelectionFrame()) marked->SetSelectionFrame(true);
    for (int32_t o = 0; o < kStripCount; ++o)
        if (OutputChannel* strip = GetStrip(o); strip != nullptr && strip != marked && strip->HasSelectionFrame())
            strip->SetSelectionFrame(false);
}

// --- One strip.

float OutputChannel::PositionOfLevel(float level)
{
    // Cube-root scale whose factor is the cube root of 1/4, so level 4 lands on 1.0, level 1 on
    // about 0.63 and level 0 on 0. Negative levels are raised to 0 first.
    return std::cbrt(std::max(level, 0.0f)) * 0.6299605249474365f;
}

// The unit is added only from kChannelsShowingUnit channels up, where the strip is wide enough for
// it.
std::string OutputChannel::FormatLevel(float level, int32_t channels)
{
    const char* suffix = channels >= kChannelsShowingUnit ? " dB" : "";
    char text[32];
    // Keeps the logarithm away from zero and negative levels, which read "-oo".
    if (level >= 0.000001f)
        std::snprintf(text, sizeof text, "%+4.1f%s", std::log(double(level)) * 8.65617024533378, suffix);
    else
        std::snprintf(text, sizeof text, "-oo%s", suffix);
    return text;
}

// Asks the loaded form and not the section's setting, which lets RebuildStrips detect that the two
// have drifted apart.
bool OutputChannel::HasInsertSlots() const
{
    return findControl(kSlotMenuIds[0]) != nullptr;
}

bool OutputChannel::IsAux() const
{
    const BOutputConfiguration* outputs = stripOutputs(*this);
    const BOutputConfiguration::OutputPartition* output = outputs != nullptr ? outputs->GetPartition(channel_) : nullptr;
    return output != nullptr && output->IsAux();
}

// Counts the unbroken run of visible meters from the first one; a hidden or absent meter ends it.
int32_t OutputChannel::VisibleMeterCount() const
{
    int32_t count = 0;
    while (count < kMeterCount) {
        const OV::VUX::Control* meter = findControl(kFirstMeterId + count);
        if (meter == nullptr || !meter->isVisible()) break;
        ++count;
    }
    return count;
}

// Binds the controls of whichever form was loaded. Controls a form may lack, such as the insert
// slots, are used only if attaching them succeeds.
void OutputChannel::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    for (int32_t i = 0; i < kMeterCount; ++i)
        if (auto* meter = dynamic_cast<LevelMeter3*>(findControl(kFirstMeterId + i))) {
            meters_[i] = meter;
            meter->vertical = 1;
            // Meters start hidden; RefreshFromEngine shows as many as the output has channels.
            meter->setVisible(false);
            meter->setEnabled(false);
        }
    for (int32_t s = 0; s < 4; ++s) {
        OV::VUX::SwitchControl* button = nullptr;
        ButtonMenuControlWrapper* menu = nullptr;
        AttachControl(button, kSlotButtonIds[s]);
        if (AttachControl(menu, kSlotMenuIds[s])) fillSlotMenu(*menu);
    }
    if (AttachControl(fader_, kFaderId)) fader_->SetDefaultValue(kUnityPosition);
    OV::VUX::TextEditControl* name = nullptr;
    OV::VUX::SwitchControl* routing = nullptr;
    AttachControl(name, kNameId);
    AttachControl(routing, kRoutingId);
    const BOutputConfiguration* outputs = stripOutputs(*this);
    const BOutputConfiguration::OutputPartition* output = outputs != nullptr ? outputs->GetPartition(channel_) : nullptr;
    // An output that cannot be found is treated as a regular one and gets the selection frame as
    // well.
    if (output == nullptr || !output->IsAux()) {
        EnableSelectionFrame(true);
        SetHighlightVariant(false);
    }
}

// Builds the effect menu with one sub-menu per category, made when its first available effect
// turns up. A category with no available effect therefore has no entry.
void OutputChannel::fillSlotMenu(ButtonMenuControlWrapper& menu)
{
    OV::VUX::PopupMenu& popup = menu.GetPopupMenu();
    popup.clear();
    popup.addItem("Empty", "", kClearSlotEntry);
    popup.addSeparator();
    std::map<int32_t, OV::VUX::PopupMenu*> categories;
    for (const auto& [category, type] : GetEffectTypeMenuList(EffectChainKind::MasterInsert)) {
        if (!IsModuleTypeAvailable(type)) continue;
        auto found = categories.find(category);
        if (found == categories.end()) {
            const int32_t count = int32_t(std::size(kStripCategoryNames));
            const char* label = category >= 0 && category < count ? kStripCategoryNames[category] : "Effects";
            const int32_t index = popup.addItem(label, "", 0);
            auto sub = std::make_unique<OV::VUX::PopupMenu>();
            sub->setId(popup.getId());
            // The map borrows the pointer; ownership passes to `popup` on the next line, and the
            // sub-menu can still be filled through the map afterwards.
            found = categories.emplace(category, sub.get()).first;
            popup.setSubMenu(index, std::move(sub));
        }
        // Puts the effect type in bits 8 to 15, where ApplySlotChoice reads it back: type 5
        // becomes 0x40500, whose low byte is 0.
        const int32_t code = 0x40000 | (type & 0xff) << 8;
        const char* name = GetModuleTypeName(code, false);
        found->second->addItem(PadShortText(name != nullptr ? name : "?"), name != nullptr ? name : "?", code);
    }
}

// Brings the whole strip in line with its output: name, meters, fader, level text, inserts and
// routing. Does nothing while refreshing is barred or the output is missing.
void OutputChannel::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    const BOutputConfiguration* outputs = stripOutputs(*this);
    const BOutputConfiguration::OutputPartition* output = outputs != nullptr ? outputs->GetPartition(channel_) : nullptr;
    if (output == nullptr) return;
    OV::VUX::TextEditControl* name = nullptr;
    // Written only if it differs, so an unchanged name leaves the edit control untouched.
    if (GetSwitchControl(name, kNameId) && name->getText() != output->name) name->setText(output->name);
    // Position of this output's first audio channel in `channelMap`; meter i stands for audio
    // channel first + i.
    const int32_t first = outputs->FirstChannelOf(channel_);
    auto* owner = area_ != nullptr ? area_->GetOwner() : nullptr;
    const int32_t devices = owner != nullptr ? owner->DeviceOutputCount() : 0;
    for (int32_t i = 0; i < kMeterCount; ++i) {
        auto* meter = dynamic_cast<LevelMeter3*>(findControl(kFirstMeterId + i));
        if (meter == nullptr) continue;
        const bool shown = i < output->numChannels;
        const int32_t audio = first + i;
        // Only a mapping inside the table and the device counts as connected.
        const int32_t device = audio >= 0 && audio < BOutputConfiguration::kOutputCount ? outputs->channelMap[audio]
                                                                                         : kNoDeviceOutput;
        // Style 0 marks a visible meter whose channel reaches no output of the device. With two
        // device outputs, a mapping to 1 gives style 1 and a mapping to 3 gives style 0.
        meter->SetStyle(!shown || (device >= 0 && device < devices) ? 1 : 0);
        meter->setVisible(shown);
        meter->setEnabled(shown);
    }
    if (fader_ != nullptr) fader_->SetValue(PositionOfLevel(output->volume));
    UpdateLevelText();
    UpdateInsertSlots();
    OV::VUX::SwitchControl* routing = nullptr;
    if (GetSwitchControl(routing, kRoutingId)) routing->setText(FormatOutputRouting(channel_));
}

// Also called alone from the fader's event, where a full refresh would be more than a level change
// needs.
void OutputChannel::UpdateLevelText()
{
    const BOutputConfiguration* outputs = stripOutputs(*this);
    const BOutputConfiguration::OutputPartition* output = outputs != nullptr ? outputs->GetPartition(channel_) : nullptr;
    if (output == nullptr) return;
    OV::VUX::LabelControl* label = nullptr;
    if (GetSwitchControl(label, kLevelTextId)) label->setText(FormatLevel(output->volume, output->numChannels));
    // The fader's hint has room for the unit on any strip.
    if (fader_ != nullptr) fader_->SetValueText(FormatLevel(output->volume, kChannelsShowingUnit).c_str());
}

// Brings the slot buttons and menus up to date with the output's effects; forms without insert
// slots are left early.
void OutputChannel::UpdateInsertSlots()
{
    BEngineOperations* engine = GetEngine();
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    BOutputConfiguration::OutputPartition* output =
        rack != nullptr ? rack->GetOutputConfiguration().GetPartition(channel_) : nullptr;
    if (output == nullptr || !HasInsertSlots()) return;
    auto* owner = area_ != nullptr ? area_->GetOwner() : nullptr;
    for (int32_t s = 0; s < 4; ++s) {
        const BParFX* effect = output->GetEffect(s);
        const bool occupied = effect != nullptr && effect->effectType != BParFX::kNone;
        OV::VUX::SwitchControl* button = nullptr;
        if (!GetSwitchControl(button, kSlotButtonIds[s])) continue;
        const char* name =
            occupied ? GetModuleTypeName(0x40000 | (effect->effectType & 0xff) << 8, true) : nullptr;
        button->setText(name != nullptr ? name : "");
        // Channel and slot are packed as channel * 256 + slot, so slot 1 of channel 2 is 513.
        // SelectInsertSlot must pack them the same way.
        const bool selected = owner != nullptr && owner->insertEditor != 0 &&
                              owner->InsertSelection() == (channel_ << 8 | s);
        // An empty slot is never lit, even while it is the selected one with the editor open.
        button->setState(occupied && selected ? 1 : 0);
        ButtonMenuControlWrapper* menu = nullptr;
        if (GetSwitchControl(menu, kSlotMenuIds[s])) menu->setText(occupied ? "..." : "+");
    }
}

// Runs on each tick of the row, so it uses the meter pointers stored by initialize and does not
// search for the controls again.
void OutputChannel::UpdateMeters()
{
    BEngineOperations* engine = GetEngine();
    const BOutputConfiguration* outputs = stripOutputs(*this);
    const BOutputConfiguration::OutputPartition* output = outputs != nullptr ? outputs->GetPartition(channel_) : nullptr;
    if (engine == nullptr || output == nullptr) return;
    const int32_t first = outputs->FirstChannelOf(channel_);
    BHostTransport& transport = engine->HostTransport();
    for (int32_t i = 0; i < std::min<int32_t>(output->numChannels, kMeterCount); ++i) {
        const int32_t audio = first + i;
        if (audio >= BOutputConfiguration::kOutputCount) break;
        if (LevelMeter3* meter = meters_[i]) {
            meter->target = transport.ReadOutputChannelMeter(audio);
            meter->tick();
        }
    }
}

// Choosing another slot opens the insert editor; choosing the same slot again toggles it. For slot
// 2 of channel 1, which is 258, three clicks in a row open, close and reopen it.
void OutputChannel::SelectInsertSlot(int32_t slot)
{
    auto* owner = area_ != nullptr ? area_->GetOwner() : nullptr;
    if (owner == nullptr) return;
    const int32_t selection = channel_ << 8 | slot;
    // Has to come before SetInsertSelection, since it compares with the previous selection.
    owner->insertEditor = owner->InsertSelection() != selection ? 1 : (owner->insertEditor != 0 ? 0 : 1);
    owner->SetInsertSelection(selection);
    const ModuleNotification all{-1, 0};
    NotifyFormManager(&all, true);
    owner->RefreshFromEngine();
}

// Takes the id of a menu entry. The clear entry is tested first, so its value is never taken apart
// as an effect; any other negative value returns without an edit or a notification.
void OutputChannel::ApplySlotChoice(int32_t slot, int32_t value)
{
    BEngine* engine = stripEngine(*this);
    if (engine == nullptr) return;
    if (value == kClearSlotEntry)
        SetOutputInsert(*engine, channel_, slot, BParFX::kNone, 0);
    else if (value >= 0)
        SetOutputInsert(*engine, channel_, slot, (value >> 8) & 0xff, value & 0xff);
    else
        return;
    UpdateInsertSlots();
    const ModuleNotification all{-1, 0};
    NotifyFormManager(&all, true);
}

// The engine is marked busy for as long as the dialog runs. There must be no return between the
// two SetEngineBusy calls, or the mark would stay set.
void OutputChannel::OpenOutputConfiguration()
{
    BEngine* engine = stripEngine(*this);
    auto* owner = area_ != nullptr ? area_->GetOwner() : nullptr;
    if (engine == nullptr || owner == nullptr) return;
    FaceOf(engine)->SetEngineBusy(true);
    // A runner that has been set takes the place of the dialog; the notification below follows in
    // both cases.
    if (OutputModule::channelDialogRunner) {
        OutputModule::channelDialogRunner(*engine, channel_);
    } else {
        OutputDialog dialog(getResourceManager(), *engine, channel_, owner->DeviceOutputCount());
        if (dialog.IsReady()) {
            OV::UIA::WindowProperties properties;
            properties.setTitle(OutputDialog::kTitle);
            RunDialogModalCounted(dialog, properties);
        }
    }
    // The strips may be rebuilt: not while this one's control is telling.
    const ModuleNotification all{-1, 0};
    NotifyFormManager(&all, true);
    FaceOf(engine)->SetEngineBusy(false);
}

// Returns true for a control it has dealt with and false for anything else, including notices
// other than a changed value.
bool OutputChannel::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    BEngine* engine = stripEngine(*this);
    if (engine == nullptr) return false;
    if (controlId == kFaderId && fader_ != nullptr) {
        // The fader position is turned back into a level before it is stored. A fader move updates
        // just this strip's text and sends no notification, unlike a new name.
        SetOutputLevel(*engine, channel_, LevelOfPosition(fader_->GetValue()));
        UpdateLevelText();
        return true;
    }
    if (controlId == kNameId) {
        OV::VUX::TextEditControl* name = nullptr;
        if (GetSwitchControl(name, kNameId)) SetOutputName(*engine, channel_, name->getText());
        const ModuleNotification all{-1, 0};
        NotifyFormManager(&all, true);
        return true;
    }
    if (controlId == kRoutingId) {
        OpenOutputConfiguration();
        return true;
    }
    for (int32_t s = 0; s < 4; ++s) {
        if (controlId == kSlotButtonIds[s]) {
            SelectInsertSlot(s);
            return true;
        }
        if (controlId == kSlotMenuIds[s]) {
            ButtonMenuControlWrapper* menu = nullptr;
            // The event belongs to this strip even if the menu is missing or nothing was chosen,
            // so it is reported as handled without an edit.
            if (!GetSwitchControl(menu, controlId)) return true;
            if (const OV::VUX::PopupMenu::Item* item = menu->ChosenItem()) ApplySlotChoice(s, static_cast<int32_t>(item->id));
            return true;
        }
    }
    return false;
}
