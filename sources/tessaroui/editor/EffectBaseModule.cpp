/*
 * Ties a panel to one effect slot by its address and looks the slot up again for each read or
 * change, so no pointer to an effect outlives a change of chain or instrument. effectSlot turns
 * program, group, chain and slot into the effect; the refresh, the tick and the Mod switch read or
 * write through the patch, while knobs and the Bypass switch go through the inherited parameter
 * helpers. Initialize only binds the shared controls; a derived panel adds its own and then
 * refreshes. After a structural or switch change the other panels are told through a
 * ModuleNotification.
 */
#include "tessaroui/editor/EffectBaseModule.h"

#include "engine/editing/EffectSlotEdits.h"
#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/Preset.h"
#include "tessaroui/panels/PresetFolders.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/ModuleNotification.h"

#include "uia/DragDropSupport.h"
#include "vux/core/src/controls/SwitchControl.h"

EffectBaseModule::EffectBaseModule(int32_t effectType, bool instrumentLevel)
    : effectType_(effectType), instrumentLevel_(instrumentLevel)
{
    presetSubfolder_ = EffectPresetSubfolder(effectType);
}

int32_t EffectBaseModule::GetPresetType()
{
    return IsSendEffectPanel() ? Preset::kSendFX : Preset::kInsertFX;
}

bool EffectBaseModule::IsModulatableType(int32_t t)
{
    // Judged by the effect type alone. Type 11, the DistModule row of the panel table, is
    // modulatable; type 14, the RotModule row, is not.
    return (t >= 5 && t <= 13) || t == 22 || t == 24 || t == 27;
}

int32_t EffectBaseModule::GetGroupIndex() const
{
    // A panel of an instrument chain reports -1 whatever the inherited selection says. The other
    // methods test for a negative group to tell the two levels apart.
    return instrumentLevel_ ? -1 : InstEditModule::GetGroupIndex();
}

bool EffectBaseModule::IsSendEffectPanel() const
{
    return GetGroupIndex() < 0 && GetLocationKind() == kSendChain;
}

BParFX* EffectBaseModule::effectSlot() const
{
    BEngineOperations* engine = GetEngine();
    const int32_t programIndex = GetProgramIndex();
    const int32_t slot = GetSlotIndex();
    // Indices from kOutputProgramBase up address the output section: base + 2 means partition 2.
    // They must be handled before the program lookup below, which expects a real instrument.
    if (engine != nullptr && programIndex >= kOutputProgramBase) {
        BBank* rack = engine->GetRack();
        auto* output = rack != nullptr ? rack->GetOutputConfiguration().GetPartition(programIndex - kOutputProgramBase)
                                       : nullptr;
        return output != nullptr ? output->GetEffect(slot) : nullptr;
    }
    BProgram* program = engine != nullptr && programIndex >= 0 ? engine->GetProgram(programIndex) : nullptr;
    if (program == nullptr || slot < 0 || slot >= BGroup::kInsertEffectSlots) return nullptr;
    const int32_t group = GetGroupIndex();
    // A group has a single insert chain, so the location kind is not looked at when a group is
    // given.
    if (group >= 0) {
        BGroup* edited = program->GetGroup(group);
        return edited != nullptr ? edited->insertEffects[slot] : nullptr;
    }
    const int32_t kind = GetLocationKind();
    // Bus chains are numbered in a row, so kFirstBusChain + 3 reaches buses[3].
    if (kind >= kFirstBusChain && kind < kFirstBusChain + kBusCount)
        return program->buses[kind - kFirstBusChain].effects[slot];
    switch (kind) {
    case kSendChain: return program->sendEffects[slot];
    // Mind the pairing here: the insert chain's effects live in the main bus and the main chain's
    // in the aux bus.
    case kInsertChain: return program->GetMainBus().effects[slot];
    case kMainChain: return program->GetAuxBus().effects[slot];
    default: return nullptr;
    }
}

