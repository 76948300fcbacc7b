/*
 * Shows one chain of insert effects, the instrument's or a group's, as a row of slots and edits
 * it. chainState collects the slots and points at the engine's selection and edit flags,
 * RefreshFromEngine paints the controls from that, and onControlEvent routes notices to
 * ApplySlotChoice, SelectSlot or ToggleBypass. A negative group index means the instrument's chain
 * throughout. Edits change the engine's data first and then call notifyOwnInstrument; the handlers
 * do not repaint the controls themselves.
 */
#include "tessaroui/frontend/IFXChainModule.h"

#include "engine/core/BEngine.h"
#include "engine/editing/EffectChainMoves.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/parameters/EffectTypeMenuLists.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/ModuleTypeMenus.h"

#include "vux/core/src/controls/SwitchControl.h"

#include <map>
#include <memory>

namespace {

constexpr int32_t kBypassParameter = 559;

// A category outside 0 to 6 falls back to the general name instead of reading past the table.
const char* chainCategoryName(int32_t category)
{
    static const char* const names[] = {"Dynamics", "Amps", "Stomps", "Delay", "Reverb", "Modulation", "Utilities"};
    return category >= 0 && category < 7 ? names[category] : "Effects";
}

} // namespace

// Packs an effect into one menu id: type 5 gives 0x405 << 8 = 0x40500, and ApplySlotChoice takes
// the 5 back out with (value >> 8) & 0xFF. Type and filter type must each fit in 8 bits to survive
// that. The 0x400 bit keeps the id above zero even for type 0.
int32_t IFXChainModule::EffectCode(int32_t effectType, int32_t filterType)
{
    return ((effectType | 0x400) << 8) | (effectType == BParFX::kFilter ? filterType : 0);
}

// The chain editing functions take a BEngine, not the BEngineOperations interface; the result is
// null when there is no engine or it is of another class.
BEngine* IFXChainModule::engine() const
{
    return dynamic_cast<BEngine*>(GetEngine());
}

// The -1 sends every later test of the group index to the instrument's chain.
int32_t IFXChainModule::GetGroupIndex() const
{
    return GetLocationKind() == kInsertChain ? -1 : InstEditModule::GetGroupIndex();
}

// Fills the state from the program's main bus or from the group. The selected and edited pointers
// lead into the program or group itself, so writing through them changes engine data; callers
// fetch them anew each time instead of keeping them. On false the state must not be used. Slots
// can be null, which callers test.
bool IFXChainModule::chainState(ChainState& state) const
{
    BEngineOperations* operations = GetEngine();
    const int32_t programIndex = GetProgramIndex();
    BProgram* program = operations != nullptr && programIndex >= 0 ? operations->GetProgram(programIndex) : nullptr;
    if (program == nullptr) return false;
    if (GetGroupIndex() < 0) {
        for (int32_t s = 0; s < kSlotCount; ++s) state.slots[s] = program->GetMainBus().effects[s];
        state.selected = &program->idxIFXBeingEdited;
        state.edited = &program->ifxBeingEdited;
        return true;
    }
    BGroup* group = program->GetGroup(GetGroupIndex());
    if (group == nullptr) return false;
    for (int32_t s = 0; s < kSlotCount; ++s) state.slots[s] = group->insertEffects[s];
    state.selected = &group->idxFXBeingEdited;
    state.edited = &group->fxBeingEdited;
    return true;
}

void IFXChainModule::insertEffect(BEngine& target, int32_t slot, int32_t type, int32_t filterType)
{
    if (GetGroupIndex() < 0) {
        InsertInstrumentEffect(target, GetProgramIndex(), slot, type, filterType);
        // The instrument's insert section opens with its new effect.
        if (BProgram* program = target.GetProgram(GetProgramIndex())) program->ifxVisible = 1;
    } else {
        InsertGroupEffect(target, GetProgramIndex(), slot, type, filterType, GetGroupIndex());
    }
}

void IFXChainModule::removeEffect(BEngine& target, int32_t slot)
{
    if (GetGroupIndex() < 0)
        RemoveInstrumentEffect(target, GetProgramIndex(), slot);
    else
        target.RemoveGroupEffect(GetProgramIndex(), GetGroupIndex(), slot, true);
}

// Carries this program's index, so the notice is about one instrument.
void IFXChainModule::notifyOwnInstrument()
{
    const ModuleNotification entry{GetProgramIndex(), 0};
    NotifyFormManager(&entry, true);
}

