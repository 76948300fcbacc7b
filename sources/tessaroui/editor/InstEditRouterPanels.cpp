// The modulation rows of the edit view: for each section of the edited group
// (source, the edited insert effect, amplifier, each modulator) one row per
// assignment whose target lies in the section, then the section's add row.
// Rows are renumbered while the group needs as many of each kind as are
// shown, and made again otherwise.

#include "tessaroui/editor/InstEdit.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ModulationTargetIds.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/editor/GroupRouterAddModule.h"
#include "tessaroui/editor/GroupRouterModule.h"
#include "tessaroui/editor/InstEditModule.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/panels/ModuleHost.h"

namespace {

constexpr int32_t kRoutingRowWidth = 633;
constexpr int32_t kSourceCategory = 0;
constexpr int32_t kEffectCategory = 1;
constexpr int32_t kAmpCategory = 2;
constexpr int32_t kFirstModulatorCategory = 3;

// What sets one section apart: the test a target must pass, the id of its first row and the type
// of its add row.
struct RoutingCategory {
    bool (*passes)(int32_t target);
    int32_t baseId;
    const char* addTypeName;
};

RoutingCategory categoryOf(int32_t category)
{
    switch (category) {
    case kSourceCategory: return {IsSourceTargetId, 110000, GroupRouterAddModuleSource::kTypeName};
    case kEffectCategory: return {IsEffectTargetId, 100000, GroupRouterAddModuleFX::kTypeName};
    case kAmpCategory: return {IsAmpTargetId, 120000, GroupRouterAddModuleAmp::kTypeName};
    default:
        // Category 5 is modulator 2 and starts at 30000 + 1000 * 2 = 32000. Row ids count up from
        // the base, so a modulator's rows, add row included, must number no more than 1000 to stay
        // clear of the next one's.
        return {IsModulatorTargetId, 30000 + 1000 * (category - kFirstModulatorCategory),
                GroupRouterAddModuleIntMod::kTypeName};
    }
}

// One row to show. The slot numbers internal modulators first and external ones after them, the
// assignment is the index within that block, and the key is the kind stored on the panel.
struct WantedRow {
    int32_t slot;
    int32_t assignment;
    int32_t key;
};

// An external entry counts while a source of a kind or another source drives it.
bool routedSourceDrives(const BParExternalMod& source)
{
    return (source.sourceClass == BParExternalMod::kSource && source.sourceKind != BParExternalMod::kNoSource) ||
           source.sourceClass == BParExternalMod::kOtherClass;
}

void collectRows(const BParModBase& block, int32_t slot, bool external, const RoutingCategory& category,
                 int32_t slotFilter, std::vector<WantedRow>& rows)
{
    const int32_t key = GroupRouterModule::RoutingKey(&block, external);
    // The count is also held to the size of the array, so a count that is too large cannot read
    // past the assignments.
    for (int32_t a = 0; a < block.assignmentCount && a < BParModBase::kMaxAssignments; ++a) {
        const BModAssignment& entry = block.assignments[a];
        if (entry.targetKind == 0 || !category.passes(entry.targetKind)) continue;
        // A negative filter lets every entry through. The qualifier is narrowed to a signed byte
        // first, so 255 counts as -1 and matches no slot.
        if (slotFilter >= 0 && static_cast<int8_t>(entry.qualifier) != slotFilter) continue;
        rows.push_back({slot, a, key});
    }
}

// The order is fixed: internal modulators by index, then external ones, each with its assignments
// in turn. updateRoutingCategory compares old and new rows position by position and depends on it.
std::vector<WantedRow> wantedRows(const BGroup& group, const RoutingCategory& category, int32_t slotFilter)
{
    std::vector<WantedRow> rows;
    for (int32_t s = 0; s < BGroup::kInternalModulators; ++s)
        if (const BParInternalMod* m = group.internalModulators[s];
            m != nullptr && m->modulatorKind != BParInternalMod::kNone && m->HasAssignedTarget())
            collectRows(*m, s, false, category, slotFilter, rows);
    // External entry 2 is recorded as slot kInternalModulators + 2, so one number tells both the
    // block and which of the two arrays it is in.
    for (int32_t e = 0; e < BGroup::kExternalModulators; ++e)
        if (const BParExternalMod* m = group.externalModulators[e]; m != nullptr && routedSourceDrives(*m))
            collectRows(*m, BGroup::kInternalModulators + e, true, category, slotFilter, rows);
    return rows;
}

// Takes bits 16 to 23 of the key: 0x00020005 gives 2. Rows whose keys differ elsewhere can still
// take each other's place without being made again.
int32_t routingKeyClass(int32_t key) { return (key >> 16) & 0xFF; }

} // namespace

void InstEdit::removeRoutingPanels(int32_t category)
{
    // The loop variable is a reference, so removePanel clears the stored pointers; the vector is
    // emptied only after the last host is gone.
    for (InstEditModule*& panel : routing_[category]) removePanel(panel);
    routing_[category].clear();
}

