#include "ab/MidiClockEstimator.h"

#include "ab/MidiClockLog.h"

#include <algorithm>
#include <cmath>

namespace OV::AB {

namespace {

constexpr uint32_t kClockRing = MidiClockEstimator::kRingSize;
// Longer than any interval the window can hold (kLongestIntervalUs).
constexpr uint32_t kMinimumBeforeAnyInterval = 1000000;
constexpr double kMicro = 0.000001;
// Net count of shorter (or longer) intervals, and of late (or early) clocks,
// after which the detector and the grid look at what they summed.
constexpr int32_t kDriftCount = 6;
constexpr int32_t kPhaseClearCount = 12;
constexpr int32_t kLeastGridCorrectionUs = 500;
// Deviations of the intervals beyond which a summed drift is not jitter.
constexpr double kJitterDeviations = 3.0;
// Microseconds per quarter note at 1 BPM over 24 clocks per quarter note.
constexpr double kClockMicrosecondsAtOneBpm = 2500000.0;

// The sums are 32-bit as the statistics keep them; they wrap rather than
// overflow.
int32_t wrappedSum(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

} // namespace

void MidiClockEstimator::reset(float tempoSeed)
{
    ring_.fill(Entry{});
    clearStatistics();
    minimum_ = 0;
    maximum_ = 0;
    tempo_ = tempoSeed;
    windowStart_ = 0;
    last_ = 0;
    next_ = 0;
}

void MidiClockEstimator::startWindowAt(uint32_t n, int64_t arrival, uint32_t sampleOffset)
{
    ring_[n] = Entry{arrival, arrival, 0, 0, 0, sampleOffset};
    clearStatistics();
    minimum_ = kMinimumBeforeAnyInterval;
    maximum_ = 0;
    windowStart_ = n;
}

void MidiClockEstimator::clearStatistics()
{
    intervalSum_ = 0;
    squareSum_ = 0.0;
    mean_ = 0.0;
    deviation_ = 0.0;
    deviationSum_ = 0;
    deviationCount_ = 0;
    phaseSum_ = 0;
    phaseCount_ = 0;
    windowLength_ = 0;
}

void MidiClockEstimator::addClock(int64_t arrivalUs, uint32_t sampleOffset)
{
    const uint32_t n = next_;
    const Entry& previous = ring_[last_];
    // A clock cannot arrive before the one it follows.
    const int64_t arrival = isEmpty() ? arrivalUs : std::max(arrivalUs, previous.arrival);
    const int64_t gap = arrival - previous.arrival;
    // Time from before a pause, or a stamp shared with the window's only
    // clock, measures no interval: the window begins again at this clock and
    // the estimate stays until time has passed.
    if (isEmpty() || gap > kLongestIntervalUs || (gap == 0 && intervalSum_ == 0)) {
        startWindowAt(n, arrival, sampleOffset);
        last_ = n;
        next_ = (n + 1) % kClockRing;
        return;
    }

    bool full = windowStart_ == n;
    Entry& entry = ring_[n];
    const uint32_t interval = uint32_t(gap);
    entry.arrival = arrival;
    int32_t d = 0;
    if (mean_ > 0.0) {
        entry.expected = previous.expected + std::llround(mean_);
        // A clock stamped with its predecessor (handed over in a burst after
        // a delay) tells no drift; the long interval before the burst
        // carries its time.
        if (interval > 0) d = int32_t(std::lround(mean_ - double(interval)));
        deviationSum_ = wrappedSum(deviationSum_, d);
    } else {
        entry.expected = arrival;
        deviationSum_ = 0;
    }
    entry.deviation = d;

    bool changed = false;
    if (d > 0) {
        if (++deviationCount_ >= kDriftCount) changed = tempoChanged();
    } else if (d < 0) {
        if (--deviationCount_ <= -kDriftCount) changed = tempoChanged();
    }

    if (changed) {
        restartWindowFromRecentIntervals(n, arrival);
        full = false;
    } else {
        const int32_t e = int32_t(arrival - entry.expected);
        entry.phaseError = e;
        const int32_t c = gridCorrection(e);
        if (c != 0) {
            entry.expected += c;
            phaseSum_ = 0;
            phaseCount_ = 0;
        }
        if (full) removeLeavingInterval(n);
    }

    entry.interval = interval;
    entry.sampleOffset = sampleOffset;
    addInterval(interval);
    windowLength_ = full ? kClockRing : (n + kClockRing - windowStart_) % kClockRing;
    const double intervalMean = double(intervalSum_) / windowLength_;
    // Rounding can take the variance of equal intervals just below zero.
    deviation_ =
        std::sqrt(std::max(0.0, squareSum_ / windowLength_ - intervalMean * intervalMean * kMicro)) * 1000.0;
    mean_ = fittedInterval(n, full ? kClockRing : windowLength_ + 1);
    // Intervals of no length leave the tempo where it was.
    if (mean_ > 0.0) tempo_ = float(kClockMicrosecondsAtOneBpm / mean_);
    report(n, changed);
    if (full) windowStart_ = (n + 1) % kClockRing;
    last_ = n;
    next_ = (n + 1) % kClockRing;
}

// The interval as the slope of the window's arrivals over their clock
// numbers: the least-squares line weighs every arrival, where the sum of the
// intervals keeps only the first and the newest and so carries their jitter
// whole. A clock stamped with its successor was handed over late in a burst
// whose last clock carries the time: it is left out of the line. Arrivals
// are taken from the newest, so that the doubles stay exact.
double MidiClockEstimator::fittedInterval(uint32_t n, uint32_t arrivals) const
{
    const int64_t newest = ring_[n].arrival;
    double count = 0.0, sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumXY = 0.0;
    for (uint32_t back = 0; back < arrivals; ++back) {
        const uint32_t index = (n + kClockRing - back) % kClockRing;
        if (back > 0 && ring_[(index + 1) % kClockRing].interval == 0) continue;
        const double x = -double(back);
        const double y = double(ring_[index].arrival - newest);
        count += 1.0;
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumXY += x * y;
    }
    const double spread = count * sumXX - sumX * sumX;
    return spread > 0.0 ? (count * sumXY - sumX * sumY) / spread : double(intervalSum_) / windowLength_;
}

// A sustained drift of about two BPM: the mean deviation per counted clock
// against the interval change one BPM makes. The jitter of two arrivals
// alone (that of the clock the sum began after and that of the newest)
// moves the sum by up to about two and a half deviations of the intervals,
// whatever the count; a change must drift beyond that.
bool MidiClockEstimator::tempoChanged()
{
    const bool change = double(deviationSum_) / (2.0 * deviationCount_) > mean_ / double(tempo_) &&
                        std::abs(double(deviationSum_)) > kJitterDeviations * deviation_;
    deviationSum_ = 0;
    deviationCount_ = 0;
    return change;
}

// The six intervals at the new tempo (the five before clock n and its own,
// added by the caller) make the new window.
void MidiClockEstimator::restartWindowFromRecentIntervals(uint32_t n, int64_t arrival)
{
    intervalSum_ = 0;
    squareSum_ = 0.0;
    // The new intervals were in the old window, so none exceeds its maximum.
    minimum_ = maximum_;
    maximum_ = 0;
    windowStart_ = (n + kClockRing - 6) % kClockRing;
    for (uint32_t back = 5; back >= 1; --back) addInterval(ring_[(n + kClockRing - back) % kClockRing].interval);
    // Outside the window now: it must take nothing with it when it leaves.
    ring_[windowStart_].interval = 0;
    ring_[n].expected = arrival;
    ring_[n].phaseError = 0;
    phaseSum_ = 0;
    phaseCount_ = 0;
}

// Follows the clock only after six more late (or early) clocks than early
// (or late) ones whose mean error is beyond the jitter.
int32_t MidiClockEstimator::gridCorrection(int32_t e)
{
    phaseSum_ = wrappedSum(phaseSum_, e);
    const int32_t threshold = std::max<int32_t>(kLeastGridCorrectionUs, int32_t(std::lround(2.0 * deviation_)));
    int32_t c = 0;
    if (e > 0) {
        if (++phaseCount_ >= kDriftCount) {
            c = int32_t(std::lround(float(phaseSum_) / float(phaseCount_)));
            if (c < threshold) c = 0;
        }
        if (phaseCount_ >= kPhaseClearCount) {
            phaseSum_ = 0;
            phaseCount_ = 0;
        }
    } else if (e < 0) {
        if (--phaseCount_ <= -kDriftCount) {
            c = int32_t(std::lround(float(phaseSum_) / float(-phaseCount_)));
            if (c > -threshold) c = 0;
        }
        if (phaseCount_ <= -kPhaseClearCount) {
            phaseSum_ = 0;
            phaseCount_ = 0;
        }
    }
    return c;
}

// The oldest interval, still stored in entry n, leaves the full window.
void MidiClockEstimator::removeLeavingInterval(uint32_t n)
{
    const uint32_t leaving = ring_[n].interval;
    intervalSum_ -= leaving;
    squareSum_ -= double(leaving) * leaving * kMicro;
    if (leaving == maximum_) {
        maximum_ = 0;
        for (uint32_t i = 0; i < kClockRing; ++i)
            if (i != n) maximum_ = std::max(maximum_, ring_[i].interval);
    }
    if (leaving == minimum_) {
        minimum_ = maximum_;
        for (uint32_t i = 0; i < kClockRing; ++i)
            if (i != n) minimum_ = std::min(minimum_, ring_[i].interval);
    }
}

void MidiClockEstimator::addInterval(uint32_t interval)
{
    intervalSum_ += interval;
    squareSum_ += double(interval) * interval * kMicro;
    maximum_ = std::max(maximum_, interval);
    minimum_ = std::min(minimum_, interval);
}

void MidiClockEstimator::report(uint32_t n, bool changed) const
{
    if (changed) logMidiClock("Tempo change to {:f} detected!", tempo_);
    if (n == 0)
        logMidiClock("Midi Clock Jitter {:f} ms [{} - {} - {}] +/- {} @ {:f} bpm",
                     float(double(int64_t(maximum_) - int64_t(minimum_)) * 0.001), minimum_, std::lround(mean_),
                     maximum_, std::lround(deviation_), tempo_);
}

} // namespace OV::AB
