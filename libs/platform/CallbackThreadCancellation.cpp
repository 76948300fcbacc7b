/*
 * Switches the calling thread's cancellation off and back to whatever it was before, so that pairs
 * of hold and release can nest.
 */
#include "platform/CallbackThreadCancellation.h"

#include <pthread.h>

namespace platform {

int holdCancellation()
{
    int previous = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    return previous;
}

void releaseCancellation(int previous)
{
    int held = PTHREAD_CANCEL_DISABLE;
    pthread_setcancelstate(previous, &held);
}

void endCallingThread() { pthread_exit(nullptr); }

} // namespace platform
