/*
 * Runs a long job on a worker thread while the caller waits for it, with the title and the running
 * count kept up for the duration. The callback and function pointer forms wrap their argument into
 * a ProgressJob and end in the one method that starts the thread. A thread-local mark lets a job
 * start another run without a second worker.
 */
#include "engine/core/BEngineDialogs.h"

#include "gp/WorkUnderWay.h"
#include "platform/Event.h"
#include "platform/ThreadName.h"
#include "uia/Application.h"
#include "uia/InvokeInGuiThread.h"

#include <chrono>
#include <exception>
#include <thread>

namespace engine_dialogs {

// The worker of the run under way on this thread, so that a nested run does
// not wait for itself.
thread_local bool insideProgressWorker = false;

// How often a waiting UI thread looks at its posted events.
constexpr std::chrono::milliseconds kUiPollInterval{5};

} // namespace engine_dialogs

BEngineDialogs::ProgressRun::ProgressRun(BEngineDialogs& dialogs, const std::string& title) : dialogs_(dialogs)
{
    {
        std::lock_guard<std::mutex> lock(dialogs_.titleMutex_);
        previousTitle_ = dialogs_.title_;
        dialogs_.title_ = title;
    }
    // The count goes up only once the title is set, and the destructor goes the opposite way, so
    // whoever sees a run counted finds a title already in place.
    dialogs_.running_.fetch_add(1, std::memory_order_acq_rel);
}

BEngineDialogs::ProgressRun::~ProgressRun()
{
    dialogs_.running_.fetch_sub(1, std::memory_order_acq_rel);
    std::lock_guard<std::mutex> lock(dialogs_.titleMutex_);
    dialogs_.title_ = previousTitle_;
}

void BEngineDialogs::RunJobOnWorker(const ProgressJob& job, VUXProgressDialogFrontend* progress)
{
    platform::setCurrentThreadName("Progress");
    // Never reset, since the thread ends with its run.
    engine_dialogs::insideProgressWorker = true;
    job(progress);
}

bool BEngineDialogs::IsOnProgressWorker()
{
    return engine_dialogs::insideProgressWorker;
}

void BEngineDialogs::RunWithProgress(const ProgressJob& job, const std::string& title)
{
    if (!job)
        return;
    VUXProgressDialogFrontend* const progress = GetProgressFrontend();
    if (engine_dialogs::insideProgressWorker) {
        // A nested job leaves title and count alone, and its exception passes straight up through
        // the outer job.
        job(progress);
        return;
    }
    const ProgressRun run(*this, title);
    const OV::GP::WorkUnderWay underWay;
    std::exception_ptr failure;
    platform::Event done;
    std::thread worker([&job, &failure, &done, progress] {
        try {
            RunJobOnWorker(job, progress);
        } catch (...) {
            // An exception leaving the thread function would terminate the process, so it is
            // carried over to the caller.
            failure = std::current_exception();
        }
        done.set();
    });
    if (OV::UIA::InvokeInGuiThread::isGuiThread()) {
        // A message box the job asks for is posted to this thread.
        while (!done.waitFor(engine_dialogs::kUiPollInterval)) {
            OV::UIA::deliverPostedUiMessages();
            OV::UIA::InvokeInGuiThread::ProcessPending();
        }
    } else {
        done.wait();
    }
    // The lambda holds references to this frame's locals, so the thread must have ended before any
    // of them goes away, also before the rethrow.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

void BEngineDialogs::RunWithProgress(const ProgressCallback& callback, const std::string& title)
{
    if (!callback)
        return;
    RunWithProgress(ProgressJob([&callback](VUXProgressDialogFrontend*) { callback(); }), title);
}

void BEngineDialogs::RunWithProgress(ProgressWork work, void* params, const std::string& title)
{
    if (work == nullptr)
        return;
    // The thunk's return code is dropped; results travel through params, which must stay valid
    // until the run ends.
    RunWithProgress(ProgressJob([work, params](VUXProgressDialogFrontend* progress) { work(progress, params); }),
                    title);
}

std::string BEngineDialogs::GetProgressTitle() const
{
    std::lock_guard<std::mutex> lock(titleMutex_);
    return title_;
}
