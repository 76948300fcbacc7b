/*
 * Runs the edit panel of the convolution effect on top of the generic send effect panel. Control
 * events write parameters or pick another impulse file, and RefreshFromEngine() then reads the
 * effect slot back into labels, menus, lamp and waveform pane. The knobs for size and the two
 * filters serve two pages, late and early reflections, by being bound to other parameters.
 * Impulses arrive from the step buttons or from a drop of files or browser rows. Builds finish on
 * their own time, so the tick compares the engine's status with the one last shown and refreshes
 * on a difference.
 */
#include "tessaroui/editor/IRCModule.h"

#include "engine/editing/EffectSlotHelpers.h"
#include "engine/face/BEngineOperations.h"
#include "engine/parameters/EngineQueries.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BSampleInfo.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/patch/SamplePoolLoader.h"
#include "memory/BPoolString.h"
#include "tessaroui/editor/IRWaveFormForm.h"
#include "tessaroui/editor/SendEffectLayout.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "uia/DragDropSupport.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int32_t kConvolutionType = 45;

// Knobs 30, 12 and 3 are also the first column of kPageKnobs, where ShowReflectionPage() rebinds
// them; an id changed here has to change there as well.
constexpr SendEffectLayout kConvolutionLayout = {
    .stem = "IRCModule", .effectType = kConvolutionType,
    .knobs = {{14, "s"}, {30, "q"}, {12, "p"}, {3, "p"}}, .switches = {51, 21, 36}, .frameLabels = {18, 20},
    .returnKnob = 48};

// The size, low-pass and high-pass knobs and their (late, early) parameters.
constexpr int32_t kPageKnobs[][3] = {{30, 406, 403}, {12, 407, 404}, {3, 408, 405}};

// The S.Rate menu's resampling factors; -1 is "auto".
constexpr float kRateFactors[] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 6.0f, 8.0f, -1.0f};
// These counts double as the ids of the menu entries, so kDisableCompensationValue must not equal
// one of them.
constexpr int32_t kLatencySamples[] = {0, 64, 128, 256, 512, 1024};

constexpr int32_t kRateParameter = 654;
constexpr int32_t kPreserveLengthParameter = 656;
constexpr int32_t kLatencyParameter = 655;
constexpr int32_t kCompensationOffParameter = 651;

// The browser's kinds of sample rows.
constexpr uint16_t kFirstSampleKind = 2;
// Inclusive: droppedImpulse() accepts kinds 2 to 8.
constexpr uint16_t kLastSampleKind = 8;
// The name's hint shows this far above the label.
constexpr int32_t kHintRise = 16;

// Both marks are nonzero, so the code compares a mark with kChecked instead of testing it as a
// boolean.
constexpr int32_t kChecked = 1;
constexpr int32_t kUnchecked = 2;

// The entry's place in the menu, -1 when no entry carries the id.
int32_t indexOfId(const OV::VUX::PopupMenu& menu, int64_t id)
{
    // Separators are passed over whatever id they carry, so a lookup cannot land on one. The first
    // match wins, which is why ids have to be unique within a menu.
    for (int32_t i = 0; i < menu.itemCount(); ++i)
        if (!menu.getItem(i)->isSeparator && menu.getItem(i)->id == id) return i;
    return -1;
}

// The menu with its entries taken out for a rebuild; null without the menu
// or an engine to ask the rate.
ButtonMenuControlWrapper* emptiedMenu(IRCModule& panel, int32_t id)
{
    // Both checks come before the clearing: without an engine the old entries stay in place
    // instead of leaving an empty menu.
    auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(panel.findControl(id));
    if (menu == nullptr || panel.GetEngine() == nullptr) return nullptr;
    menu->GetPopupMenu().clear();
    return menu;
}

OV::VUX::Form* makeIRCModule()
{
    return new IRCModule();
}

} // namespace

