/*
 * Binds a parameter control to the automation and modulation edits of its owner's engine. A right
 * click builds a popup menu, and the chosen item's id travels through onControlEvent to
 * chooseMenuCommand, which edits modulation, starts or ends MIDI learn, or removes assignments.
 * While learning is armed, toolkit ticks poll the engine until a controller arrives, and
 * FinishLearn turns it into an assignment. A dropped automation source is assigned directly by
 * onDrag. The owner must be set before the menu is built, because BuildAutomationMenu uses it
 * unchecked.
 */
#include "tessaroui/widgets/SmartControl.h"

#include "tessaroui/widgets/DragDropDataAutomation.h"
#include "tessaroui/widgets/ParameterPanel.h"
#include "tessaroui/widgets/TranslateText.h"

#include "engine/face/BEngineOperations.h"
#include "engine/editing/MidiAutomationEdits.h"
#include "engine/editing/ModulationSourceEdits.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/parameters/ModulationTargetIds.h"

#include "uia/BMessage.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/WindowEvents.h"

#include <cstdio>
#include <string>

namespace {

constexpr int32_t kMidiController = BAutomationObject::kKindMidiController;
// MIDI controller numbers are 7-bit, so the loops over controllers run from 0 to 127 inclusive.
constexpr int32_t kLastController = 127;
// Modulation targets above this one take MIDI learn only, no modulators.
constexpr int32_t kLastModulatorTarget = 164;

// Splits a menu id into its bytes. For example 0x60607 gives kind 6, sub-code 6 and argument 7,
// which chooseMenuCommand takes as removing controller 7.
int32_t commandKind(int32_t command) { return (command >> 16) & 0xFF; }
int32_t commandSubCode(int32_t command) { return (command >> 8) & 0xFF; }
int32_t commandArgument(int32_t command) { return command & 0xFF; }

// The whole engine holds still while its assignments change.
class SmartEngineSuspension {
public:
    explicit SmartEngineSuspension(BEngineOperations& engine) : engine_(engine) { engine_.SuspendProgram(-1); }
    ~SmartEngineSuspension() { engine_.ResumeProgram(-1); }
    // A copy would resume the engine a second time for a single suspend, so copying is ruled out.
    SmartEngineSuspension(const SmartEngineSuspension&) = delete;
    SmartEngineSuspension& operator=(const SmartEngineSuspension&) = delete;

private:
    BEngineOperations& engine_;
};

} // namespace

SmartControl::SmartControl() = default;

SmartControl::~SmartControl()
{
    // onDrag hands this pointer to acceptDrop, so the control withdraws itself before its memory
    // goes away.
    OV::UIA::forgetDropTarget(this);
}

BEngineOperations* SmartControl::engine() const
{
    // A non-null result also proves that owner is set. The callers rely on this and use owner
    // without testing it again.
    return owner != nullptr ? owner->GetEngine() : nullptr;
}

bool SmartControl::offersAutomation() const
{
    // learnable has to be exactly 1; any other non-zero value counts as off.
    return owner != nullptr && owner->modulationMenusEnabled() && learnable == 1;
}

void SmartControl::notifyOwnInstrument()
{
    if (owner == nullptr) return;
    const ModuleNotification entry{owner->GetProgramIndex(), 0};
    owner->NotifyFormManager(&entry, true);
}

void SmartControl::SetParameter(int32_t id, bool /*force*/)
{
    // The base keeps just the id and ignores force; a derived control can override this to do
    // more.
    parameterId = id;
}

void SmartControl::SetValueText(const char* /*text*/) {}

void SmartControl::StartLearn()
{
    // Arming makes onEvent poll for controllers on each tick. What the received controller then
    // does depends on learnMode_, which chooseMenuCommand sets beforehand.
    if (owner != nullptr) learnArmed_ = 1;
}

