/*
 * Runs the panel of a surround panner effect, on a group or an instrument. Control changes are
 * written to engine parameters, and RefreshFromEngine then shows the stored block in the menus,
 * the speaker labels and the field editor. On each toolkit tick onEvent fetches the sources'
 * current places and the channel levels from the engine. Those two reads use the place held by
 * meter_, so followMeterPlace has to run whenever the panel may show another slot.
 */
#include "tessaroui/editor/SurPanModule.h"

#include "engine/editing/EffectSlotHelpers.h"
#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/SurroundLayouts.h"
#include "tessaroui/dialogs/SurroundDialog.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "tessaroui/widgets/SurroundEditor.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <algorithm>
#include <string>

namespace {

// Compared with the slot's effectType, as a slot can hold another effect and the surround values
// count only for this one.
constexpr int32_t kSurroundPannerType = 6;
constexpr int32_t kSourceX = 611;
constexpr int32_t kSourceY = 612;
// The two states given to menu entries. Unchecked is 2 and not 0, so a plain bool cannot stand for
// them.
constexpr int32_t kChecked = 1;
constexpr int32_t kUnchecked = 2;

// Control id and unit character of each knob; initialize turns the character into a one-letter
// unit text.
constexpr int32_t kKnobs[][2] = {{12, 'q'}, {30, 'q'}, {3, 'O'}, {14, 'q'}, {15, 'q'}, {25, 'q'}, {26, 'o'}, {24, 'o'}};
constexpr int32_t kSwitches[] = {21, 35, 36};
// Kept out of kSwitches because it opens the options dialog, while those are refreshed from and
// written to their parameters.
constexpr int32_t kOptionsSwitchId = 46;
// The position in this list is the item id, the stored mode and the editor's link mode at once, so
// the order must not change.
constexpr const char* kMouseModes[] = {"mono   ",      "sync.   ",    "center mirror   ", "X mirror   ",
                                       "Y mirror   ", "XY mirror   ", "individual   "};
// The algorithm entries and their short captions.
constexpr const char* kAlgorithms[][2] = {{"constant power", "const power"}, {"sinusoid", "sinusoid"},
                                          {"logarithmic", "logarithmic"}};
constexpr int32_t kFrameLabels[2] = {86, 87};

// The editor's fonts and pictures: speaker labels, source numbers; the
// speaker plate, the source disc and the ring of a source's modulated place.
constexpr uint32_t kSpeakerFont = 42;
constexpr uint32_t kSourceFont = 43;
constexpr uint32_t kSpeakerPicture = 662;
constexpr uint32_t kSourcePicture = 748;
constexpr uint32_t kSecondPicture = 749;

// Makes the level part of the function's type, which yields two functions without arguments for
// the factory.
template <bool Inst> OV::VUX::Form* makeSurPanModule()
{
    return new SurPanModuleBase(Inst);
}

} // namespace

void RegisterSurroundPannerPanelTypes()
{
    OV::VUX::registerFormType("SurPanModuleGroup", &makeSurPanModule<false>);
    OV::VUX::registerFormType("SurPanModuleInst", &makeSurPanModule<true>);
}

SurPanModuleBase::SurPanModuleBase(bool instrumentLevel) : EffectBaseModule(kSurroundPannerType, instrumentLevel) {}

SurPanModuleBase::~SurPanModuleBase()
{
    // Ends the meter subscription through the engine, so it can be done only while the panel still
    // has one.
    if (auto* engine = GetEngine()) meter_.Release(*engine);
}

