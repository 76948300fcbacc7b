#pragma once
// Estimates the tempo of a received MIDI clock from the arrival times of its
// timing clocks (24 per quarter note), fitted over a window of the last four
// quarters, notices a sustained tempo change and restarts the window on it,
// and keeps a grid of where each clock should have arrived, which follows
// the clock only when it stays early or late by more than its jitter.
// Audio thread only; no allocation.

#include <array>
#include <cstdint>

namespace OV::AB {

class MidiClockEstimator {
public:
    static constexpr uint32_t kRingSize = 96;
    // A longer silence between two clocks (slower than 5 BPM) is a pause of
    // the sender, not an interval of its clock.
    static constexpr int64_t kLongestIntervalUs = 500000;

    struct Entry {
        int64_t arrival = 0;  // microseconds
        int64_t expected = 0; // where the grid put this clock
        uint32_t interval = 0;
        int32_t deviation = 0;  // mean interval minus this interval
        int32_t phaseError = 0; // arrival minus expected
        uint32_t sampleOffset = 0;
    };

    explicit MidiClockEstimator(float tempoSeed = 120.0f) { reset(tempoSeed); }

    // Forgets every clock; the estimate starts from the seed.
    void reset(float tempoSeed);
    // One timing clock, stamped in microseconds, at its sample in the buffer.
    void addClock(int64_t arrivalUs, uint32_t sampleOffset);

    bool isEmpty() const { return last_ == next_; }
    float getTempo() const { return tempo_; }
    double getMeanInterval() const { return mean_; }
    double getDeviation() const { return deviation_; }
    uint32_t getMinimumInterval() const { return minimum_; }
    uint32_t getMaximumInterval() const { return maximum_; }
    // Intervals the window covers.
    uint32_t getWindowLength() const { return windowLength_; }
    uint32_t getNext() const { return next_; }
    const Entry& newest() const { return ring_[last_]; }
    const Entry& entry(uint32_t index) const { return ring_[index % kRingSize]; }

private:
    // The window begins anew with clock n as its first entry.
    void startWindowAt(uint32_t n, int64_t arrival, uint32_t sampleOffset);
    // Sums, mean, deviation, detector and grid tracker; not the extremes.
    void clearStatistics();
    // The interval that fits the newest `arrivals` arrivals up to clock n best.
    double fittedInterval(uint32_t n, uint32_t arrivals) const;
    // Whether the drift the detector summed is a tempo change; clears it.
    bool tempoChanged();
    void restartWindowFromRecentIntervals(uint32_t n, int64_t arrival);
    // The grid correction for clock n's error e, 0 while it stays in the jitter.
    int32_t gridCorrection(int32_t e);
    void removeLeavingInterval(uint32_t n);
    void addInterval(uint32_t interval);
    void report(uint32_t n, bool changed) const;

    std::array<Entry, kRingSize> ring_{};
    uint32_t intervalSum_ = 0;
    double squareSum_ = 0.0; // intervals squared, times 0.000001
    uint32_t minimum_ = 0;
    uint32_t maximum_ = 0;
    double mean_ = 0.0;
    double deviation_ = 0.0;
    int32_t deviationSum_ = 0;
    int32_t deviationCount_ = 0;
    int32_t phaseSum_ = 0;
    int32_t phaseCount_ = 0;
    uint32_t windowLength_ = 0;
    float tempo_ = 0.0f;
    uint32_t windowStart_ = 0; // just before the oldest entry of the window
    uint32_t last_ = 0;
    uint32_t next_ = 0;
};

} // namespace OV::AB
