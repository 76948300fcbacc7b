#pragma once
// The console channel equaliser: HF and LF bands as bell or shelf, two
// parametric mid bands, a third-order high-pass, a low-pass and an output
// level, for up to 16 channels. Every knob is mapped through a measured curve
// and each band's frequency, gain and width are corrected by curves of the
// band's other knobs, as the analog circuit interacts. Two circuit types
// (parameter 32) have their own curve sets and share the knob positions.
//
// Every band is one or more biquad sections (stages S0..S12); a channel's
// chain holds the stages its switches select, run in double precision. With
// ramping on, a knob move glides over about 20 ms while not suspended, the
// bands it touches redesigned every sample; while suspended it takes effect
// at once.

#include "dsp/BiquadSection.h"
#include "dsp/CoefficientRamp.h"
#include "dsp/CurveParameter.h"
#include "dsp/IDSPCore.h"
#include "dsp/SplineCurve.h"

#include <array>
#include <cstdint>

namespace OV::DSP::CSL {

class G_EQ : public OV::FXPLUGIN::IDSPCore4Tessaro {
public:
    // The host's parameters: the 16 knobs and switches. The type switch and
    // the output level lie beyond them and reach the core directly.
    static constexpr int32_t kParameterCount = 16;
    static constexpr uint32_t kTypeSwitch = 32;
    static constexpr uint32_t kOutputLevel = 33;
    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kStageCount = 13;
    static constexpr int32_t kCurveCount = 80;
    static constexpr int32_t kMaxChainLength = 11;

    enum Parameter : uint32_t {
        HFGain, HFFreq, HFBell, HMFGain, HMFFreq, HMFQ, LMFGain, LMFFreq, LMFQ,
        LFGain, LFFreq, LFBell, HPFFreq, LPFFreq, HPFOn, LPFOn,
    };
    enum Stage : int32_t {
        HFBellStage, HFShelfStage, HFShelfBump, HMFStage, LMFStage, LFBellStage, LFShelfStage, LFShelfBump1,
        LFShelfBump2, HPFSecondOrder, HPFFirstOrder, LPFShelf, LPFSecond,
    };

    explicit G_EQ(bool rampParameters = true);

    bool init() override;
    void release() override {}
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    // Audio state only; the parameters and designs stay.
    void reset() override;
    void resume() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override;
    void setParameter(uint32_t index, float value) override;
    // The display value of knob index (0..15) of the active type; 0 for any other index.
    float getParameter(uint32_t index) const override;
    void copyStateFrom(const OV::FXPLUGIN::IDSPCore4Tessaro& other) override;
    // At most 16 channels; a larger or negative count is refused and the old one stays.
    bool setNumInputs(int32_t count) override;
    bool setNumOutputs(int32_t count) override;

    // The stages channel `channel` runs, in processing order; returns their number.
    int32_t chain(int32_t (&stages)[kMaxChainLength]) const;
    const BiquadSection& section(int32_t stage, int32_t channel) const { return sections[stage][channel]; }
    float outputLevel() const { return outputGain; }
    // Knob index (0..15) of the active type in its units, through its law.
    double knobValue(uint32_t index) const { return index < 16 ? mapped(index) : 0.0; }
    bool isTypeB() const { return typeB; }

    // The output level law: 0 mutes, 0.5 is unity, 1 is about +12 dB.
    static float levelOf(float value);

    // Kernel machinery, public for the kernel table. advanceFrame moves the
    // glides on by one frame and redesigns what they touch.
    void advanceFrame();
    int32_t channelCount() const;
    int32_t kernelKey() const;

    std::array<std::array<BiquadSection, kMaxChannels>, kStageCount> sections{};

private:
    CurveParameter& knob(uint32_t index) { return knobs[typeB ? 1 : 0][index]; }
    const CurveParameter& knob(uint32_t index) const { return knobs[typeB ? 1 : 0][index]; }
    // Curve a for type A, b for type B, at p.
    double pick(int32_t a, int32_t b, double p) const { return curves[typeB ? b : a].evaluate(p); }
    double curve(int32_t k, double p) const { return curves[k].evaluate(p); }
    double p(uint32_t index) const { return knob(index).value; }
    double mapped(uint32_t index) const { return knob(index).mappedValue(); }
    double rate(int32_t stage) const { return sections[stage][0].sampleRate; }
    // Below the Nyquist frequency with a margin, so every section stays stable.
    double limited(int32_t stage, double frequency) const;

    void applyGlidingParameters();
    void reapplyFromLanes();
    void storeAndDesign(uint32_t index, double value);
    void designBandOf(uint32_t index);
    void designHF();
    void designHMF();
    void designLMF();
    void designLF();
    void designHPF();
    void designLPF();
    void designAll();
    // Every glide ends at its target and the bands are designed for it.
    void landOnTargets();
    void clearStages(int32_t first, int32_t last);
    // The same coefficients into all 16 channels of the stage.
    void spread(int32_t stage);
    static int32_t laneOf(uint32_t index);

    std::array<std::array<CurveParameter, 16>, 2> knobs{};
    std::array<SplineCurve<11>, kCurveCount> curves{};
    bool typeB = false;
    bool hfBell = true;
    bool lfBell = true;
    bool highPassOn = false;
    bool lowPassOn = false;
    bool rampParameters;
    bool reapplyAll = false;
    // Chosen once per control block, so the rounding never depends on how a
    // host cuts its calls.
    bool rampedBlock = false;
    float outputGain = 1.0f;
    float outputLevelValue = 0.5f;
    CoefficientRamp<16> ramp{};
};

} // namespace OV::DSP::CSL
