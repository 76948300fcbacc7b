/*
 * Shows and edits one chain of effect slots: the send, main or bus chain, or the insert chain of
 * an instrument or group. chainState resolves the chain to its slots and to the program's own
 * selected-slot and edit fields, and the other methods read and write through those pointers. Menu
 * choices, preset drops and drags change the engine through putEffect, removeEffect and
 * moveEffect, then announce the change with notifyOwnInstrument. A drag lasts over several events:
 * SelectSlotAt starts it, UpdateDropMarker follows the pointer and EndDrag makes the move.
 */
#include "tessaroui/editor/IFXChainModule.h"

#include "engine/face/BBusSection.h"
#include "engine/face/BEngineOperations.h"
#include "engine/editing/EffectChainMoves.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/parameters/EffectTypeMenuLists.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/Preset.h"
#include "formats/patch/PresetFile.h"
#include "tessaroui/editor/IFXIcon.h"
#include "tessaroui/panels/PresetFolders.h"
#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/ModuleTypeMenus.h"
#include "tessaroui/widgets/PresetDropData.h"

#include "uia/DragDropSupport.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/menus/MenuHost.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int32_t kBypassParameter = 559;
// The slots of the group chain before its amplifier.
constexpr int32_t kAmpSplitParameter = 499;
// The amplifier plate's place: it covers the slots after the amplifier.
constexpr int32_t kAmpMarkerLeft = 70;
constexpr int32_t kSlotPitch = 57;
// refreshAmpSplit replaces the left edge and keeps the others: with three slots before the
// amplifier it becomes 70 + 57 * 3 = 241.
constexpr OV::GP::Rect kAmpMarkerSpan{0, 3, 623, 61};
constexpr int32_t kSendBypassParameter = 636;
// This subtype appears in the filter lists but is put in as effect type 27; addFilterEntries makes
// the swap.
constexpr int32_t kEqualiserSubtype = 91;
constexpr int32_t kEqualiserEffectType = 27;
constexpr int32_t kEqualiserMenuList = 6;
// Pixels beside a slot that still count as the gap next to it.
constexpr int32_t kDropReach = 8;

const char* chainCategoryName(int32_t category)
{
    // The index is the category number of the effect menu lists, so the order of the names
    // matters, and the limit of 7 must follow the array's length. An unknown category still gets a
    // usable heading.
    static const char* const names[] = {"Dynamics", "Amps", "Stomps", "Delay", "Reverb", "Modulation", "Utilities"};
    return category >= 0 && category < 7 ? names[category] : "Effects";
}

OV::VUX::PopupMenu* addSubMenu(OV::VUX::PopupMenu& parent, const char* label)
{
    const int32_t index = parent.addItem(label, "", 0);
    auto sub = std::make_unique<OV::VUX::PopupMenu>();
    sub->setId(parent.getId());
    // The plain pointer is taken before the move because the parent owns the sub-menu afterwards.
    // It serves to fill the menu and must not outlive the parent's entry.
    OV::VUX::PopupMenu* held = sub.get();
    parent.setSubMenu(index, std::move(sub));
    return held;
}

void addFilterEntries(OV::VUX::PopupMenu& menu, int32_t list)
{
    for (const int32_t subtype : GetFilterTypeMenuList(list)) {
        // The console equaliser is an effect of its own among the equalisers.
        const int32_t code = subtype == kEqualiserSubtype ? IFXChainModule::EffectCode(kEqualiserEffectType, 0)
                                                          : IFXChainModule::EffectCode(BParFX::kFilter, subtype);
        // The name is looked up by filter subtype even for the console equaliser, whose entry
        // carries a different code.
        const char* name = GetModuleSubtypeName(IFXChainModule::EffectCode(BParFX::kFilter, subtype), false);
        menu.addItem(PadShortText(name != nullptr ? name : "?"), name != nullptr ? name : "?", code);
    }
}

} // namespace

IFXChainModule::IFXChainModule(Chain chain) : chain_(chain)
{
    // Bus chains share the insert folder. The main chain has a folder of its own, though its
    // presets are of the same type as insert chains (see GetPresetType).
    const char* folder = chain == Chain::Main   ? "Effect Chains (main)"
                         : chain == Chain::Send ? "Effect Chains (send)"
                                                : "Effect Chains (insert)";
    presetSubfolder_ = BPath(folder, true);
}

int32_t IFXChainModule::GetPresetType()
{
    return chain_ == Chain::Send ? Preset::kSendFXChain : Preset::kInsertFXChain;
}

int32_t IFXChainModule::EffectCode(int32_t effectType, int32_t filterType)
{
    // Packs an effect into one number: 4 in the third byte, the effect type in the second, the
    // filter subtype in the lowest. Type 27 gives 0x41B00. ApplySlotChoice and OnPresetDrop take
    // the bytes apart again, so type and subtype must each fit in eight bits. Types other than the
    // filter drop their subtype.
    return ((effectType | 0x400) << 8) | (effectType == BParFX::kFilter ? filterType : 0);
}

