#pragma once
// The transport state that the host's clocks keep: tempo, signature, play
// and loop switches and the song positions of the current buffer.

#include <cstdint>

namespace OV::AB {

class InterfaceBase;

// Whole quarter notes and ticks of 1/240000 quarter note.
struct MusicalPosition {
    static constexpr uint32_t kTicksPerQuarter = 240000;

    int32_t beat = 0;
    uint32_t tick = 0;
    double quarters = 0.0;

    static MusicalPosition at(int32_t beat, uint32_t tick)
    {
        MusicalPosition p;
        p.set(beat, tick);
        return p;
    }
    void set(int32_t newBeat, uint32_t newTick);
    void addTicks(uint32_t n);
    void subtractTicks(uint32_t n);
    bool isZero() const { return beat == 0 && tick == 0; }
    // Ordered by beat, then tick; quarters is never compared.
    bool operator<(const MusicalPosition& other) const
    {
        return beat != other.beat ? beat < other.beat : tick < other.tick;
    }
    bool operator==(const MusicalPosition& other) const { return beat == other.beat && tick == other.tick; }

    // Field by field with atomic accesses, for a position that one thread
    // stores while another reads it; pairs them under a sequence count
    // where the fields must match.
    void storeShared(const MusicalPosition& p);
    MusicalPosition loadShared();
};

class Transport {
public:
    virtual ~Transport() = default;
    virtual void sampleRateChanged() {}
};

class SyncedClock : public Transport {
public:
    enum ChangeFlag : uint32_t { kTempo = 1, kSignature = 2, kPlayState = 4, kLoopSwitch = 8, kPosition = 16 };

    SyncedClock(InterfaceBase* owner, float initialTempo) : tempo(initialTempo), owner(owner) {}

    void changeTempo(float bpm);
    void changeTimeSignature(uint32_t newNumerator, uint32_t newDenominator);
    void changeToPlaying();
    void changeToStopped(bool rewind);
    // A clock may set its loop from any thread (the Link clock does, at
    // once): the loop operations store atomically, and every change
    // operation raises its flag with an atomic OR, so none is lost to another.
    void changeLoopActive(uint8_t active);
    void changePosition(const MusicalPosition& newPosition);
    void storeReferencePosition(const MusicalPosition& p) { referencePosition = p; }
    void storeLoopStart(const MusicalPosition& p) { loopStart.storeShared(p); }
    void storeLoopEnd(const MusicalPosition& p) { loopEnd.storeShared(p); }

    float tempo;
    uint32_t numerator = 4;
    uint32_t denominator = 4;
    uint8_t playing = 0;
    uint8_t loopActive = 0;
    MusicalPosition position;
    MusicalPosition referencePosition;
    MusicalPosition loopStart;
    MusicalPosition loopEnd;
    MusicalPosition endPosition;
    uint32_t frames = 0;
    InterfaceBase* owner;
    uint32_t changeFlags = 0;

private:
    void raiseChangeFlags(uint32_t bits);
};

} // namespace OV::AB
