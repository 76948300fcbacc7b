#pragma once
// What changed for the interface to show: changed-parameter bits per slot and
// for the multi, their marks, received controllers, the metronome blink and
// the multi-name listeners. Raised from any thread, the audio thread included,
// without locks; read, rolled and cleared on the interface thread's tick.

#include "engine/processing/BParameterChangeMask.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BChangeFlags {
public:
    // A program index is slot x 128 + entry; 8192 and above, or negative,
    // names the multi.
    BParameterChangeMask& GetChangedParameters(int32_t programIndex);
    void MarkParameterChanged(int32_t programIndex, int32_t id);
    bool IsParameterChanged(int32_t programIndex, int32_t id) const;
    void RollParameterFlags();
    bool IsParameterMarked(int32_t programIndex, int32_t id) const;
    void ClearParameterMark(int32_t programIndex, int32_t id);

    // Audio thread: the event stage, for MIDI learn.
    void SetControllerReceived(int32_t controller)
    {
        if (controller < 0 || controller > 127)
            return;
        receivedControllers_[controller / 64].fetch_or(uint64_t(1) << (controller % 64), std::memory_order_relaxed);
        movedControllers_[controller / 64].fetch_or(uint64_t(1) << (controller % 64), std::memory_order_relaxed);
    }
    bool WasControllerReceived(int32_t controller) const;
    void ClearControllerFlags();
    // Whether the controller came in since the last take of it; apart from
    // the learn's flags, which a take leaves alone.
    bool TakeControllerActivity(int32_t controller);

    // Audio thread, at each click; the panel shows it for three ticks.
    void SignalMetronomeClick() { metronomeBlink_.store(3, std::memory_order_relaxed); }
    bool ConsumeMetronomeBlink();

    using MultiNameListener = std::function<void(const std::string&)>;
    std::shared_ptr<void> ConnectMultiNameListener(MultiNameListener callback);
    // Calls every connected listener, outside the list's mutex.
    void NotifyMultiName(const std::string& name);

    static constexpr int32_t kSlots = 64;

private:
    const BParameterChangeMask& ChangedParameters(int32_t programIndex) const;
    BParameterChangeMask& ParameterMarks(int32_t programIndex);
    const BParameterChangeMask& ParameterMarks(int32_t programIndex) const;

    BParameterChangeMask slotChanged_[kSlots];
    BParameterChangeMask rackChanged_;
    // The interface thread's alone.
    uint64_t slotSeen_[kSlots][BParameterChangeMask::kWords] = {};
    uint64_t rackSeen_[BParameterChangeMask::kWords] = {};
    BParameterChangeMask slotMarks_[kSlots];
    BParameterChangeMask rackMarks_;
    std::atomic<uint64_t> receivedControllers_[2] = {};
    std::atomic<uint64_t> movedControllers_[2] = {};
    std::atomic<int32_t> metronomeBlink_{0};
    // Connections own their callbacks; the list holds weak references.
    std::mutex multiNameMutex_;
    std::vector<std::weak_ptr<MultiNameListener>> multiNameListeners_;
};
