#pragma once
// Engine services that the application calls at start and exit, and the body
// of the engine's long jobs while a progress window is up.

#include <cstdint>
#include <functional>
#include <memory>

class BEngine;
class BFormManager;
class VUXProgressDialogFrontend;

namespace ov::scrivo::packaging {
class TessaroRemoteInterface;
}
namespace SER {
class ProgressGlue;
}

// Process-wide: what the engine calls to tell the interface that something
// changed, once it has a form manager.
void SetFormNotifyHook(void (*hook)(BFormManager* manager));

// How the packaging service's access is made: the packer lies above the
// engine, so the program hands it in.
using PackagingAccessMaker = std::function<std::unique_ptr<ov::scrivo::packaging::TessaroRemoteInterface>()>;

// The link with the authoring tool, from now on while the tool runs. UI
// thread, once its timers run. Without a maker there is no packaging service.
void StartDeveloperServices(BEngine& engine, PackagingAccessMaker packagingAccess = {});

// Around a long run of loads and saves (the batch re-save): the link's
// services stop, so the tool neither hears from nor reads the run's
// instruments, and start again after it if they ran and the tool still runs.
class DeveloperServicesSuspender {
public:
    explicit DeveloperServicesSuspender(BEngine& engine);
    ~DeveloperServicesSuspender();
    DeveloperServicesSuspender(const DeveloperServicesSuspender&) = delete;
    DeveloperServicesSuspender& operator=(const DeveloperServicesSuspender&) = delete;

private:
    BEngine& engine_;
    bool suspended_ = false;
};

// --- Progress jobs.

// One engine job run on the progress worker. `run` does the work and returns
// its result; `prepare` (optional) sets up the job's context on the worker.
struct BProgressJob {
    int32_t activity = 0;
    std::function<void()> prepare;
    std::function<int32_t(VUXProgressDialogFrontend* progress)> run;
    int32_t result = 0;
    // While prepare and run run: the glue that shows a reader's progress in
    // the window and asks it whether to stop (the window's cancel).
    SER::ProgressGlue* glue = nullptr;
};

// Result stored when a job fails with anything but an engine error.
inline constexpr int32_t kProgressJobFailed = 11;

// Sets the window up for the job's activity, binds a progress glue to the
// window for it, prepares and runs it, and stores its result; an engine error stores its code, any other exception
// kProgressJobFailed. Returns the stored result.
int32_t RunProgressJob(VUXProgressDialogFrontend* progress, BProgressJob& job);

// Stores the activity code in the frontend and, for the known codes 0..22,
// sets its rows, title and busy display; later codes are only stored. The
// window applies the stored code again once it is open, so a job may call
// this before the window exists. Null: nothing.
void SetProgressActivity(VUXProgressDialogFrontend* frontend, int32_t code);

