#pragma once
// The effect stage inside the Echora delay's feedback loop after each delay
// segment: high and low cut, then phaser, chorus or flanger, pitch and micro
// shifter, modulated filter, frequency shifter and diffusion, each faded in
// and out by its own enable so that switching never clicks. A bypassed unit
// fades into a wire over 80 ms and clears.
//
// setSampleRate allocates (the sub-cores' lines) and runs on the control
// thread with the unit stopped; the rest runs on the core's processing thread.

#include "dsp/ChorusFlangerTCSCF.h"
#include "dsp/FreqShifter.h"
#include "dsp/IDSPCore.h"
#include "dsp/MicroShifter.h"
#include "dsp/ModulatedFilter.h"
#include "dsp/PitchShifter.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/VevavaDadidi.h"
#include "dsp/echora/LinearGlide.h"
#include "dsp/echora/OnePoleGlide.h"

#include <cstdint>
#include <memory>

namespace OV::DSP {

class EchoUnit {
public:
    enum Enable : int32_t {
        kHighCut = 0,
        kLowCut = 1,
        kPhaser = 2,
        kChorusFlanger = 3,
        kPitch = 4,
        kMicro = 5,
        kFreqShift = 6,
        kFilter = 7,
        kEnableCount = 8,
    };

    // The diffusion stage is the library's diffuser; one handed in takes its
    // place, and without one the diffusion step passes the frame on.
    EchoUnit();
    explicit EchoUnit(std::unique_ptr<OV::FXPLUGIN::IDSPCore> diffuser);
    EchoUnit(const EchoUnit&) = delete;
    EchoUnit& operator=(const EchoUnit&) = delete;

    // One stereo frame in place.
    void process(float& left, float& right);
    // Re-initialises every sub-core for the rate; false for a rate the
    // sub-cores refuse.
    bool setSampleRate(float sampleRate, int32_t blockSize);
    // Once per control block.
    void updateControl();
    void setSongPosition(double quarterNotes, bool playing);
    void setTempo(double beatsPerMinute);
    void clear();
    void setBypass(bool on);

    // Indices 2 and 3, 0..1: 0 (low) and 1 (high) leave the filter out.
    void setLowCut(float x);
    void setHighCut(float x);
    void setFlanger(bool on);
    void setChorus(bool on);
    void setPitch(bool on);
    void setMicro(bool on);
    void setPhaser(bool on);
    void setFreqShifter(bool on);
    void setFilter(bool on);
    void setDiffusion(bool on) { diffusionOn_ = on; }
    // Parameters 0, 1, 2, 4 go to both cores; 7 is 0 on the left one.
    void setChorusFlangerParameter(uint32_t index, float value);
    void setDiffuserSwitch(bool on);

    // The pitch or micro shifter's current delay in ms, 0 while both are off.
    double pitchDelayMs() const;
    float enableValue(Enable which) const { return enables_[which].value; }
    bool isBypassed() const { return bypassed_; }

    VevavaDadidi& phaser() { return *phaser_; }
    ChorusFlangerTCSCF& chorusFlanger(int32_t channel) { return *chorusFlangers_[channel != 0 ? 1 : 0]; }
    FreqShifter& freqShifter() { return *freqShifter_; }
    ModulatedFilter& modulatedFilter() { return *filter_; }
    PitchShifter& pitchShifter() { return *pitchShifter_; }
    MicroShifter& microShifter() { return *microShifter_; }
    OV::FXPLUGIN::IDSPCore* diffuser() { return diffuser_.get(); }
    // For the owner's displays.
    const VevavaDadidi& phaser() const { return *phaser_; }
    const ChorusFlangerTCSCF& chorusFlanger(int32_t channel) const { return *chorusFlangers_[channel != 0 ? 1 : 0]; }
    const ModulatedFilter& modulatedFilter() const { return *filter_; }

private:
    template <typename Visit>
    void forEachSubCore(Visit visit);
    // Switches one enable; a sub-core faded in from silence starts clear.
    void enable(Enable which, bool on, OV::FXPLUGIN::IDSPCore& core);
    static void processFrame(OV::FXPLUGIN::IDSPCore& core, float inLeft, float inRight, float& outLeft,
                             float& outRight);

    float sampleRate_ = 44100.0f;
    float highCutValue_ = 1.0f;
    float lowCutValue_ = 0.0f;
    bool diffusionOn_ = false;
    bool flangerOn_ = false;
    bool chorusOn_ = false;
    bool pitchOn_ = false;
    bool microOn_ = false;
    bool bypassed_ = false;

    StateVariableFilter highCut_[2];
    StateVariableFilter lowCut_[2];

    std::unique_ptr<VevavaDadidi> phaser_;
    std::unique_ptr<ChorusFlangerTCSCF> chorusFlangers_[2];
    std::unique_ptr<FreqShifter> freqShifter_;
    std::unique_ptr<ModulatedFilter> filter_;
    std::unique_ptr<OV::FXPLUGIN::IDSPCore> diffuser_;
    std::unique_ptr<PitchShifter> pitchShifter_;
    std::unique_ptr<MicroShifter> microShifter_;

    OnePoleGlide<float> enables_[kEnableCount];
    LinearGlide<float> bypassFade_;
};

} // namespace OV::DSP