bool IFXChainModule::isGroupChain() const
{
    // An insert panel serves either the instrument's chain or a group's; the location kind of the
    // base class tells which.
    return chain_ == Chain::Insert && InstEditModule::GetLocationKind() != kInsertChain;
}

int32_t IFXChainModule::GetGroupIndex() const
{
    // Other methods take -1 as "not a group chain", so a group index must not leak out for send,
    // main, bus or instrument insert chains.
    return isGroupChain() ? InstEditModule::GetGroupIndex() : -1;
}

int32_t IFXChainModule::GetSlotIndex() const
{
    ChainState chain;
    // A missing program or a stored slot out of range reads as slot 0, so callers can use the
    // result as an index.
    const int32_t selected = chainState(chain) ? *chain.selected : 0;
    return selected >= 0 && selected < kSlotCount ? selected : 0;
}

int32_t IFXChainModule::GetLocationKind() const
{
    switch (chain_) {
    case Chain::Main: return kMainChain;
    case Chain::Send: return kSendChain;
    case Chain::Bus: {
        BEngineOperations* operations = GetEngine();
        const int32_t programIndex = GetProgramIndex();
        const BProgram* program =
            operations != nullptr && programIndex >= 0 ? operations->GetProgram(programIndex) : nullptr;
        // The bus is looked up at each call, so the panel follows the program's bus selection
        // without keeping a copy. No program, or a selection out of range, counts as bus 0.
        const int32_t bus = program != nullptr ? program->selectedBus : 0;
        return kFirstBusChain + (bus >= 0 && bus < BProgram::kBusCount ? bus : 0);
    }
    case Chain::Insert: break;
    }
    return InstEditModule::GetLocationKind();
}

