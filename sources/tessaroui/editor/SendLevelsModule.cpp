/*
 * Deals out a fixed set of knob places to whatever send destinations exist at the moment. Each
 * refresh walks the destinations in a set order, binds the next free place to each through assign,
 * and hides the places left over. The knob's parameter id is then the only link between a place
 * and its destination: updateMeters turns it into a meter index on each tick while the meter
 * subscription is active. The subscription follows the panel's location at refresh and is released
 * in the destructor.
 */
#include "tessaroui/editor/SendLevelsModule.h"

#include "engine/editing/EffectSlotHelpers.h"
#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/editor/EffectPanelTable.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/SwitchControl.h"

namespace {

constexpr int32_t kSendLevelsType = 12;
// Indices 0 to 7 belong to the send slots, 8 to 23 to the buses and 24 to the insert chain's side
// chain.
constexpr int32_t kMeterCount = 25;
constexpr int32_t kFirstBusMeter = 8;
constexpr int32_t kInsertSideChainMeter = 24;

// The level is a template argument because registerFormType is handed a plain function, which
// leaves no other place to pass it.
template <bool Inst> OV::VUX::Form* makeSendLevelsModule()
{
    return new SendLevelsModule(Inst);
}

} // namespace

void RegisterSendLevelsPanelTypes()
{
    OV::VUX::registerFormType("SendLevelsModuleGroup", &makeSendLevelsModule<false>);
    OV::VUX::registerFormType("SendLevelsModuleInst", &makeSendLevelsModule<true>);
}

SendLevelsModule::SendLevelsModule(bool instrumentLevel) : EffectBaseModule(kSendLevelsType, instrumentLevel) {}

SendLevelsModule::~SendLevelsModule()
{
    if (BEngineOperations* engine = GetEngine()) meter_.Release(*engine);
}

// Parameter 290 gives 3, 306 gives 10 and 320 gives 24. The first send level, 287, reaches 0
// through the last line, as does any parameter that is no destination, so the result always fits
// the array of 25.
int32_t SendLevelsModule::MeterIndexOf(int32_t parameter)
{
    if (parameter > kFirstSendLevel && parameter < kFirstSendLevel + 8) return parameter - kFirstSendLevel;
    if (parameter >= kFirstBusSideChainLevel && parameter < kInsertSideChainLevel)
        return kFirstBusMeter + parameter - kFirstBusSideChainLevel;
    return parameter == kInsertSideChainLevel ? kInsertSideChainMeter : 0;
}

void SendLevelsModule::initialize()
{
    if (isInitialised()) return;
    EffectBaseModule::initialize();
    // The places in order, as far as the form has all three of a place.
    placeCount_ = 0;
    for (int32_t k = 0; k < kPlaces; ++k) {
        Place& place = places_[k];
        if (!AttachControl(place.knob, kKnobIds[k])) break;
        place.meter = dynamic_cast<LevelMeter2*>(findControl(kFirstMeterId + k));
        place.label = findControl(kLabelIds[k]);
        // Stopping at the first incomplete place keeps the counted ones contiguous and their three
        // pointers non-null; the code below relies on that and never goes past placeCount_.
        if (place.meter == nullptr || place.label == nullptr) break;
        place.knob->SetUnitText("o");
        ++placeCount_;
    }
    RefreshFromEngine();
}

int32_t SendLevelsModule::GetPlaceParameter(int32_t place) const
{
    if (place < 0 || place >= placeCount_ || !places_[place].knob->isVisible()) return 0;
    return places_[place].knob->parameterId;
}

void SendLevelsModule::showPlace(const Place& place, bool shown)
{
    OV::VUX::Control* const controls[] = {place.knob, place.meter, place.label};
    for (OV::VUX::Control* control : controls) {
        control->setVisible(shown);
        control->setEnabled(shown);
    }
}

// next moves on only when a place was taken, so after the refresh it equals the number of places
// in use. The parameter is set before RefreshKnob so that the refresh works on the new binding.
bool SendLevelsModule::assign(int32_t& next, int32_t parameter, const char* title)
{
    if (next >= placeCount_) return false;
    const Place& place = places_[next++];
    place.knob->SetParameter(parameter, true);
    RefreshKnob(*place.knob);
    place.knob->SetName(title != nullptr ? title : "");
    showPlace(place, true);
    return true;
}

