/*
 * Moves the calling thread to first-in, first-out scheduling, at priority 70 or the policy's
 * maximum if lower.
 */
#include "platform/RealTimeScheduling.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>

namespace platform {

bool raiseCurrentThreadToRealTime()
{
    sched_param parameter{};
    parameter.sched_priority = std::min(70, sched_get_priority_max(SCHED_FIFO));
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
}

} // namespace platform