bool IFXChainModule::chainState(ChainState& state) const
{
    // On success selected and edited point into the program or group itself: writing through them
    // changes the stored state at once. The pointers are fetched afresh for each operation and not
    // kept. After a false return the state must not be read, as its pointers were not filled in.
    BEngineOperations* operations = GetEngine();
    const int32_t programIndex = GetProgramIndex();
    BProgram* program = operations != nullptr && programIndex >= 0 ? operations->GetProgram(programIndex) : nullptr;
    if (program == nullptr) return false;
    switch (chain_) {
    case Chain::Send:
        for (int32_t s = 0; s < kSlotCount; ++s) state.slots[s] = program->sendEffects[s];
        state.selected = &program->idxSFXBeingEdited;
        state.edited = &program->sfxBeingEdited;
        return true;
    case Chain::Main:
        for (int32_t s = 0; s < kSlotCount; ++s) state.slots[s] = program->GetAuxBus().effects[s];
        state.selected = &program->masterChainEditedSlot;
        state.edited = &program->masterChainEdited;
        return true;
    case Chain::Bus:
        for (int32_t s = 0; s < kSlotCount; ++s)
            state.slots[s] = program->buses[GetLocationKind() - kFirstBusChain].effects[s];
        state.selected = &program->busChainEditedSlot;
        state.edited = &program->busChainEdited;
        return true;
    case Chain::Insert: break;
    }
    // The insert case goes on here: without a group it is the instrument's chain on the main bus,
    // otherwise the group's own slots.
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

bool IFXChainModule::putEffect(BEngineOperations& target, int32_t slot, int32_t type, int32_t filterType)
{
    // False means that the engine side refused the effect; callers then leave selection, edit flag
    // and notification alone. Only the send chain and the instrument's insert chain have a section
    // to open, so main, bus and group chains skip that step.
    const int32_t programIndex = GetProgramIndex();
    if (!PutChainEffect(*target.GetOwnerEngine(), programIndex, GetGroupIndex(), GetLocationKind(), slot, type,
                        filterType))
        return false;
    // The send and insert sections open with their new effect.
    if (chain_ == Chain::Send)
        target.BusSection().SetSectionFlag(programIndex, BBusSection::kSectionSend, 1);
    else if (chain_ == Chain::Insert && GetGroupIndex() < 0)
        target.BusSection().SetSectionFlag(programIndex, BBusSection::kSectionInsert, 1);
    return true;
}

void IFXChainModule::removeEffect(BEngineOperations& target, int32_t slot)
{
    RemoveChainEffect(*target.GetOwnerEngine(), GetProgramIndex(), GetGroupIndex(), GetLocationKind(), slot);
}

void IFXChainModule::moveEffect(BEngineOperations& target, int32_t from, int32_t to)
{
    // The target is an insertion point counted before the effect is taken out: moving from slot 1
    // to point 3 lands in slot 2. Callers that store the new selection must make the same
    // correction. Send effects have no order to change here.
    if (chain_ == Chain::Send) return;
    if (GetGroupIndex() >= 0)
        MoveGroupEffect(*target.GetOwnerEngine(), GetProgramIndex(), GetGroupIndex(), from, to);
    else
        MoveInstrumentEffect(*target.GetOwnerEngine(), GetProgramIndex(), GetLocationKind(), from, to);
}

void IFXChainModule::notifyOwnInstrument()
{
    // Slot edits, selection, bypass and the edit flag end with this call rather than with a direct
    // refresh, so other panels that show the same instrument can follow too. Call it after the
    // state is written, or listeners read the old one.
    const ModuleNotification entry{GetProgramIndex(), 0};
    NotifyFormManager(&entry, true);
}

void IFXChainModule::initialize()
{
    // Running twice would add a second drag icon and subscribe again.
    if (isInitialised()) return;
    InstEditModule::initialize();
    OV::VUX::SwitchControl* button = nullptr;
    ButtonMenuControlWrapper* menu = nullptr;
    AttachControl(button, kEditSwitchId);
    for (int32_t s = 0; s < kSlotCount; ++s) {
        // The icon form learns its panel and slot number, since the same form serves at each place
        // in the chain.
        if (IFXIconForm* icon = slotIcon(s)) icon->SetPlace(this, s);
        AttachControl(button, kFirstBypassId + s);
        AttachControl(menu, kSlotMenuIds[s]);
    }
    AttachControl(presetMenu_, GetPresetMenuId());
    if (AttachControl(postAmpEdit_, kPostAmpEditId)) {
        // The edit counts slots after the amplifier, from none to the whole chain, in steps of
        // one.
        postAmpEdit_->SetRange(nullptr, 0, kSlotCount, 1);
        postAmpEdit_->finalOnly = 1;
    }
    // Send effects cannot be dragged, so that chain gets no drag icon, and the methods that use
    // the icon test for null. Elsewhere it stays hidden until a slot is pressed.
    if (chain_ != Chain::Send) {
        dragIcon_ = new IFXIcon();
        dragIcon_->setId(kDragIconId);
        dragIcon_->setLayer(4);
        addControl(dragIcon_);
        dragIcon_->setVisible(false);
    }
    // No marker has the number -1, so this hides them until a drag finds a place to drop.
    showDropMarker(-1);
    Subscribe(kNotificationPass);
    RefreshFromEngine();
}

// The slot menus and the preset drop both ask here, so a drop accepts the types of the same kind
// of chain as the menu offers. A bus chain has no group index and so counts as an instrument
// insert.
EffectChainKind IFXChainModule::menuListKind() const
{
    if (chain_ == Chain::Send) return EffectChainKind::Send;
    if (chain_ == Chain::Main) return EffectChainKind::MasterInsert;
    return GetGroupIndex() >= 0 ? EffectChainKind::GroupInsert : EffectChainKind::InstrumentInsert;
}

void IFXChainModule::fillSlotMenu(ButtonMenuControlWrapper& menu, bool occupied, int32_t slot)
{
    // The menu is rebuilt at each refresh because the last entries depend on whether the slot is
    // occupied. Effect entries carry an EffectCode, which is positive. The remove and move entries
    // must have ids that are not positive, or ApplySlotChoice would read them as effects.
    OV::VUX::PopupMenu& popup = menu.GetPopupMenu();
    popup.clear();
    const EffectChainKind kind = menuListKind();
    if (chain_ != Chain::Send) {
        // The position of a name is the number of its filter list, so the order must match
        // GetFilterTypeMenuList; the equalisers follow as list 6.
        static const char* const filterMenus[] = {"Low Pass", "High Pass", "Band Pass", "Peak/Notch ", "Multi", "Effect"};
        OV::VUX::PopupMenu* filters = addSubMenu(popup, "Filters ");
        for (int32_t list = 0; list < int32_t(std::size(filterMenus)); ++list)
            addFilterEntries(*addSubMenu(*filters, filterMenus[list]), list);
        addFilterEntries(*addSubMenu(popup, "EQs"), kEqualiserMenuList);
    }
    // A category's sub-menu is made when its first available type turns up. Categories without one
    // therefore do not appear, the menu keeps the order of the list rather than of the numbers,
    // and types of one category need not be neighbours.
    std::map<int32_t, OV::VUX::PopupMenu*> categories;
    for (const auto& [category, type] : GetEffectTypeMenuList(kind)) {
        if (!IsModuleTypeAvailable(type)) continue;
        auto found = categories.find(category);
        if (found == categories.end()) found = categories.emplace(category, addSubMenu(popup, chainCategoryName(category))).first;
        const int32_t code = EffectCode(type, 0);
        const char* name = GetModuleTypeName(code, false);
        found->second->addItem(PadShortText(name != nullptr ? name : "?"), name != nullptr ? name : "?", code);
    }
    if (!occupied) return;
    popup.addSeparator();
    popup.addItem("remove  ", "", kRemoveEntry);
    if (chain_ == Chain::Send) return;
    // The first slot gets no left entry and the last no right one. ApplySlotChoice works out its
    // target from the entry alone, so these entries must not be offered at the ends.
    if (slot > 0) popup.addItem("move left  ", "", kMoveLeftEntry);
    if (slot + 1 < kSlotCount) popup.addItem("move right  ", "", kMoveRightEntry);
}

void IFXChainModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    ChainState chain;
    if (!chainState(chain)) return;
    const int32_t selected = *chain.selected;
    for (int32_t s = 0; s < kSlotCount; ++s) {
        const BParFX* slot = chain.slots[s];
        // A slot can be empty in two ways, a null pointer or a block of type kNone, and both must
        // be tested before its fields are used.
        const bool occupied = slot != nullptr && slot->effectType != BParFX::kNone;
        OV::VUX::SwitchControl* bypass = nullptr;
        ButtonMenuControlWrapper* menu = nullptr;
        if (IFXIconForm* icon = slotIcon(s)) {
            icon->SetEffectType(occupied ? EffectCode(slot->effectType, slot->filter.filterType) : -1);
            icon->SetActive(occupied && s == selected);
        }
        // An empty slot keeps its plate, where the right button opens its menu.
        if (OV::VUX::Control* host = findControl(kFirstIconId + s)) host->setEnabled(occupied);
        // Hiding the switch of an empty slot also takes it out of the test in onBypassSwitch.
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
        // The stored edit flag alone does not light the switch: the selected slot must also hold
        // an effect, in line with setChainEdit.
        const BParFX* slot = selected >= 0 && selected < kSlotCount ? chain.slots[selected] : nullptr;
        edit->setState(slot != nullptr && slot->effectType != BParFX::kNone && *chain.edited != 0 ? 1 : 0);
    }
    OV::VUX::LabelControl* title = nullptr;
    if (chain_ == Chain::Bus && GetSwitchControl(title, kChainTitleLabelId)) {
        // Engine and program need no test here, as chainState already found both for this panel.
        const BProgram* program = GetEngine()->GetProgram(GetProgramIndex());
        title->setText(program->buses[GetLocationKind() - kFirstBusChain].name);
    }
    refreshAmpSplit();
}

