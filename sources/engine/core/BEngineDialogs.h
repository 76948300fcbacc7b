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

    // What the runs report to: the progress window's frontend; null (the
    // default, headless) shows nothing.
    void SetProgressFrontend(VUXProgressDialogFrontend* frontend) { frontend_.store(frontend); }
    VUXProgressDialogFrontend* GetProgressFrontend() const { return frontend_.load(); }

private:
    std::atomic<int32_t> running_{0};
    std::atomic<VUXProgressDialogFrontend*> frontend_{nullptr};
    mutable std::mutex titleMutex_;
    std::string title_;
};
