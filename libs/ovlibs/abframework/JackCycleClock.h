#pragma once
// The start times of Jack's cycles, smoothed. The server stamps each cycle
// with the moment its driver woke up, which on a busy machine (and always
// with the dummy driver) jitters by milliseconds. A straight line through
// the last cycles' (first frame, wake-up) pairs gives the time of a frame
// as the sample clock runs; the program stamps a cycle's MIDI and audio
// from it, so intervals between notes and clocks in microseconds follow
// their frames, and a cycle's frames still map onto its buffer exactly.

#include <array>
#include <cstddef>
#include <cstdint>

namespace OV::HAF {

class JackCycleClock {
public:
    static constexpr size_t kCycles = 512;

    // Jack's process thread, once per cycle: the cycle's first frame (Jack's
    // wrapping frame counter) and the time the server gave it; returns the
    // smoothed start. No allocation.
    uint64_t cycleStart(uint32_t frame, uint64_t measuredUs);

private:
    std::array<int64_t, kCycles> frames_{};
    std::array<uint64_t, kCycles> times_{};
    size_t count_ = 0;
    size_t next_ = 0;
    uint32_t lastFrame_ = 0;
    int64_t unwrapped_ = 0;
};

} // namespace OV::HAF
