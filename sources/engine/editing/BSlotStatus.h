#pragma once
// What the slot operations leave for the front end to see: the status text and
// the multi-modified, busy and keep-settings marks, set and read on any
// thread; and the instrument open for editing, the interface thread's alone.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class BSlotStatus {
public:
    // At most 255 characters; the front end takes it when changed.
    void SetStatusText(const std::string& text);
    std::string GetStatusText() const;
    bool TakeStatusTextChanged() { return statusTextChanged_.exchange(false, std::memory_order_acq_rel); }

    // The instrument open for editing and its slot (-1 none); an index
    // outside 0..8191 opens none.
    void SetEditedProgram(int32_t programIndex);
    int32_t GetEditedProgram() const { return editedProgram_; }
    int32_t GetEditedSlot() const { return editedSlot_; }
    // The slot was emptied: what was edited in it is edited no more.
    void ForgetEditedSlot(int32_t slot);
    // One program of the slot went: no program stays edited.
    void ForgetEditedProgram(int32_t slot);

    bool IsMultiModified() const { return multiModified_.load(std::memory_order_acquire); }
    void SetMultiModified(bool modified) { multiModified_.store(modified, std::memory_order_release); }
    // Set while a load, a sample reload or a slot update runs.
    bool IsEngineBusy() const { return engineBusy_.load(std::memory_order_acquire); }
    void SetEngineBusy(bool busy) { engineBusy_.store(busy, std::memory_order_release); }
    // While an instrument replaces another, the slot keeps its settings.
    void SetKeepSlotSettings(bool keep) { keepSlotSettings_.store(keep, std::memory_order_release); }
    bool IsKeepSlotSettings() const { return keepSlotSettings_.load(std::memory_order_acquire); }

private:
    mutable std::mutex statusTextMutex_;
    std::string statusText_;
    std::atomic<bool> statusTextChanged_{false};
    std::atomic<bool> multiModified_{false};
    std::atomic<bool> engineBusy_{false};
    std::atomic<bool> keepSlotSettings_{false};
    int32_t editedProgram_ = -1;
    int32_t editedSlot_ = -1;
};
