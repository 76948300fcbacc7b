/*
 * Chooses which clock follows or leads the Jack transport when a device attaches, and restores the
 * earlier clock on detach. Giving up the timebase is a separate step from detaching.
 */
#include "abframework/JackTransportDevices.h"

#include "abframework/JackClient.h"
#include "abframework/JackSyncedClocks.h"

namespace OV::HAF {

void JackSlaveClockAudioDevice::attachTransportClock() { installJackSlaveClock(client_, getEngine()); }

void JackSlaveClockAudioDevice::detachTransportClock() { detachJackTransportClock(client_, getEngine()); }

void JackMasterClockAudioDevice::attachTransportClock()
{
    // The 1 makes the request conditional: a present timebase master is not displaced, and the
    // slave clock is used. After other errors the engine keeps its clock.
    const int result = client_->api().setTimebaseCallback(client_->handle(), 1, &jackTimebaseCallback, client_);
    if (result == 0)
        installJackMasterClock(client_, getEngine());
    else if (result == platform::jack::kTimebaseTaken)
        installJackSlaveClock(client_, getEngine());
}

void JackMasterClockAudioDevice::detachTransportClock() { detachJackTransportClock(client_, getEngine()); }

void JackMasterClockAudioDevice::releaseTransportRole()
{
    if (!client_->isGone())
        client_->api().releaseTimebase(client_->handle());
}

} // namespace OV::HAF
