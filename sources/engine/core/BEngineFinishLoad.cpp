// What the engine does after new instruments were placed into the rack,
// before they play.

#include "engine/core/BEngine.h"
#include "engine/core/AutomationIdUnwinding.h"
#include "engine/core/BBackgroundSampleLoads.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<BProgram*> ProgramsOf(const BProgramContainer& container)
{
    std::vector<BProgram*> programs;
    for (int32_t p = 0; p < BProgramContainer::kProgramCount; ++p)
        if (BProgram* program = container.GetProgram(p))
            programs.push_back(program);
    return programs;
}

void SelectEditZone(BEngine& engine, BProgram& program, bool autoSelectGroup)
{
    if (program.GetZoneCount() == 0) {
        program.selectedZoneIndex = -1;
        return;
    }
    if (program.GetZone(program.selectedZoneIndex) == nullptr) {
        program.selectedZoneIndex = -1;
        for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
            if (program.GetZone(z)->userZone == 0) {
                program.selectedZoneIndex = z;
                break;
            }
        }
    }
    BZone* zone = program.GetZone(program.selectedZoneIndex);
    if (zone == nullptr)
        return;
    engine.DeselectZones(program.GetProgramIndex());
    if (zone->userZone == 0)
        zone->selected = 1;
    if (zone->selectedLoopIdx < 0) {
        for (int32_t l = 0; l < BLoopArray::kLoopCount; ++l) {
            const BLoop* loop = zone->loops.GetLoop(l);
            if (loop != nullptr && (loop->mode == BLoop::kModeUntilEnd || loop->mode == BLoop::kModeUntilRelease)) {
                zone->selectedLoopIdx = static_cast<int16_t>(l);
                break;
            }
        }
    }
    if (autoSelectGroup) {
        int32_t selectedGroups = 0;
        for (int32_t g = 0; g < program.GetGroupCount(); ++g)
            selectedGroups += program.GetGroup(g)->selectedForEdit != 0 ? 1 : 0;
        if (selectedGroups <= 1) {
            for (int32_t g = 0; g < program.GetGroupCount(); ++g)
                program.GetGroup(g)->selectedForEdit = 0;
            if (BGroup* group = program.GetGroup(zone->groupIndex))
                group->selectedForEdit = 1;
        }
    }
}

void FinishProgram(BEngine& engine, BProgram& program, bool isBank, int32_t groupIndex)
{
    if (BGroup* loaded = program.GetGroup(groupIndex)) {
        (void)loaded;
        for (int32_t z = 0; z < program.GetZoneCount(); ++z)
            if (program.GetZone(z)->groupIndex == groupIndex)
                program.GetZone(z)->selected = 0;
    }

    // Modulators without a kind or a target take part in nothing: back to
    // empty slots.
    for (int32_t g = 0; g < program.GetGroupCount(); ++g) {
        BGroup& group = *program.GetGroup(g);
        for (int32_t m = 0; m < BGroup::kInternalModulators; ++m)
            if (const BParInternalMod* block = group.internalModulators.Get(m))
                if (!BParInternalMod::IsPresentInArray(*block) &&
                    (block->modulatorKind != BParInternalMod::kNone || block->HasAssignedTarget()))
                    if (BParInternalMod* reset = group.internalModulators.ResetSlot(m))
                        reset->modulatorKind = BParInternalMod::kNone;
        for (int32_t m = 0; m < BGroup::kExternalModulators; ++m)
            if (const BParExternalMod* block = group.externalModulators.Get(m))
                if (!BParExternalMod::IsPresentInArray(*block) && block->HasAssignedTarget())
                    group.externalModulators.ResetSlot(m);
        // Assignments aimed at a modulator that takes no part, or at source
        // parameters the source mode lacks, would modulate nothing.
        group.PurgeStaleModulatorTargets();
        // Kit instances first, so the machine's voices find them.
        if (group.sourceMode.sourceMode == BParSrcMode::kDuvuDuzavudEvu)
            program.UpdateTimeMachineResources();
        group.RebuildModulation(true, false, false, true);
        // The machines' marker tables, so that the first notes play through them.
        program.PreparePeriodMarkers(g);
        program.PreparePitchMarks(g);
        program.PrepareWavetableGroup(g);
    }

    for (int32_t g = 0; g < program.GetGroupCount(); ++g)
        program.GetGroup(g)->referenceZoneIndex = -1;
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        BZone* zone = program.GetZone(z);
        // Not every reader fits its loops into the sample it found.
        zone->ClampLoopsAfterRead();
        if (zone->isReferenceZone != 0)
            if (BGroup* group = program.GetGroup(zone->groupIndex))
                group->referenceZoneIndex = z;
    }

    program.InitDefaultKeySwitch();
    program.AssignModulatorLinkIds();

    program.UpdateBusUseMask();
    // The instrument-level chains take the effects of their loaded blocks.
    program.RecreateEffects();
    program.UpdateMidiChannelMask();
    program.displayCachesStale = 0xFF;
    if (!isBank) {
        program.displayPath = program.filePath;
        // Only library instruments have an icon of their own.
        program.iconPath = program.FindInstrumentIcon();
    }
    SelectEditZone(engine, program, BAppSettings::Get().mapEditAutoSelectGroups);
    // Samples loaded deferred, and purged ones, follow their zones in the
    // background loader.
    if (BAppSettings::Get().loadSamplesInBackground)
        BBackgroundSampleLoads::QueueBackgroundResidency(&program);
}

