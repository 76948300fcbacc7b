// The modulation-shape scripts of a group's modulation assignments: written
// from each assignment's curve or table and smoothing (or taken from the
// group's own scripts), compiled on the editing thread and handed to the
// module's target chains in the rebuild's commit.

#include "engine/patch/BGroup.h"

#include "engine/units/BModShapeNode.h"
#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModCurveEvaluate.h"
#include "engine/parblocks/BModTable.h"
#include "engine/patch/BModelServices.h"
#include "engine/units/BContMod.h"
#include "engine/units/ModulationEditStamp.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/sync/BSpinCounter.h"
#include "script/ModShapeScriptGenerator.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The curve or table in use, as the 128 values the script's table takes.
void ShapeValues(const BModAssignment& entry, float (&values)[ModShapeScriptSettings::kCurveValues])
{
    // The caller must have seen IsSourceActive() hold, because the current shape is used at once.
    const BModTransformation* shape = entry.CurrentShape();
    if (shape->IsTable()) {
        std::copy_n(static_cast<const BModTable*>(shape)->values, ModShapeScriptSettings::kCurveValues, values);
        return;
    }
    // One cache serves the whole run of evaluations, which climb from 0 to 1 in steps of 1/127, so
    // entry 64 is the curve at about 0.504.
    BModCurveCache cache;
    for (int32_t i = 0; i < ModShapeScriptSettings::kCurveValues; ++i)
        values[i] = EvaluateEnvelopeCurve(*static_cast<const BModCurve*>(shape), float(i) * (1.0f / 127.0f), &cache);
}

// The slot number alone decides which type the block is cast to, so the block must be the one that
// belongs to the slot: internal modulators fill the slots below kInternalModulators, external ones
// follow.
void DescribeSource(ModShapeScriptSettings& settings, int32_t slot, const BParModBase& block)
{
    settings.sourceIndex = slot;
    if (slot < BGroup::kInternalModulators) {
        const auto& internal = static_cast<const BParInternalMod&>(block);
        settings.sourceBipolar = internal.IsBipolar();
        settings.sourceIsEnvelope = internal.modulatorKind == BParInternalMod::kEnvelope;
        settings.envelopeType = internal.env.envelopeType;
    } else {
        const auto& external = static_cast<const BParExternalMod&>(block);
        settings.sourceBipolar = BParExternalMod::IsExternalSourceBipolar(external.sourceKind);
        settings.externalKind = external.sourceKind;
    }
}

// Null when the object is null or no BContMod, and when the module has no target for this entry.
// InstallShapeSteps writes through the result, so it has to lead to the module's own target and
// not to a copy. `entry` must not be negative.
BContModTarget* TargetEntry(BSoundObj* object, int32_t entry)
{
    auto* module = dynamic_cast<BContMod*>(object);
    if (module == nullptr)
        return nullptr;
    BContModTargetSpan span;
    module->GetTargets(span);
    return entry < span.count ? &span.entries[entry] : nullptr;
}

// The result is a reference, so the empty answer needs a string that outlives the call. A missing
// node and a node of another kind both read as empty, which lets PrepareShapeSteps see "no script
// wanted" and "no script there" as equal.
const std::string& TextOf(const BContModTargetNode* node)
{
    static const std::string none;
    const auto* shape = dynamic_cast<const BModShapeNode*>(node);
    return shape != nullptr ? shape->GetText() : none;
}

bool IsFromEntryTable(const BContModTargetNode* node)
{
    const auto* shape = dynamic_cast<const BModShapeNode*>(node);
    return shape != nullptr && shape->IsFromEntryTable();
}

// The table an assignment's generated script was written from, or null.
const BModTable* EntryTableOf(const BModAssignment& assignment)
{
    // Read as signed 16 bits, a reference of 0 or more picks a group script, so no table stands
    // behind it. IsSourceActive() is asked before CurrentShape() is used.
    if (static_cast<int16_t>(assignment.shapeReference) >= 0 || !assignment.IsSourceActive() ||
        !assignment.CurrentShape()->IsTable())
        return nullptr;
    return static_cast<const BModTable*>(assignment.CurrentShape());
}

const BParModBase* SlotBlock(const BGroup& group, int32_t slot)
{
    if (slot < BGroup::kInternalModulators)
        return group.internalModulators.Get(slot);
    return group.externalModulators.Get(slot - BGroup::kInternalModulators);
}

} // namespace

// Works by priority: no target gives empty text, a group script wins over a generated one, and a
// script is generated only for an active curve or table or a non-zero smoothing. PrepareShapeSteps
// takes empty text to mean that the chain needs no script node.
std::string BGroup::ShapeTextOf(int32_t slot, const BParModBase& block, int32_t entry, bool* fromTable) const
{
    const BModAssignment& assignment = block.assignments[entry];
    if (fromTable != nullptr)
        *fromTable = false;
    if (assignment.targetKind == 0)
        return {};
    const auto reference = static_cast<int16_t>(assignment.shapeReference);
    // With three group scripts, references 0 to 2 return a script and 3 returns empty text, the
    // same as no script at all.
    if (reference >= 0)
        return size_t(reference) < modulationScripts.size() ? modulationScripts[size_t(reference)] : std::string();
    const bool curved = assignment.IsSourceActive();
    const auto smoothing = static_cast<int16_t>(assignment.option699);
    // The plain generated script is what the target pass does without one.
    if (!curved && smoothing == 0)
        return {};
    ModShapeScriptSettings settings;
    settings.targetId = assignment.targetKind;
    settings.targetOptionBit = (assignment.flags & 0x04) != 0;
    settings.smoothing = smoothing;
    const BModelServices* engine = GetServices();
    settings.sampleRate = engine != nullptr ? engine->GetSampleRate() : kDetachedSampleRate;
    DescribeSource(settings, slot, block);
    // Declared outside the branch because settings.curve points into it and the generator still
    // reads it below. With smoothing alone that pointer is left as it was.
    float values[ModShapeScriptSettings::kCurveValues];
    if (curved) {
        ShapeValues(assignment, values);
        settings.curve = values;
        if (fromTable != nullptr)
            *fromTable = assignment.CurrentShape()->IsTable();
    }
    std::string text;
    GenerateModulationShapeScript(settings, text);
    return text;
}

