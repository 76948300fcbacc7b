#pragma once
// The interface every DSP core implements. A host embeds the core and drives
// it only through these operations: lifecycle calls, parameters normalised to
// 0..1, and non-interleaved float blocks of at most the control-block length
// given to setSampleRate. The order of the operations is the vtable order
// hosts and composite cores rely on.

#include <cmath>
#include <cstdint>

namespace OV::FXPLUGIN {

class IDSPCore {
public:
    virtual ~IDSPCore() = default;

    // Initial state and parameter defaults; what does not depend on the rate.
    virtual bool init() = 0;
    // Frees what init or setSampleRate acquired.
    virtual void release() = 0;
    // blockSize is the control-block length: the frames between two
    // updateParameters calls and the most one process call carries.
    virtual bool setSampleRate(float sampleRate, int32_t blockSize) = 0;
    // Smoothed values jump to their targets and the core leaves suspension.
    virtual void resume() = 0;
    // Until the next resume parameter changes take effect without ramps.
    virtual void suspend() = 0;
    // Clears the audio state; parameters stay.
    virtual void reset() = 0;
    // Hosts pass null and 0 for the reserved arguments; no core reads them.
    virtual void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                         int32_t reservedFlags) = 0;
    // Once at the start of every control block, after its setParameter calls.
    virtual void updateParameters() = 0;
    virtual int32_t getNumInputs() const = 0;
    virtual int32_t getNumOutputs() const = 0;
    virtual bool queryReserved() const = 0;
    virtual void setParameter(uint32_t index, float value) = 0;
    // Read by display collectors between render calls: stored values only.
    virtual float getParameter(uint32_t index) const = 0;
    virtual bool wantsTempo() const = 0;
    virtual void setTempo(double beatsPerMinute) = 0;
    virtual bool wantsSongPosition() const = 0;
    virtual void setSongPosition(double quarterNotes, bool playing) = 0;
};

// Whether a core takes a parameter: an index inside its table and a finite
// value. Every core asks it first thing in setParameter, so a NaN or an
// infinity from a caller that does not clamp is refused and the earlier value
// stays in force; nothing derived from it reaches a clamp or an integer.
inline bool IsAcceptedParameter(uint32_t index, int32_t count, float value)
{
    return index < static_cast<uint32_t>(count) && std::isfinite(value);
}

// The extended interface: suspended flag, stored channel counts, a tail-aware
// stop, state copying and a latency query.
class IDSPCore4Tessaro : public IDSPCore {
public:
    void resume() override { suspended = false; }
    void suspend() override { suspended = true; }
    int32_t getNumInputs() const override { return numInputs; }
    int32_t getNumOutputs() const override { return numOutputs; }
    bool queryReserved() const override { return false; }
    bool wantsTempo() const override { return false; }
    void setTempo(double) override {}
    bool wantsSongPosition() const override { return false; }
    void setSongPosition(double, bool) override {}

    // True while the core still produces output the host must render.
    virtual bool isRunning() const { return !suspended; }
    // Parameters, and what the class derives from them, of a core of the same class.
    virtual void copyStateFrom(const IDSPCore4Tessaro& other) = 0;
    // The host's input went quiet. Returns the tail in frames the core goes on
    // rendering; cores without a tail suspend and answer 0.
    virtual int32_t requestStop()
    {
        suspend();
        return 0;
    }
    virtual bool setNumInputs(int32_t count)
    {
        numInputs = count;
        return true;
    }
    virtual bool setNumOutputs(int32_t count)
    {
        numOutputs = count;
        return true;
    }
    virtual int32_t getLatency() const { return 0; }

    bool suspended = true;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
};

} // namespace OV::FXPLUGIN
