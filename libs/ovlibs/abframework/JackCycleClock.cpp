#include "abframework/JackCycleClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OV::HAF {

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
        lastStart_ = measuredUs;
        lastStartFrame_ = unwrapped_;
        return measuredUs;
    }

    // Relative to this cycle, each point's height over the nominal line.
    const double nominal = 1e6 / double(rate);
    auto x = [&](size_t i) { return double(frames_[i] - unwrapped_); };
    auto height = [&](size_t i, double slope) { return double(int64_t(times_[i] - measuredUs)) - slope * x(i); };
    // The lowest point of the older and of the newer half: lateness only
    // lifts a point, so the two lie near the true line, and the line through
    // them has the sample clock's own rate.
    struct Lowest {
        double height = std::numeric_limits<double>::max();
        double x = 0.0;
    };
    Lowest older;
    Lowest newer;
    for (size_t back = 1; back <= count_; ++back) {
        const size_t i = (next_ + kCycles - back) % kCycles;
        Lowest& half = back <= count_ / 2 ? newer : older;
        const double h = height(i, nominal);
        if (h < half.height)
            half = {h, x(i)};
    }
    const double slope =
        newer.x > older.x ? nominal + (newer.height - older.height) / (newer.x - older.x) : nominal;
    double offset = 0.0;
    for (size_t i = 0; i < count_; ++i)
        offset = std::min(offset, height(i, slope));
    // The lowest points change as cycles come and go: the start follows the
    // line they give gently, except after a jump no sample clock makes.
    if (count_ > 2) {
        const double followed = double(int64_t(lastStart_ - measuredUs)) + slope * double(unwrapped_ - lastStartFrame_);
        if (std::fabs(offset - followed) < kSnapUs)
            offset = followed + (offset - followed) / kFollowCycles;
    }
    lastStart_ = uint64_t(int64_t(measuredUs) + std::llround(offset));
    lastStartFrame_ = unwrapped_;
    return lastStart_;
}

} // namespace OV::HAF