// Ends learning whatever the outcome. A controller outside 0 to 127, such as the -1 used for
// cancelling, skips the edit but still clears the learn state and notifies the forms.
void SmartControl::FinishLearn(int32_t controller)
{
    BEngineOperations* target = engine();
    if (target != nullptr && controller >= 0 && controller <= kLastController) {
        // The list is taken without the group filter, so an existing assignment of this controller
        // in any group, selected or not, prevents another from being added.
        if (learnMode_ == 1 && ListAssignments(controller, false).empty()) {
            SmartEngineSuspension suspension(*target);
            AssignMidiAutomation(*target, owner->GetProgramIndex(), owner->GetGroupIndex(), owner->GetSlotIndex(),
                                 owner->GetLocationKind(), parameterId, kMidiController, controller, false);
        } else if (learnMode_ == 2) {
            // Builds command 0x20104, which is kind 2 with argument 4. The learnt controller
            // number goes along as the value, so it does not have to fit into the command.
            ApplyModulationCommand((2 << 16) | (1 << 8) | 4, controller);
        }
    }
    learnMode_ = 0;
    learnArmed_ = 0;
    notifyOwnInstrument();
}

// Walks the engine's assignments by passing the previous record back to the search until it
// returns null. The result holds borrowed pointers to the engine's records, so it must not be used
// after assignments have been removed.
std::vector<const BAutomationObject*> SmartControl::ListAssignments(int32_t controller, bool groupFilter) const
{
    std::vector<const BAutomationObject*> found;
    const BEngineOperations* source = engine();
    if (source == nullptr) return found;
    const int32_t instrument = owner->GetProgramIndex();
    const BProgram* program = source->GetProgram(instrument);
    for (const BAutomationObject* r = FindAutomationAssignment(*source, nullptr, controller, kMidiController);
         r != nullptr; r = FindAutomationAssignment(*source, r, controller, kMidiController)) {
        if (r->parameterId != parameterId || r->programIndex != instrument || r->slot != owner->GetSlotIndex())
            continue;
        // A negative group index means the instrument level, which passes the filter. A group that
        // can no longer be found is treated like an unselected one.
        if (groupFilter && r->groupIndex >= 0) {
            const BGroup* group = program != nullptr ? program->GetGroup(r->groupIndex) : nullptr;
            if (group == nullptr || group->selectedForEdit == 0) continue;
        }
        found.push_back(r);
    }
    return found;
}

void SmartControl::removeAssignments(int32_t controller)
{
    BEngineOperations* target = engine();
    if (target == nullptr) return;
    // A pass that removes nothing ends the loop: an assignment the engine
    // refuses to remove would otherwise be listed again forever.
    bool removed = true;
    // Each pass lists the assignments afresh, so the loop ends either when nothing is listed or
    // when a whole pass has removed nothing.
    while (removed) {
        removed = false;
        const std::vector<const BAutomationObject*> listed = ListAssignments(controller, true);
        if (listed.empty()) break;
        struct Found {
            int32_t group, slot, location, kind, number;
        };
        // The records go away as they are removed: copy what names them first.
        std::vector<Found> copies;
        for (const BAutomationObject* r : listed)
            copies.push_back({r->groupIndex, r->slot, r->genericIndex, r->kind, r->number});
        for (const Found& f : copies) {
            // The suspension lasts for one removal and ends with the loop body, so the engine
            // resumes before the next record is handled.
            SmartEngineSuspension suspension(*target);
            if (RemoveAutomationAssignment(*target, owner->GetProgramIndex(), f.group, f.slot, f.location,
                                           parameterId, f.kind, f.number))
                removed = true;
        }
    }
}

// Edits the modulation of this parameter. Parameters without a modulation target and unknown kinds
// return early, so neither the rebuild flag nor the notification happens for them.
void SmartControl::ApplyModulationCommand(int32_t command, int32_t value)
{
    BEngineOperations* target = engine();
    if (target == nullptr) return;
    const int32_t targetId = GetModulationTargetId(parameterId);
    if (targetId < 0) return;
    const int32_t instrument = owner->GetProgramIndex();
    const int32_t group = owner->GetGroupIndex();
    // Only an effect's or a modulator's parameter names a slot; a group's own parameter names none.
    const bool slotTarget = IsSlotTargetId(targetId);
    const int32_t slot = slotTarget ? owner->GetSlotIndex() : -1;
    // An id with nothing above bit 15 is a plain external source and is handled as kind 2. Its low
    // 16 bits are then passed whole, whereas a packed command passes just its lowest byte: 0x0104
    // goes on as 260, but 0x20104 as 4.
    const int32_t kind = (command & 0xFFFF0000) == 0 ? 2 : commandKind(command);
    const int32_t argument = commandArgument(command);
    switch (kind) {
    case 1:
        // Repeats the limit that BuildAutomationMenu applies, since a command can also get here
        // without that menu.
        if (targetId > kLastModulatorTarget) return;
        AddInternalModulationSource(*target, instrument, group, commandSubCode(command), argument, targetId, slot);
        owner->NotifyFormManager(nullptr, true);
        break;
    case 2:
        AddExternalModulationSource(*target, instrument, group, (command & 0xFFFF0000) == 0 ? command : argument,
                                    value, targetId, slot, false);
        break;
    case 5:
        // A negative result means the route was not made; the user is told and the rebuild below
        // is skipped.
        if (RouteExistingModulator(*target, instrument, group, commandSubCode(command), targetId, slot, false) < 0) {
            BMessage::ShowMessageBox("", "No more modulation tagets left for this Modulator", 7, 4, 0);
            return;
        }
        break;
    default: return;
    }
    FlagModulationRebuild(*target, instrument, group, slot, owner->GetLocationKind(), targetId);
    notifyOwnInstrument();
}

