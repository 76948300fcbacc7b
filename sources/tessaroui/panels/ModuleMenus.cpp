// The modulation-source menus every panel offers its parameter controls.

#include "tessaroui/panels/Module.h"
#include "tessaroui/widgets/TranslateText.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ModulationTargetNames.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/parameters/ModulationTargetIds.h"

#include "vux/core/src/menus/PopupMenu.h"

#include <cstring>
#include <string>

#include <memory>

namespace {

// The id is what the menu entry carries. For the internal modulators below, its middle byte
// follows the classes of modulatorClassName: 0x010201 is class 2, an envelope.
struct ModuleMenuItem {
    const char* label;
    int32_t id;
};

// The long subtype names of the external sources; code 6 is never offered.
constexpr ModuleMenuItem kExternalSources[] = {
    {"pitch bend", 1},       {"poly. aftertouch", 2},   {"mono. aftertouch", 3}, {"midi CC", 4},
    {"key position", 7},     {"velocity", 8},           {"release velocity", 9}, {"rls. trig. counter", 10},
    {"constant", 11},        {"random unipolar", 12},   {"random bipolar", 13},  {"from script", 5},
};
// In menu order: triangle comes before rectangle.
constexpr ModuleMenuItem kLfos[] = {
    {"sine", 0x010100},   {"triangle", 0x010102}, {"rectangle", 0x010101},     {"sawtooth", 0x010103},
    {"random", 0x010104}, {"multi", 0x010105},    {"multi digital", 0x010106},
};
constexpr ModuleMenuItem kEnvelopes[] = {{"ahdsr", 0x010200}, {"flexible envelope", 0x010201}, {"dbd", 0x010202}};
constexpr ModuleMenuItem kOtherModulators[] = {
    {"32x step modulator", 0x010300}, {"envelope follower", 0x010400}, {"glide", 0x010500}};

// The long names of the modulator classes 1 to 5.
const char* modulatorClassName(int32_t kind)
{
    // The classes count from 1, so 1 gives the first name. Anything outside 1 to 5 gives an empty
    // string, never null, and can be put straight into a label.
    static const char* const names[] = {"LFO", "Envelope", "Step Modulator", "Envelope Follower", "Glide"};
    return kind >= 1 && kind <= 5 ? names[kind - 1] : "";
}

// A modulator counts when it has a class and at least one target.
bool modulatorInUse(const BParInternalMod* modulator)
{
    if (modulator == nullptr || modulator->modulatorKind == BParInternalMod::kNone) return false;
    // The count is limited by the array's size too, so a count that is too large reads nothing
    // past the end. Empty assignments may stand between used ones.
    for (int32_t i = 0; i < modulator->assignmentCount && i < BParModBase::kMaxAssignments; ++i)
        if (modulator->assignments[i].targetKind != 0) return true;
    return false;
}

template <size_t N>
void appendTranslatedSubMenu(OV::VUX::PopupMenu& menu, const char* label, const ModuleMenuItem (&items)[N])
{
    auto sub = std::make_unique<OV::VUX::PopupMenu>();
    for (const ModuleMenuItem& item : items) sub->addItem(TranslateText(item.label), item.id);
    // The parent entry has id -1, as it only opens the submenu.
    menu.setSubMenu(menu.addItem(TranslateText(label), -1), std::move(sub));
}

} // namespace

// Empties the menu first. Only the learn entry is translated; the source names are added as they
// stand.
void Module::FillMidiLearnMenu(OV::VUX::PopupMenu& menu, bool withLearn)
{
    menu.clear();
    if (withLearn) menu.addItem(TranslateText("learn MIDI CC#"), kLearnMidiModulationId);
    for (const ModuleMenuItem& source : kExternalSources) menu.addItem(source.label, source.id);
}