void RegisterConvolutionPanelType()
{
    OV::VUX::registerFormType(kConvolutionLayout.stem, &makeIRCModule);
    RegisterImpulseWaveformTypes();
}

IRCModule::IRCModule() : SendEffectModule(kConvolutionLayout, true) {}

void IRCModule::initialize()
{
    if (isInitialised()) return;
    OV::VUX::SwitchControl* button = nullptr;
    // Only the attaching counts here. `button` and `menu` are overwritten on each turn, and the
    // handlers look the controls up again by id.
    for (int32_t id : {kEarlySwitchId, kLateSwitchId, kPreviousImpulseId, kNextImpulseId})
        AttachControl(button, id);
    ButtonMenuControlWrapper* menu = nullptr;
    for (int32_t id : {kRateMenuId, kLatencyMenuId})
        if (AttachControl(menu, id)) menu->SetCaptionFollowsSelection(false);
    // Every new panel starts on the late page, as the table binds the knobs.
    ShowReflectionPage(false);
    ShowControl(kUnusedLabelId, false);
    SendEffectModule::initialize();
    refreshStatusLamp();
}

// Rebinds the three shared knobs and sets both page switches; knob 30, for example, goes to
// parameter 403 on the early page and 406 on the late one. It does not refresh the panel, so a
// caller on a live panel follows it with RefreshFromEngine() to show the other page's values.
void IRCModule::ShowReflectionPage(bool early)
{
    earlyPage_ = early;
    ComboKnob* knob = nullptr;
    for (const auto& page : kPageKnobs)
        if (GetSwitchControl(knob, page[0])) knob->SetParameter(early ? page[2] : page[1], true);
    OV::VUX::SwitchControl* button = nullptr;
    if (GetSwitchControl(button, kEarlySwitchId)) button->setState(early ? 1 : 0);
    if (GetSwitchControl(button, kLateSwitchId)) button->setState(early ? 0 : 1);
}

// The order matters: the rebuilds leave every menu entry unchecked, so updateMenuChecks() has to
// come after both. refreshStatusLamp() also records the status that the tick compares against.
void IRCModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    SendEffectModule::RefreshFromEngine();
    const BParFX* slot = GetEffectParameters();
    // The `irc` parameters are read only once the slot is known to hold this effect; the helpers
    // called below rely on this check.
    if (slot == nullptr || !ShowsSlot(*slot)) return;
    refreshImpulseInfo();
    rebuildRateMenu();
    rebuildLatencyMenu();
    updateMenuChecks();
    refreshStatusLamp();
    if (IRWaveFormForm* pane = GetWaveformPane()) {
        // The pane gets the envelope on each refresh, so edits made elsewhere reach its handles
        // too.
        pane->ShowEnvelope(slot->irc.envelopePositions, slot->irc.envelopeLevels, slot->irc.option653);
        pane->UpdateWaveform();
    }
}

// Looked up on demand and then kept. It returns null while the host has no pane, so callers have
// to test the result, and a later call tries again.
IRWaveFormForm* IRCModule::GetWaveformPane()
{
    // The host makes the pane once it is attached, after the panel's initialisation.
    if (pane_ == nullptr)
        if (auto* host = dynamic_cast<IRWaveFormSubFormCtrl*>(findControl(kWaveformPaneId));
            host != nullptr && host->GetPane() != nullptr) {
            host->RestorePlacedRect();
            pane_ = host->GetPane();
            pane_->SetOwner(this);
        }
    return pane_;
}

void IRCModule::refreshStatusLamp()
{
    BEngineOperations* engine = GetEngine();
    // Without an engine or a selected program the status counts as none, which hides the lamp.
    const ImpulseStatus status = engine != nullptr && GetProgramIndex() >= 0
                                     ? GetImpulseStatus(*engine->GetOwnerEngine(), GetProgramIndex(), GetSlotIndex(),
                                                        GetLocationKind())
                                     : ImpulseStatus::kNone;
    ShowControl(kStatusLabelId, status != ImpulseStatus::kNone);
    // Only a failure gets its own colour; any other status that is shown uses the loaded colour.
    if (auto* lamp = dynamic_cast<OV::VUX::LabelControl*>(findControl(kStatusLabelId)))
        lamp->setBackgroundColor(status == ImpulseStatus::kFailed ? kFailedLampColour : kLoadedLampColour);
    shownStatus_ = status;
}

