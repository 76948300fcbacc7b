#pragma once
// The forms' side of long engine operations: a busy counter that keeps input
// off while an operation runs, a wait cursor for updates that run without a
// progress window, the refresh of everything shown and the questions for a
// missing sample or folder. The front end derives from it for the real
// windows; on its own it only counts, which is all a headless engine needs.
// The engine's threads may call SetEngineBusy, RefreshAll and the locate
// requests; a front end hands their form work to its UI thread.

#include <atomic>
#include <cstdint>

class BEngineOperations;
class BPath;

class BFormManager {
public:
    BFormManager() = default;
    BFormManager(const BFormManager&) = delete;
    BFormManager& operator=(const BFormManager&) = delete;
    virtual ~BFormManager() = default;

    // The engine the forms show; null detaches.
    virtual void SetEngine(BEngineOperations*) {}

    // True adds one, false takes one away (never below 0). Input goes off
    // when the count leaves 0 and comes back, with the forms refreshed, when
    // it returns there.
    virtual void SetEngineBusy(bool busy);
    virtual int32_t GetBusyCount() const { return busy_.load(std::memory_order_acquire); }
    bool IsInputEnabled() const { return GetBusyCount() == 0; }

    // Every shown form again from the engine.
    virtual void RefreshAll() { RefreshForms(); }

    // Nests; the arrow comes back with the outermost end.
    void BeginWaitCursor();
    void EndWaitCursor();
    int32_t GetWaitCursorDepth() const { return waitCursor_.load(std::memory_order_acquire); }

    // Whether quitting may go on; the front end asks when an instrument has
    // unsaved changes. Headless there is nobody to ask.
    virtual bool ConfirmQuit() { return true; }

    // The user's answer for a sample or folder that is not where `start`
    // says; `result` empty when there is none (cancelled, or nobody to ask).
    virtual void LocateSample(BPath& result, const BPath& start);
    virtual void LocateFolder(BPath& result, const BPath& start);
    // The array file a script's dialog request names, the dialog opened in
    // `folder`; `result` empty when cancelled or when nobody can be asked.
    virtual void ChooseScriptArrayFile(BPath& result, const BPath& folder, bool save);
    // The main window's remembered browser width and height back to their
    // defaults, taken at the next layout.
    virtual void ResetMainWindowSize() {}

protected:
    virtual void EnableInput(bool) {}
    virtual void RefreshForms() {}
    virtual void ShowWaitCursor(bool) {}

private:
    std::atomic<int32_t> busy_{0};
    std::atomic<int32_t> waitCursor_{0};
};
