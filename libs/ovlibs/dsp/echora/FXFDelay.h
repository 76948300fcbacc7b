#pragma once
// The Echora delay: a stereo multi-mode echo. Five delay modes ("Modern",
// "Analogue", "Tape", "Vintage", "Diffusion") set how its nine echo lines
// write, read, modulate and colour; five routings give one stereo chain, two
// ping-pong forms and two dual-chain forms; one of seven modulation or pitch
// effects sits in the loop (one copy per segment, in the echo units) or on the
// output. A ducker, an input exciter, tempo-synced times and a limiter in each
// loop complete it. Parameters are the 121 normalised values of
// FXFDelayParameters; 16 of them are read-only displays.
//
// Stereo only: it refuses other channel counts. Above 48 kHz it runs at the
// host rate divided by a whole factor, through two rate converters.
//
// Changes that would click (routing, effect type and placement, delay mode,
// Vintage quality, bucket-brigade type, effect on dry) fade the whole output
// out, apply in silence and fade back; while suspended they apply at once.

#include "ab/SampleRateConverter.h"
#include "dsp/AlignedObject.h"
#include "dsp/ChorusFlangerTCSCF.h"
#include "dsp/FreqShifter.h"
#include "dsp/IDSPCore.h"
#include "dsp/Limiter.h"
#include "dsp/MicroShifter.h"
#include "dsp/ModulatedFilter.h"
#include "dsp/PitchShifter.h"
#include "dsp/RampBank.h"
#include "dsp/VevavaDadidi.h"
#include "dsp/echora/Ducker.h"
#include "dsp/echora/EchoLine.h"
#include "dsp/echora/EchoUnit.h"
#include "dsp/echora/EchoraTiming.h"
#include "dsp/echora/HarmonicExciter.h"
#include "dsp/echora/OnePoleGlide.h"
#include "dsp/echora/SineOscillator.h"
#include "dsp/echora/TriangleLfo.h"
#include "dsp/echora/VintageOutputFilter.h"
#include "dsp/echora/WowFlutterSource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace OV::DSP {

class FXFDelay : public OV::FXPLUGIN::IDSPCore4Tessaro, public ov::memory::aligned_object<64> {
public:
    static constexpr int32_t kParameterCount = 121;
    static constexpr int32_t kChannels = 2;
    static constexpr int32_t kLines = 9;
    static constexpr int32_t kUnits = 6;
    static constexpr int32_t kChangeKinds = 7;
    // requestStop's answer for a tail that never ends (loop gain 1 or more).
    static constexpr int32_t kEndlessTail = INT32_MAX;

    enum Mode : int32_t { Modern = 0, Analogue = 1, Tape = 2, Vintage = 3, Diffusion = 4 };
    enum Routing : int32_t { Single = 0, PingPongRight = 1, PingPongLeft = 2, DualSerial = 3, DualParallel = 4 };
    enum EffectType : int32_t { NoEffect = 0, Phaser, Chorus, Flanger, FrequencyShifter, Filter, Pitch, MicroPitch };

    FXFDelay();
    FXFDelay(const FXFDelay&) = delete;
    FXFDelay& operator=(const FXFDelay&) = delete;

    bool init() override;
    void release() override;
    // Allocates the lines' buffers (and above 48 kHz the converters):
    // never on the audio thread.
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    void suspend() override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override;
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    bool wantsTempo() const override { return true; }
    void setTempo(double beatsPerMinute) override { applyTempo(beatsPerMinute, true); }
    bool wantsSongPosition() const override { return true; }
    void setSongPosition(double quarterNotes, bool playing) override;

    bool isRunning() const override { return tailActive_; }
    void copyStateFrom(const OV::FXPLUGIN::IDSPCore4Tessaro& other) override;
    int32_t requestStop() override;
    bool setNumInputs(int32_t count) override;
    bool setNumOutputs(int32_t count) override;
    int32_t getLatency() const override;

    // Places a value without applying it; the next suspend or resume applies
    // every placed value that differs from the one in force.
    int32_t storeValue(int32_t index, float value);

    // The tail requestStop reports: 100 dB of decay through the loop, twice.
    struct Tail {
        uint64_t frames = 0;
        bool endless = false;
    };
    Tail computeTail() const;

    // Shared with the parameter table.
    static float levelCurve(float x);
    static float modulationRateHz(float x);
    // Levels of a chain's three lines for its tap balance x.
    static std::array<float, 3> tapBalanceLevels(float x);