// Expects a slot that holds this effect and does not check it: RefreshFromEngine() has done so
// before the call.
void IRCModule::refreshImpulseInfo()
{
    const BParFX* slot = GetEffectParameters();
    const BPath& path = slot->irc.impulseResponse;
    ShowControl(kDropHintId, path.IsEmpty());
    if (path.IsEmpty()) {
        for (int32_t id : {kNameLabelId, kLengthLabelId, kBitsLabelId, kChannelLabelId}) SetLabelText(id, " - ");
        return;
    }
    std::string name;
    path.GetFileName().FormatPlain(name, 0);
    SetLabelText(kNameLabelId, name);
    BSampleInfo info;
    // An unreadable file keeps its name; what it holds is unknown.
    if (LoadSampleFileInfo(info, path, nullptr) != 0 || info.sampleRate <= 0) {
        for (int32_t id : {kLengthLabelId, kBitsLabelId, kChannelLabelId}) SetLabelText(id, "???");
        return;
    }
    BPoolString length;
    // The rate is above zero here, since the test above turned other values away, so the division
    // is sound: 96000 frames at 48000 Hz give 2 seconds.
    length.FormatDuration(static_cast<float>(static_cast<double>(info.frameCount) / info.sampleRate));
    SetLabelText(kLengthLabelId, length.c_str());
    SetLabelText(kChannelLabelId, std::to_string(info.channelCount));
    SetLabelText(kBitsLabelId, std::to_string(GetSampleFormatBitDepth(info.formatCode)));
}

// Built anew on each refresh because the labels contain the engine's sample rate. An entry's id is
// its index in kRateFactors, which onRateChoice() and updateMenuChecks() use to get back to the
// factor. At 44100 Hz the factor 2.5 reads "1 / 2.5 (17640 Hz)", with the caption "1 / 2.5".
void IRCModule::rebuildRateMenu()
{
    ButtonMenuControlWrapper* menu = emptiedMenu(*this, kRateMenuId);
    if (menu == nullptr) return;
    OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
    const float rate = GetEngine()->GetSampleRate();
    char label[64];
    char caption[32];
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kRateFactors)); ++i) {
        const float f = kRateFactors[i];
        // The -1 entry is a marker, not a divisor, so it must not reach the division below.
        if (f < 0.0f) {
            std::snprintf(label, sizeof label, "auto");
            std::snprintf(caption, sizeof caption, "auto");
        } else {
            std::snprintf(label, sizeof label, "1 / %g (%d Hz)", static_cast<double>(f), static_cast<int>(rate / f));
            std::snprintf(caption, sizeof caption, "1 / %g", static_cast<double>(f));
        }
        popup.setItemChecked(popup.addItem(label, caption, i), kUnchecked);
    }
    popup.addSeparator();
    popup.setItemChecked(popup.addItem("preserve length", kPreserveLengthValue), kUnchecked);
    menu->SyncFromMenu();
}

// Here an entry's id is the latency in samples itself, while its label gives the time at the
// current rate: 256 samples at 48000 Hz read "5.3ms". A rate of zero gives "0.0ms" instead of a
// division by zero.
void IRCModule::rebuildLatencyMenu()
{
    ButtonMenuControlWrapper* menu = emptiedMenu(*this, kLatencyMenuId);
    if (menu == nullptr) return;
    OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
    const float rate = GetEngine()->GetSampleRate();
    char label[64];
    for (int32_t samples : kLatencySamples) {
        if (samples == 0)
            std::snprintf(label, sizeof label, "0 ms (latency free)");
        else
            std::snprintf(label, sizeof label, "%.1fms", rate > 0.0f ? samples / static_cast<double>(rate) * 1000.0 : 0.0);
        popup.setItemChecked(popup.addItem(label, samples), kUnchecked);
    }
    popup.addSeparator();
    popup.setItemChecked(popup.addItem("disable compensation", kDisableCompensationValue), kUnchecked);
    menu->SyncFromMenu();
}