void IFXChainModule::refreshAmpSplit()
{
    // Reached on each refresh of any chain; panels without the edit, or showing another chain than
    // a group's, leave here.
    if (postAmpEdit_ == nullptr || postAmpEdit_->subForm == nullptr || postAmpEdit_->subForm->valueEdit == nullptr ||
        !isGroupChain())
        return;
    // The parameter counts the slots before the amplifier while the edit shows those after it,
    // hence the subtraction here and its reverse in writePostAmpCount. The clamp keeps both the
    // number and the plate within the chain.
    const int32_t before = std::clamp(ReadParameter(kAmpSplitParameter, kValueNormalized).GetInt(), 0, kSlotCount);
    postAmpEdit_->subForm->valueEdit->setValue(OV::VUX::AlphaNumericalValue::fromInt(kSlotCount - before), false, 0,
                                               nullptr, false);
    if (OV::VUX::Control* marker = findControl(kAmpMarkerId)) {
        OV::GP::Rect r = kAmpMarkerSpan;
        r.left = kAmpMarkerLeft + kSlotPitch * before;
        marker->setRect(r);
    }
    invalidateAll();
}

void IFXChainModule::writePostAmpCount()
{
    if (postAmpEdit_ == nullptr || !isGroupChain()) return;
    // Adding a half rounds to the nearest count, so an edit value of 1.9999 gives 2 and not 1.
    const auto after = static_cast<int32_t>(postAmpEdit_->GetValue() + 0.5);
    SetParameter(kAmpSplitParameter, kSlotCount - std::clamp(after, 0, kSlotCount), -1, true);
    // Reads the parameter back, so the edit and the plate show what the engine holds rather than
    // what was typed.
    refreshAmpSplit();
}

void IFXChainModule::ApplySlotChoice(int32_t slot, int32_t value)
{
    BEngineOperations* target = GetEngine();
    ChainState chain;
    // The slot is tested before it indexes the chain below, and chainState must succeed before its
    // pointers are used.
    if (target == nullptr || slot < 0 || slot >= kSlotCount || !chainState(chain)) return;
    const BParFX* held = chain.slots[slot];
    const bool occupied = held != nullptr && held->effectType != BParFX::kNone;
    // A positive value is an EffectCode: 0x41B00 gives type 0x1B = 27 and subtype 0. The new
    // effect is selected and its editor opened.
    if (value > 0) {
        // A refused effect leaves the slot as it was.
        if (!putEffect(*target, slot, (value >> 8) & 0xFF, value & 0xFF)) return;
        *chain.edited = 1;
        *chain.selected = slot;
    } else if (value == kRemoveEntry && occupied) {
        // Removal does not touch the selection here, so the selected slot can now be empty;
        // RefreshFromEngine then shows the edit switch as off.
        removeEffect(*target, slot);
    } else if ((value == kMoveLeftEntry || value == kMoveRightEntry) && occupied && chain_ != Chain::Send) {
        // The insertion point before the move: left lands at slot - 1, right at slot + 1.
        moveEffect(*target, slot, value == kMoveLeftEntry ? slot - 1 : slot + 2);
        *chain.selected = value == kMoveLeftEntry ? slot - 1 : slot + 1;
    } else {
        // An entry that does not fit the slot, such as a removal on an empty one, changes nothing
        // and so sends no notification.
        return;
    }
    notifyOwnInstrument();
}