void SurPanModuleBase::initialize()
{
    if (isInitialised()) return;
    EffectBaseModule::initialize();
    AttachControl(editor_, kEditorId);
    ButtonMenuControlWrapper* menu = nullptr;
    if (AttachControl(menu, kLayoutMenuId)) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.clear();
        // These entries carry layout ids and not positions. That is why this menu is refreshed by
        // RefreshButtonMenu, and not by checkMenuEntry, which expects the two to be equal.
        for (int32_t i = 0; i < surround_layouts::kLayoutCount; ++i)
            popup.addItem(surround_layouts::LayoutName(i), "", surround_layouts::LayoutId(i));
        menu->SetCaptionFollowsSelection(true);
    }
    if (AttachControl(menu, kMouseModeMenuId)) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.clear();
        // The ids run from 0 in step with the positions, as checkMenuEntry needs. The entries
        // start unchecked, and the refresh at the end marks the current one.
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(kMouseModes)); ++i)
            popup.setItemChecked(popup.addItem(kMouseModes[i], kMouseModes[i], i), kUnchecked);
    }
    if (AttachControl(menu, kAlgorithmMenuId)) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.clear();
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(kAlgorithms)); ++i)
            popup.setItemChecked(popup.addItem(kAlgorithms[i][0], kAlgorithms[i][1], i), kUnchecked);
    }
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : kSwitches) AttachControl(button, id);
    AttachControl(button, kOptionsSwitchId);
    ComboKnob* knob = nullptr;
    for (const auto& [id, unit] : kKnobs) {
        const char text[2] = {static_cast<char>(unit), '\0'};
        if (AttachControl(knob, id)) knob->SetUnitText(text);
    }
    LevelMeter2* meter = nullptr;
    for (int32_t id : kMeterIds) {
        // A form without some of the meters is accepted; the others are still set upright.
        if (!AttachControl(meter, id)) continue;
        meter->vertical = 1;
        meter->invalidate(0);
    }
    if (editor_ != nullptr) editor_->SetResources(kSpeakerFont, kSourceFont, kSpeakerPicture, kSourcePicture, kSecondPicture);
    // Called here as well because RefreshFromEngine returns before its own call while
    // CanRefreshNow says no.
    followMeterPlace();
    RefreshFromEngine();
}

void SurPanModuleBase::UpdateAppearance()
{
    EffectBaseModule::UpdateAppearance();
    ShowFrameLabels(kFrameLabels);
}

// The location kind serves as the place's chain. The tick methods later read this place back from
// meter_.
void SurPanModuleBase::followMeterPlace()
{
    if (auto* engine = GetEngine())
        meter_.Follow(*engine, {GetProgramIndex(), GetGroupIndex(), GetLocationKind(), GetSlotIndex()});
}

// Copies the stored block into the field editor: speakers, sources and guide scale. Does nothing
// while the slot holds another effect.
void SurPanModuleBase::UpdateSurroundEditor()
{
    const BParFX* slot = GetEffectParameters();
    if (editor_ == nullptr || slot == nullptr || slot->effectType != kSurroundPannerType) return;
    const BParFXSurroundPanner& panner = slot->surroundPanner;
    const float size = panner.values[BParFXSurroundPanner::Size];
    // The stored count is clamped because it bounds the loop over the speaker array.
    const int32_t speakers = std::clamp(panner.speakerCount, 0, BParFXSurroundPanner::kMaxSpeakers);
    editor_->SetSpeakerCount(speakers);
    for (int32_t i = 0; i < speakers; ++i) {
        // Speakers are scaled about the field's middle, 0.5: at size 0.5 a speaker at 1.0 is drawn
        // at 0.75, and one at 0.5 stays where it is.
        const BParFXSurroundPanner::Speaker& s = panner.speakers[i];
        const char* name = surround_layouts::SpeakerLabel(panner.layoutNumber, i);
        // The low-frequency speaker has no place in the field.
        editor_->SetSpeaker(i, (s.x - 0.5f) * size + 0.5f, (s.y - 0.5f) * size + 0.5f, name != nullptr ? name : "",
                            !s.flag);
    }
    const int32_t sources = std::clamp(panner.pointCount, 0, BParFXSurroundPanner::kMaxSpeakers);
    editor_->SetSourceCount(sources);
    for (int32_t i = 0; i < sources; ++i) {
        editor_->SetSource(i, panner.points[i].x, panner.points[i].y);
        // The second position starts on the source itself, until updateSourcePositions moves it to
        // the place the engine reports.
        editor_->SetSecondPosition(i, panner.points[i].x, panner.points[i].y);
    }
    editor_->SetGuideScale(size);
    editor_->invalidate(0);
    // A layout just chosen: the sources start again from the first one's place.
    if (ReadParameter(596, kValueNormalized).GetInt() != 0) {
        editor_->PlaceFirstSource();
        // One or two sources are linked as X mirror (3), three or more as center mirror (2).
        // RefreshFromEngine hands the stored mouse mode to the editor afterwards, so this choice
        // serves the new placement only, as long as the stored mode is in range.
        editor_->SetLinkMode(sources < 3 ? 3 : 2);
        editor_->ApplyLinkMode();
    }
}