// Sets the marks from the slot's parameters alone, not from what was clicked. With this the
// factors and the latencies act as exclusive choices, while the entry below each separator is an
// independent switch.
void IRCModule::updateMenuChecks()
{
    const BParFX* slot = GetEffectParameters();
    if (slot == nullptr || !ShowsSlot(*slot)) return;
    const BParFXIRC& irc = slot->irc;
    ButtonMenuControlWrapper* menu = nullptr;
    if (GetSwitchControl(menu, kRateMenuId)) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(kRateFactors)); ++i) {
            const int32_t at = indexOfId(popup, i);
            // Exact comparison works because the menu writes these same table values, and floats
            // hold them without rounding. A value outside the table leaves all factors unchecked.
            if (at >= 0) popup.setItemChecked(at, kRateFactors[i] == irc.option654 ? kChecked : kUnchecked);
        }
        if (const int32_t at = indexOfId(popup, kPreserveLengthValue); at >= 0)
            popup.setItemChecked(at, irc.option656 ? kChecked : kUnchecked);
        menu->SyncFromMenu();
    }
    if (GetSwitchControl(menu, kLatencyMenuId)) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        for (int32_t samples : kLatencySamples)
            if (const int32_t at = indexOfId(popup, samples); at >= 0)
                popup.setItemChecked(at, samples == irc.option655 ? kChecked : kUnchecked);
        if (const int32_t at = indexOfId(popup, kDisableCompensationValue); at >= 0)
            popup.setItemChecked(at, irc.option651 ? kChecked : kUnchecked);
        menu->SyncFromMenu();
    }
}

// The two kinds of entry are read differently: "preserve length" by its mark, a factor by its id.
void IRCModule::onRateChoice()
{
    ButtonMenuControlWrapper* menu = nullptr;
    if (!GetSwitchControl(menu, kRateMenuId)) return;
    const OV::VUX::PopupMenu::Item* chosen = menu->ChosenItem();
    if (chosen == nullptr) return;
    OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
    if (chosen->id == kPreserveLengthValue) {
        // The menu has toggled the entry's mark already: the new state.
        SetParameter(kPreserveLengthParameter, popup.getItemChecked(indexOfId(popup, chosen->id)) == kChecked ? 1 : 0,
                     -1, true);
    } else if (chosen->id >= 0 && chosen->id < static_cast<int64_t>(std::size(kRateFactors))) {
        // The id is an index, range checked above. Id 8 writes -1, the value for "auto".
        SetParameter(kRateParameter, kRateFactors[chosen->id], -1, true);
    }
    // Choosing the factor already in force has toggled its mark off; reading the slot again puts
    // the marks right.
    updateMenuChecks();
}

// Works like onRateChoice(), except that an id other than the compensation switch is written
// directly as the sample count. This needs no table lookup, but each entry added to the menu must
// carry either a valid count or an id handled before it.
void IRCModule::onLatencyChoice()
{
    ButtonMenuControlWrapper* menu = nullptr;
    if (!GetSwitchControl(menu, kLatencyMenuId)) return;
    const OV::VUX::PopupMenu::Item* chosen = menu->ChosenItem();
    if (chosen == nullptr) return;
    OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
    if (chosen->id == kDisableCompensationValue)
        SetParameter(kCompensationOffParameter,
                     popup.getItemChecked(indexOfId(popup, chosen->id)) == kChecked ? 1 : 0, -1, true);
    else
        SetParameter(kLatencyParameter, static_cast<int32_t>(chosen->id), -1, true);
    updateMenuChecks();
}

