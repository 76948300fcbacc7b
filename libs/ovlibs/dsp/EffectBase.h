#pragma once
// Root of the convolver family: a time-information listener with a
// constructed -> initialised -> prepared lifecycle that recomputes its
// rate-dependent state only when the rate or block length changes, and a
// stopped -> running run state whose soft stop passes through stopping.

#include "dsp/AlignedObject.h"
#include "dsp/TimeInfoListener.h"

#include <cstdint>

namespace OV::DSP {

class EffectBase : public TimeInfoListener, public ov::memory::aligned_object<64> {
public:
    enum State : int32_t { kConstructed = 0, kInitialised = 1, kPrepared = 2 };
    enum RunState : int32_t { kStopped = 0, kStopping = 1, kRunning = 2 };

    virtual bool init() = 0;
    virtual void release() = 0;
    // Recomputes what depends on sampleRate and blockSize; returns the
    // output-gain ramp length in blocks.
    virtual int32_t applySampleRate() = 0;
    virtual void reset() = 0;
    // keepRamp false: the output gains take their targets at once.
    virtual void settleGains(bool keepRamp) = 0;
    // Targets 1 and a restarted ramp; keepRamp false jumps to them.
    virtual void openGains(bool keepRamp) = 0;

    // Only a constructed effect initialises; later calls answer false.
    bool initialize();
    void prepare(float newSampleRate, int32_t newBlockSize, int32_t newMode);
    // Running: keep false settles the output gains at once.
    void start(bool keep);
    // A soft stop leaves the gains ramping; a hard one settles them. A second
    // soft stop does nothing.
    void stop(bool soft);
    // Back to constructed, releasing what init and later steps acquired.
    void close();

    float sampleRate = 1.0f;
    int32_t blockSize = 1;
    int32_t mode = 1;
    int32_t state = kConstructed;
    int32_t runState = kStopped;
};

} // namespace OV::DSP