void IFXChainModule::ToggleBypass(int32_t slot)
{
    BEngineOperations* operations = GetEngine();
    if (operations == nullptr) return;
    const int32_t programIndex = GetProgramIndex();
    // The send chain has its own bypass parameter, which is addressed without a group and with
    // location kind 0; the other chains share one parameter and differ by group and kind.
    const bool send = chain_ == Chain::Send;
    const int32_t parameter = send ? kSendBypassParameter : kBypassParameter;
    const int32_t group = send ? -1 : GetGroupIndex();
    const int32_t kind = send ? 0 : GetLocationKind();
    BParameterCell bypassed;
    // The present state comes from the engine and not from the switch, so the toggle is right even
    // if the panel has not yet shown a change made elsewhere. The read and the write must use the
    // same address.
    operations->GetEngineParameter(&bypassed, programIndex, parameter, kValueNormalized, slot, group, kind);
    const BParameterCell next = BParameterCell::Int(bypassed.GetInt() != 0 ? 0 : 1);
    operations->SetEngineParameter(programIndex, parameter, kValueNormalized, &next, slot, group, kind, false, false,
                                   true, false);
    operations->UpdateSlotState(programIndex, true, true);
    notifyOwnInstrument();
}

void IFXChainModule::SelectSlot(int32_t slot)
{
    // Selecting a slot also raises the edit flag, so a click opens the effect's editor. onEvent
    // has to remember the earlier flag because of this.
    ChainState chain;
    if (slot < 0 || slot >= kSlotCount || !chainState(chain)) return;
    *chain.selected = slot;
    *chain.edited = 1;
    notifyOwnInstrument();
}

bool IFXChainModule::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code == ButtonMenuControl2::kOpeningNotice) {
        // Only the preset menu is filled on opening; the slot menus were already filled by
        // RefreshFromEngine.
        if (controlId != GetPresetMenuId() || presetMenu_ == nullptr) return false;
        // Built once: the ids of its files stay valid for the panel's life.
        if (presetMenu_->GetPopupMenu().itemCount() == 0) FillPresetMenu(presetMenu_->GetPopupMenu());
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId == GetPresetMenuId() && presetMenu_ != nullptr) {
        HandlePresetMenuChoice(presetMenu_->GetPopupMenu(), GetPresetType());
        return true;
    }
    if (controlId == kPostAmpEditId) {
        writePostAmpCount();
        return true;
    }
    // Slot menus and bypass switches are the controls that exist once per slot; the matching index
    // is the slot to act on.
    for (int32_t s = 0; s < kSlotCount; ++s) {
        if (controlId == kSlotMenuIds[s]) {
            ButtonMenuControlWrapper* menu = nullptr;
            if (!GetSwitchControl(menu, controlId)) return true;
            // The effects sit in the category sub-menus.
            if (const OV::VUX::PopupMenu::Item* item = menu->ChosenItem()) ApplySlotChoice(s, static_cast<int32_t>(item->id));
            return true;
        }
        if (controlId == kFirstBypassId + s) {
            ToggleBypass(s);
            return true;
        }
    }
    if (controlId == kEditSwitchId) {
        OV::VUX::SwitchControl* edit = nullptr;
        // The switch has already flipped itself. It is set again from the result, so it springs
        // back when the selected slot is empty.
        if (GetSwitchControl(edit, kEditSwitchId)) edit->setState(setChainEdit(edit->getState() > 0) ? 1 : 0);
        return true;
    }
    return false;
}

// No editor opens on an empty slot.
bool IFXChainModule::setChainEdit(bool on)
{
    ChainState chain;
    if (!chainState(chain)) return false;
    // The selection is stored data and may be out of range, so it is checked before it is used as
    // an index. Such a selection counts as empty and the flag goes to 0.
    const int32_t selected = *chain.selected;
    const BParFX* slot = selected >= 0 && selected < kSlotCount ? chain.slots[selected] : nullptr;
    const bool occupied = slot != nullptr && slot->effectType != BParFX::kNone;
    *chain.edited = occupied && on ? 1 : 0;
    notifyOwnInstrument();
    // The flag is read again after the notification, so the caller sees what it holds once the
    // listeners have run.
    return *chain.edited != 0;
}

bool IFXChainModule::chainEditFlag() const
{
    ChainState chain;
    // Reads false when the chain cannot be resolved, so ToggleChainEdit then asks for on, which
    // setChainEdit turns down for the same reason.
    return chainState(chain) && *chain.edited != 0;
}

void IFXChainModule::ToggleChainEdit()
{
    setChainEdit(!chainEditFlag());
}

