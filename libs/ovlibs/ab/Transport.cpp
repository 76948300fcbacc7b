#include "ab/Transport.h"

namespace OV::AB {

void MusicalPosition::set(int32_t newBeat, uint32_t newTick)
{
    beat = newBeat;
    tick = newTick;
    quarters = double(beat) + double(tick) / kTicksPerQuarter;
}

void MusicalPosition::addTicks(uint32_t n)
{
    uint64_t total = uint64_t(tick) + n;
    set(beat + int32_t(total / kTicksPerQuarter), uint32_t(total % kTicksPerQuarter));
}

void MusicalPosition::subtractTicks(uint32_t n)
{
    int32_t newBeat = beat - int32_t(n / kTicksPerQuarter);
    const uint32_t rest = n % kTicksPerQuarter;
    uint32_t newTick = tick;
    if (rest > newTick) {
        newTick += kTicksPerQuarter;
        --newBeat;
    }
    set(newBeat, newTick - rest);
}

void SyncedClock::changeTempo(float bpm)
{
    if (bpm != tempo) {
        tempo = bpm;
        changeFlags |= kTempo;
    }
}

void SyncedClock::changeTimeSignature(uint32_t newNumerator, uint32_t newDenominator)
{
    if (newNumerator != numerator || newDenominator != denominator) {
        numerator = newNumerator;
        denominator = newDenominator;
        changeFlags |= kSignature;
    }
}

void SyncedClock::changeToPlaying()
{
    if (playing == 0) {
        playing = 1;
        changeFlags |= kPlayState;
    }
}

void SyncedClock::changeToStopped(bool rewind)
{
    if (playing != 0) {
        playing = 0;
        changeFlags |= kPlayState;
        if (!rewind) return;
    }
    if (!position.isZero()) {
        position.set(0, 0);
        changeFlags |= kPosition;
    }
}

void SyncedClock::changeLoopActive(uint8_t active)
{
    if (active != loopActive) {
        loopActive = active;
        changeFlags |= kLoopSwitch;
    }
}

void SyncedClock::changePosition(const MusicalPosition& newPosition)
{
    if (!(newPosition == position)) {
        position = newPosition;
        changeFlags |= kPosition;
    }
}

} // namespace OV::AB
