#pragma once
// The engine's dialogs with the program's windows. A long job runs on the
// "Progress" thread while the UI thread waits on the done event in short
// timed waits, serving what the job posts to it (message boxes, the
// missing-samples dialog); when the job is still going after the dialog
// delay, on the layer's clock, the progress window runs modally until the
// job ends. The missing-samples dialog answers the loader's questions about
// files that are not where an instrument says. Without a display (or off the
// UI thread) the engine's own headless run takes over. UI thread unless said.

#include "engine/core/BEngineDialogs.h"
#include "formats/serialization/PatchStreamContext.h"
#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <thread>

class BPath;
class MissingSamplesDialog;
class VUXProgressDialog;

namespace OV::UIA {
class WindowBase;
}
namespace OV::VUX {
class ResourceManager;
}

class TessaroEngineDialogs : public BEngineDialogs, public MissingFileResolver {
public:
    static constexpr int32_t kDialogDelayMs = 1000;
    // ShowContentMissing's results: nobody to ask, go on, abort the load, go
    // on without the files still missing, every file found.
    static constexpr int32_t kContentMissingNotShown = 0;
    static constexpr int32_t kContentMissingGoOn = 1;
    static constexpr int32_t kContentMissingAbort = 2;
    static constexpr int32_t kContentMissingIgnored = 3;
    static constexpr int32_t kContentMissingResolved = 4;

    // True when the program shows windows (the UI thread's loop has video).
    explicit TessaroEngineDialogs(bool showsWindows);
    // Joins a job thread that still runs.
    ~TessaroEngineDialogs() override;

    using BEngineDialogs::RunWithProgress;
    // The job's exception comes out here, after the window has closed; the
    // call returns only after the job has ended, also when the window was
    // closed first (then the job finds the cancel request of row 1).
    void RunWithProgress(const ProgressJob& job, const std::string& title) override;
    bool HasMainWindow() const override { return showsWindows_; }

    // What the dialogs are made of, and the window they are owned by (none: unowned).
    void SetResourceManager(OV::VUX::ResourceManager* resources) { resources_ = resources; }
    void SetParentWindow(OV::UIA::WindowBase* parent) { parent_.store(parent); }
    // A parent window is set and its native window exists.
    bool HasParentWindow() const;
    // The layer's milliseconds before the progress window shows.
    void SetDialogDelay(int32_t milliseconds) { dialogDelayMs_ = milliseconds; }

    // The missing-samples dialog ("Content Missing") over the map; its result.
    virtual int32_t ShowContentMissing(const BPath& searchStart, MissingFileTable& map);
    bool WasContentMissingShown() const { return contentMissingShown_.load(); }
    void ClearContentMissingShown() { contentMissingShown_.store(false); }
    // Set while loading the neighbour of a folder's instrument: an abort there goes on.
    void SetAbortSuppressed(bool suppressed) { abortSuppressed_.store(suppressed); }

    // The loader's side (any thread; the dialog itself runs on the UI thread).
    bool MayShowDialog() override;
    bool ShowMissingFileDialog(const BPath& patchFolder, MissingFileTable& table) override;
    void SetLoadCancelled() override { loadCancelled_.store(true); }
    // True once a load was cancelled for want of a dialog; clears it.
    bool TakeLoadCancelled() { return loadCancelled_.exchange(false); }

    // The progress window of the job under way (null when none is made);
    // the job thread is the other user.
    VUXProgressDialog* ProgressDialog() const { return progressDialog_.load(); }
    // The missing-samples dialog while it runs (UI thread).
    MissingSamplesDialog* ContentMissingDialog() const { return contentMissingDialog_; }

    // Progress jobs running in the process; drops onto the main window are refused meanwhile.
    static int32_t RunningJobCount();

private:
    // The job thread's record: the thread, and whether the job has ended.
    struct ProgressThread {
        std::thread thread;
        std::atomic<bool> done{true};
    };

    // Waits until the job ends or, with a limit, the layer's clock passes it;
    // serves the UI thread's posted work meanwhile. True when the job ended.
    bool WaitForJob(int64_t untilTicks);

    bool showsWindows_;
    int32_t dialogDelayMs_ = kDialogDelayMs;
    ProgressThread progressThread_;
    std::atomic<VUXProgressDialog*> progressDialog_{nullptr};
    MissingSamplesDialog* contentMissingDialog_ = nullptr;
    OV::VUX::ResourceManager* resources_ = nullptr;
    // Set on the UI thread, looked at by the loader's thread too.
    std::atomic<OV::UIA::WindowBase*> parent_{nullptr};
    // Auto-reset: the job thread's end.
    platform::Event doneEvent_;
    std::atomic<bool> contentMissingShown_{false};
    std::atomic<bool> abortSuppressed_{false};
    std::atomic<bool> loadCancelled_{false};
    std::atomic<int32_t> nesting_{0};
};
