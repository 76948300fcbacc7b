#include "uia/SettleWatch.h"

namespace OV::UIA {

void SettleWatch::passed(bool worked, bool ticked, bool timersRunning, const std::function<bool()>& idle)
{
    if (!requests_.enabled())
        return;
    const platform::SettleRequests::Question asked = requests_.latest();
    if (asked.number <= answered_)
        return;
    // A later question counts its ticks afresh: the test did more in between.
    if (asked.number != open_) {
        open_ = asked.number;
        ticks_ = 0;
    }
    if (ticked || !timersRunning)
        ++ticks_;
    if (worked || ticks_ < asked.ticks || !idle())
        return;
    requests_.answer(open_);
    answered_ = open_;
}

} // namespace OV::UIA
