#pragma once
// The channel levels of the group the editor shows, handed from the block
// render to the channel routing panel. Each render thread adds the shown
// group's voices into rows of its own; after the voice stage the audio
// thread sums the threads' rows, takes each channel's peak and raises the
// published peaks; the panel's tick takes the peaks since its last reading.
// Plain relaxed atomics: no lock, no allocation on the audio thread, and a
// reading that races a block only shows that block a tick later.

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <memory>

// Rows of one block's frames a thread's voices add into; a row counts only
// once a voice added to it in the block, and is cleared by that first add.
struct BGroupMeterRows {
    static constexpr int32_t kRows = 16;
    static constexpr int32_t kFrames = 1024;

    // `frames` of `data` times `gain` onto the row from frame `offset` on;
    // every voice's offset and frames end at the block's end.
    void Add(int32_t row, const float* data, float gain, int32_t offset, int32_t frames);
    bool IsUsed(int32_t row) const { return (used >> row & 1u) != 0; }

    alignas(16) float rows[kRows][kFrames];
    uint32_t used;
};

class BGroupChannelLevels {
public:
    static constexpr int32_t kChannels = BGroupMeterRows::kRows;
    static constexpr int32_t kThreads = 16;

    // Linear peaks: per group channel before the routing, per destination
    // channel after it.
    struct Peaks {
        float inputs[kChannels] = {};
        float outputs[kChannels] = {};
    };

    // The rows of every render thread, made once with the engine (the
    // render areas have no room for them) and kept until it ends.
    BGroupChannelLevels();

    // UI thread: the voices are measured while a panel asks for the levels.
    void Subscribe() { users_.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    bool IsShown() const { return users_.load(std::memory_order_relaxed) > 0; }

    // A render thread's rows before (inputs) and after (outputs) the
    // matrix; null for a thread index outside 0..15.
    BGroupMeterRows* InputRows(int32_t thread) { return RowsOf(thread, 0); }
    BGroupMeterRows* OutputRows(int32_t thread) { return RowsOf(thread, 1); }

    // Audio thread, once a block after the voice stage: the peaks of the
    // threads' rows summed over the block's `frames`; every row is emptied
    // whether or not a panel asks.
    void Publish(int32_t frames);
    // UI thread: the peaks since the last reading, then 0 until the next block.
    Peaks Take();
    // Another group shown: what the last one left is not its level.
    void Clear() { Take(); }

private:
    BGroupMeterRows* RowsOf(int32_t thread, int32_t side)
    {
        if (thread < 0 || thread >= kThreads)
            return nullptr;
        // Only this thread writes its mark, as only it adds to its rows.
        handedOut_[thread] = 1;
        return &rows_[size_t(thread) * 2 + size_t(side)];
    }
    float SummedPeak(int32_t side, int32_t row, int32_t frames) const;

    struct FreeRows {
        void operator()(BGroupMeterRows* rows) const { std::free(rows); }
    };
    std::unique_ptr<BGroupMeterRows[], FreeRows> rows_;
    // Per thread, whether it took its rows since the last publishing: each
    // row's mark lies on a page of its own, and a block without a shown
    // group reads none of them.
    uint8_t handedOut_[kThreads] = {};
    std::atomic<int32_t> users_{0};
    std::atomic<float> inputs_[kChannels] = {};
    std::atomic<float> outputs_[kChannels] = {};
};
