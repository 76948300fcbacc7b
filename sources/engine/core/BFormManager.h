#pragma once
// The forms' side of long engine operations: a busy counter that keeps input
// off while an operation runs, and a wait cursor for updates that run without
// a progress window. The front end derives from it for the real windows; on
// its own it only counts, which is all a headless engine needs.

#include <atomic>
#include <cstdint>

class BFormManager {
public:
    BFormManager() = default;
    BFormManager(const BFormManager&) = delete;
    BFormManager& operator=(const BFormManager&) = delete;
    virtual ~BFormManager() = default;

    // True adds one, false takes one away (never below 0). Input goes off
    // when the count leaves 0 and comes back, with the forms refreshed, when
    // it returns there.
    void SetBusy(bool busy);
    int32_t GetBusyCount() const { return busy_.load(std::memory_order_acquire); }
    bool IsInputEnabled() const { return GetBusyCount() == 0; }

    // Nests; the arrow comes back with the outermost end.
    void BeginWaitCursor();
    void EndWaitCursor();
    int32_t GetWaitCursorDepth() const { return waitCursor_.load(std::memory_order_acquire); }

    // Whether quitting may go on; the front end asks when an instrument has
    // unsaved changes. Headless there is nobody to ask.
    virtual bool ConfirmQuit() { return true; }

protected:
    virtual void EnableInput(bool) {}
    virtual void RefreshForms() {}
    virtual void ShowWaitCursor(bool) {}

private:
    std::atomic<int32_t> busy_{0};
    std::atomic<int32_t> waitCursor_{0};
};