// Compares and compiles without touching a chain. InstallShapeSteps then swaps the queued nodes
// in, and DropReplacedShapeSteps frees what the swap took out; the three must run in that order.
void BGroup::PrepareShapeSteps(int32_t slot, const BParModBase& block, std::vector<std::string>& errors)
{
    const int32_t count = std::clamp(block.assignmentCount, 0, BParModBase::kMaxAssignments);
    for (int32_t e = 0; e < count; ++e) {
        const BContModTarget* target = TargetEntry(modulatorInstances[slot].object, e);
        if (target == nullptr)
            break;
        bool fromTable = false;
        std::string text = ShapeTextOf(slot, block, e, &fromTable);
        const BContModTargetNode* head = target->chain.nodes[BContModTargetChain::kHeadNode];
        // Equal text is not enough: RefreshShapeTables reaches only nodes marked as written from a
        // table, so a node with the wrong mark is replaced too.
        if (text == TextOf(head) && fromTable == IsFromEntryTable(head))
            continue;
        BModShapeNode* node = nullptr;
        if (!text.empty()) {
            node = new BModShapeNode(std::move(text), fromTable);
            if (!node->Compiled())
                errors.push_back(node->GetProgram().GetLastMessage());
        }
        // A null node is queued when the text is empty, and installing it takes the present script
        // out of the chain.
        shapeSteps_.push_back(ShapeStep{slot, e, node});
    }
}

void BGroup::InstallShapeSteps()
{
    for (ShapeStep& step : shapeSteps_) {
        BContModTarget* target = TargetEntry(modulatorInstances[step.slot].object, step.entry);
        if (target == nullptr)
            continue;
        BContModTargetChain& chain = target->chain;
        // The swap leaves the replaced node in the step, so nothing is freed here. A step whose
        // target is gone keeps its new node, which DropReplacedShapeSteps then deletes.
        std::swap(chain.nodes[BContModTargetChain::kHeadNode], step.node);
        if (const auto* shape = static_cast<const BModShapeNode*>(chain.nodes[BContModTargetChain::kHeadNode]))
            shape->LoadStartRegisters(chain);
        modulation_edits::NoteEdit();
    }
}

void BGroup::DropReplacedShapeSteps()
{
    for (ShapeStep& step : shapeSteps_)
        delete step.node;
    shapeSteps_.clear();
}

template <class Visit>
void BGroup::ForEachEntryTableScript(Visit&& visit)
{
    for (int32_t slot = 0; slot < kModulatorSlots; ++slot) {
        const BParModBase* block = SlotBlock(*this, slot);
        if (block == nullptr || modulatorInstances[slot].object == nullptr)
            continue;
        const int32_t entries = std::clamp(block->assignmentCount, 0, BParModBase::kMaxAssignments);
        for (int32_t e = 0; e < entries; ++e) {
            BContModTarget* target = TargetEntry(modulatorInstances[slot].object, e);
            if (target == nullptr)
                break;
            auto* node = dynamic_cast<BModShapeNode*>(target->chain.nodes[BContModTargetChain::kHeadNode]);
            const BModTable* table = EntryTableOf(block->assignments[e]);
            // Both sides are checked because the assignment may have changed since its script was
            // built: a marked node without a table now, or a table whose node is not marked yet,
            // is left to the next rebuild.
            if (node != nullptr && node->IsFromEntryTable() && table != nullptr)
                visit(slot, e, *block, *node, *table);
        }
    }
}

void BGroup::RefreshShapeTables(bool onAudioThread, bool useLock)
{
    BModelServices* engine = GetServices();
    if (onAudioThread || engine == nullptr) {
        // This path takes over the table values only and leaves the text of the scripts as it was.
        ForEachEntryTableScript([](int32_t, int32_t, const BParModBase&, BModShapeNode& node, const BModTable& table) {
            node.TakeEntryTable(table.values);
        });
        modulation_edits::NoteEdit();
        return;
    }
    struct Refresh {
        BModShapeNode* node;
        const BModTable* table;
        std::string text;
    };
    // Held from the look-up on: a rebuild must not replace the scripts found.
    std::optional<BSpinCounterLock> guard;
    if (useLock)
        guard.emplace(engine->GetModulationLock());
    std::vector<Refresh> found;
    ForEachEntryTableScript(
        [&](int32_t slot, int32_t entry, const BParModBase& block, BModShapeNode& node, const BModTable& table) {
            found.push_back(Refresh{&node, &table, ShapeTextOf(slot, block, entry)});
        });
    if (found.empty())
        return;
    // The task holds `found` by reference and both live in this call's frame, so it has to be run
    // to its end before the function goes on.
    BAudioTaskQueue::Task task([&found] {
        for (const Refresh& refresh : found)
            refresh.node->TakeEntryTable(refresh.table->values);
        modulation_edits::NoteEdit();
    });
    engine->GetAudioTaskQueue().RunSync(task);
    // The text follows the values while the guard, if taken, is still held. PrepareShapeSteps can
    // then find it equal to newly generated text and queue no needless replacement.
    for (Refresh& refresh : found)
        refresh.node->SetText(std::move(refresh.text));
}
