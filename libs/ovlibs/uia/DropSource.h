#pragma once
// The drag gesture of controls that can start drags: a left press the
// control accepts arms it; the first move far enough from the press, once
// the drag delay has passed, tells the control to start the drag.

#include "uia/MonotonicClock.h"
#include "uia/WindowEvents.h"

#include <cstdint>

namespace OV::UIA {

class DropSource {
public:
    enum Answer : int32_t { kIgnored = 0, kConsumed = 1, kStartDrag = 2 };

    explicit DropSource(const MonotonicClock& clock = MonotonicClock::system()) : clock_(clock) {}
    virtual ~DropSource() = default;

    // Whether a drag may start at the pressed point.
    virtual bool canStartDrag(const MouseButtonRecord& press) = 0;
    // The least time between the press and the start, in milliseconds.
    virtual void setDragDelay(uint32_t milliseconds) { dragDelay_ = milliseconds; }

    // For each pointer event of the control: the record of a button event
    // (1000) or a move (1001, 1002).
    int32_t handleEvent(int32_t code, const void* record);

    void setDragEnabled(bool enabled) { enabled_ = enabled; }

    // A window took in a release of a button (UI thread). A press whose
    // release went to another control (an editor the press opened, say)
    // starts no drag on the hover moves after it.
    static void noteButtonReleased() { ++releases(); }

private:
    static uint32_t& releases()
    {
        static uint32_t count = 0;
        return count;
    }

    uint32_t nowMilliseconds() const;

    const MonotonicClock& clock_;
    int32_t pressX_ = 0;
    int32_t pressY_ = 0;
    uint32_t pressTime_ = 0;
    uint32_t releasesAtPress_ = 0;
    bool armed_ = false;
    uint32_t dragDelay_ = 0;
    bool enabled_ = true;
};

} // namespace OV::UIA
