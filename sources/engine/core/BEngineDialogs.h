#pragma once
// The dialogs the engine opens for its long operations. On its own it is
// headless: a progress run executes on a worker thread named "Progress"
// while the caller waits; the front end derives from it to show the modal
// progress window.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class BPath;
class VUXProgressDialogFrontend;

class BEngineDialogs {
public:
    using ProgressCallback = std::function<void()>;
    using ProgressJob = std::function<void(VUXProgressDialogFrontend* progress)>;
    // A job thunk: unpacks its caller-owned record, runs one operation with
    // the frontend, stores the result in the record; returns 0.
    using ProgressWork = int32_t (*)(VUXProgressDialogFrontend* progress, void* params);

    BEngineDialogs() = default;
    BEngineDialogs(const BEngineDialogs&) = delete;
    BEngineDialogs& operator=(const BEngineDialogs&) = delete;
    virtual ~BEngineDialogs() = default;

    // Runs the job on the worker under the title with the progress frontend
    // and returns when it has ended; an exception it throws comes out here.
    // Called from within a run, the job runs in place. On the UI thread the
    // wait keeps delivering the UI thread's posted events, so that a prompt
    // the job shows is answered rather than waited for forever.
    virtual void RunWithProgress(const ProgressJob& job, const std::string& title);
    void RunWithProgress(const ProgressCallback& callback, const std::string& title);
    void RunWithProgress(ProgressWork work, void* params, const std::string& title);

    bool IsProgressRunning() const { return running_.load(std::memory_order_acquire) > 0; }
    // The title of the run under way ("" when none).
    std::string GetProgressTitle() const;
    virtual bool HasMainWindow() const { return false; }
    // The dialogs a job's progress window may show on: none for a quiet job
    // or while no main window is up, when the job runs in place.
    static BEngineDialogs* ShowingProgress(BEngineDialogs* dialogs, bool quiet)
    {
        return !quiet && dialogs != nullptr && dialogs->HasMainWindow() ? dialogs : nullptr;
    }

    // The front end's missing-samples dialog: the run that opens it begins
    // the state, false when one is already open (loads meanwhile must not
    // open a second); its end clears it.
    bool IsMissingSamplesActive() const { return missingSamples_.load(std::memory_order_acquire); }
    void EndMissingSamples() { missingSamples_.store(false, std::memory_order_release); }

    // A script's array file through the user's file dialog, starting in the
    // folder; headless there is nobody to ask, so nothing is saved or loaded.
    virtual bool SaveScriptData(const BPath& /*folder*/, const std::string& /*arrayName*/,
        const std::vector<int32_t>& /*values*/)
    {
        return false;
    }
    virtual bool SaveScriptData(const BPath& /*folder*/, const std::string& /*arrayName*/,
        const std::vector<std::string>& /*values*/)
    {
        return false;
    }
    virtual bool LoadScriptData(const BPath& /*folder*/, const std::string& /*arrayName*/,
        std::vector<int32_t>& /*values*/)
    {
        return false;
    }
    virtual bool LoadScriptData(const BPath& /*folder*/, const std::string& /*arrayName*/,
        std::vector<std::string>& /*values*/)
    {
        return false;
    }

    // What the runs report to: the progress window's frontend; null (the
    // default, headless) shows nothing.
    void SetProgressFrontend(VUXProgressDialogFrontend* frontend) { frontend_.store(frontend); }
    VUXProgressDialogFrontend* GetProgressFrontend() const { return frontend_.load(); }

protected:
    // A run under way: counted in IsProgressRunning and titled until it ends.
    class ProgressRun {
    public:
        ProgressRun(BEngineDialogs& dialogs, const std::string& title);
        ~ProgressRun();
        ProgressRun(const ProgressRun&) = delete;
        ProgressRun& operator=(const ProgressRun&) = delete;

    private:
        BEngineDialogs& dialogs_;
        std::string previousTitle_;
    };
    // The worker's part of a run: names the thread "Progress", marks it so
    // that a run the job starts runs in place, and runs the job.
    static void RunJobOnWorker(const ProgressJob& job, VUXProgressDialogFrontend* progress);
    // True on a run's worker thread.
    static bool IsOnProgressWorker();

    bool BeginMissingSamples()
    {
        bool expected = false;
        return missingSamples_.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
    }

private:
    std::atomic<int32_t> running_{0};
    std::atomic<bool> missingSamples_{false};
    std::atomic<VUXProgressDialogFrontend*> frontend_{nullptr};
    mutable std::mutex titleMutex_;
    std::string title_;
};
