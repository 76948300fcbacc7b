/*
 * Starts a timer on construction, stops it on destruction, and has the host follow the
 * instrument's outputs on each timer event. The host is held by reference and must outlive this
 * object.
 */
#include "app/OutputFollower.h"

#include "abframework/InterfaceHAF.h"

OutputFollower::OutputFollower(OV::AB::InterfaceHAF& host) : host_(host) { timer_ = startTimer(kIntervalMs); }

OutputFollower::~OutputFollower()
{
    if (timer_ != nullptr)
        killTimer(timer_);
}

bool OutputFollower::onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/)
{
    if (event != kTimerEvent)
        return false;
    host_.followInstrumentOutputs();
    return true;
}
