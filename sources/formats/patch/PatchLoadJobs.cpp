#include "formats/patch/PatchLoadJobs.h"

#include "engine/core/BEngineGuards.h"
#include "engine/core/BEngineLifecycle.h"
#include "engine/core/VUXProgressDialogFrontend.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/LoadSource.h"

#include <optional>
#include <string>

namespace patch_load_jobs {

constexpr int32_t kActivityMemoryLoad = 2;
constexpr int32_t kActivityBinaryLoad = 9;

// The older readers' progress on the job's window: their two lines on its
// first two bars, its cancel button (or the window closed) their stop request.
class FrontendLegacyProgress final : public LegacyProgress {
public:
    explicit FrontendLegacyProgress(VUXProgressDialogFrontend& frontend) : frontend_(frontend) {}

    void SetActivity(int32_t activity, const char* text) override
    {
        SetProgressActivity(&frontend_, activity);
        if (text != nullptr)
            frontend_.AddLine(text);
    }
    void SetProgress(float fraction, const std::string& text, float secondFraction,
                     const std::string& secondText) override
    {
        const double values[VUXProgressDialogFrontend::kRows] = {fraction, secondFraction, -1.0, -1.0};
        const char* const texts[VUXProgressDialogFrontend::kRows] = {text.c_str(), secondText.c_str(), nullptr,
                                                                     nullptr};
        frontend_.SetProgress(values, texts, -1);
    }
    void SetItemText(const std::string& text) override { frontend_.AddLine(text); }
    bool IsCancelRequested() override
    {
        // Both requests are taken, so that neither stops a later job.
        const bool cancelled = frontend_.TakeCancelRequest(0);
        const bool closed = frontend_.TakeCancelRequest(1);
        return cancelled || closed;
    }

private:
    VUXProgressDialogFrontend& frontend_;
};

int32_t LoadFile(const PatchFileLoadJob& job, VUXProgressDialogFrontend* progress)
{
    std::optional<FrontendLegacyProgress> legacy;
    if (progress != nullptr)
        legacy.emplace(*progress);
    const LegacyLoadProgressScope scope(legacy ? &*legacy : nullptr);
    if (job.source == nullptr)
        return LoadPatch(job.engine, job.slotIndex, job.groupIndex, job.path, job.quiet, false, job.adoptFileNames,
                         false, job.merge, nullptr);
    const GlobalBusyScope busy;
    return LoadPatchFromSource(job.engine, job.slotIndex, job.groupIndex, *job.source, job.quiet, false,
                               job.adoptFileNames, false, job.merge, nullptr);
}

} // namespace patch_load_jobs

int32_t RunPatchFileLoadJob(VUXProgressDialogFrontend* progress, void* params)
{
    auto& job = *static_cast<PatchFileLoadJob*>(params);
    job.result = patch_load_jobs::LoadFile(job, progress);
    return 0;
}

int32_t RunBinaryPatchLoadJob(VUXProgressDialogFrontend* progress, void* params)
{
    auto& job = *static_cast<PatchFileLoadJob*>(params);
    BProgressJob run;
    run.activity = patch_load_jobs::kActivityBinaryLoad;
    run.run = [&](VUXProgressDialogFrontend* frontend) {
        const BinaryLoadProgressScope scope(run.glue);
        return patch_load_jobs::LoadFile(job, frontend);
    };
    job.result = RunProgressJob(progress, run);
    return 0;
}

int32_t RunMemoryPatchLoadJob(VUXProgressDialogFrontend* progress, void* params)
{
    auto& job = *static_cast<MemoryPatchLoadJob*>(params);
    // Nothing to read is a file that cannot be opened.
    constexpr int32_t kNotOpened = 2;
    if (job.parser == nullptr || job.data == nullptr) {
        job.result = kNotOpened;
        return 0;
    }
    SetProgressActivity(progress, patch_load_jobs::kActivityMemoryLoad);
    std::optional<patch_load_jobs::FrontendLegacyProgress> legacy;
    if (progress != nullptr)
        legacy.emplace(*progress);
    LegacyProgress* const previous = job.parser->progress;
    job.parser->progress = legacy ? &*legacy : previous;
    struct PutBack {
        BTs2PatchParser& parser;
        LegacyProgress* progress;
        ~PutBack() { parser.progress = progress; }
    } putBack{*job.parser, previous};
    // A whole multi: no slot, no group.
    constexpr int32_t kLoadKindMulti = 1;
    job.result = LoadTs2PatchMemory(*job.parser, job.data, job.length, kLoadKindMulti, -1, -1);
    return 0;
}
