#pragma once
// The channel levels of the group the editor shows, handed from the block
// render to the channel routing panel. The voices measure into their
// thread's area; after the voice stage the audio thread takes every area's
// peaks, combines them and raises the published peaks; the panel's tick
// takes the peaks since its last reading. Plain relaxed atomics: no lock,
// no allocation, and a reading that races a block only shows that block a
// tick later.

#include <atomic>
#include <cstdint>

class BRenderThreadArea;

class BGroupChannelLevels {
public:
    static constexpr int32_t kChannels = 16;

    // Linear peaks: per group channel before the routing, per destination
    // channel after it.
    struct Peaks {
        float inputs[kChannels] = {};
        float outputs[kChannels] = {};
    };

    // UI thread: the voices are measured while a panel asks for the levels.
    void Subscribe() { users_.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    bool IsShown() const { return users_.load(std::memory_order_relaxed) > 0; }

    // Audio thread, once a block after the voice stage: the peaks of the
    // threads' rows summed over the block's `frames`; the rows are emptied
    // whether or not a panel asks.
    void Publish(BRenderThreadArea* const* areas, int32_t count, int32_t frames);
    // UI thread: the peaks since the last reading, then 0 until the next block.
    Peaks Take();
    // Another group shown: what the last one left is not its level.
    void Clear() { Take(); }

private:
    std::atomic<int32_t> users_{0};
    std::atomic<float> inputs_[kChannels] = {};
    std::atomic<float> outputs_[kChannels] = {};
};
