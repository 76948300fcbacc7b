#pragma once
// Engine services that the application calls at start and exit, and the body
// of the engine's long jobs while a progress window is up.

#include <cstdint>
#include <functional>

class VUXProgressDialogFrontend;

// --- Progress jobs.

// One engine job run on the progress worker. `run` does the work and returns
// its result; `prepare` (optional) sets up the job's context on the worker.
struct BProgressJob {
    int32_t activity = 0;
    std::function<void()> prepare;
    std::function<int32_t(VUXProgressDialogFrontend* progress)> run;
    int32_t result = 0;
};

// Result stored when a job fails with anything but an engine error.
inline constexpr int32_t kProgressJobFailed = 11;

// Shows the job's activity, prepares and runs it, and stores its result; an
// engine error stores its code, any other exception kProgressJobFailed.
// Returns the stored result.
int32_t RunProgressJob(VUXProgressDialogFrontend* progress, BProgressJob& job);

// The progress window sets itself up for an activity code; the front end
// installs this (there is no window below it). Null: nothing is shown.
using ProgressActivityHook = void (*)(VUXProgressDialogFrontend* progress, int32_t activity);
void SetProgressActivityHook(ProgressActivityHook hook);
// Sets the window up for an activity code from within a running job.
void SetProgressActivity(VUXProgressDialogFrontend* frontend, int32_t code);

// --- Process-wide release.

// The subsystems that keep process-wide engine objects (the pooled buffer
// table, the mapped sample file, the REX library) register how to release
// them; they live above this layer. Registered in start-up order.
void RegisterEngineGlobalRelease(void (*release)());
// The application's final release, after the last engine is gone: runs every
// registered release once, in registration order, and forgets them.
void ReleaseEngineGlobals();
