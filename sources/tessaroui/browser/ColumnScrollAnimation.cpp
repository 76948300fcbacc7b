/*
 * Each Step computes the offset afresh from the time since Start instead of adding to the last
 * one, so late or missed ticks do not lengthen the glide.
 */
#include "tessaroui/browser/ColumnScrollAnimation.h"

#include "uia/Application.h"
#include "uia/MonotonicClock.h"

#include <algorithm>
#include <cmath>

namespace BRWS {

namespace {

int64_t nowMs()
{
    const OV::UIA::Application* application = OV::UIA::Application::instance();
    const OV::UIA::MonotonicClock& clock =
        application != nullptr ? application->clock() : OV::UIA::MonotonicClock::system();
    return clock.now() / OV::UIA::MonotonicClock::kTicksPerMillisecond;
}

} // namespace

OV::GP::Point ColumnScrollAnimation::PointAt(OV::GP::Point from, OV::GP::Point to, int64_t elapsedMs,
                                             uint32_t durationMs)
{
    // Also keeps a zero duration away from the division below.
    if (elapsedMs >= int64_t(durationMs) || durationMs == 0) return to;
    // Fast at first, then slowing: after 250 of 500 ms, 1 - 2^-5 = 0.969 of the way is done, so a
    // 100 pixel glide stands at 96.
    const double done = 1.0 - std::exp2(-10.0 * double(std::max<int64_t>(elapsedMs, 0)) / double(durationMs));
    if (done >= 0.99) return to;
    return {from.x + int32_t(double(to.x - from.x) * done), from.y + int32_t(double(to.y - from.y) * done)};
}

void ColumnScrollAnimation::Start(OV::GP::Point from, OV::GP::Point to)
{
    run_.reset();
    if (from == to) return;
    run_.emplace(from, to, nowMs());
}

std::optional<OV::GP::Point> ColumnScrollAnimation::Step()
{
    if (!run_) return std::nullopt;
    const OV::GP::Point at = PointAt(run_->from, run_->to, nowMs() - run_->start, kDurationMs);
    if (at == run_->to) run_.reset();
    return at;
}

} // namespace BRWS
