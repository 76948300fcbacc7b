#pragma once
// A setting that pins switch to in stages: the committed value, the pending
// one and the change's progress phase in one word.

#include <cstdint>

namespace OV::SD {

class StagedSetting {
public:
    static constexpr int32_t kIdle = 0xFF;

    // Signed 12-bit values.
    int32_t committed() const { return signExtend(word_ & 0xFFF); }
    int32_t pending() const { return signExtend((word_ >> 12) & 0xFFF); }
    int32_t phase() const { return static_cast<int32_t>(word_ >> 24); }
    uint32_t word() const { return word_; }

    // Starts a change to `value`: the old pending value becomes committed, phase 0.
    void begin(int32_t value)
    {
        const uint32_t old = (word_ >> 12) & 0xFFF;
        word_ = old | ((static_cast<uint32_t>(value) & 0xFFF) << 12);
    }
    void setPhase(int32_t phase) { word_ = (word_ & 0x00FFFFFF) | (static_cast<uint32_t>(phase) << 24); }
    // Commits the pending value and ends the change.
    void finish() { word_ = ((word_ >> 12) & 0xFFF) * 0x1001u | (static_cast<uint32_t>(kIdle) << 24); }

    // The value a pin of `stage` reports now: pending once the phase passed it.
    int32_t at(int32_t stage) const { return stage < phase() ? pending() : committed(); }

private:
    static int32_t signExtend(uint32_t bits) { return (bits & 0x800) != 0 ? static_cast<int32_t>(bits) - 0x1000 : static_cast<int32_t>(bits); }

    uint32_t word_ = 0xFF000000;
};

} // namespace OV::SD