bool EffectBaseModule::ShowsSlot(const BParFX& slot) const
{
    return slot.effectType == effectType_;
}

const BParFX* EffectBaseModule::GetEffectParameters() const
{
    return effectSlot();
}

void EffectBaseModule::initialize()
{
    // A second call returns early, so controls are not attached and the notification is not
    // subscribed twice.
    if (isInitialised()) return;
    InstEditModule::initialize();
    AttachControl(modSwitch_, kModSwitchId);
    AttachControl(bypassSwitch_, kBypassSwitchId);
    AttachControl(presetMenu_, kPresetMenuId);
    // A local is enough: AttachControl needs a typed pointer to bind the knob, and later refreshes
    // find it through controls().
    ComboKnob* output = nullptr;
    AttachControl(output, kOutputKnobId);
    Subscribe(kNotificationPass);
    SetCaptionHighlight(true);
    EnableSelectionFrame(true);
    if (GetLocationKind() == kOutputChain) {
        // The output section marks strips, not its panel.
        SetSelectionFrame(false);
        PlaceSelectionFrame(0, 0, 14, 0, 2);
    }
    // The switch stays in the form but is off, disabled and blank for an effect type that cannot
    // be modulated.
    if (modSwitch_ != nullptr && !IsModulatableType(effectType_)) {
        modSwitch_->setState(0);
        modSwitch_->setEnabled(false);
        modSwitch_->setText("");
    }
}

void EffectBaseModule::UpdateAppearance()
{
    ApplyDefaultLocationStyle();
    // The group index decides, so output panels and instrument chains lose the switch alike.
    if (modSwitch_ != nullptr && GetGroupIndex() < 0) {
        modSwitch_->setVisible(false);
        modSwitch_->setEnabled(false);
    }
}

void EffectBaseModule::DeleteModule()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return;
    if (GetLocationKind() == kOutputChain) {
        // The selection packs two bytes: 0x0203 means container 2, slot 3. A negative value means
        // nothing is selected, and then only the target reset and the notice below take place.
        const int32_t selection = GetOutputSelection();
        if (selection >= 0) RemoveOutputEffect(*engine->GetOwnerEngine(), (selection >> 8) & 0xFF, selection & 0xFF);
        if (BBank* rack = engine->GetRack()) rack->outputEffectTarget = -1;
        // Program -1 addresses no single instrument, as the output section belongs to none.
        const ModuleNotification everyone{-1, 0};
        NotifyFormManager(&everyone, true);
        return;
    }
    const int32_t programIndex = GetProgramIndex();
    if (programIndex < 0) return;
    // The address is passed on rather than an effect pointer, since the removal may reach further
    // slots than the one shown.
    RemoveChainEffect(*engine->GetOwnerEngine(), programIndex, GetGroupIndex(), GetLocationKind(), GetSlotIndex());
    const ModuleNotification entry{programIndex, 0};
    NotifyFormManager(&entry, true);
}

// Group panels have no instrument frame; at instrument level it shows except
// in the output section.
void EffectBaseModule::ShowFrameLabels(const int32_t (&ids)[2])
{
    const bool framed = GetGroupIndex() < 0 && GetLocationKind() != kOutputChain;
    for (int32_t id : ids)
        if (OV::VUX::Control* label = id != 0 ? findControl(id) : nullptr) label->setVisible(framed);
}

void EffectBaseModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    const BParFX* slot = effectSlot();
    // An empty slot leaves the Mod switch as it was, since there is no flag to show.
    if (modSwitch_ != nullptr && GetGroupIndex() >= 0 && slot != nullptr && slot->effectType != BParFX::kNone)
        modSwitch_->setState(slot->modulationFlag ? 1 : 0);
    if (bypassSwitch_ != nullptr) RefreshSwitch(*bypassSwitch_);
    // The slot can hold another effect than this panel was made for. Its values would mean
    // something else on these knobs, so they are left alone; the two switches above are common to
    // all effects and have been refreshed.
    if (slot == nullptr || !ShowsSlot(*slot)) return;
    for (OV::VUX::Control* control : controls())
        if (auto* knob = dynamic_cast<ComboKnob*>(control)) RefreshKnob(*knob);
}

