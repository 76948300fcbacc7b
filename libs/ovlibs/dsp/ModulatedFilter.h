#pragma once
// A stereo auto-filter: each channel's state-variable filter has its cutoff
// swept by its own triangle LFO around a cutoff note; six responses, with a
// 40 ms crossfade when the response changes. The right LFO can run up to
// half a cycle ahead of the left.
//
// Parameters (0..1): 0 cutoff (note 15..135), 1 resonance, 2 type (sixths:
// low, high, band, low minus high, notch, high minus low), 3 rate, 4 depth,
// 5 sync, 6 stereo phase. Read-only 7: the left LFO as 0..1, 0 while
// suspended. A type change during a fade waits for its end; a later one
// replaces it.
//
// Rendering thread only, no locks, no allocation. A type queued during a fade
// is stored before the flag that announces it (release, read back with
// acquire), so whoever sees the flag sees that type.

#include "dsp/CoefficientRamp.h"
#include "dsp/IDSPCore.h"
#include "dsp/LFOHelper.h"
#include "dsp/StateVariableFilter.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace OV::DSP {

class ModulatedFilter : public OV::FXPLUGIN::IDSPCore {
public:
    static constexpr int32_t kParameterCount = 7;
    static constexpr int32_t kLfoDisplayIndex = 7;
    static constexpr int32_t kTypeCount = 6;
    // Fades to or from this type mix in nothing.
    static constexpr int32_t kNoType = 6;

    ModulatedFilter();

    bool init() override;
    void release() override {}
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override { fresh_ = false; }
    void suspend() override { fresh_ = true; }
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override;
    int32_t getNumInputs() const override { return 2; }
    int32_t getNumOutputs() const override { return 2; }
    bool queryReserved() const override { return false; }
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    bool wantsTempo() const override { return true; }
    void setTempo(double beatsPerMinute) override;
    bool wantsSongPosition() const override { return false; }
    // Forwarded all the same, so a synced sweep keeps its place in the song.
    void setSongPosition(double quarterNotes, bool playing) override;

    int32_t type() const { return type_; }

private:
    void designBoth(float frequency);
    float sweptGain(float triangle, double sweep) const;

    float sampleRate_ = 44100.0f;
    bool fresh_ = true;
    std::array<float, kParameterCount> parameters_{};
    float cutoffNote_ = 0.0f;
    float sweepRange_ = 0.0f;
    float lfoValue_ = 0.0f;
    int32_t type_ = 0;
    int32_t nextType_ = kNoType;
    std::atomic<int32_t> queuedType_{kNoType};
    bool synced_ = false;
    LFOHelper leftLfo_;
    LFOHelper rightLfo_;
    StateVariableFilter leftFilter_;
    StateVariableFilter rightFilter_;
    // Lane 0 is the gain of the response fading out.
    CoefficientRamp<4> fade_;
    std::atomic<bool> typeQueued_{false};
};

} // namespace OV::DSP
