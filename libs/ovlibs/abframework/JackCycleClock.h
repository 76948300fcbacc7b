#pragma once
// The start times of Jack's cycles, smoothed. The server stamps each cycle
// with the moment its driver woke up (through a filter of its own), which
// on a busy machine, and always with the dummy driver, wanders by up to
// milliseconds, mostly late. The line under the last cycles' (first frame,
// wake-up) pairs, through the least late of them, tells where the sample
// clock stands against the host clock; the start the program gives a cycle
// follows that line at the sample clock's own rate and never faster than a
// sample clock could drift, so the microseconds between two notes or two
// MIDI clocks follow the frames between them. A cycle's frames still map
// onto its buffer exactly.

#include <array>
#include <cstddef>
#include <cstdint>

namespace OV::HAF {

class JackCycleClock {
public:
    static constexpr size_t kCycles = 512;
    // In the first cycles (about a third of a second at 256 frames) the
    // start is on the line; after them it leans towards the line by at most
    // this much (parts per million of the time passed).
    static constexpr size_t kSettlingCycles = 64;
    static constexpr double kLeanPpm = 100.0;
    // Beyond this the start jumps onto the line (no sample clock does that).
    static constexpr double kSnapUs = 10000.0;

    // Jack's process thread, once per cycle: the cycle's first frame (Jack's
    // wrapping frame counter), the time the server gave it and the nominal
    // rate; returns the smoothed start. No allocation.
    uint64_t cycleStart(uint32_t frame, uint64_t measuredUs, uint32_t rate);

private:
    // The sample clock's microseconds per frame, from the lowest points of
    // the older and the newer half of the window.
    double windowSlope(double nominal) const;
    // Entry i's time less `slope` times its frame, both taken from those of
    // entry `origin`; the lowest of them over [from, to).
    double height(size_t i, double slope, size_t origin) const;
    double lowest(size_t from, size_t to, double slope, size_t origin) const;

    // The window's `count_` cycles end just before `next_ + kCycles`: each
    // cycle is kept twice, kCycles apart, so that the window is one run
    // whatever the ring's turn. Frames (unwrapped) and microseconds since the
    // first cycle are whole numbers held exactly as doubles, so the scans
    // need no conversions, and their differences are what the integers'
    // would be.
    std::array<double, 2 * kCycles> frames_{};
    std::array<double, 2 * kCycles> times_{};
    size_t count_ = 0;
    size_t next_ = 0;
    uint64_t firstUs_ = 0;
    uint32_t lastFrame_ = 0;
    int64_t unwrapped_ = 0;
    double slope_ = 0.0;
    uint64_t lastStart_ = 0;
    int64_t lastStartFrame_ = 0;
};

} // namespace OV::HAF