bool IFXChainModule::OpenSlotMenuAt(int32_t x, int32_t y)
{
    // Empty slots count here as well, since this menu is a way to put a first effect in them.
    const int32_t slot = slotAt(x, y, false);
    ButtonMenuControlWrapper* menu = nullptr;
    OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this);
    if (slot < 0 || manager == nullptr || !GetSwitchControl(menu, kSlotMenuIds[slot])) return false;
    OV::GP::Point at{x, y};
    // Pointer positions arrive in the panel's own coordinates; the menu is placed by window
    // coordinates.
    formPointToWindow(at);
    menu->GetMenuControl().showAtPoint(at, manager);
    return true;
}

bool IFXChainModule::onBypassSwitch(int32_t x, int32_t y) const
{
    // Two quick clicks on a bypass switch are two bypass changes and must not turn the editor over
    // as well; onEvent asks here before it handles a double click. Hidden switches belong to empty
    // slots and are passed over.
    for (int32_t s = 0; s < kSlotCount; ++s) {
        const OV::VUX::Control* bypass = findControl(kFirstBypassId + s);
        if (bypass == nullptr || !bypass->isVisible()) continue;
        const OV::GP::Rect r = bypass->getRect();
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    }
    return false;
}

IFXIconForm* IFXChainModule::slotIcon(int32_t slot) const
{
    // Gives null when the form has no such control or it is of another class, so callers must test
    // the result.
    auto* host = dynamic_cast<IFXIcon*>(findControl(kFirstIconId + slot));
    return host != nullptr ? host->GetIconForm() : nullptr;
}

int32_t IFXChainModule::slotAt(int32_t x, int32_t y, bool occupiedOnly) const
{
    for (int32_t s = 0; s < kSlotCount; ++s) {
        const OV::VUX::Control* icon = findControl(kFirstIconId + s);
        // RefreshFromEngine enables the icons of occupied slots only, so the enabled state serves
        // here as the sign that a slot holds an effect.
        if (icon == nullptr || !icon->isVisible() || (occupiedOnly && !icon->isEnabled())) continue;
        const OV::GP::Rect r = icon->getRect();
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
        // The icon's remove switch takes its own presses.
        const IFXIconForm* form = slotIcon(s);
        const OV::VUX::Control* remove = form != nullptr ? form->GetRemoveSwitch() : nullptr;
        if (remove != nullptr && remove->isVisible()) {
            // The remove switch's rectangle is relative to the icon form, the point to the panel.
            // With an icon whose left edge is at 70, x = 80 becomes 10 before the comparison. A
            // hit gives -1 so that the press neither selects the slot nor starts a drag.
            const OV::GP::Rect inner = remove->getRect();
            const int32_t ix = x - r.left, iy = y - r.top;
            if (ix >= inner.left && ix < inner.right && iy >= inner.top && iy < inner.bottom) return -1;
        }
        return s;
    }
    return -1;
}

void IFXChainModule::showDropMarker(int32_t marker)
{
    // The send chain has no drop positions; its ids are others' there.
    if (chain_ == Chain::Send) return;
    // Marker m stands before slot m, and the highest one stands after the last slot. Showing one
    // hides the rest, and -1 hides them all.
    for (int32_t m = 0; m < kDropMarkerCount; ++m)
        if (OV::VUX::Control* label = findControl(kFirstDropMarkerId + m)) label->setVisible(m == marker);
}

bool IFXChainModule::SelectSlotAt(int32_t x, int32_t y)
{
    const int32_t slot = slotAt(x, y);
    // A press beside the icons starts no drag, and the caller learns that it is still open to
    // others.
    if (slot < 0) return false;
    SelectSlot(slot);
    if (chain_ == Chain::Send) return true;
    // A press counts as the start of a drag at once. Without a move that finds a drop place the
    // marker stays -1, and EndDrag then changes nothing, so a plain click only selects.
    draggedSlot_ = slot;
    dropMarker_ = -1;
    if (const OV::VUX::Control* icon = findControl(kFirstIconId + slot)) {
        // The distance from the icon's corner to the pointer is kept so that the dragged icon does
        // not jump to put its corner under the pointer.
        dragGrabX_ = x - icon->getRect().left;
        dragGrabY_ = y - icon->getRect().top;
    }
    showDragIcon(slot);
    // Moves outside the panel still reach it while the button is held.
    setCaptureControl(findControl(kFirstIconId + slot));
    return true;
}

void IFXChainModule::showDragIcon(int32_t slot)
{
    // A negative slot hides the icon, which is how EndDrag calls it; a slot whose controls cannot
    // be found does the same.
    if (dragIcon_ == nullptr) return;
    const OV::VUX::Control* icon = slot >= 0 ? findControl(kFirstIconId + slot) : nullptr;
    const IFXIconForm* pressed = slot >= 0 ? slotIcon(slot) : nullptr;
    IFXIconForm* look = dragIcon_->GetIconForm();
    if (icon == nullptr || pressed == nullptr || look == nullptr) {
        dragIcon_->setVisible(false);
        invalidateAll();
        return;
    }
    look->CopyLookFrom(*pressed);
    // The press selected the slot; its own icon lights at the next refresh.
    look->SetActive(true);
    // The copy starts exactly over the pressed icon and is brought to the front so that it passes
    // above the other slots.
    dragIcon_->setRect(icon->getRect());
    dragIcon_->setVisible(true);
    bringControlToFront(dragIcon_);
    invalidateAll();
}