// Nothing to send to: the group's modulation of the levels has no meaning.
void SendLevelsModule::updateModSwitch(bool anyDestination)
{
    if (modSwitch_ == nullptr) return;
    if (anyDestination) {
        modSwitch_->setEnabled(true);
        modSwitch_->setText("Mod");
        return;
    }
    BEngineOperations* engine = GetEngine();
    BProgram* program = engine != nullptr ? engine->GetProgram(GetProgramIndex()) : nullptr;
    BGroup* group = program != nullptr && GetGroupIndex() >= 0 ? program->GetGroup(GetGroupIndex()) : nullptr;
    BParFX* slot = group != nullptr && GetSlotIndex() >= 0 && GetSlotIndex() < BGroup::kInsertEffectSlots
                       ? group->insertEffects[GetSlotIndex()]
                       : nullptr;
    // The flag is cleared before the notification, and only a set flag leads to one, so repeated
    // refreshes without a destination stay silent.
    if (slot != nullptr && slot->modulationFlag) {
        slot->modulationFlag = false;
        NotifyFormManager(nullptr, false);
    }
    modSwitch_->setState(0);
    modSwitch_->setEnabled(false);
    modSwitch_->setText("");
}

void SendLevelsModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    EffectBaseModule::RefreshFromEngine();
    BEngineOperations* engine = GetEngine();
    const int32_t programIndex = GetProgramIndex();
    BProgram* program = engine != nullptr && programIndex >= 0 ? engine->GetProgram(programIndex) : nullptr;
    if (program == nullptr) return;
    // A bus panel showing another bus, a group panel another group.
    meter_.Follow(*engine, {programIndex, GetGroupIndex(), GetLocationKind(), GetSlotIndex()});
    const BParFX* shown = GetEffectParameters();
    // The subscription has already moved by now, but the places keep their last assignment when
    // the slot is empty or holds another effect.
    if (shown == nullptr || shown->effectType != GetEffectType()) return;

    BEngine& owner = *engine->GetOwnerEngine();
    const bool inGroup = GetGroupIndex() >= 0;
    const int32_t kind = GetLocationKind();
    const bool onBus = kind >= kFirstBusChain && kind < kFirstBusChain + kBusCount;
    int32_t next = 0;
    // A group can feed the buses and the insert chain, a bus only the insert chain, and any other
    // location just the send slots. Bus 2 gets parameter 306.
    for (int32_t bus = 0; inGroup && bus < BProgram::kBusCount; ++bus)
        if (EffectChainHasSidechain(owner, programIndex, kFirstBusChain + bus))
            assign(next, kFirstBusSideChainLevel + bus, program->buses[bus].name.c_str());
    if ((inGroup || onBus) && EffectChainHasSidechain(owner, programIndex, kInsertChain))
        assign(next, kInsertSideChainLevel, "InsertFx");
    // An empty slot takes no place yet keeps its number: with slots 0 and 2 occupied, two
    // neighbouring places get parameters 287 and 289.
    for (int32_t s = 0; s < BProgram::kSendEffectSlots; ++s) {
        const BParFX* send = program->sendEffects[s];
        if (send == nullptr || send->effectType == BParFX::kNone) continue;
        assign(next, kFirstSendLevel + s, GetModuleTypeName(EffectPanelKindKey(send->effectType, 0), true));
    }
    updateModSwitch(next > 0);
    // Hiding the rest also takes them out of updateMeters and GetPlaceParameter, which both test
    // the knob's visibility; their old parameter ids stay set.
    for (int32_t k = next; k < placeCount_; ++k) showPlace(places_[k], false);
}

void SendLevelsModule::updateMeters()
{
    BEngineOperations* engine = GetEngine();
    // When the levels cannot be read the function returns before drawing, so the meters keep what
    // they last showed.
    float levels[kMeterCount] = {};
    if (engine == nullptr || !ReadSendLevelMeters(*engine->GetOwnerEngine(), GetProgramIndex(), GetGroupIndex(),
                                                  GetLocationKind(), GetSlotIndex(), levels))
        return;
    for (int32_t k = 0; k < placeCount_; ++k) {
        const Place& place = places_[k];
        if (!place.knob->isVisible()) continue;
        place.meter->ShowLevel(levels[MeterIndexOf(place.knob->parameterId)]);
    }
}

bool SendLevelsModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick && meter_.IsSubscribed()) updateMeters();
    return EffectBaseModule::onEvent(event, record, extra);
}