// The refresh follows whatever the step achieved, so the name, the length and the lamp show the
// impulse the slot holds afterwards.
void IRCModule::stepImpulse(bool next)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || GetEffectParameters() == nullptr) return;
    StepEffectSample(*engine->GetOwnerEngine(), GetProgramIndex(), next, GetSlotIndex(), GetLocationKind());
    RefreshFromEngine();
}

bool IRCModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code == OV::VUX::ControlNotice::kValueChanged) {
        switch (controlId) {
        case kRateMenuId: onRateChoice(); return true;
        case kLatencyMenuId: onLatencyChoice(); return true;
        case kEarlySwitchId:
        case kLateSwitchId:
            // Both switch states are set from the id that was pressed, so pressing the switch of
            // the page already shown keeps it lit.
            ShowReflectionPage(controlId == kEarlySwitchId);
            RefreshFromEngine();
            return true;
        case kPreviousImpulseId:
        case kNextImpulseId: stepImpulse(controlId == kNextImpulseId); return true;
        case kPreDelayKnobId:
        case kSizeKnobId:
        case kLowPassKnobId:
        case kHighPassKnobId:
        case kEnvelopeSwitchId:
        case kReverseSwitchId:
        case kAutoGainSwitchId: {
            // The response is built anew: the envelope's handles show with
            // their switch, the picture follows.
            const bool taken = SendEffectModule::onControlEvent(controlId, code, data);
            RefreshFromEngine();
            return taken;
        }
        default: break;
        }
    }
    return SendEffectModule::onControlEvent(controlId, code, data);
}

// Returns an empty path when the drag holds nothing usable. A file list decides alone: if it has
// no sample file, the browser rows are not looked at. From the rows, the first one of a sample
// kind is taken.
BPath IRCModule::droppedImpulse(const OV::UIA::Event& drag) const
{
    if (const std::optional<std::vector<OV::GP::FilePath>> files = OV::UIA::dragDropDelegate().getDragFileList(drag)) {
        // The first sample file of the list: a folder's files may start with others.
        for (const OV::GP::FilePath& file : *files) {
            const BPath path = BPath::FromFileSystemPath(std::filesystem::path(file.text()));
            if (IsSampleFile(path, false)) return path;
        }
        return {};
    }
    const auto* rows = dynamic_cast<const BrowserListDropData*>(
        OV::UIA::getInternalDragObject(drag, BrowserListDropData::FormatTag()));
    if (rows == nullptr) return {};
    for (const BrowserListDropItem& item : rows->items)
        if (item.kind >= kFirstSampleKind && item.kind <= kLastSampleKind) return item.path;
    return {};
}

// Events other than a mouse move, such as a leave or a key press, only take the hint down. A move
// also notes whether the pointer is over the waveform pane, which zoomPane() needs because a key
// press is tested against that note and not against a position.
void IRCModule::followPointer(int32_t event, const void* record)
{
    const OV::VUX::Control* label = findControl(kNameLabelId);
    if (event != OV::UIA::WindowEvent::kMouseMove || record == nullptr || label == nullptr) {
        hideNameHint();
        return;
    }
    const auto* move = static_cast<const OV::UIA::MouseMoveRecord*>(record);
    const OV::VUX::Control* pane = findControl(kWaveformPaneId);
    const OV::GP::Rect at = pane != nullptr ? pane->getRect() : OV::GP::Rect{};
    // The right and bottom edges are outside: a pane from 10 to 110 covers x = 10 to 109.
    pointerOverPane_ = move->x >= at.left && move->x < at.right && move->y >= at.top && move->y < at.bottom;
    if (nameHint_.Follow(label->getRect(), {move->x, move->y}))
        if (OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this)) manager->hideHint();
}

