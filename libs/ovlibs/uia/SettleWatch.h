#pragma once
// The UI loop's answers to a test's questions whether the program has settled
// (platform/SettleRequests.h). A question is answered once the loop has run
// its timers as often as the question asks since it came (what they pick up
// from the engine or count down is then shown), in a pass that took no
// event, message or call, with no delayed call and no work under way left,
// and a round trip to the display brought no event either. Nothing happens
// unless a test asks.

#include "platform/SettleRequests.h"

#include <cstdint>
#include <functional>

namespace OV::UIA {

class SettleWatch {
public:
    // Each pass of the loop before it waits, on the UI thread. `worked`: the
    // pass, or the wait before it, took something; `ticked`: the timers ran
    // in it; `timersRunning`: the loop has timers at all. `idle` tells whether
    // nothing is left to do; asked last, as it costs a round trip.
    void passed(bool worked, bool ticked, bool timersRunning, const std::function<bool()>& idle);

private:
    platform::SettleRequests requests_;
    uint64_t open_ = 0;
    uint64_t answered_ = 0;
    uint32_t ticks_ = 0;
};

} // namespace OV::UIA