void SmartControl::attach(OV::VUX::ControlParent* parent)
{
    SubFormControl::attach(parent);
    // The flag keeps a repeated attach from adding this control as a listener twice. detach clears
    // it, so a later attach registers again.
    if (menuRegistered_ == 0) {
        automationMenu.setId(kMenuId);
        automationMenu.addListener(this);
        menuRegistered_ = 1;
    }
}

void SmartControl::detach()
{
    automationMenu.removeListener(this);
    menuRegistered_ = 0;
    if (dropHighlight_ != 0) OV::UIA::forgetDropTarget(this);
    SubFormControl::detach();
}

bool SmartControl::BuildAutomationMenu()
{
    automationMenu.clear();
    const int32_t targetId = GetModulationTargetId(parameterId);
    // A control whose owner has no group, or whose parameter has no target id, gets no source
    // entries but still gets the learn and remove entries below.
    if (owner->GetGroupIndex() >= 0 && targetId >= 0) {
        if (targetId > kLastModulatorTarget)
            owner->FillMidiLearnMenu(automationMenu, true);
        else
            owner->FillModulationSourceMenu(automationMenu, true,
                                            IsModulatorTargetId(targetId) ? owner->GetSlotIndex() : -1);
    }
    if (automationMenu.itemCount() > 0) automationMenu.addSeparator();
    automationMenu.addItem(TranslateText("Learn MIDI CC# Automation"), kLearnAutomationCommand);
    // The cancel entry shown matches the running learn mode, so at most one of the two appears.
    if (learnArmed_ != 0 && learnMode_ == 1)
        automationMenu.addItem(TranslateText("Cancel Learn MIDI Automation"), kCancelLearnAutomationCommand);
    else if (learnArmed_ != 0 && learnMode_ == 2)
        automationMenu.addItem(TranslateText("Cancel Learn MIDI Modulation"), kCancelLearnModulationCommand);
    for (int32_t controller = 0; controller <= kLastController; ++controller) {
        const std::vector<const BAutomationObject*> found = ListAssignments(controller, true);
        for (const BAutomationObject* r : found) {
            // One entry is made for the owner's own group, while the count covers every assignment
            // the filter let through, which is also what removal acts on. With controller 7
            // assigned in three selected groups including the owner's, the entry ends in "CC# 7 (3
            // groups)" and has the id 0x60607.
            if (r->groupIndex != owner->GetGroupIndex()) continue;
            const int32_t count = static_cast<int32_t>(found.size());
            char text[96];
            // The translated text serves as the format string, so a translation has to keep both
            // integer placeholders, controller first and count second.
            std::snprintf(text, sizeof text, TranslateText("Remove MIDI Automation: CC# %d (%i ").c_str(),
                          static_cast<int>(r->number), static_cast<int>(count));
            automationMenu.addItem(std::string(text) + TranslateText(count > 1 ? "groups" : "group") + ")",
                                   kRemoveAutomationCommand + r->number);
        }
    }
    return automationMenu.itemCount() > 0;
}

