/*
 * Decides when a press and the moves after it become a drag. An accepted press stores its place,
 * time and the shared release count; each later move is checked against all three. Reaching the
 * start disarms the gesture, so one press gives kStartDrag at most once, and starting the drag is
 * left to the caller.
 */
#include "uia/DropSource.h"

namespace OV::UIA {

namespace drop_source_detail {

// Moves within √7 of the press are a shaky click, not a drag.
constexpr int64_t kLeastDistanceSquared = 8;

} // namespace drop_source_detail

uint32_t DropSource::nowMilliseconds() const
{
    return static_cast<uint32_t>(clock_.now() / MonotonicClock::kTicksPerMillisecond);
}

int32_t DropSource::handleEvent(int32_t code, const void* record)
{
    if (code == WindowEvent::kMouseButton) {
        const auto& press = *static_cast<const MouseButtonRecord*>(record);
        armed_ = enabled_ && press.button == kLeftButton && press.click != kButtonUp && press.click != kDoubleClick &&
                 canStartDrag(press);
        if (!armed_)
            return kIgnored;
        pressX_ = press.x;
        pressY_ = press.y;
        pressTime_ = nowMilliseconds();
        releasesAtPress_ = releases();
        return kConsumed;
    }
    if (code == WindowEvent::kMouseLeave) {
        armed_ = false;
        return kIgnored;
    }
    if ((code != WindowEvent::kMouseDrag && code != WindowEvent::kMouseMove) || !armed_)
        return kIgnored;
    // The count is shared by every DropSource, so a release noted anywhere ends this gesture.
    if (releases() != releasesAtPress_) {
        armed_ = false;
        return kIgnored;
    }
    const auto& move = *static_cast<const MouseMoveRecord*>(record);
    const int64_t dx = int64_t(move.x) - pressX_;
    const int64_t dy = int64_t(move.y) - pressY_;
    // A move of 2 and 1 gives 5 and stays a click; 2 and 2 gives 8 and goes on to the delay check.
    if (dx * dx + dy * dy < drop_source_detail::kLeastDistanceSquared)
        return kConsumed;
    // Unsigned: the millisecond count may wrap between press and move.
    if (nowMilliseconds() - pressTime_ < dragDelay_)
        return kConsumed;
    armed_ = false;
    return kStartDrag;
}

} // namespace OV::UIA
