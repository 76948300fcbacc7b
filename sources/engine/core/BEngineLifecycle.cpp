/*
 * Passes interface notifications from the engine to a process-wide hook, and runs a long engine
 * job with its progress window. A notification goes straight to the hook once hook and form
 * manager both exist; until then it leaves a pending flag. RunProgressJob sets the window up
 * through SetProgressActivity, lends the job a glue for its duration and turns each outcome,
 * exceptions included, into a result code.
 */
#include "engine/core/BEngineLifecycle.h"

#include "engine/core/BEngine.h"
#include "engine/core/FrontendProgressDisplay.h"
#include "engine/core/VUXProgressDialogFrontend.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/ProgressGlue.h"

#include <atomic>
#include <iterator>

namespace {

std::atomic<BEngine::FormNotifyHook> formNotifyHook{nullptr};

} // namespace

// --- Host and user-interface notifications.

void SetFormNotifyHook(BEngineTypes::FormNotifyHook hook)
{
    formNotifyHook.store(hook, std::memory_order_release);
}

void BEngine::NotifyUserInterface()
{
    // Loaded once into a local, so the null test and the call use the same pointer even if
    // SetFormNotifyHook stores another in between. The acquire pairs with the release there: what
    // the installing thread wrote before is visible to the hook.
    FormNotifyHook notify = formNotifyHook.load(std::memory_order_acquire);
    if (formManager_ != nullptr && notify != nullptr) {
        notify(formManager_);
        return;
    }
    // No form manager yet: the front end's timer picks it up.
    uiNotificationPending_.store(true);
}

// --- Progress jobs.

namespace progress_activities {

struct Activity {
    int32_t rows;
    int32_t cancelButtons;
    const char* title;
    bool busy;
};

constexpr const char* kResaveHint = "...Please resave the currently loaded patch to speed up loading times...";

// Indexed by activity code, so the order is part of the contract: inserting a row in the middle
// renumbers the codes after it. Code 10, for example, gives two rows, one cancel button and the
// Quicksearch title.
constexpr Activity kActivities[] = {
    {1, 0, "", false},
    {0, 0, "Verifying Files ...", true},
    {1, 1, "Loading...", false},
    {1, 1, kResaveHint, false},
    {2, 1, "Loading ...", false},
    {2, 1, kResaveHint, false},
    {2, 1, "Loading ...", false},
    {2, 1, kResaveHint, false},
    {1, 0, "Loading Patch ...", false},
    {1, 1, "Loading Patch ...", false},
    {2, 1, "Rebuilding Quicksearch DB", false},
    {1, 0, "Reloading Samples", false},
    {1, 0, "Analyzing Samples", false},
    {1, 0, "Sample Purge", false},
    {1, 1, "Writing Samples", false},
    {1, 1, "Compressing and Writing Samples", false},
    {1, 0, "Batch Processing Samples", false},
    {1, 1, "Re-saving Patches ...", false},
    {1, 1, "Reading Patches ...", false},
    {1, 1, "Exporting Sounds ...", false},
    {1, 0, "Working on sample data cache. Please wait...", false},
    {1, 0, "Resolving Sample References", true},
    {1, 0, "Scanning Directory", true},
};

constexpr int32_t kBusyStep = 6;

} // namespace progress_activities

void SetProgressActivity(VUXProgressDialogFrontend* frontend, int32_t code)
{
    if (frontend == nullptr)
        return;
    // Stored before the range check, so a code beyond the table still reaches the frontend while
    // rows and title stay as they were.
    frontend->activity = code;
    constexpr auto known = int32_t(std::size(progress_activities::kActivities));
    if (code < 0 || code >= known)
        return;
    const progress_activities::Activity& setup = progress_activities::kActivities[code];
    frontend->SetRowCount(setup.rows, setup.cancelButtons);
    frontend->SetTitle(setup.title);
    if (setup.busy)
        frontend->SetBusyMode(true, progress_activities::kBusyStep);
}

int32_t RunProgressJob(VUXProgressDialogFrontend* progress, BProgressJob& job)
{
    SetProgressActivity(progress, job.activity);
    FrontendProgressDisplay display(progress);
    SER::ProgressGlue glue(&display);
    job.glue = &glue;
    // Declared after the glue and therefore destroyed before it: the job's pointer is cleared
    // while the glue still exists, on every way out.
    struct Unbind {
        BProgressJob& job;
        ~Unbind() { job.glue = nullptr; }
    } unbind{job};
    try {
        // Inside the try, so a failing prepare skips run and becomes the job's result as well.
        if (job.prepare)
            job.prepare();
        job.result = job.run ? job.run(progress) : 0;
    } catch (const SER::BSerError& error) {
        job.result = error.GetCode();
    } catch (...) {
        // The job runs on the progress worker: nothing may escape it.
        job.result = kProgressJobFailed;
    }
    return job.result;
}
