/*
 * Links the engine to the layers above it through function pointers they install. Two atomic hooks
 * carry form and progress notices, and can be replaced while another thread reads them. Release
 * functions gather in a mutex-guarded list until ReleaseEngineGlobals drains it.
 */
#include "engine/processing/BEngineLifecycle.h"

#include "engine/core/BEngine.h"
#include "engine/core/VUXProgressDialogFrontend.h"
#include "formats/serialization/BSerError.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::atomic<BEngine::FormNotifyHook> formNotifyHook{nullptr};
std::atomic<ProgressActivityHook> progressActivityHook{nullptr};

struct GlobalReleases {
    std::mutex mutex;
    std::vector<void (*)()> releases;
};

GlobalReleases& globalReleases()
{
    // Built on first use, so registering works even from another file's static initializer.
    static GlobalReleases shared;
    return shared;
}

} // namespace

// --- Host and user-interface notifications.

void BEngine::SetFormNotifyHook(FormNotifyHook hook)
{
    formNotifyHook.store(hook, std::memory_order_release);
}

void BEngine::NotifyUserInterface()
{
    // One load serves both the test and the call, so a hook cleared in between cannot become a
    // null call.
    FormNotifyHook notify = formNotifyHook.load(std::memory_order_acquire);
    if (formManager_ != nullptr && notify != nullptr) {
        notify(formManager_);
        return;
    }
    // No form manager yet: the front end's timer picks it up.
    uiNotificationPending_.store(true);
}

// --- Progress jobs.

void SetProgressActivityHook(ProgressActivityHook hook)
{
    progressActivityHook.store(hook, std::memory_order_release);
}

void SetProgressActivity(VUXProgressDialogFrontend* frontend, int32_t code)
{
    if (frontend == nullptr)
        return;
    frontend->activity = code;
    if (ProgressActivityHook show = progressActivityHook.load(std::memory_order_acquire))
        show(frontend, code);
}

int32_t RunProgressJob(VUXProgressDialogFrontend* progress, BProgressJob& job)
{
    if (ProgressActivityHook show = progressActivityHook.load(std::memory_order_acquire))
        show(progress, job.activity);
    // Covers prepare too: if it throws, run is skipped and the error becomes the result.
    try {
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

// --- Process-wide release.

void RegisterEngineGlobalRelease(void (*release)())
{
    if (release == nullptr)
        return;
    GlobalReleases& shared = globalReleases();
    std::lock_guard<std::mutex> lock(shared.mutex);
    // Duplicates are kept: a function registered twice runs twice.
    shared.releases.push_back(release);
}

void ReleaseEngineGlobals()
{
    std::vector<void (*)()> releases;
    {
        GlobalReleases& shared = globalReleases();
        std::lock_guard<std::mutex> lock(shared.mutex);
        // Emptying the list under the lock but calling after it lets a release register another
        // without deadlocking; that one waits for the next call.
        releases.swap(shared.releases);
    }
    for (void (*release)() : releases)
        release();
}
