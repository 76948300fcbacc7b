#include "formats/patch/PatchLoadJobs.h"

#include "engine/core/BEngineLifecycle.h"
#include "formats/patch/LoadPatch.h"

namespace patch_load_jobs {

constexpr int32_t kActivityMemoryLoad = 2;
constexpr int32_t kActivityBinaryLoad = 9;

int32_t LoadFile(const PatchFileLoadJob& job)
{
    return LoadPatch(job.engine, job.slotIndex, job.groupIndex, job.path, job.quiet, false, job.adoptFileNames, false,
                     job.merge, nullptr);
}

} // namespace patch_load_jobs

int32_t RunPatchFileLoadJob(VUXProgressDialogFrontend*, void* params)
{
    auto& job = *static_cast<PatchFileLoadJob*>(params);
    job.result = patch_load_jobs::LoadFile(job);
    return 0;
}

int32_t RunBinaryPatchLoadJob(VUXProgressDialogFrontend* progress, void* params)
{
    auto& job = *static_cast<PatchFileLoadJob*>(params);
    SetProgressActivity(progress, patch_load_jobs::kActivityBinaryLoad);
    job.result = patch_load_jobs::LoadFile(job);
    return 0;
}

int32_t RunMemoryPatchLoadJob(VUXProgressDialogFrontend* progress, void* params)
{
    auto& job = *static_cast<MemoryPatchLoadJob*>(params);
    SetProgressActivity(progress, patch_load_jobs::kActivityMemoryLoad);
    job.result = job.stream != nullptr && LoadPatch(job.engine, *job.stream) ? kLoadOk : kLoadCorrupt;
    return 0;
}
