#pragma once
// The start times of Jack's cycles, smoothed. The server stamps each cycle
// with the moment its driver woke up, which on a busy machine (and always
// with the dummy driver) comes late by up to milliseconds, never early. The
// line under the last cycles' (first frame, wake-up) pairs (through the
// least late of them, since lateness only lifts a point) gives the time of a frame as the sample clock runs; the
// program stamps a cycle's MIDI and audio from it, so intervals between
// notes and clocks in microseconds follow their frames, and a cycle's frames
// still map onto its buffer exactly.

#include <array>
#include <cstddef>
#include <cstdint>

namespace OV::HAF {

class JackCycleClock {
public:
    static constexpr size_t kCycles = 512;
    // Cycles over which the start follows a change of the line, and the
    // change beyond which it jumps at once.
    static constexpr double kFollowCycles = 16.0;
    static constexpr double kSnapUs = 10000.0;

    // Jack's process thread, once per cycle: the cycle's first frame (Jack's
    // wrapping frame counter), the time the server gave it and the nominal
    // rate; returns the smoothed start. No allocation.
    uint64_t cycleStart(uint32_t frame, uint64_t measuredUs, uint32_t rate);

private:
    std::array<int64_t, kCycles> frames_{};
    std::array<uint64_t, kCycles> times_{};
    size_t count_ = 0;
    size_t next_ = 0;
    uint32_t lastFrame_ = 0;
    int64_t unwrapped_ = 0;
    uint64_t lastStart_ = 0;
    int64_t lastStartFrame_ = 0;
};

} // namespace OV::HAF