bool SmartControl::onRightButton(void* record)
{
    if (record == nullptr || owner == nullptr) return false;
    const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
    // The menu opens on the press. The release is left to the base class.
    if (mouse->button != OV::UIA::kRightButton || mouse->click == OV::UIA::kButtonUp) return false;
    if (!owner->modulationMenusEnabled() || learnable != 1) return false;
    if (!BuildAutomationMenu()) return false;
    // Handled also when there is no window to open it in.
    automationMenu.ShowAt({mouse->x, mouse->y}, parentForm());
    return true;
}

bool SmartControl::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (controlId != kMenuId || code != OV::VUX::PopupMenuNotice::kChosen) return false;
    // The choice may lie in a submenu, so the menu that holds the selection is looked up first. An
    // event from this menu counts as handled even if no item is found.
    OV::VUX::PopupMenu* chosen = automationMenu.findMenuWithSelection();
    if (chosen == nullptr) return true;
    const OV::VUX::PopupMenu::Item* item = chosen->getItem(chosen->selectedIndex());
    if (item != nullptr) chooseMenuCommand(static_cast<int32_t>(item->id));
    return true;
}

void SmartControl::chooseMenuCommand(int32_t command)
{
    if (commandKind(command) != 6) {
        // The 1 is used as the value by external sources; the other kinds ignore it.
        ApplyModulationCommand(command, 1);
        return;
    }
    switch (commandSubCode(command)) {
    case 1:
    case 2:
        // Sub-codes 1 and 2 double as the learn modes, automation and modulation. The mode is set
        // before arming, so a tick never finds learning armed by this choice without it.
        learnMode_ = commandSubCode(command);
        StartLearn();
        break;
    case 3:
    case 4: FinishLearn(-1); break;
    case 5: learnMode_ = 0; break;
    case 6:
        removeAssignments(commandArgument(command));
        learnMode_ = 0;
        notifyOwnInstrument();
        break;
    default: break;
    }
}

bool SmartControl::onLearnTick()
{
    BEngineOperations* source = engine();
    if (source == nullptr) return false;
    // If several controllers have been received by the same tick, the lowest number wins, because
    // the search stops at the first hit.
    for (int32_t controller = 0; controller <= kLastController; ++controller) {
        if (!source->WasControllerReceived(controller)) continue;
        FinishLearn(controller);
        notifyOwnInstrument();
        return true;
    }
    return false;
}

bool SmartControl::onDrag(int32_t event, void* record, intptr_t extra)
{
    auto* drag = static_cast<OV::UIA::Event*>(record);
    const DragDropDataAutomation* dropped =
        drag != nullptr
            ? dynamic_cast<const DragDropDataAutomation*>(
                  OV::UIA::getInternalDragObject(*drag, DragDropDataAutomation::FormatTag()))
            : nullptr;
    // Foreign drag data, disabled automation and parameter id 0 all leave the event to the base
    // class, so the control does not accept the drop.
    if (dropped == nullptr || !offersAutomation() || parameterId == 0)
        return SubFormControl::onEvent(event, record, extra);
    // The first drag event merely accepts and highlights. The other event that onEvent routes here
    // is the drop, which makes the assignment below.
    if (event == OV::UIA::WindowEvent::kDragFirst) {
        drag->acceptDrop(this, OV::UIA::Event::kDropCopy);
        dropHighlight_ = 1;
        return true;
    }
    if (BEngineOperations* target = engine()) {
        SmartEngineSuspension suspension(*target);
        AssignMidiAutomation(*target, owner->GetProgramIndex(), owner->GetGroupIndex(), owner->GetSlotIndex(),
                             owner->GetLocationKind(), parameterId, dropped->kind, dropped->number,
                             false);
    }
    // Index -1 stands in place of the owner's program index that notifyOwnInstrument would send.
    const ModuleNotification any{-1, 0};
    owner->NotifyFormManager(&any, true);
    dropHighlight_ = 0;
    return true;
}

bool SmartControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA::WindowEvent;
    switch (event) {
    case kMouseButton:
        if (onRightButton(record)) return true;
        break;
    case kDragFirst:
    case kDragFirst + 1: return onDrag(event, record, extra);
    case kDragFirst + 3: dropHighlight_ = 0; return true;
    case OV::VUX::ToolkitEvent::kTick:
        // A tick is consumed just when it ends learning; otherwise it continues to the base class.
        if (learnArmed_ != 0 && onLearnTick()) return true;
        break;
    default: break;
    }
    return SubFormControl::onEvent(event, record, extra);
}