// Null when the engine, the program or the group is missing, so callers test one pointer.
const BGroup* Module::editedGroup() const
{
    BEngineOperations* engine = GetEngine();
    const BProgram* program = engine != nullptr ? engine->GetProgram(GetProgramIndex()) : nullptr;
    return program != nullptr ? program->GetGroup(GetGroupIndex()) : nullptr;
}

void Module::ClearCycleCheckMarks()
{
    std::memset(cycleCheckMarks_, 0, sizeof cycleCheckMarks_);
}

// Follows the target's own assignments depth first and returns false if they lead back to the
// source. If slot 2 already modulates slot 0, asking whether 0 may modulate 2 goes from 2 to 0,
// meets the source and gives false. Call ClearCycleCheckMarks before each new question, not within
// the recursion.
bool Module::CanModulateWithoutCycle(int32_t sourceSlot, int32_t targetSlot)
{
    // Refuses a modulator acting on itself and also ends the recursion when the source is reached.
    if (targetSlot == sourceSlot) return false;
    const BGroup* group = editedGroup();
    if (group == nullptr || targetSlot < 0 || targetSlot >= BGroup::kInternalModulators) return true;
    const BParInternalMod* target = group->internalModulators[targetSlot];
    if (target == nullptr) return true;
    for (int32_t i = 0; i < target->assignmentCount && i < BParModBase::kMaxAssignments; ++i) {
        const BModAssignment& assignment = target->assignments[i];
        if (!IsModulatorTargetId(assignment.targetKind)) continue;
        // For a modulator's parameter the qualifier names the modulator's slot.
        const int32_t m = assignment.qualifier;
        // A marked slot has been followed already. Skipping it ends loops that do not contain the
        // source and avoids walking shared paths twice.
        if (m >= BGroup::kInternalModulators || cycleCheckMarks_[m] != 0) continue;
        cycleCheckMarks_[m] = 1;
        if (!CanModulateWithoutCycle(sourceSlot, m)) return false;
    }
    return true;
}

// With a negative moduleSlot the target is no modulator, so no cycle is possible and every
// modulator in use is offered.
void Module::FillModulationSourceMenu(OV::VUX::PopupMenu& menu, bool withLearn, int32_t moduleSlot)
{
    menu.clear();
    auto external = std::make_unique<OV::VUX::PopupMenu>();
    FillMidiLearnMenu(*external, withLearn);
    menu.setSubMenu(menu.addItem(TranslateText("External Sources"), -1), std::move(external));
    appendTranslatedSubMenu(menu, "LFOs", kLfos);
    appendTranslatedSubMenu(menu, "Envelopes", kEnvelopes);
    appendTranslatedSubMenu(menu, "Others", kOtherModulators);

    const BGroup* group = editedGroup();
    if (group == nullptr) return;
    auto existing = std::make_unique<OV::VUX::PopupMenu>();
    bool anyInUse = false;
    for (int32_t n = 0; n < BGroup::kInternalModulators; ++n) {
        const BParInternalMod* modulator = group->internalModulators[n];
        if (!modulatorInUse(modulator)) continue;
        anyInUse = true;
        if (moduleSlot >= 0) {
            // Marks left from the previous candidate would hide paths, so each one starts afresh.
            ClearCycleCheckMarks();
            if (!CanModulateWithoutCycle(n, moduleSlot)) continue;
        }
        std::string label = modulatorClassName(modulator->modulatorKind);
        if (modulator->assignmentCount > 0) {
            // Only the first target is named; with two or more the label reads like "LFO [-> name
            // & others]".
            const char* target = GetModulationTargetName(modulator->assignments[0].targetKind);
            label += std::string(" [-> ") + (target != nullptr ? target : "");
            if (modulator->assignmentCount > 1) label += " & others";
            label += "]";
        }
        // The slot sits in the middle byte: slot 2 gives 0x050200.
        existing->addItem(label, 0x050000 + 256 * n);
    }
    // Depends on modulators being in use, not on how many passed the cycle check.
    if (anyInUse) menu.setSubMenu(menu.addItem(TranslateText("Existing"), -1), std::move(existing));
}
