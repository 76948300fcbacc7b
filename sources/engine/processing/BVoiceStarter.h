#pragma once
// The voice start the event stage asks of its engine: once per zone a note
// record reaches. Audio thread.

#include <cstdint>

class BProgram;
class BZone;
struct BEngineEvent;

class BVoiceStarter {
public:
    // A voice of the zone for the note record; false when none could start.
    virtual bool StartVoice(BProgram& program, BZone& zone, BEngineEvent& note, int32_t noteOrMinus1,
                            int32_t velocityOrMinus1) = 0;

protected:
    ~BVoiceStarter() = default;
};
