/*
 * Runs a long job on its own thread under a progress window, and asks the user about missing files
 * on behalf of a loading thread. RunWithProgress keeps the dialog, the counters and the exception
 * slot on its stack, so the job thread is joined before they go. The done flag and doneEvent_
 * carry the job's end to WaitForJob, which also runs work posted to the UI thread. That is how a
 * loader on the job thread gets its answer: ShowMissingFileDialog queues ShowContentMissing and
 * blocks until the queued call is gone.
 */
#include "tessaroui/frontend/TessaroEngineDialogs.h"

#include "gp/WorkUnderWay.h"
#include "tessaroui/dialogs/MissingSamplesDialog.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/dialogs/VUXProgressDialog.h"
#include "uia/Application.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/MonotonicClock.h"
#include "uia/Window.h"
#include "uia/WindowProperties.h"

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

namespace {

std::atomic<int32_t> g_runningProgressJobs{0};

// The waits are short so that the UI thread keeps serving the job's requests.
constexpr std::chrono::milliseconds kJobWaitSlice{5};

const OV::UIA::MonotonicClock& bridgeClock()
{
    // The start of the dialog delay and the test in WaitForJob both read this clock, so their
    // ticks can be compared. Without an application the system clock stands in.
    const OV::UIA::Application* application = OV::UIA::Application::instance();
    return application != nullptr ? application->clock() : OV::UIA::MonotonicClock::system();
}

// Counts a value up for a scope, also when it ends by an exception.
class BridgeCount {
public:
    explicit BridgeCount(std::atomic<int32_t>& count) : count_(count) { count_.fetch_add(1); }
    ~BridgeCount() { count_.fetch_sub(1); }
    BridgeCount(const BridgeCount&) = delete;
    BridgeCount& operator=(const BridgeCount&) = delete;

private:
    std::atomic<int32_t>& count_;
};

// The answer a loader's thread waits for; signalled when the UI thread's job
// is gone, also when the queue dropped it unrun (the answer then is abort).
struct ContentMissingAnswer {
    platform::Event answered;
    std::atomic<int32_t> result{TessaroEngineDialogs::kContentMissingAbort};
};
struct ContentMissingSignal {
    explicit ContentMissingSignal(std::shared_ptr<ContentMissingAnswer> waiting) : answer(std::move(waiting)) {}
    ~ContentMissingSignal() { answer->answered.set(); }
    ContentMissingSignal(const ContentMissingSignal&) = delete;
    ContentMissingSignal& operator=(const ContentMissingSignal&) = delete;
    std::shared_ptr<ContentMissingAnswer> answer;
};

} // namespace

TessaroEngineDialogs::TessaroEngineDialogs(bool showsWindows) : showsWindows_(showsWindows) {}

TessaroEngineDialogs::~TessaroEngineDialogs()
{
    if (progressThread_.thread.joinable())
        progressThread_.thread.join();
}

int32_t TessaroEngineDialogs::RunningJobCount()
{
    return g_runningProgressJobs.load();
}

bool TessaroEngineDialogs::HasParentWindow() const
{
    const OV::UIA::WindowBase* parent = parent_.load();
    return parent != nullptr && parent->impl() != nullptr;
}

bool TessaroEngineDialogs::WaitForJob(int64_t untilTicks)
{
    const OV::UIA::MonotonicClock& clock = bridgeClock();
    for (;;) {
        if (progressThread_.done.load(std::memory_order_acquire))
            return true;
        // A limit of 0 means no limit; JoinJob waits that way.
        if (untilTicks != 0 && clock.now() >= untilTicks)
            return false;
        // The event only cuts the wait short; the done flag decides. A signal left over from an
        // earlier run therefore costs one more turn of the loop and nothing else.
        if (doneEvent_.waitFor(kJobWaitSlice))
            continue;
        OV::UIA::deliverPostedUiMessages();
        OV::UIA::InvokeInGuiThread::ProcessPending();
    }
}