    int32_t delayMode() const { return delayMode_; }
    int32_t routing() const { return routing_; }
    int32_t effectType() const { return effectType_; }
    double tempo() const { return tempo_; }
    float internalRate() const { return internalRate_; }
    // Current gain of the structural-change fades (1 at rest).
    float changeGain() const;

private:
    // Lanes of the 56-lane bank.
    enum Lane : int32_t {
        kInputLevel = 0,
        kOutputLevel = 1,
        kDryGain = 2,
        kWetGain = 3,
        kLowCut = 4,
        kHighCut = 5,
        kFeedback = 6,
        kSingleDryLeft = 7,
        kSingleWetLeft = 9,
        kDualDryLeft = 11,
        kChainALeft = 13,
        kChainBLeft = 15,
        kTime1 = 17,
        kSingleSpread = 20,
        kSingleOffset = 21,
        kChainASpread = 22,
        kChainAOffset = 23,
        kChainBSpread = 24,
        kChainBOffset = 25,
        kStereoOffset = 26,
        kShifterMix = 27,
        kShifterFrequency = 28,
        kShifterBlendLeft = 30,
        kShifterBlendRight = 31,
        kFilterDepth = 32,
        kFilterResonance = 33,
        kFilterStereoPhase = 34,
        kFilterCutoff = 35,
        kModernRate = 36,
        kAnalogueRate = 37,
        kAnalogueDepth = 38,
        kTapeAge = 39,
        kTapeDrive = 40,
        kTapeDepth = 41,
        kVintageRate = 42,
        kVintageDepth = 43,
        kDiffuserParameter2 = 44,
        kSingleWidth = 48,
        kDualWidth = 49,
        kChainAFeedback = 50,
        kChainBFeedback = 51,
        kChainABalance = 52,
        kChainBBalance = 53,
        kSend = 54,
    };

    static bool on(float x) { return x >= 0.5f; }
    // One of count equal bins of 0..1.
    static int32_t choice(float x, int32_t count)
    {
        return std::min(count - 1, static_cast<int32_t>(std::floor(static_cast<float>(count) * x)));
    }

    // Structural changes, each behind its own fade of the whole output.
    enum Change : int32_t {
        RoutingChange = 0,
        EffectTypeChange,
        ModeChange,
        VintageQualityChange,
        BbdTypeChange,
        EffectOnDryChange,
        PlacementChange,
    };
    // Which top-level effect a hook runs on a frame.
    enum class Hook : int32_t { None, Selected };

    struct Follower {
        double level = 0.0;
        void update(double x, double attack, double release)
        {
            level = (level - x) * (level < x ? attack : release) + x;
        }
    };

    // FXFDelayParameters.cpp
    void applyParameter(int32_t index, float x);
    void applyFresh();
    void setLane(int32_t lane, float x);
    void setBalance(float x, int32_t p, int32_t q);
    void setPan(float x, int32_t p, int32_t q);
    void setTimeParameter(int32_t time, float x);
    void setSyncType(int32_t time, float x);
    void setFeatureInUse(int32_t index, bool inUse);
    void forwardChorusFlanger(int32_t parameter, float x);
    void forwardChorusFlangerDelay(float x);
    void forwardPhaser(int32_t parameter, float x);
    void forwardFrequencyShifter(int32_t parameter, float x);
    void forwardUnitsFrequencyShifter(int32_t parameter, float x);
    void forwardFilter(int32_t parameter, float x);
    void forwardPitch(int32_t parameter, float x);
    void forwardMicro(int32_t parameter, float x);
    void forwardDiffuser(int32_t parameter, float x);
    template <class Apply>
    void forEachLine(Apply apply)
    {
        for (EchoLine& line : lines_)
            apply(line);
    }
    void applyPlacedValues();

    // FXFDelayRouting.cpp
    void applyTempo(double bpm, bool fromHost);
    void retimeSingle();
    void retimeDualA();
    void retimeDualB();
    void retimeChain(int32_t chain);
    void retimeAll();
    void setSingleFeedback();
    void setDualFeedback();
    void updateTopology();
    void setTapBalance(int32_t firstLine, float x);

    // FXFDelayChanges.cpp
    void requestChange(Change kind);
    void applyChange(Change kind);
    void applyNow(Change kind, bool fromControl);
    bool applyRouting();
    bool applyEffectType(bool force);
    bool applyDelayMode();
    bool applyVintageQuality();
    bool applyBbdType();
    void applyEffectOnDry();
    void applyEffectPlacement();
    void rebuildHooks();
    void setUnitEffects();
    void setTimeGlideSpeed();
    void resetModulation();
    void clearColour();
    void snapAll();
    void settleTimeGlides();

