#include "formats/patch/SlotFileIO.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/BEngineDialogs.h"
#include "engine/core/BEngineStateIO.h"
#include "engine/core/BEngineTypes.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/LoadSource.h"
#include "formats/patch/PatchLoadJobs.h"
#include "formats/patch/PatchSaver.h"

#include <memory>

namespace {

// A group file opened into an instrument joins it as a group of its own. A
// failed read takes that group out again, so a damaged file adds nothing;
// the result still says why.
int32_t ImportGroupFile(BEngine& engine, int32_t programIndex, const BPath& path, bool quiet)
{
    const int32_t slot = BBank::SlotOfProgram(programIndex);
    int32_t group = -1;
    {
        BProcessingLocks::EditLock lock(FaceOf(engine).GetProcessingLocks(), slot);
        BProgram* program = FaceOf(engine).GetProgram(programIndex);
        if (program == nullptr)
            return kLoadFailed;
        group = program->AddGroup();
        if (group < 0)
            return kLoadFailed;
        program->GetGroup(group)->RebuildModulation(true, false, false, true);
        FaceOf(engine).OnGroupCountChanged(*program);
    }
    const int32_t result = LoadPatch(&engine, programIndex, group, path, quiet, false, false, false, false, nullptr);
    if (result == kLoadOk || result == kLoadCancelled)
        return result;
    BProcessingLocks::EditLock lock(FaceOf(engine).GetProcessingLocks(), slot);
    if (BProgram* program = FaceOf(engine).GetProgram(programIndex);
        program != nullptr && group < program->GetGroupCount() && program->DeleteGroup(group)) {
        program->RebuildKeyZoneTable();
        FaceOf(engine).RebuildAutomationLists(slot);
        program->PostModulationRouting(FaceOf(engine).GetAudioTaskQueue());
        FaceOf(engine).OnGroupCountChanged(*program);
    }
    return result;
}

int32_t LoadIntoSlot(BEngine& engine, int32_t programIndex, const BPath& path, bool quiet, bool withProgress,
                     bool adoptFileNames, bool merge)
{
    if (programIndex >= 0 && path.GetExtensionUpper() == "QZG" && FaceOf(engine).GetProgram(programIndex) != nullptr)
        return ImportGroupFile(engine, programIndex, path, quiet);
    BEngineDialogs* const dialogs = withProgress ? FaceOf(engine).GetEngineDialogs() : nullptr;
    if (dialogs == nullptr)
        return LoadPatch(&engine, programIndex, -1, path, quiet, false, adoptFileNames, false, merge, nullptr);
    // The load runs on the job's worker: the caller must hold none of the
    // slot guards it takes.
    // Classified once here: the current format's reader shows its progress.
    const LoadSource source = ClassifyLoadSource(path);
    PatchFileLoadJob job;
    job.engine = &engine;
    job.slotIndex = programIndex;
    job.path = path;
    job.quiet = quiet;
    job.adoptFileNames = adoptFileNames;
    job.merge = merge;
    job.source = &source;
    dialogs->RunWithProgress(source.road == LoadRoad::kCurrent ? RunBinaryPatchLoadJob : RunPatchFileLoadJob, &job,
                             "Progress");
    return job.result;
}

int32_t SaveFromSlot(BEngine& engine, const BEngineTypes::SlotSaveRequest& request)
{
    if (request.file == nullptr)
        return PatchSaver::kFailed;
    PatchSaverSettings settings;
    settings.engine = &engine;
    settings.containerIndex = request.containerIndex;
    settings.groupIndex = request.groupIndex;
    settings.programIndex = request.programEntry;
    settings.target = *request.file;
    if (request.sampleFolder != nullptr)
        settings.samplesFolder = *request.sampleFolder;
    settings.sampleMode = request.sampleMode;
    settings.absoluteSamplePaths = request.absoluteSamplePaths;
    settings.compressSamples = request.compressSamples;
    settings.keepFolderStructure = request.keepFolderStructure;
    std::unique_ptr<PatchSaver> saver = MakePatchSaver(settings.sampleMode, settings);
    return saver != nullptr ? RunEngineSave(*saver) : PatchSaver::kFailed;
}

const BEngineTypes::SlotFileIO kSlotFileIO{&LoadIntoSlot, &SaveFromSlot};

} // namespace

void InstallSlotFileIO() { BEngineStateIO::SetSlotFileIO(&kSlotFileIO); }
