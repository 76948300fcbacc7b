#pragma once
// Listeners to the host's tempo and song position: the modulation sources of
// the cores derive from TimeInfoListener.

#include <cstdint>

namespace OV::DSP {

class TimeInfoListener {
public:
    virtual ~TimeInfoListener() = default;
    // Bits of the time information the listener uses; 0 for none.
    virtual int32_t getTimeInfoNeeds() const { return 0; }
    virtual void setTempo(double beatsPerMinute) {}
    virtual void setSongPosition(double quarterNotes, bool playing) {}
    virtual void notify() {}
};

// Tap-tempo state kept beside an LFO.
class TempoTap {
public:
    virtual ~TempoTap() = default;

    double lastTap = 0.0;
    double interval = 0.0;
    int32_t taps = 0;
    int32_t maxTaps = 20;
};

class SyncHelper : public TimeInfoListener {};

} // namespace OV::DSP