    // FXFDelayProcess.cpp
    void controlSample();
    void processFrame(float inLeft, float inRight, float& outLeft, float& outRight);
    void singleFlow(float sendL, float sendR, float H, float& outL, float& outR, float& width, float& dryL,
                    float& dryR);
    void dualFlow(float sendL, float sendR, float H, float& outL, float& outR, float& width, float& dryL,
                  float& dryR);
    void runChain(int32_t chain, float inL, float inR, float H, float pathLane, float& outL, float& outR);
    void runHook(Hook hook, float& left, float& right);
    void runSelectedEffect(float& left, float& right);
    void runFrame(OV::FXPLUGIN::IDSPCore& core, float& left, float& right);
    void runChorusPair(float& left, float& right);
    void updatePitchCompensation();
    double topPitchDelayMs() const;
    void endOfBlockTail(uint32_t frames);
    uint64_t onePassFrames() const;
    EchoModulationSources sourcesFor(int32_t chain) const;
    void resetSources();
    void clearSharedBuffers();
    void updateVintageOutputFilter();

    std::array<float, kParameterCount> values_{};
    // Placed by storeValue and not applied yet.
    std::array<bool, kParameterCount> placed_{};

    bool tailActive_ = false;
    bool tailHeld_ = false;
    Tail tail_;
    // Frames of a "Diffusion" tail before its outputs are listened to.
    uint64_t diffusionWait_ = 0;

    OV::FXPLUGIN::RampBank rampBank_;
    OV::FXPLUGIN::RampBank diffuserSizeBank_;
    OV::FXPLUGIN::RampBank slowBank_;
    std::array<OV::FXPLUGIN::RampBank, kChangeKinds> changeFade_;
    std::array<bool, kChangeKinds> pendingChange_{};
    bool anyPending_ = false;
    int32_t diffuserCountdown_ = 5;

    std::array<OnePoleGlide<double>, 16> timeGlides_{};
    // Set when a glide's target changed or it landed: the lines are placed anew.
    OnePoleGlide<float> exciterGlide_{};
    bool exciterDriveChanged_ = false;

    int32_t routing_ = Single;
    int32_t effectType_ = NoEffect;
    int32_t delayMode_ = Modern;
    int32_t vintageQuality_ = -1;
    int32_t bbdType_ = -1;
    std::array<bool, 7> effectInLoop_{};
    bool effectOnDry_ = false;
    bool pitchCompensation_ = false;
    bool glidingTimes_ = false;
    bool separateDualFeedback_ = false;
    std::array<EchoraTiming::SyncType, 3> syncType_{EchoraTiming::Free, EchoraTiming::Free, EchoraTiming::Free};
    double hostTempo_ = 1.0;
    double manualTempo_ = 1.0;
    double tempo_ = 1.0;
    bool useHostTempo_ = false;
    // Feature-in-use flags by index, for the simple topologies.
    std::array<bool, 32> inUse_{};
    bool singleSimple_ = false;
    bool dualASimple_ = false;
    bool dualBSimple_ = false;

    float hostRate_ = 0.0f;
    int32_t hostBlock_ = 0;
    float internalRate_ = 44100.0f;
    int32_t effectiveBlock_ = 32;
    int32_t factor_ = 1;
    bool resampling_ = false;
    OV::AB::SampleRateConverter down_;
    OV::AB::SampleRateConverter up_;
    std::vector<float> scratch_;
    int32_t scratchFrames_ = 0;

    // Modulation and dynamics; the lines read the sources, the core steps them.
    std::array<TriangleLfo, 2> lfos_{};
    SineOscillator sine_;
    std::array<WowFlutterSource, 3> wow_;
    std::array<HarmonicExciter, 2> exciters_;
    Ducker ducker_;
    VintageOutputFilter vintageFilter_;

    // Lines 1-3 and 4-6 share their rings: only one of the two chains runs.
    std::array<EchoBufferPair, 3> sharedBuffers_;
    std::array<EchoLine, kLines> lines_;
    std::array<EchoUnit, kUnits> units_;

    VevavaDadidi phaser_;
    std::array<ChorusFlangerTCSCF, 2> chorus_;
    FreqShifter freqShifter_;
    ModulatedFilter filter_;
    PitchShifter pitch_;
    MicroShifter micro_;
    // 0 the output, 1 the single chain's loop, 2 chain A's, 3 chain B's.
    std::array<Limiter, 4> limiters_;

    std::array<Follower, 4> followers_{};
    double attackCoefficient_ = 0.0;
    double releaseCoefficient_ = 0.0;

    Hook outputHook_ = Hook::None;
    Hook dryHook_ = Hook::None;
};

} // namespace OV::DSP