void IFXChainModule::moveDragIcon(int32_t x, int32_t y)
{
    if (dragIcon_ == nullptr || !dragIcon_->isVisible()) return;
    OV::GP::Rect r = dragIcon_->getRect();
    const OV::UIA::Size room = getSize();
    const int32_t width = r.width();
    const int32_t height = r.height();
    // Keeps the whole icon inside the panel. In a panel 600 wide, a 50 wide icon gripped at 20
    // with the pointer at 590 would start at 570 and is held at 550. The inner max matters when
    // the panel is smaller than the icon, since std::clamp needs an upper limit no lower than the
    // first.
    r.left = std::clamp(x - dragGrabX_, 0, std::max(0, room.width - width));
    r.top = std::clamp(y - dragGrabY_, 0, std::max(0, room.height - height));
    r.right = r.left + width;
    r.bottom = r.top + height;
    dragIcon_->setRect(r);
    invalidateAll();
}

void IFXChainModule::UpdateDropMarker(int32_t x, int32_t y)
{
    if (draggedSlot_ < 0) return;
    moveDragIcon(x, y);
    const int32_t before = dropMarker_;
    int32_t marker = -1;
    // The search ends at the first hit. Where the reaches of two neighbours overlap, the right
    // side of slot j and the left side of slot j + 1 name the same marker, so the order of the
    // search does not matter.
    for (int32_t j = 0; j < kSlotCount && marker < 0; ++j) {
        const OV::VUX::Control* icon = findControl(kFirstIconId + j);
        if (icon == nullptr) continue;
        const OV::GP::Rect r = icon->getRect();
        // Only the outer quarters and a few pixels beside the icon count as a gap. An icon from
        // 100 to 148 has a quarter of 12: x from 92 to 111 means before it, 136 to 155 after it,
        // and the middle gives no marker.
        const int32_t quarter = r.width() / 4;
        if (y < r.top || y >= r.bottom) continue;
        if (x >= r.left - kDropReach && x < r.left + quarter)
            marker = j;
        else if (x >= r.right - quarter && x < r.right + kDropReach)
            marker = j + 1;
    }
    // Next to its own slot the effect would not move.
    if (marker == draggedSlot_ || marker == draggedSlot_ + 1) marker = -1;
    // A gap is offered only if an occupied slot borders it, so an effect cannot be dropped between
    // two empty slots. The end markers have one neighbour to test.
    if (marker >= 0) {
        const OV::VUX::Control* left = marker > 0 ? findControl(kFirstIconId + marker - 1) : nullptr;
        const OV::VUX::Control* right = marker < kSlotCount ? findControl(kFirstIconId + marker) : nullptr;
        // Empty slots keep their frame but take no effect.
        const bool leftShown = left != nullptr && left->isVisible() && left->isEnabled();
        const bool rightShown = right != nullptr && right->isVisible() && right->isEnabled();
        if (!leftShown && !rightShown) marker = -1;
    }
    dropMarker_ = marker;
    showDropMarker(marker);
    if (marker != before) invalidateAll();
}

void IFXChainModule::EndDrag()
{
    // The drag state is copied and cleared first. Should releasing the capture bring a
    // kCaptureLost event, onEvent finds no drag in progress and does not end it a second time.
    const int32_t from = draggedSlot_;
    const int32_t to = dropMarker_;
    draggedSlot_ = -1;
    dropMarker_ = -1;
    showDropMarker(-1);
    showDragIcon(-1);
    if (getCaptureControl() != nullptr) releaseCapture();
    invalidateAll();
    BEngineOperations* target = GetEngine();
    ChainState chain;
    // No marker means that the pointer was not over a valid gap; the panel has been tidied up by
    // then and the chain stays as it was.
    if (from < 0 || to < 0 || target == nullptr || !chainState(chain)) return;
    // The selection follows the moved effect. Taking it out shifts later slots down by one: from 1
    // to point 4 it ends in slot 3, while from 4 to point 1 it ends in slot 1.
    moveEffect(*target, from, to);
    *chain.selected = to > from ? to - 1 : to;
    notifyOwnInstrument();
}