// Makes one section show the wanted rows, reusing its panels when it can. slotFilter narrows the
// section to targets in one slot, with -1 for no narrowing, and is handed on to the add row.
void InstEdit::updateRoutingCategory(int32_t category, bool shown, int32_t slotFilter)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t programIndex = GetEditedProgram();
    const BProgram* program = engine != nullptr && programIndex >= 0 ? engine->GetProgram(programIndex) : nullptr;
    const BGroup* group = program != nullptr ? program->GetGroup(program->activeGroupIdx) : nullptr;
    std::vector<InstEditModule*>& panels = routing_[category];
    if (!shown || group == nullptr) {
        removeRoutingPanels(category);
        return;
    }
    const RoutingCategory spec = categoryOf(category);
    const std::vector<WantedRow> rows = wantedRows(*group, spec, slotFilter);

    // The same kinds of rows in the same order: only the places move.
    bool renumber = !panels.empty() && panels.back() != nullptr && panels.back()->GetPanelKindKey() == 0 &&
                    panels.size() == rows.size() + 1;
    // The sizes were compared first, with one extra for the add row, so the index stays within
    // both lists. A single row of another class is enough to have the whole section made again.
    for (size_t i = 0; renumber && i < rows.size(); ++i)
        renumber = panels[i] != nullptr && routingKeyClass(panels[i]->GetPanelKindKey()) == routingKeyClass(rows[i].key);
    if (renumber) {
        for (size_t i = 0; i < rows.size(); ++i) {
            InstEditSubFormCtrl* host = panels[i]->GetHostControl();
            host->SetSlotIndex(rows[i].slot);
            // For a routing row the location kind holds the index of the assignment, not a chain,
            // and the slot holds the modulator.
            host->SetLocationKind(rows[i].assignment);
            panels[i]->SetPanelKindKey(rows[i].key);
        }
        panels.back()->GetHostControl()->SetLocationKind(slotFilter);
        // Refreshing waits until every row has its new place and key, so no panel reads the engine
        // with its old location.
        for (InstEditModule* panel : panels) panel->RefreshFromEngine();
        return;
    }

    // Old rows go first because the new ones start again at the same base id.
    removeRoutingPanels(category);
    const auto addPanel = [&](const char* typeName, int32_t formId, int32_t slot, int32_t locationKind, int32_t key) {
        // The number of panels made so far gives the next id. A panel that could not be made is
        // not counted and its control is deleted, so its id is free for the next row.
        const int32_t id = spec.baseId + static_cast<int32_t>(panels.size());
        {
            ModuleCreationScope creation(owner_ != nullptr ? owner_->GetHost() : nullptr);
            auto* host = new InstEditSubFormCtrl();
            host->SetSlotIndex(slot);
            host->SetLocationKind(locationKind);
            host->setId(id);
            host->setFormId(formId);
            host->setFormTypeName(typeName);
            host->setRect({0, 0, kRoutingRowWidth, 1});
            host->setLayer(3);
            addControl(host);
            if (host->GetPanel() == nullptr) {
                deleteControl(id);
                return;
            }
            // The add row gets key 0, which the renumber test looks for in the last place. If a
            // row or the add row is missing, the sizes or that key no longer fit and the next
            // update builds the section anew.
            host->GetPanel()->SetPanelKindKey(key);
            panels.push_back(host->GetPanel());
        }
    };
    for (const WantedRow& row : rows)
        addPanel(GroupRouterModule::kTypeName, GroupRouterModule::kFormId, row.slot, row.assignment, row.key);
    // The add row comes last and has no modulator, hence slot -1; its location kind carries the
    // filter.
    addPanel(spec.addTypeName, GroupRouterAddModule::kFormId, -1, slotFilter, 0);
}

// Decides for each section whether it is open and which slot it is limited to. Without a group the
// sections are all cleared.
void InstEdit::UpdateRoutingPanels()
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const int32_t programIndex = GetEditedProgram();
    const BProgram* program = engine != nullptr && programIndex >= 0 ? engine->GetProgram(programIndex) : nullptr;
    const BGroup* group = program != nullptr ? program->GetGroup(program->activeGroupIdx) : nullptr;
    if (group == nullptr) {
        for (int32_t category = 0; category < kRoutingCategories; ++category) removeRoutingPanels(category);
        return;
    }
    updateRoutingCategory(kSourceCategory, program->routersOpenSource != 0, -1);
    const int32_t slot = group->idxFXBeingEdited;
    // The slot is checked before it indexes the effects. A slot outside the range leaves the
    // effect null and the section hidden, so a negative slot cannot reach the filter and be taken
    // as no narrowing.
    const BParFX* effect = slot >= 0 && slot < BGroup::kInsertEffectSlots ? group->insertEffects[slot] : nullptr;
    // The rows need a real effect, its modulation flag and an open effect panel; they are then
    // limited to targets in that effect's slot.
    updateRoutingCategory(kEffectCategory,
                          effect != nullptr && effect->effectType != BParFX::kNone && effect->modulationFlag &&
                              group->fxBeingEdited != 0,
                          slot);
    updateRoutingCategory(kAmpCategory, program->routersOpenAmp != 0, -1);
    for (int32_t i = 0; i < BGroup::kInternalModulators; ++i) {
        const BParInternalMod* m = group->internalModulators[i];
        const bool inUse = m != nullptr && m->modulatorKind != BParInternalMod::kNone && m->HasAssignedTarget();
        // Here the filter is the modulator's own index, so section i lists what modulates
        // modulator i, not what modulator i drives. An unused modulator loses its section even
        // while modulators are visible.
        updateRoutingCategory(kFirstModulatorCategory + i, program->modVisible != 0 && inUse, i);
    }
}
