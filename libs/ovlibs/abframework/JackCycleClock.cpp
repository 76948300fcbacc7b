#include "abframework/JackCycleClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OV::HAF {

namespace {

// The drift a sample clock may have from its nominal rate.
constexpr double kMostDriftPpm = 500.0;
// Cycles over which the rate follows what the window shows.
constexpr double kSlopeFollowCycles = 64.0;

} // namespace

double JackCycleClock::windowSlope(double nominal) const
{
    // Over a short window the nominal rate is nearer the truth than what a
    // few lowest points say.
    if (count_ < kCycles / 2)
        return nominal;
    struct Lowest {
        double height = std::numeric_limits<double>::max();
        double x = 0.0;
    };
    Lowest older;
    Lowest newer;
    for (size_t back = 1; back <= count_; ++back) {
        const size_t i = (next_ + kCycles - back) % kCycles;
        const double x = double(frames_[i] - unwrapped_);
        const double height = double(int64_t(times_[i] - times_[(next_ + kCycles - 1) % kCycles])) - nominal * x;
        Lowest& half = back <= count_ / 2 ? newer : older;
        if (height < half.height)
            half = {height, x};
    }
    return newer.x > older.x ? nominal + (newer.height - older.height) / (newer.x - older.x) : nominal;
}

uint64_t JackCycleClock::cycleStart(uint32_t frame, uint64_t measuredUs, uint32_t rate)
{
    // The 32-bit counter wraps after a day at 48 kHz.
    unwrapped_ += count_ == 0 ? 0 : int64_t(int32_t(frame - lastFrame_));
    lastFrame_ = frame;
    frames_[next_] = unwrapped_;
    times_[next_] = measuredUs;
    next_ = (next_ + 1) % kCycles;
    if (count_ < kCycles)
        ++count_;
    if (count_ < 2 || rate == 0) {
        slope_ = rate != 0 ? 1e6 / double(rate) : 0.0;
        lastStart_ = measuredUs;
        lastStartFrame_ = unwrapped_;
        return measuredUs;
    }

    const double nominal = 1e6 / double(rate);
    slope_ += (windowSlope(nominal) - slope_) / kSlopeFollowCycles;
    slope_ = std::clamp(slope_, nominal * (1.0 - kMostDriftPpm * 1e-6), nominal * (1.0 + kMostDriftPpm * 1e-6));

    // The line through the least late cycle, at this cycle's frame,
    // relative to the server's time for it.
    double line = 0.0;
    for (size_t i = 0; i < count_; ++i)
        line = std::min(line, double(int64_t(times_[i] - measuredUs)) - slope_ * double(frames_[i] - unwrapped_));
    const double passed = slope_ * double(unwrapped_ - lastStartFrame_);
    const double followed = double(int64_t(lastStart_ - measuredUs)) + passed;
    double start = line;
    if (count_ > kSettlingCycles && std::fabs(line - followed) < kSnapUs) {
        const double lean = kLeanPpm * 1e-6 * std::fabs(passed);
        start = followed + std::clamp(line - followed, -lean, lean);
    }
    lastStart_ = uint64_t(int64_t(measuredUs) + std::llround(start));
    lastStartFrame_ = unwrapped_;
    return lastStart_;
}

} // namespace OV::HAF
