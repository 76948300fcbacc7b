#pragma once
// Undo history of instruments on disk: each key (a program index) has one buffer
// file holding its base state followed by one saved instrument per step. Offsets
// and sizes live only here; the file has no header. A history is bounded by
// the settings "undoHistorySteps" and "undoHistoryMegabytes".

#include "formats/files/BPath.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// Local application-data folder / "Undo_tmp.qzi".
BPath GetUndoTempPatchPath();
// Local application-data folder / "UndoBuffers" / "UndoBuffer%04d.bin".
BPath GetUndoBufferPath(int32_t key);
// Local application-data folder / "UndoBuffer.tmp".
BPath GetUndoBufferTempPath();
// Start-up: creates "UndoBuffers" when missing and empties it (not recursive);
// the temporaries a crash left ("Undo_tmp.qzi", "UndoBuffer.tmp") go too.
void PrepareUndoBufferFolder();

class BUndoBufferStore {
public:
    // Keys are program indexes; the engine records nothing from this one on.
    static constexpr int32_t kKeyLimit = 8192;
    // Actions below this coalesce with an equal last step.
    static constexpr int32_t kCoalescingActionLimit = 10;

    struct Step {
        int32_t action = 0;
        int32_t parameter = 0;
        int32_t value = 0;
        // 64-bit: a long history of large instruments passes 2 GiB.
        int64_t offset = 0;
        int64_t size = 0;
        // Its gesture ended: no later step merges into it.
        bool closed = false;
    };

    static BUndoBufferStore& Instance();

    // Makes the source file the key's base state and deletes the source.
    void Start(int32_t key, const BPath& source);
    // Stores the source as the key's next state after dropping the redo states.
    // A merged step (by default the actions below the limit) whose newest step
    // has the same action, parameter and value and is not closed takes that
    // step's place: the newest step then holds the last state of a drag.
    void AddStep(const BPath& source, int32_t action, int32_t parameter, int32_t value, int32_t key);
    void AddStep(const BPath& source, int32_t action, int32_t parameter, int32_t value, int32_t key, bool merge);
    // The key's newest step is a finished gesture: the next drag of the same
    // value is a step of its own.
    void CloseNewestStep(int32_t key);
    // Writes the state at position + delta into the target; the position moves
    // only when the whole state was written.
    bool Restore(int32_t key, const BPath& target, int32_t delta);
    // A negative key removes every entry.
    void Remove(int32_t key);
    void SwapKeys(int32_t a, int32_t b);
    void Clear();

    // The key has a history (AddStep would store a step for it).
    bool HasHistory(int32_t key) const;
    int32_t GetPosition(int32_t key) const;
    int32_t GetStepCount(int32_t key) const;
    // A copy of the step; none when the key has no entry or the index is out of range.
    std::optional<Step> GetStep(int32_t key, int32_t index) const;

    // Set while a restored state is loaded: Start, AddStep and Remove then do nothing.
    void SetRestoring(bool restoring);
    bool IsRestoring() const;

private:
    struct Entry {
        int64_t baseSize = 0;
        std::vector<Step> steps;
        int32_t position = 0;
        int32_t key = 0;
    };

    Entry* Find(int32_t key);
    const Entry* Find(int32_t key) const;
    static int64_t KeptSize(const Entry& entry);
    // Past the bound of the settings (steps, bytes of all states) the oldest
    // states go and the oldest kept one becomes the base.
    static void DropOldestBeyondBound(Entry& entry);

    // UI, remote and link threads all edit; none of them is the audio thread.
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    bool restoring_ = false;
};