// False lets the key travel on. That is the case away from the pane, for other characters, and
// while a text field is being typed in, so "-" or "=" can still be entered there.
bool IRCModule::zoomPane(const OV::UIA::KeyRecord& key)
{
    // The keys come by their unshifted character: '+' is Shift with '='.
    const uint32_t character = key.key & 0xFFFF;
    const bool in = character == '+' || character == '=';
    IRWaveFormForm* pane = GetWaveformPane();
    if (!pointerOverPane_ || pane == nullptr || (!in && character != '-') || OV::UIA::isTextEntryActive()) return false;
    if (in)
        pane->ZoomIn();
    else
        pane->ZoomOut();
    return true;
}

// The form manager is asked to hide the hint only when Reset() returns true, so repeated calls
// from mouse and key events do not keep reaching it.
void IRCModule::hideNameHint()
{
    if (nameHint_.Reset())
        if (OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this)) manager->hideHint();
}

// Shows the impulse's whole path, where the label has just the file name. The slot is checked
// again because this runs from the tick, not from a refresh.
void IRCModule::showNameHint()
{
    const BParFX* slot = GetEffectParameters();
    const OV::VUX::Control* label = findControl(kNameLabelId);
    OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this);
    if (slot == nullptr || !ShowsSlot(*slot) || slot->irc.impulseResponse.IsEmpty() || label == nullptr ||
        manager == nullptr)
        return;
    // The point starts in the form's coordinates, a label top of 100 giving 84, and has to be
    // converted before the manager gets it.
    OV::GP::Point at{label->getRect().left, label->getRect().top - kHintRise};
    formPointToWindow(at);
    manager->showHint({at.x, at.y}, slot->irc.impulseResponse.ToString(), true);
}

// Ticks, pointer events and unused keys go on to the base class after their work here; a zoom key,
// an accepted drag and a drop that was tried end here.
bool IRCModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick) {
        if (nameHint_.Tick()) showNameHint();
        // A build ends on its own time (a file read, a rate change): the lamp
        // and the picture follow once it has.
        if (BEngineOperations* engine = GetEngine(); engine != nullptr && GetProgramIndex() >= 0 &&
            GetImpulseStatus(*engine->GetOwnerEngine(), GetProgramIndex(), GetSlotIndex(), GetLocationKind()) !=
                shownStatus_)
            RefreshFromEngine();
    }
    // Comes before followPointer(), so a key used for zooming leaves the name's hint alone.
    if (event == OV::UIA::WindowEvent::kKeyDown && record != nullptr && zoomPane(*static_cast<const OV::UIA::KeyRecord*>(record)))
        return true;
    if (event == OV::UIA::WindowEvent::kMouseMove || event == OV::UIA::WindowEvent::kMouseLeave ||
        event == OV::UIA::WindowEvent::kKeyDown)
        followPointer(event, record);
    // Hovering and dropping go through the same search, so the file accepted under the pointer is
    // picked by the same rule as the one loaded on release.
    const bool dragged = event == OV::UIA::DragEvent::kOver || event == OV::UIA::DragEvent::kDrop;
    BEngineOperations* engine = GetEngine();
    if (dragged && record != nullptr && engine != nullptr && GetEffectParameters() != nullptr) {
        auto& drag = *static_cast<OV::UIA::Event*>(record);
        const BPath impulse = droppedImpulse(drag);
        // A drag without an impulse is not refused here; it falls through to the base class, which
        // may have its own use for it.
        if (!impulse.IsEmpty()) {
            if (event == OV::UIA::DragEvent::kOver) {
                drag.acceptDrop(this, OV::UIA::Event::kDropCopy);
                return true;
            }
            // A nonzero result means the path was not set, so neither the form manager nor the
            // panel is told of a change.
            if (SetEffectSamplePath(*engine->GetOwnerEngine(), GetProgramIndex(), impulse, GetSlotIndex(),
                                    GetLocationKind()) != 0)
                return false;
            NotifyFormManager(nullptr, true);
            RefreshFromEngine();
            return true;
        }
    }
    return SendEffectModule::onEvent(event, record, extra);
}
