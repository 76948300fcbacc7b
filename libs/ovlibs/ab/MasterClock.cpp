/*
 * Replays another clock's transport through this clock's own virtual setters, so each
 * implementation takes the values in its own way.
 */
#include "ab/MasterClock.h"

namespace OV::AB {

void MasterClock::takeOver(const MasterClock& previous)
{
    setTempo(previous.tempo);
    setTimeSignature(previous.numerator, previous.denominator);
    setPosition(previous.position);
    setReferencePosition(previous.referencePosition);
    setLoopStart(previous.loopStart);
    setLoopEnd(previous.loopEnd);
    setLoopActive(previous.loopActive != 0);
    setSyncMode(int32_t(previous.syncMode));
    setLatencyMs(previous.getLatencyMs());
    // Play state goes last, after position and loop.
    if (previous.playing != 0)
        start();
    else
        stop(false);
}

} // namespace OV::AB