// Checks the entry whose id is `value` but takes the caption by position, so it suits only menus
// whose ids equal their positions. For the algorithm menu, 1 checks "sinusoid" and shows its
// caption; a value out of range leaves no entry checked and the text empty.
void SurPanModuleBase::checkMenuEntry(ButtonMenuControlWrapper& menu, int32_t value)
{
    OV::VUX::PopupMenu& popup = menu.GetPopupMenu();
    for (int32_t i = 0; i < popup.itemCount(); ++i)
        popup.setItemChecked(i, popup.getItem(i)->id == value ? kChecked : kUnchecked);
    menu.SyncFromMenu();
    // Set after SyncFromMenu, so that the caption chosen here is the last one written.
    menu.setText(value >= 0 && value < popup.itemCount() ? popup.getItem(value)->caption : "");
}

// Does not test the effect type itself; RefreshFromEngine does so before it calls this.
void SurPanModuleBase::updateSpeakerLabels()
{
    const BParFX* slot = GetEffectParameters();
    const int32_t count = slot != nullptr ? std::clamp(slot->surroundPanner.speakerCount, 0, kChannelSlots) : 0;
    // Goes over all channel slots, not just the used ones, so that labels left from a larger
    // layout are emptied. Without a slot the count is 0 and `slot` is never followed.
    for (int32_t i = 0; i < kChannelSlots; ++i) {
        const char* label = i < count ? surround_layouts::SpeakerLabel(slot->surroundPanner.layoutNumber, i) : "";
        const std::string name = label != nullptr ? label : "?";
        // One letter in the first label; two split over both.
        SetLabelText(kFirstLabelIds[i], name.substr(0, 1));
        SetLabelText(kSecondLabelIds[i], name.size() > 1 ? name.substr(1, 1) : "");
    }
}

void SurPanModuleBase::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    EffectBaseModule::RefreshFromEngine();
    // Comes before the type test, so the subscription follows the panel even when the slot holds
    // another effect.
    followMeterPlace();
    const BParFX* slot = GetEffectParameters();
    if (slot == nullptr || slot->effectType != kSurroundPannerType) return;
    ButtonMenuControlWrapper* menu = nullptr;
    if (GetSwitchControl(menu, kAlgorithmMenuId)) checkMenuEntry(*menu, ReadParameter(604, kValueNormalized).GetInt());
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : kSwitches)
        if (GetSwitchControl(button, id)) RefreshSwitch(*button);
    if (GetSwitchControl(menu, kLayoutMenuId)) RefreshButtonMenu(*menu);
    // Must precede the SetLinkMode below, since it may set a link mode of its own for a new
    // layout.
    UpdateSurroundEditor();
    const int32_t mouseMode = ReadParameter(605, kValueNormalized).GetInt();
    if (GetSwitchControl(menu, kMouseModeMenuId)) checkMenuEntry(*menu, mouseMode);
    if (editor_ != nullptr && mouseMode >= 0 && mouseMode < SurroundEditor::kLinkModeCount)
        editor_->SetLinkMode(mouseMode);
    updateSpeakerLabels();
}

