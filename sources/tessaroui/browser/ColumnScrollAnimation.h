#pragma once
// The sideways glide of a row of browser columns towards the offset that
// brings a column into view: eased out over half a second on the form's
// ticks, read from the application's clock (a test stepping that clock
// steps the glide too). While it runs it counts as work under way, so that a
// waiting test does not take the row before it stands still. UI thread.

#include "platform/Rect.h"
#include "gp/WorkUnderWay.h"

#include <cstdint>
#include <optional>

namespace BRWS {

class ColumnScrollAnimation {
public:
    static constexpr uint32_t kDurationMs = 500;

    // Where the glide stands after a time: eased out, and on the target once
    // the time is over or the rest is under a hundredth of the way.
    static OV::GP::Point PointAt(OV::GP::Point from, OV::GP::Point to, int64_t elapsedMs, uint32_t durationMs);

    // From where the row stands; nothing runs when it stands there already.
    void Start(OV::GP::Point from, OV::GP::Point to);
    void Stop() { run_.reset(); }
    bool IsRunning() const { return run_.has_value(); }
    // The offset for this tick; the glide ends on reaching the target.
    // Nothing while no glide runs.
    std::optional<OV::GP::Point> Step();

private:
    struct Run {
        Run(OV::GP::Point from_, OV::GP::Point to_, int64_t startMs) : from(from_), to(to_), start(startMs) {}
        OV::GP::Point from;
        OV::GP::Point to;
        int64_t start;
        OV::GP::WorkUnderWay work;
    };
    std::optional<Run> run_;
};

} // namespace BRWS
