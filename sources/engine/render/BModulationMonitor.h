#pragma once
// What the editor shows of the modulation of the one voice it follows: each
// target's first value of the block. The voice's render thread writes one
// half with plain stores; the audio thread, after the voices, copies what was
// written into the half that readers on other threads use, where each value
// counts down as it is read, so a target nobody refreshes fades to unknown.
// Beside the targets, each modulation source's own value as it enters its
// assignments' rescalers, stored by the render thread straight into what
// readers see, and counted down the same way.

#include <array>
#include <atomic>
#include <cstdint>

class BModulationMonitor {
public:
    // 225 targets of 16 sub-slots, as the voice's modulation slots.
    static constexpr int32_t kCells = 3600;
    static constexpr int16_t kFresh = 7;

    // The followed voice's render thread, during the voice stage.
    void Write(int32_t cell, float value)
    {
        if (cell < 0 || cell >= kCells)
            return;
        written_[static_cast<size_t>(cell)] = {value, kFresh};
        anyWritten_ = true;
    }
    // Audio thread, after the voice stage.
    void Publish();
    // Any thread: the cell's value while it was refreshed in the last reads;
    // every read counts the cell down.
    bool Read(int32_t cell, float& value);
    // Any thread: nothing is known until the voices write again.
    void Clear();

    // The group's 16 internal modulators and 32 external sources.
    static constexpr int32_t kSources = 48;
    // The followed voice's render thread, once per block: relaxed stores,
    // no lock, nothing allocated.
    void WriteSourceInput(int32_t source, float value)
    {
        if (source < 0 || source >= kSources)
            return;
        Shown& shown = sources_[static_cast<size_t>(source)];
        shown.value.store(value, std::memory_order_relaxed);
        shown.mark.store(kFresh, std::memory_order_release);
    }
    // Any thread: as Read, for a source.
    bool ReadSourceInput(int32_t source, float& value);

private:
    struct Written {
        float value = 0.0f;
        int16_t mark = 0;
    };
    struct Shown {
        std::atomic<float> value{0.0f};
        std::atomic<int16_t> mark{0};
    };
    std::array<Written, kCells> written_{};
    bool anyWritten_ = false;
    std::array<Shown, kCells> shown_{};
    std::array<Shown, kSources> sources_{};
    static bool ReadShown(Shown& shown, float& value);
    std::atomic<bool> clearPending_{false};
};
