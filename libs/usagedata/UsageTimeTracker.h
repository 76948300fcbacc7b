#pragma once
// The process-wide collection point of usage facts: plain counters, and named
// timers that add the whole seconds between a key's first open and its last
// close to that key's total.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class UsageTimeTracker {
public:
    // Nanoseconds of a monotonic clock.
    using Clock = int64_t (*)();
    static int64_t steadyNanoseconds();

    // The steady clock's; tests give a tracker a clock of their own.
    explicit UsageTimeTracker(Clock clock = &steadyNanoseconds) : clock_(clock) {}
    UsageTimeTracker(const UsageTimeTracker&) = delete;
    UsageTimeTracker& operator=(const UsageTimeTracker&) = delete;

    static UsageTimeTracker& instance()
    {
        static UsageTimeTracker tracker;
        return tracker;
    }

    // on 1 opens the key's timer (again), on 0 closes it; any other value
    // does nothing. Only the close that matches the first open adds its period.
    void trackTime(const std::string& name, int on);
    // Panels 0 to 4 (UsagePanelKey); another index does nothing.
    void trackPanelTime(int panelIndex, int on);
    // "Content:" and the id in decimal digits.
    void trackContentTime(uint32_t productId, int on);
    // Adds the running period of the key to its total, the period truncated to
    // whole seconds; the timer keeps running. Nothing for a key not running.
    void stopTimer(const std::string& name);

    // Snapshots, in key order: the totals, and the keys of running timers.
    std::map<std::string, uint64_t> accumulatedSeconds() const;
    std::vector<std::string> runningTimerNames() const;

    // One more instrument host was constructed.
    void countInstance() { ++instanceCount_; }
    uint64_t getInstanceCount() const { return instanceCount_.load(); }
    // Once a run, when usage data starts.
    void countEditorOpened() { ++editorsOpenCount_; }
    uint64_t getEditorsOpenCount() const { return editorsOpenCount_.load(); }

    // Raises the largest occupied-slot count seen; returns the maximum.
    uint64_t updateMaxProductCount(uint64_t count)
    {
        uint64_t seen = maxProductCount_.load();
        while (count > seen && !maxProductCount_.compare_exchange_weak(seen, count)) {
        }
        return count > seen ? count : seen;
    }
    uint64_t getMaxProductCount() const { return maxProductCount_.load(); }

    // The engine's block size when a host detached, and the sample rate it set.
    void recordBlockSize(int32_t frames) { blockSize_ = frames; }
    int32_t getBlockSize() const { return blockSize_.load(); }
    void recordSampleRate(uint32_t rate) { sampleRate_ = rate; }
    uint32_t getSampleRate() const { return sampleRate_.load(); }
    // Adds a host's output channel count; 32 or more counts as 2.
    void addOutputCount(int32_t count) { outputTotal_ += count >= 32 ? 2 : count; }
    int64_t getOutputTotal() const { return outputTotal_.load(); }

    // Saves by what they held: 0 the multi, 1 an instrument, 2 a bank.
    void countSave(int32_t kind)
    {
        if (kind >= 0 && kind < 3)
            ++saveCounts_[kind];
    }
    uint64_t getSaveCount(int32_t kind) const { return kind >= 0 && kind < 3 ? saveCounts_[kind].load() : 0; }
    // The multi handed to a host or another program as a sound container.
    void countExport() { ++exportCount_; }
    uint64_t getExportCount() const { return exportCount_.load(); }
    void countSnapshotSave() { ++snapshotSaveCount_; }
    uint64_t getSnapshotSaveCount() const { return snapshotSaveCount_.load(); }
    // A setting the user changed: the last value reported per key (0 to 15).
    void reportSettingChange(int32_t key, int32_t value)
    {
        if (key >= 0 && key < kSettingKeys)
            settingValues_[key] = value;
    }
    int32_t getReportedSetting(int32_t key) const { return key >= 0 && key < kSettingKeys ? settingValues_[key].load() : 0; }

    // A linked script whose file changed since it was read, compiled again.
    void countScriptFileUpdate() { ++scriptFileUpdateCount_; }
    uint64_t getScriptFileUpdateCount() const { return scriptFileUpdateCount_.load(); }
    // Samples dropped onto the mapping editor, counted per file.
    void addSamplesDropped(uint64_t count) { samplesDroppedCount_ += count; }
    uint64_t getSamplesDroppedCount() const { return samplesDroppedCount_.load(); }
    // Set from the audio thread: one relaxed store, and only the first time.
    void setMidiInputReceived(bool received)
    {
        if (midiInputReceived_.load(std::memory_order_relaxed) != received)
            midiInputReceived_.store(received, std::memory_order_relaxed);
    }
    bool getMidiInputReceived() const { return midiInputReceived_.load(std::memory_order_relaxed); }
    // A mouse button event that reached panel 0 to 4 (UsagePanelKey); only a
    // release (click action 2) counts, so a click counts once.
    void countPanelClick(int panelIndex, int32_t clickAction)
    {
        if (panelIndex >= 0 && panelIndex < kPanels && clickAction == 2)
            ++panelClicks_[panelIndex];
    }
    uint64_t getPanelClicks(int panelIndex) const
    {
        return panelIndex >= 0 && panelIndex < kPanels ? panelClicks_[panelIndex].load() : 0;
    }

    // The engine's usage notifications, kinds 402 to 408 and 650, counted per kind.
    void countEngineNotification(int32_t kind)
    {
        if (const int32_t slot = NotificationSlot(kind); slot >= 0)
            ++notificationCounts_[slot];
    }
    uint64_t getEngineNotificationCount(int32_t kind) const
    {
        const int32_t slot = NotificationSlot(kind);
        return slot >= 0 ? notificationCounts_[slot].load() : 0;
    }