void RefreshKeyboard(BProgram& program)
{
    program.GetKeyboardModel().UpdateMappedKeys();
    program.GetKeyboardModel().UpdateKeySwitches();
}

} // namespace

void BEngine::PublishControllerPages(bool, bool)
{
    // A host interface that takes controller pages does not exist in the
    // stand-alone engine: nothing to tell.
}

void BEngine::DeselectZones(int32_t programIndex)
{
    BProgram* program = GetProgram(programIndex);
    if (program == nullptr)
        return;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z)
        program->GetZone(z)->selected = 0;
}

int32_t BEngine::FinishLoad(int32_t slotIndex, bool isBank, int32_t groupIndex, bool)
{
    BBank* rack = GetRack();
    if (rack == nullptr)
        return 0;

    UpdateUsageFlag();

    UpdateVoiceBufferSizes(2, false, false);
    UpdateLatency();
    UpdateAllSendLatencies();

    const int32_t firstContainer = slotIndex < 0 ? 0 : slotIndex / BBank::kProgramsPerSlot;
    const int32_t lastContainer = slotIndex < 0 ? BBank::kSlotCount - 1 : firstContainer;
    if (firstContainer >= BBank::kSlotCount)
        return 0;

    for (int32_t c = firstContainer; c <= lastContainer; ++c) {
        BProgramContainer* container = rack->GetSlot(c);
        BHeapArray<BAutomationObject>& records = container->GetAutomation();
        for (int32_t i = 0; i < records.GetCount(); ++i)
            records[i].programIndex = c * BBank::kProgramsPerSlot;
        std::vector<BProgram*> programs;
        if (slotIndex < 0 || isBank)
            programs = ProgramsOf(*container);
        else if (BProgram* program = GetProgram(slotIndex))
            programs.push_back(program);
        for (BProgram* program : programs)
            FinishProgram(*this, *program, isBank, groupIndex);
    }

    // Automation ids: the loaded instruments are moved above the ids the
    // other slots use, when the user wants that.
    if (slotIndex >= 0 && groupIndex < 0 && BAppSettings::Get().unwindAutomationIDs) {
        const AutomationUnwinding unwound = UnwindAutomationIds(*rack, slotIndex, isBank);
        if (unwound == AutomationUnwinding::kMoved)
            RebuildAutomationLists(firstContainer);
        else if (unwound == AutomationUnwinding::kIdsExhausted)
            SetStatusText("All 512 host automation IDs are in use: the loaded instrument keeps its own.");
    }

    for (int32_t c = firstContainer; c <= lastContainer; ++c) {
        std::vector<BProgram*> programs;
        if (slotIndex < 0 || isBank)
            programs = ProgramsOf(*rack->GetSlot(c));
        else if (BProgram* program = GetProgram(slotIndex))
            programs.push_back(program);
        for (BProgram* program : programs) {
            RefreshKeyboard(*program);
            program->PostModulationRouting(GetAudioTaskQueue());
        }
    }
    // A loaded instrument's scripts (its stored ones and its system scripts)
    // compile and run their init; a loaded group leaves them as they are.
    if (groupIndex < 0) {
        if (slotIndex < 0)
            RecompileScripts(-1, false);
        else if (isBank)
            RecompileScripts(firstContainer, true);
        else
            RecompileScripts(slotIndex, false);
    }
    return 0;
}
