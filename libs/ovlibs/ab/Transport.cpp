/*
 * Works out song positions in quarters and ticks, and applies changes to a clock's state. Each
 * change operation compares first and raises its flag bit only on a real difference, after storing
 * the new value, so repeating a change raises nothing. The flags gather in one word through an
 * atomic OR; nothing here clears them.
 */
#include "ab/Transport.h"

#include <atomic>

namespace OV::AB {

void MusicalPosition::set(int32_t newBeat, uint32_t newTick)
{
    beat = newBeat;
    tick = newTick;
    quarters = double(beat) + double(tick) / kTicksPerQuarter;
}

void MusicalPosition::addTicks(uint32_t n)
{
    // The sum is taken in 64 bits because n may be near the 32-bit limit.
    uint64_t total = uint64_t(tick) + n;
    set(beat + int32_t(total / kTicksPerQuarter), uint32_t(total % kTicksPerQuarter));
}

void MusicalPosition::subtractTicks(uint32_t n)
{
    int32_t newBeat = beat - int32_t(n / kTicksPerQuarter);
    const uint32_t rest = n % kTicksPerQuarter;
    uint32_t newTick = tick;
    // Borrows a quarter so the unsigned tick can't wrap: 2 beats 1000 ticks minus 5000 becomes 1
    // beat 241000, then 236000.
    if (rest > newTick) {
        newTick += kTicksPerQuarter;
        --newBeat;
    }
    set(newBeat, newTick - rest);
}

void MusicalPosition::storeShared(const MusicalPosition& p)
{
    std::atomic_ref(beat).store(p.beat, std::memory_order_relaxed);
    std::atomic_ref(tick).store(p.tick, std::memory_order_relaxed);
    std::atomic_ref(quarters).store(p.quarters, std::memory_order_relaxed);
}

MusicalPosition MusicalPosition::loadShared()
{
    MusicalPosition p;
    p.beat = std::atomic_ref(beat).load(std::memory_order_relaxed);
    p.tick = std::atomic_ref(tick).load(std::memory_order_relaxed);
    p.quarters = std::atomic_ref(quarters).load(std::memory_order_relaxed);
    return p;
}

void SyncedClock::raiseChangeFlags(uint32_t bits)
{
    std::atomic_ref(changeFlags).fetch_or(bits, std::memory_order_relaxed);
}

void SyncedClock::changeTempo(float bpm)
{
    if (bpm != tempo) {
        tempo = bpm;
        raiseChangeFlags(kTempo);
    }
}

void SyncedClock::changeTimeSignature(uint32_t newNumerator, uint32_t newDenominator)
{
    if (newNumerator != numerator || newDenominator != denominator) {
        numerator = newNumerator;
        denominator = newDenominator;
        raiseChangeFlags(kSignature);
    }
}

void SyncedClock::changeToPlaying()
{
    if (playing == 0) {
        playing = 1;
        raiseChangeFlags(kPlayState);
    }
}

void SyncedClock::changeToStopped(bool rewind)
{
    if (playing != 0) {
        playing = 0;
        raiseChangeFlags(kPlayState);
        // Only the call that stops a running clock can keep the position; a stop while already
        // stopped goes to zero whatever rewind says.
        if (!rewind) return;
    }
    if (!position.isZero()) {
        position.set(0, 0);
        raiseChangeFlags(kPosition);
    }
}

void SyncedClock::changeLoopActive(uint8_t active)
{
    // The exchange returns the old value in the same step, so two threads setting the same value
    // can't both see a change.
    if (std::atomic_ref(loopActive).exchange(active, std::memory_order_relaxed) != active)
        raiseChangeFlags(kLoopSwitch);
}

void SyncedClock::changePosition(const MusicalPosition& newPosition)
{
    if (!(newPosition == position)) {
        position = newPosition;
        raiseChangeFlags(kPosition);
    }
}

} // namespace OV::AB