private:
    static constexpr int32_t kSettingKeys = 16;
    static constexpr int kPanels = 5;
    static constexpr int32_t kNotificationKinds = 8;

    static int32_t NotificationSlot(int32_t kind)
    {
        if (kind >= 402 && kind <= 408)
            return kind - 402;
        return kind == 650 ? 7 : -1;
    }

    struct RunningTimer {
        int64_t startNs = 0;
        int64_t refCount = 0;
    };

    void stopTimerLocked(const std::string& name);

    const Clock clock_;
    // The UI thread, the loading threads and the exit flush open and close timers.
    mutable std::mutex timerMutex_;
    std::map<std::string, RunningTimer> runningTimers_;
    std::map<std::string, uint64_t> accumulatedSeconds_;

    std::atomic<int32_t> blockSize_{0};
    std::atomic<uint32_t> sampleRate_{0};
    std::atomic<int64_t> outputTotal_{0};

    std::atomic<uint64_t> instanceCount_{0};
    std::atomic<uint64_t> editorsOpenCount_{0};
    std::atomic<uint64_t> samplesDroppedCount_{0};
    std::atomic<uint64_t> scriptFileUpdateCount_{0};
    std::atomic<bool> midiInputReceived_{false};
    std::atomic<uint64_t> panelClicks_[kPanels] = {};
    std::atomic<uint64_t> maxProductCount_{0};
    std::atomic<uint64_t> saveCounts_[3] = {};
    std::atomic<uint64_t> exportCount_{0};
    std::atomic<uint64_t> snapshotSaveCount_{0};
    std::atomic<int32_t> settingValues_[kSettingKeys] = {};
    std::atomic<uint64_t> notificationCounts_[kNotificationKinds] = {};
};

// The timer key of panel 0 to 4: "Panel:Outputs", "Panel:Master",
// "Panel:Keyboard", "Panel:Quickload", "Panel:Edit".
const std::string& UsagePanelKey(int panelIndex);
