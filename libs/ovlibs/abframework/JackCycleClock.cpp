#include "abframework/JackCycleClock.h"

#include <cmath>

namespace OV::HAF {

uint64_t JackCycleClock::cycleStart(uint32_t frame, uint64_t measuredUs)
{
    // The 32-bit counter wraps after a day at 48 kHz.
    unwrapped_ += count_ == 0 ? 0 : int64_t(int32_t(frame - lastFrame_));
    lastFrame_ = frame;
    frames_[next_] = unwrapped_;
    times_[next_] = measuredUs;
    next_ = (next_ + 1) % kCycles;
    if (count_ < kCycles)
        ++count_;
    if (count_ < 2)
        return measuredUs;

    // Least squares relative to this cycle, in doubles of small range.
    double meanX = 0.0;
    double meanY = 0.0;
    for (size_t i = 0; i < count_; ++i) {
        meanX += double(frames_[i] - unwrapped_);
        meanY += double(int64_t(times_[i] - measuredUs));
    }
    meanX /= double(count_);
    meanY /= double(count_);
    double spread = 0.0;
    double covariance = 0.0;
    for (size_t i = 0; i < count_; ++i) {
        const double x = double(frames_[i] - unwrapped_) - meanX;
        spread += x * x;
        covariance += x * (double(int64_t(times_[i] - measuredUs)) - meanY);
    }
    if (!(spread > 0.0))
        return measuredUs;
    const double offset = meanY - covariance / spread * meanX;
    return uint64_t(int64_t(measuredUs) + std::llround(offset));
}

} // namespace OV::HAF
