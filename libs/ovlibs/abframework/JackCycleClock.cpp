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

double JackCycleClock::height(size_t i, double slope, size_t origin) const
{
    return (times_[i] - times_[origin]) - slope * (frames_[i] - frames_[origin]);
}

double JackCycleClock::lowest(size_t from, size_t to, double slope, size_t origin) const
{
    // Four runs side by side: the minimum is the same in any order, and the
    // runs do not wait on each other.
    const auto at = [&](size_t i) { return height(i, slope, origin); };
    double low[4] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    size_t i = from;
    for (; i + 4 <= to; i += 4)
        for (size_t k = 0; k < 4; ++k)
            low[k] = std::min(low[k], at(i + k));
    for (; i < to; ++i)
        low[0] = std::min(low[0], at(i));
    return std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
}

double JackCycleClock::windowSlope(double nominal) const
{
    // Over a short window the nominal rate is nearer the truth than what a
    // few lowest points say.
    if (count_ < kCycles / 2)
        return nominal;
    const size_t end = next_ + kCycles;
    const size_t last = end - 1;
    const size_t middle = end - count_ / 2;
    // Where a run's lowest point is; of equal ones the newest.
    const auto lowestX = [&](size_t from, size_t to, double lowestHeight) {
        size_t i = to - 1;
        while (i > from && height(i, nominal, last) != lowestHeight)
            --i;
        return frames_[i] - frames_[last];
    };
    const double olderHeight = lowest(end - count_, middle, nominal, last);
    const double newerHeight = lowest(middle, end, nominal, last);
    const double olderX = lowestX(end - count_, middle, olderHeight);
    const double newerX = lowestX(middle, end, newerHeight);
    return newerX > olderX ? nominal + (newerHeight - olderHeight) / (newerX - olderX) : nominal;
}

uint64_t JackCycleClock::cycleStart(uint32_t frame, uint64_t measuredUs, uint32_t rate)
{
    // The 32-bit counter wraps after a day at 48 kHz.
    unwrapped_ += count_ == 0 ? 0 : int64_t(int32_t(frame - lastFrame_));
    lastFrame_ = frame;
    if (count_ == 0)
        firstUs_ = measuredUs;
    const double frameAt = double(unwrapped_);
    const double timeAt = double(int64_t(measuredUs - firstUs_));
    frames_[next_] = frames_[next_ + kCycles] = frameAt;
    times_[next_] = times_[next_ + kCycles] = timeAt;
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
    const size_t end = next_ + kCycles;
    const double line = std::min(0.0, lowest(end - count_, end, slope_, end - 1));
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