bool IFXChainModule::OnPresetDrop(OV::UIA::Event& drag, bool checkOnly)
{
    BEngineOperations* target = GetEngine();
    // Occupied and empty slots both take a drop; on an occupied one the new effect takes the place
    // of the old.
    const int32_t slot = slotAt(drag.x, drag.y, false);
    const BPath preset = PresetDropData::DraggedFile(drag);
    if (target == nullptr || slot < 0 || preset.IsEmpty()) return false;
    const int32_t key = preset.GetExtensionUpper() == "QZP" ? GetModuleTypeOfPresetPath(preset) : -1;
    // The key has the layout of EffectCode, so 0x41B00 yields type 27, subtype 0 and the 4 that
    // marks an effect. For any other file the key is -1 and these bits mean nothing; the test of
    // the sign has to come first.
    const int32_t type = (key >> 8) & 0xFF;
    // Effect presets only, of a type the chain holds.
    if (key < 0 || ((key >> 16) & 0xFF) != 4 || type == 0 || !IsEffectTypeAllowedIn(menuListKind(), type) ||
        !IsModuleTypeAvailable(type))
        return false;
    // While the pointer hovers, the drop is only accepted and nothing is changed. The same tests
    // run for hovering and dropping, so the pointer shows beforehand whether the drop will work.
    if (checkOnly) {
        drag.acceptDrop(this, OV::UIA::Event::kDropCopy);
        return true;
    }
    // The effect must be in the slot before its preset is applied, because the preset fills the
    // settings of that effect.
    if (!putEffect(*target, slot, type, key & 0xFF)) return false;
    // These are the types for a single effect; GetPresetType gives those for a whole chain.
    const int32_t presetType = chain_ == Chain::Send ? Preset::kSendFX : Preset::kInsertFX;
    ApplyPreset(*target, preset, GetProgramIndex(), GetGroupIndex(), slot, GetLocationKind(), presetType);
    SelectSlot(slot);
    return true;
}

// An effect put in, swapped or bypassed elsewhere (a script, an automation)
// shows on the next tick.
bool IFXChainModule::changedElsewhere() const
{
    const BEngineOperations* operations = GetEngine();
    const int32_t programIndex = GetProgramIndex();
    if (operations == nullptr || programIndex < 0) return false;
    // The group, instrument, main and bus chains share these marks; the amplifier split, 499, is
    // among them because it moves the plate.
    static constexpr int32_t kInsertMarks[] = {kBypassParameter, 557, 499, 558};
    static constexpr int32_t kSendMarks[] = {kSendBypassParameter, 635};
    if (chain_ == Chain::Send)
        return std::any_of(std::begin(kSendMarks), std::end(kSendMarks),
                           [&](int32_t id) { return operations->IsParameterChanged(programIndex, id); });
    return std::any_of(std::begin(kInsertMarks), std::end(kInsertMarks),
                       [&](int32_t id) { return operations->IsParameterChanged(programIndex, id); });
}

bool IFXChainModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    // The tick leaves the slots alone during a drag; a change made meanwhile can be picked up on a
    // tick after it ends, if it is still marked then.
    if (event == OV::VUX::ToolkitEvent::kTick && draggedSlot_ < 0 && changedElsewhere()) RefreshFromEngine();
    // Hovering runs the drop as a check only. A drag that is not accepted goes on to the code
    // below and to the base class.
    if ((event == DragEvent::kOver || event == DragEvent::kDrop) && record != nullptr &&
        OnPresetDrop(*static_cast<Event*>(record), event == DragEvent::kOver))
        return true;
    if (event == WindowEvent::kMouseButton && record != nullptr) {
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        if (mouse->button == kLeftButton && mouse->click == kButtonDown && draggedSlot_ < 0) {
            // The flag must be read before SelectSlotAt, which raises it when the press hits a
            // slot.
            editBeforePress_ = chainEditFlag();
            pressSelected_ = SelectSlotAt(mouse->x, mouse->y);
            if (pressSelected_) return true;
        }
        // The release ends the drag wherever the pointer is; EndDrag decides whether anything
        // moves.
        if (mouse->button == kLeftButton && mouse->click == kButtonUp && draggedSlot_ >= 0) {
            EndDrag();
            return true;
        }
        // If the editor was closed, the first press opened it and the double click leaves it open;
        // if it was open, the double click closes it. A plain toggle would do the opposite in both
        // cases. Beside the slots no press changed the flag, so there a toggle is right.
        if (mouse->button == kLeftButton && mouse->click == kDoubleClick && !onBypassSwitch(mouse->x, mouse->y)) {
            // The first press on a slot already opened its editor: the double
            // click turns over what the flag was before that press.
            if (pressSelected_)
                setChainEdit(!editBeforePress_);
            else
                ToggleChainEdit();
            // The remembered press is used up, so a later double click cannot act on an old flag.
            pressSelected_ = false;
            return true;
        }
        if (mouse->button == kRightButton && mouse->click != kButtonUp && OpenSlotMenuAt(mouse->x, mouse->y))
            return true;
    }
    // Moves count only during a drag; at other times the base class gets them.
    if (event == WindowEvent::kMouseMove && record != nullptr && draggedSlot_ >= 0) {
        const auto* move = static_cast<const MouseMoveRecord*>(record);
        UpdateDropMarker(move->x, move->y);
        return true;
    }
    if (event == OV::VUX::ToolkitEvent::kCaptureLost && draggedSlot_ >= 0) {
        // Another window took the pointer: the drag ends where it is.
        dropMarker_ = -1;
        // With the marker cleared first, this puts the icon away without moving an effect. The
        // event then still goes to the base class.
        EndDrag();
    }
    return InstEditModule::onEvent(event, record, extra);
}
