/*
 * Serves the grid that routes a group's channels (rows) to the instrument's output channels
 * (columns). Row count and names come from the layout of a surround panner in the insert slots if
 * there is one, else from the sample's channel count. Cells are read and written through the voice
 * renderer, and a write is checked against the group's routing table first. The step functions
 * only compute the next value for a cell and store nothing. Channel levels are read between a
 * subscribe and its matching release.
 */
#include "engine/editing/GroupRoutingEdits.h"

#include "engine/core/BEngine.h"
#include "engine/parblocks/SurroundLayouts.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BGroupOutputRouting.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/render/BVoiceRenderer.h"

#include <algorithm>
#include <iterator>

namespace group_routing_edits {

// The highest step a cell accepts; 0 is the lowest.
constexpr int32_t kTopStep = 6;

const BGroup* FindGroup(BEngine& engine, int32_t programIndex, int32_t groupIndex)
{
    const BProgram* program = engine.GetProgram(programIndex);
    return program != nullptr ? program->GetGroup(groupIndex) : nullptr;
}

// The first insert slot's surround panner, null without one.
const BParFX* FindSurroundPanner(const BGroup& group)
{
    for (int32_t slot = 0; slot < BGroup::kInsertEffectSlots; ++slot) {
        const BParFX* fx = group.insertEffects.Get(slot);
        if (fx != nullptr && fx->effectType == BParFX::kSurroundPanner)
            return fx;
    }
    return nullptr;
}

} // namespace group_routing_edits

int32_t GetGroupRoutingRows(BEngine& engine, int32_t programIndex, int32_t groupIndex)
{
    const BGroup* group = group_routing_edits::FindGroup(engine, programIndex, groupIndex);
    if (group == nullptr)
        return 0;
    if (const BParFX* panner = group_routing_edits::FindSurroundPanner(*group)) {
        // The panner decides even when its layout is unknown: the answer is then 0 rows, not the
        // sample's channels.
        const surround_layouts::Layout* layout = surround_layouts::Find(panner->surroundPanner.layoutNumber);
        return layout != nullptr ? layout->speakerCount : 0;
    }
    // A group whose samples are not read yet plays as stereo.
    return group->sampleChannelCount > 0 ? std::min(group->sampleChannelCount, BGroupOutputRoutingBase::kColumns) : 2;
}

std::string GetGroupRoutingRowName(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t row)
{
    const BGroup* group = group_routing_edits::FindGroup(engine, programIndex, groupIndex);
    if (group == nullptr || row < 0)
        return {};
    if (const BParFX* panner = group_routing_edits::FindSurroundPanner(*group)) {
        const char* speaker = surround_layouts::SpeakerLabel(panner->surroundPanner.layoutNumber, row);
        return speaker != nullptr ? speaker : "";
    }
    // Without a panner only one or two rows have names; a grid with more rows, or a row past the
    // end, gives an empty name.
    const int32_t rows = GetGroupRoutingRows(engine, programIndex, groupIndex);
    if (rows == 1 && row == 0)
        return "C";
    if (rows == 2 && row < 2)
        return row == 0 ? "L" : "R";
    return {};
}

int32_t GetGroupRoutingColumns(BEngine& engine, int32_t programIndex)
{
    const BProgram* program = engine.GetProgram(programIndex);
    return program != nullptr ? program->outputChannelCount : 0;
}

int32_t GetGroupRoutingCell(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t row, int32_t column)
{
    return engine.GetVoiceRenderer().GetRoutingCode(programIndex, groupIndex, row, column);
}

bool SetGroupRoutingCell(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t row, int32_t column,
                         int32_t step)
{
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr || step < 0 || step > group_routing_edits::kTopStep)
        return false;
    BGroupOutputRoutingBase* routing = group->GetOutputRouting(program->outputChannelCount);
    // The axes are swapped against the table: the panel's column is a row of the table, and the
    // panel's row is limited by the table's kColumns.
    if (routing == nullptr || column < 0 || column >= routing->GetRowCount() || row < 0 ||
        row >= BGroupOutputRoutingBase::kColumns)
        return false;
    // An unchanged cell counts as success but takes no lock and leaves no undo step.
    if (routing->GetCode(row, column) == step)
        return true;
    {
        // The lock covers just the write; the change counter and undo step follow after its
        // release.
        BProcessingLocks::EditLock lock(engine.GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
        engine.GetVoiceRenderer().SetRoutingCode(programIndex, groupIndex, row, column, step);
    }
    ++program->changeCounter;
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoUnspecified, groupIndex, 0);
    return true;
}

// Any step other than 0 goes to 0, so switching a cell off and on again brings back unity, not its
// earlier step.
int32_t ToggledRoutingStep(int32_t step)
{
    return step == 0 ? kRoutingStepUnity : 0;
}

// Walks down and wraps from 1 to the top without passing 0: 6, 5, 4, 3, 2, 1, 6. A cell at 0 or
// below gives 0, and a step above the range is clamped first, so 9 gives 5.
int32_t LoweredRoutingStep(int32_t step)
{
    if (step <= 0)
        return 0;
    return step == 1 ? group_routing_edits::kTopStep : std::min(step, group_routing_edits::kTopStep) - 1;
}

void SubscribeGroupChannelLevels(BEngine& engine)
{
    engine.GetVoiceRenderer().GetGroupChannelLevels().Subscribe();
}

void ReleaseGroupChannelLevels(BEngine& engine)
{
    engine.GetVoiceRenderer().GetGroupChannelLevels().Release();
}

// Both arrays are written in full whatever the result, so each needs room for as many values as
// its array in Peaks.
bool ReadGroupChannelLevels(BEngine& engine, int32_t programIndex, int32_t groupIndex, float* inputs, float* outputs)
{
    BVoiceRenderer& renderer = engine.GetVoiceRenderer();
    const bool shown = renderer.IsCurrentGroup(programIndex, groupIndex);
    // Levels are taken only when the renderer's current group is the one asked for; another group
    // gets default Peaks and false.
    const BGroupChannelLevels::Peaks peaks = shown ? renderer.GetGroupChannelLevels().Take() : BGroupChannelLevels::Peaks{};
    std::copy(std::begin(peaks.inputs), std::end(peaks.inputs), inputs);
    std::copy(std::begin(peaks.outputs), std::end(peaks.outputs), outputs);
    return shown;
}