void TessaroEngineDialogs::RunWithProgress(const ProgressJob& job, const std::string& title)
{
    // A nested run, a worker's run and a run without windows are the engine's.
    if (!job || !showsWindows_ || IsProgressRunning() || IsOnProgressWorker() ||
        !OV::UIA::InvokeInGuiThread::isGuiThread()) {
        BEngineDialogs::RunWithProgress(job, title);
        return;
    }
    const ModalDialogCounter counted;
    // Held for the whole run, so the form manager refuses drops even before the progress window
    // appears.
    const BridgeCount jobs(g_runningProgressJobs);
    const OV::GP::WorkUnderWay underWay;
    const BridgeCount nested(nesting_);
    const ProgressRun run(*this, title);

    VUXProgressDialog dialog(resources_);
    // When the form cannot be made the job still runs, without a window, and the wait happens in
    // JoinJob.
    VUXProgressDialog* const frontend = dialog.CreateForm() ? &dialog : nullptr;
    progressDialog_.store(frontend);
    std::exception_ptr failure;
    {
        // The delay runs from the job's start: read before the job can move the clock.
        const int64_t showAt =
            bridgeClock().now() + int64_t(dialogDelayMs_) * OV::UIA::MonotonicClock::kTicksPerMillisecond;
        // Must precede the thread's start: done is true between runs, and WaitForJob would return
        // at once.
        progressThread_.done.store(false, std::memory_order_release);
        try {
            progressThread_.thread = std::thread([this, &job, &failure, frontend] {
                try {
                    RunJobOnWorker(job, frontend);
                } catch (...) {
                    // An exception leaving the thread's function would terminate the program. It
                    // is kept here and read only after the join.
                    failure = std::current_exception();
                }
                if (frontend != nullptr)
                    frontend->RequestClose();
                // Set before the event, so that a woken WaitForJob finds it true.
                progressThread_.done.store(true, std::memory_order_release);
                doneEvent_.set();
            });
        } catch (...) {
            // JoinJob does not exist yet when the thread cannot start, so the state is put back by
            // hand.
            progressThread_.done.store(true, std::memory_order_release);
            progressDialog_.store(nullptr);
            throw;
        }
        // Whatever ends the window, the job thread is joined before the dialog goes.
        struct JoinJob {
            TessaroEngineDialogs& bridge;
            VUXProgressDialog& dialog;
            ~JoinJob()
            {
                // Reached with the job still running when the window was closed early or its run
                // threw. It can also happen just after the job returned, as done is set last;
                // there is nothing left to cancel then.
                if (!bridge.progressThread_.done.load(std::memory_order_acquire))
                    dialog.RequestCancel(1);
                bridge.WaitForJob(0);
                bridge.progressThread_.thread.join();
                bridge.progressDialog_.store(nullptr);
            }
        } joinJob{*this, dialog};

        // With the default delay of 1000 ms, a job of 300 ms ends inside this wait and shows no
        // window, while one of 3 s gets its window after about a second.
        if (!WaitForJob(showAt) && frontend != nullptr) {
            OV::UIA::WindowProperties properties;
            properties.setTitle(title);
            if (HasParentWindow()) {
                properties.parent = parent_.load();
                properties.flags |= OV::UIA::WindowProperties::kParentGiven;
            }
            RunDialogModal(dialog, properties);
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

int32_t TessaroEngineDialogs::ShowContentMissing(const BPath& searchStart, MissingFileTable& map)
{
    if (!HasParentWindow())
        return kContentMissingNotShown;
    MissingSamplesDialog dialog(resources_, &searchStart, &map);
    if (!dialog.IsReady())
        return abortSuppressed_.load() ? kContentMissingGoOn : kContentMissingAbort;
    contentMissingShown_.store(true);
    OV::UIA::WindowProperties properties;
    properties.setTitle(MissingSamplesDialog::kTitle);
    OV::UIA::WindowBase* parent = parent_.load();
    // Over a hidden parent the dialog opens unowned.
    if (parent->isVisible()) {
        properties.parent = parent;
        properties.flags |= OV::UIA::WindowProperties::kParentGiven;
    }
    contentMissingDialog_ = &dialog;
    // Stays abort unless the dialog decides: a run that returns -1 is an abort even if GetResult()
    // is 4, while a run that returns 0 with GetResult() 3 gives kContentMissingIgnored.
    int32_t result = kContentMissingAbort;
    try {
        result = RunDialogModalCounted(dialog, properties);
    } catch (...) {
        contentMissingDialog_ = nullptr;
        throw;
    }
    contentMissingDialog_ = nullptr;
    // A window ended otherwise than by its two ways out (or never made) decides nothing: abort.
    result = result >= 0 && (dialog.GetResult() == kContentMissingIgnored || dialog.GetResult() == kContentMissingResolved)
                 ? dialog.GetResult()
                 : kContentMissingAbort;
    // A suppressed abort goes on without marking entries as ignored; only the user's own choice to
    // ignore does that.
    if (abortSuppressed_.load() && result == kContentMissingAbort) {
        result = kContentMissingGoOn;
    } else if (result == kContentMissingIgnored) {
        // The files still missing are left out of this load.
        for (auto& [key, entry] : map)
            if (entry.resolvedPath.IsEmpty())
                entry.state = PathMapEntry::kStateIgnored;
    }
    return result;
}

bool TessaroEngineDialogs::MayShowDialog()
{
    // Tests only that a parent is set. If its native window does not exist, ShowContentMissing
    // answers kContentMissingNotShown and the load ends.
    return showsWindows_ && parent_.load() != nullptr && !IsMissingSamplesActive() &&
           (OV::UIA::InvokeInGuiThread::isGuiThread() || OV::UIA::InvokeInGuiThread::instance() != nullptr);
}

bool TessaroEngineDialogs::ShowMissingFileDialog(const BPath& patchFolder, MissingFileTable& table)
{
    // One dialog at a time: a load meanwhile is cancelled.
    if (!BeginMissingSamples())
        return false;
    int32_t result = kContentMissingAbort;
    if (OV::UIA::InvokeInGuiThread::isGuiThread()) {
        try {
            result = ShowContentMissing(patchFolder, table);
        } catch (...) {
            // Balances BeginMissingSamples on the throwing path too.
            EndMissingSamples();
            throw;
        }
    } else {
        // Shared, because the signal still touches the event while the woken loader may already be
        // leaving.
        auto answer = std::make_shared<ContentMissingAnswer>();
        {
            // This scope must end before the wait: the event is set when the last reference to the
            // signal goes, and one kept here would block the loader forever.
            auto signal = std::make_shared<ContentMissingSignal>(answer);
            OV::UIA::InvokeInGuiThread::Invoke(
                [this, signal, &patchFolder, &table] {
                    // The captured references stay valid because the caller blocks until this call
                    // has run or been dropped.
                    signal->answer->result.store(ShowContentMissing(patchFolder, table));
                },
                false);
        }
        answer->answered.wait();
        result = answer->result.load();
    }
    EndMissingSamples();
    // Nobody to ask, or an abort: the load ends and nothing of it is kept.
    return result != kContentMissingNotShown && result != kContentMissingAbort;
}