// Writes both coordinates of one source. Its number is packed above the location kind: source 3 at
// kind 2 gives 3 * 65536 + 2 = 196610. A negative kind counts as 0.
void SurPanModuleBase::writeSourcePosition(int32_t source, float x, float y)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return;
    // The source's number rides in the high half of the chain argument.
    const int32_t chainArgument = (std::max(GetLocationKind(), 0) & 0xFFFF) | (source << 16);
    for (const auto& [p, v] : {std::pair{kSourceX, x}, std::pair{kSourceY, y}}) {
        const BParameterCell cell = BParameterCell::Float(v);
        engine->SetEngineParameter(GetProgramIndex(), p, kValueNormalized, &cell, GetSlotIndex(), GetGroupIndex(),
                                   chainArgument, false, false, true, false);
    }
    // One undo step is opened after both coordinates are written, and only for program indices
    // below kOutputProgramBase.
    if (GetProgramIndex() >= 0 && GetProgramIndex() < kOutputProgramBase) engine->OpenUndoStep(GetProgramIndex());
}

bool SurPanModuleBase::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // The base sees the event first and its answer is kept: what it handled needs at most the size
    // knob's extra step below.
    const bool handled = EffectBaseModule::onControlEvent(controlId, code, data);
    if (code != OV::VUX::ControlNotice::kValueChanged) return handled;
    // A moved source is written whatever the base answered. The notice carries the source's number
    // and its new place.
    if (controlId == kEditorId && data != nullptr) {
        const auto& notice = *static_cast<const SurroundEditorNotice*>(data);
        writeSourcePosition(notice.source, notice.x, notice.y);
        return true;
    }
    if (handled) {
        // The size scales the speakers' places and the guides, so the field has to be drawn anew.
        if (controlId == kSizeKnobId) UpdateSurroundEditor();
        return true;
    }
    ButtonMenuControlWrapper* menu = nullptr;
    if (controlId == kLayoutMenuId && GetSwitchControl(menu, controlId)) {
        OnMenuControlEvent(*menu);
        RefreshFromEngine();
        return true;
    }
    if ((controlId == kMouseModeMenuId || controlId == kAlgorithmMenuId) && GetSwitchControl(menu, controlId)) {
        OnMenuControlEvent(*menu);
        // The refresh comes before ApplyLinkMode because it is what hands the newly stored mode to
        // the editor.
        RefreshFromEngine();
        // A new mouse mode re-places the sources around the first at once.
        if (controlId == kMouseModeMenuId && editor_ != nullptr) editor_->ApplyLinkMode();
        return true;
    }
    if (controlId == kOptionsSwitchId) {
        ShowOptions();
        return true;
    }
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : kSwitches) {
        if (id != controlId || !GetSwitchControl(button, id)) continue;
        OnSwitchControlEvent(*button);
        return true;
    }
    return false;
}

void SurPanModuleBase::ShowOptions()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || GetProgramIndex() < 0) return;
    const int32_t kind = GetLocationKind();
    SurroundEffectPlace place;
    place.program = GetProgramIndex();
    place.group = GetGroupIndex();
    // A location kind inside the bus range becomes a bus number counted from 0: kFirstBusChain + 2
    // is bus 2. Any other place is marked by -1.
    place.bus = kind >= kFirstBusChain && kind < kFirstBusChain + kBusCount ? kind - kFirstBusChain : -1;
    place.slot = GetSlotIndex();
    // The program has no output routing view to show: the dialog offers Close alone.
    ShowSurroundOptions(getResourceManager(), engine, place, false);
    // The dialog can change the effect's settings, so the panel reads them again once the call
    // returns.
    RefreshFromEngine();
}