void IFXChainModule::initialize()
{
    if (isInitialised()) return;
    InstEditModule::initialize();
    OV::VUX::SwitchControl* button = nullptr;
    ButtonMenuControlWrapper* menu = nullptr;
    AttachControl(button, kEditSwitchId);
    // button and menu are reused for each call and not kept; later code finds the controls again
    // by id.
    for (int32_t s = 0; s < kSlotCount; ++s) {
        AttachControl(button, kFirstIconId + s);
        AttachControl(button, kFirstBypassId + s);
        AttachControl(menu, kSlotMenuIds[s]);
    }
    Subscribe(kNotificationPass);
    RefreshFromEngine();
}

// Rebuilds the whole menu. A category's sub-menu is created when its first available type turns
// up, so a category without any gets no entry.
void IFXChainModule::fillSlotMenu(ButtonMenuControlWrapper& menu, bool occupied, int32_t slot)
{
    OV::VUX::PopupMenu& popup = menu.GetPopupMenu();
    popup.clear();
    std::map<int32_t, OV::VUX::PopupMenu*> categories;
    const EffectChainKind kind = GetGroupIndex() < 0 ? EffectChainKind::InstrumentInsert : EffectChainKind::GroupInsert;
    for (const auto& [category, type] : GetEffectTypeMenuList(kind)) {
        if (!IsModuleTypeAvailable(type)) continue;
        auto found = categories.find(category);
        if (found == categories.end()) {
            const int32_t index = popup.addItem(chainCategoryName(category), "", 0);
            auto sub = std::make_unique<OV::VUX::PopupMenu>();
            sub->setId(popup.getId());
            // The raw pointer stays usable after the move below, since ownership goes to the popup
            // and the sub-menu object itself stays where it is.
            OV::VUX::PopupMenu* held = sub.get();
            popup.setSubMenu(index, std::move(sub));
            found = categories.emplace(category, held).first;
        }
        const int32_t code = EffectCode(type, 0);
        const char* name = GetModuleTypeName(code, false);
        found->second->addItem(PadShortText(name != nullptr ? name : "?"), name != nullptr ? name : "?", code);
    }
    if (!occupied) return;
    popup.addSeparator();
    popup.addItem("remove  ", "", kRemoveEntry);
    // A move is offered only where a neighbouring slot exists; ApplySlotChoice relies on this when
    // it selects slot - 1 or slot + 1.
    if (slot > 0) popup.addItem("move left  ", "", kMoveLeftEntry);
    if (slot + 1 < kSlotCount) popup.addItem("move right  ", "", kMoveRightEntry);
}

// Empty slots, whether null or of type kNone, get a blank disabled icon, no bypass button and a
// "+" menu; filled ones show their name and "...".
void IFXChainModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    ChainState chain;
    if (!chainState(chain)) return;
    const int32_t selected = *chain.selected;
    for (int32_t s = 0; s < kSlotCount; ++s) {
        const BParFX* slot = chain.slots[s];
        const bool occupied = slot != nullptr && slot->effectType != BParFX::kNone;
        OV::VUX::SwitchControl* icon = nullptr;
        OV::VUX::SwitchControl* bypass = nullptr;
        ButtonMenuControlWrapper* menu = nullptr;
        if (GetSwitchControl(icon, kFirstIconId + s)) {
            const char* name = occupied ? GetModuleTypeName(EffectCode(slot->effectType, 0), true) : nullptr;
            icon->setText(name != nullptr ? name : "");
            icon->setState(occupied && s == selected ? 1 : 0);
            icon->setEnabled(occupied);
        }
        if (GetSwitchControl(bypass, kFirstBypassId + s)) {
            bypass->setVisible(occupied);
            bypass->setEnabled(occupied);
            bypass->setState(occupied && slot->bypassed ? 1 : 0);
        }
        if (GetSwitchControl(menu, kSlotMenuIds[s])) {
            fillSlotMenu(*menu, occupied, s);
            menu->setText(occupied ? "..." : "+");
        }
    }
    OV::VUX::SwitchControl* edit = nullptr;
    if (GetSwitchControl(edit, kEditSwitchId)) {
        // The selection comes straight from the engine data, so its range is checked before it
        // indexes the slots. The edit switch lights only if that slot holds an effect.
        const BParFX* slot = selected >= 0 && selected < kSlotCount ? chain.slots[selected] : nullptr;
        edit->setState(slot != nullptr && slot->effectType != BParFX::kNone && *chain.edited != 0 ? 1 : 0);
    }
}