// The Mod switch of a group panel speaks for every modulatable effect of the group.
void EffectBaseModule::onModSwitch()
{
    BEngineOperations* engine = GetEngine();
    const int32_t programIndex = GetProgramIndex();
    BProgram* program = engine != nullptr && programIndex >= 0 ? engine->GetProgram(programIndex) : nullptr;
    BGroup* group = program != nullptr && GetGroupIndex() >= 0 ? program->GetGroup(GetGroupIndex()) : nullptr;
    if (group == nullptr || modSwitch_ == nullptr) return;
    const bool on = modSwitch_->getState() > 0;
    for (int32_t s = 0; s < BGroup::kInsertEffectSlots; ++s) {
        BParFX* slot = group->insertEffects[s];
        // With the switch on, an effect of a type that cannot be modulated still has its flag
        // cleared. Switching off clears the flag of each occupied slot.
        if (slot != nullptr && slot->effectType != BParFX::kNone)
            slot->modulationFlag = on && IsModulatableType(slot->effectType);
    }
    const ModuleNotification entry{programIndex, 0};
    NotifyFormManager(&entry, true);
}

bool EffectBaseModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // The result tells a derived panel whether to go on looking. True is returned for the opening
    // notice and for knobs; preset, Mod and Bypass changes return false although they have been
    // acted on.
    if (code == ButtonMenuControl2::kOpeningNotice) {
        if (controlId != kPresetMenuId || presetMenu_ == nullptr) return false;
        // Built once: the ids of its files stay valid for the panel's life.
        if (presetMenu_->GetPopupMenu().itemCount() == 0) FillPresetMenu(presetMenu_->GetPopupMenu());
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId == kPresetMenuId) {
        if (presetMenu_ != nullptr) HandlePresetMenuChoice(presetMenu_->GetPopupMenu(), GetPresetType());
        return false;
    }
    if (controlId == kModSwitchId) {
        // The Mod switch works on a group, which an instrument-level panel does not have.
        if (!instrumentLevel_) onModSwitch();
        return false;
    }
    if (controlId == kBypassSwitchId && bypassSwitch_ != nullptr) {
        OnSwitchControlEvent(*bypassSwitch_);
        const ModuleNotification entry{GetProgramIndex(), 0};
        NotifyFormManager(&entry, true);
        return false;
    }
    // Only a knob's notice carries a KnobEventInfo, so the control's type is checked before data
    // is cast.
    if (data != nullptr && dynamic_cast<ComboKnob*>(findControl(controlId)) != nullptr) {
        OnKnobEvent(*static_cast<KnobEventInfo*>(data));
        return true;
    }
    return false;
}

bool EffectBaseModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // A drag that is not taken falls through to the inherited handling.
    if ((event == OV::UIA::DragEvent::kOver || event == OV::UIA::DragEvent::kDrop) && record != nullptr &&
        onPresetDrag(event, *static_cast<OV::UIA::Event*>(record)))
        return true;
    if (event == OV::VUX::ToolkitEvent::kTick && bypassSwitch_ != nullptr && GetEngine() != nullptr &&
        GetProgramIndex() >= 0) {
        const BParFX* slot = effectSlot();
        // Catches a bypass changed elsewhere, such as by another panel. Comparing first avoids a
        // full redraw on every tick.
        if (slot != nullptr && (bypassSwitch_->getState() > 0) != slot->bypassed) {
            RefreshSwitch(*bypassSwitch_);
            invalidateAll();
        }
    }
    return InstEditModule::onEvent(event, record, extra);
}