void SurPanModuleBase::updateSourcePositions()
{
    BEngineOperations* engine = GetEngine();
    // Uses the subscribed place and not the panel's current indices, so that the positions belong
    // to the slot the subscription is for.
    const EffectMeterSubscription::Place& place = meter_.GetPlace();
    if (engine == nullptr || editor_ == nullptr || !meter_.IsSubscribed()) return;
    float placed[kChannelSlots][2];
    const int32_t count = GetSurroundSourcePositions(*engine->GetOwnerEngine(), place.program, place.group,
                                                     place.chain, place.slot, placed, kChannelSlots);
    // Stops at the smaller of the two counts, as the editor may show fewer sources than the engine
    // reports. Only the second positions move; the sources stay at their stored places.
    for (int32_t s = 0; s < std::min(count, editor_->GetSourceCount()); ++s)
        editor_->SetSecondPosition(s, placed[s][0], placed[s][1]);
}

void SurPanModuleBase::updateMeters()
{
    BEngineOperations* engine = GetEngine();
    const EffectMeterSubscription::Place& place = meter_.GetPlace();
    if (engine == nullptr || !meter_.IsSubscribed()) return;
    float levels[kChannelSlots] = {};
    const int32_t filled = GetSurroundPannerLevels(*engine->GetOwnerEngine(), place.program, place.group, place.chain,
                                                   place.slot, levels, kChannelSlots);
    const BParFX* slot = GetEffectParameters();
    // Only channels that have a speaker and were filled by the engine show a level. The remaining
    // meters get 0, so none keeps an old reading.
    const int32_t channels = slot != nullptr ? std::min(slot->surroundPanner.speakerCount, filled) : 0;
    LevelMeter2* meter = nullptr;
    for (int32_t i = 0; i < kChannelSlots; ++i) {
        if (!GetSwitchControl(meter, kMeterIds[i])) continue;
        const float level = i < channels ? levels[i] : 0.0f;
        // Full scale holds the clip lamp lit for its hold time.
        if (level >= 1.0f && meter->drawOverload != 0) {
            // Done before the test for an unchanged level, so a signal that stays at full scale
            // keeps renewing the lamp's hold time.
            meter->overloadTicks = meter->overloadHold;
            meter->invalidate(0);
        }
        // A meter is repainted for its level only when that level differs, which spares the
        // drawing on quiet ticks.
        if (meter->target == level) continue;
        meter->target = level;
        meter->invalidate(0);
    }
}

bool SurPanModuleBase::onEvent(int32_t event, void* record, intptr_t extra)
{
    BEngineOperations* engine = GetEngine();
    const BParFX* slot = GetEffectParameters();
    if (event == OV::VUX::ToolkitEvent::kTick && engine != nullptr && GetProgramIndex() >= 0 && slot != nullptr &&
        slot->effectType == kSurroundPannerType) {
        // Picks up a layout change by polling the stored block, so one made outside this panel is
        // shown too.
        if (slot->surroundPanner.layoutChanged) RefreshFromEngine();
        const int32_t kind = GetLocationKind();
        const int32_t bus = kind >= kFirstBusChain && kind < kFirstBusChain + kBusCount ? kind - kFirstBusChain : -1;
        const bool mismatch = IsSurroundPannerMismatch(*engine->GetOwnerEngine(), GetProgramIndex(), GetGroupIndex(),
                                                       bus, GetSlotIndex(), kind);
        // Touches the lamp only when its state changes; otherwise it would be repainted on each
        // tick.
        if (OV::VUX::Control* lamp = findControl(kMismatchId); lamp != nullptr && lamp->isVisible() != mismatch) {
            lamp->setVisible(mismatch);
            lamp->invalidate(0);
        }
        updateSourcePositions();
        updateMeters();
    }
    // The base receives each event, the tick included, whether or not the panner's part ran.
    return EffectBaseModule::onEvent(event, record, extra);
}