// Positive values are effect codes, so the remove and move entries can only be told apart from
// them by not being positive.
void IFXChainModule::ApplySlotChoice(int32_t slot, int32_t value)
{
    BEngine* target = engine();
    ChainState chain;
    if (target == nullptr || slot < 0 || slot >= kSlotCount || !chainState(chain)) return;
    const BParFX* held = chain.slots[slot];
    const bool occupied = held != nullptr && held->effectType != BParFX::kNone;
    if (value > 0) {
        // An occupied slot is emptied first, so the new effect replaces the old one. The selection
        // and edit flags belong to the program or group, not to the removed effect.
        if (occupied) removeEffect(*target, slot);
        insertEffect(*target, slot, (value >> 8) & 0xFF, value & 0xFF);
        *chain.edited = 1;
        *chain.selected = slot;
    } else if (value == kRemoveEntry && occupied) {
        removeEffect(*target, slot);
    } else if ((value == kMoveLeftEntry || value == kMoveRightEntry) && occupied) {
        // The insertion point before the move: left lands at slot - 1, right at slot + 1.
        const int32_t to = value == kMoveLeftEntry ? slot - 1 : slot + 2;
        // From slot 1, a move right passes 3, the gap after slot 2; once slot 1 is taken out the
        // effect lands at 2, and the selection follows it there.
        if (GetGroupIndex() < 0)
            MoveInstrumentEffect(*target, GetProgramIndex(), kInsertChain, slot, to);
        else
            MoveGroupEffect(*target, GetProgramIndex(), GetGroupIndex(), slot, to);
        *chain.selected = value == kMoveLeftEntry ? slot - 1 : slot + 1;
    } else {
        // A value of 0, or a remove or move on an empty slot, changes nothing and sends no notice.
        return;
    }
    notifyOwnInstrument();
}

// Reads the current value through the parameter interface and writes its opposite to the same
// slot, group and location, then updates the slot state before the panels are told.
void IFXChainModule::ToggleBypass(int32_t slot)
{
    BEngineOperations* operations = GetEngine();
    if (operations == nullptr) return;
    const int32_t programIndex = GetProgramIndex();
    BParameterCell bypassed;
    operations->GetEngineParameter(&bypassed, programIndex, kBypassParameter, kValueNormalized, slot, GetGroupIndex(),
                                   GetLocationKind());
    const BParameterCell next = BParameterCell::Int(bypassed.GetInt() != 0 ? 0 : 1);
    operations->SetEngineParameter(programIndex, kBypassParameter, kValueNormalized, &next, slot, GetGroupIndex(),
                                   GetLocationKind(), false, false, true, false);
    operations->UpdateSlotState(programIndex, true, true);
    notifyOwnInstrument();
}

// Also sets the edit flag, so a click on an icon selects the effect and switches its editing on in
// one step.
void IFXChainModule::SelectSlot(int32_t slot)
{
    ChainState chain;
    if (slot < 0 || slot >= kSlotCount || !chainState(chain)) return;
    *chain.selected = slot;
    *chain.edited = 1;
    notifyOwnInstrument();
}

// Returns true for this module's own controls even when nothing could be changed, and false for
// the rest.
bool IFXChainModule::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    for (int32_t s = 0; s < kSlotCount; ++s) {
        if (controlId == kSlotMenuIds[s]) {
            ButtonMenuControlWrapper* menu = nullptr;
            if (!GetSwitchControl(menu, controlId)) return true;
            // The effects sit in the category sub-menus: the chosen entry is where the selection is.
            OV::VUX::PopupMenu* chosen = menu->GetPopupMenu().findMenuWithSelection();
            // The selection may sit in a category's sub-menu or, for remove and move, in the top
            // menu. With no selection the click is used up without an edit.
            const OV::VUX::PopupMenu::Item* item =
                chosen != nullptr ? chosen->getItem(chosen->selectedIndex()) : nullptr;
            if (item != nullptr) ApplySlotChoice(s, static_cast<int32_t>(item->id));
            return true;
        }
        if (controlId == kFirstIconId + s) {
            SelectSlot(s);
            return true;
        }
        if (controlId == kFirstBypassId + s) {
            ToggleBypass(s);
            return true;
        }
    }
    if (controlId == kEditSwitchId) {
        OV::VUX::SwitchControl* edit = nullptr;
        ChainState chain;
        // The switch's own state is taken over into the engine. If the selected slot is empty, a
        // later RefreshFromEngine shows the switch as off again.
        if (chainState(chain) && GetSwitchControl(edit, kEditSwitchId)) {
            *chain.edited = edit->getState() > 0 ? 1 : 0;
            notifyOwnInstrument();
        }
        return true;
    }
    return false;
}
