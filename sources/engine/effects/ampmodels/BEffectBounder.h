#pragma once
// The Bounder high-gain amplifier (effect type 16): a switchable boost
// triode, two preamp triodes with the PreAmp pot between them, a tone stack
// of two branches with a mid notch, a phase splitter, a push-pull power
// stage with presence and negative feedback, and a power supply fed by a
// rectified mains wave. The whole chain runs four times per input sample,
// each stage reading the previous stage's output of the previous sub-step;
// every grid is driven through a coupling network that models grid current.
// Stage inputs are divided and outputs multiplied by their supply node, and
// the tables sit on their resting points, so silence gives exact zeros.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/ampmodels/BEffectAmpModel.h"
#include "engine/effects/ampmodels/BounderToneControls.h"
#include "engine/effects/ampmodels/BounderTubeSection.h"
#include "engine/effects/ampmodels/ShaperLookup.h"
#include "engine/effects/ampmodels/WaveShapingTables.h"

class BEffectBounder final : public BEffectAmpModel<24>,
                             public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXBounder>> {
public:
    using TubeSection = OV::DSP::BOUNDER::TubeSection;
    using ToneControls = OV::DSP::BOUNDER::BounderToneControls;

    // Knobs 0..1 (anything else is clamped, NaN taken as 0), in the block's order.
    struct Knobs {
        bool boost = true;
        float preAmp = 0.5f, master = 0.5f, presence = 0.5f, treble = 0.5f, mid = 0.5f, bass = 0.5f;
    };

    // Ramp lanes: six groups of four.
    enum Lane {
        kBassLowGain, kTrebleLowGain, kBrightLowGain, kStage2LowMix,
        kBassDirectGain, kTrebleDirectGain, kBrightDirectGain, kStage2DirectMix,
        kDirectInput, kPresenceCorner, kBassHighPass, kTrebleHighPass,
        kPresenceShelf, kPresenceFeedback, kBassLowPass, kTrebleLowPass,
        kMidBlend, kMidFrequency, kMidDamping, kPreAmpTaper,
        kOutputGain
    };

    // Fixed one-pole corners at the oversampled rate.
    struct Corners {
        float boostBias = 0.0f, boostOut = 0.0f, stage1 = 0.0f, stage2 = 0.0f;
        float presenceSplit = 0.0f, bright = 0.0f, stage2Mix = 0.0f, power = 0.0f, splitter = 0.0f;
        float supplyTracking = 0.0f, supplySmoothing = 0.0f;
    };

    struct Settings {
        Knobs knobs;
        float oversampledRate = 176400.0f;
        float omega = 0.0f;
        float bilinear = 0.0f;  // K = 2 R
        Corners corners;
        float chargeRate = 0.0f;
        float dischargeRate = 0.0f;
        float rippleStep = 0.0f;
        ToneControls::ToneStack toneStack;
        ToneControls::Presence presence;
        // The PreAmp pot's lane as polynomials in its taper u, already transformed.
        TubeSection::Polynomial preAmpTerms[7]{};
        TubeSection first, second;
    };

    BEffectBounder();

    void SetParameters(const Knobs& knobs, bool monoMode);
    void ApplyTransfer(const effect_transfer::PlainValues<BParFXBounder>& values) override;
    void CopyState(const BSoundObj& other) override;

    const Settings& Current() const { return settings; }

    // The output gain before the switch's +4 dB: input level times the two level constants.
    static constexpr float kOutputBase = 1.0f * 0.03162278f * 0.030343102f;

protected:
    bool PrepareTables() override;
    void ApplyRate(float sampleRate) override;
    void ClearChannels() override;
    void FlushChannels() override;
    void RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes) override;

private:
    struct Channel {
        Quad history{}, y0{}, y1{}, y2{}, y3{};
        Quad firstS1{}, firstS2{}, secondS1{}, secondS2{};
        float feed = 0.0f, stage1 = 0.0f, stage2 = 0.0f, boost = 0.0f, cathode = 0.0f;
        float brightLow = 0.0f, stage2Low = 0.0f;
        float bassHigh = 0.0f, trebleHigh = 0.0f, midBand = 0.0f, midLow = 0.0f, bassLow = 0.0f, trebleLow = 0.0f;
        float presenceHigh = 0.0f, feedbackHigh = 0.0f;
        float splitP = 0.0f, splitN = 0.0f, powerDifference = 0.0f, powerSum = 0.0f, lastOutput = 0.0f;
        // The supply, seeded at rest for a mains peak of 413 V.
        float mains = 0.716045f, reservoir = 395.695f;
        float choke1 = 395.695f, choke1Band = 0.0f, choke2 = 394.164f, choke2Band = 0.0f;
        float node1 = 343.356f, node2 = 291.852f, node3 = 280.178f;
        float inverse1 = 0.00291243f, inverse2 = 0.00342639f, inverse3 = 0.00356916f;
    };

    float SubStep(Channel& c, float x, const LaneValues& lanes);
    // The first section as the render runs it: the settings' lanes, with the
    // PreAmp pot's lane rebuilt for the ramp's taper of the moment.
    void RefreshRunningSection();
    void BuildPreAmpLane(TubeSection& section, float taper) const;

    void ApplyKnobs();
    void UpdateToneStack();
    void UpdateBoostMix();
    void UpdatePreAmp();
    void UpdatePresence();
    void UpdateOutputGain();
    void DesignSections();
    void UpdateSupplyRates();

    Settings settings;
    OV::DSP::BOUNDER::WaveShapingTables::JCM800BoostStage boostTable;
    OV::DSP::BOUNDER::WaveShapingTables::JCM800Stage1 stage1Table;
    OV::DSP::BOUNDER::WaveShapingTables::JCM800Stage2 stage2Table;
    OV::DSP::BOUNDER::WaveShapingTables::JCM800SplitterP splitterPTable;
    OV::DSP::BOUNDER::WaveShapingTables::JCM800SplitterN splitterNTable;
    OV::DSP::BOUNDER::WaveShapingTables::JCM800PowerTube powerTable;
    OV::DSP::ShaperLookup boostShape, stage1Shape, stage2Shape, splitterPShape, splitterNShape, powerShape;
    // Table steps per volt of each stage's grid, with the stage's input scaling.
    float boostScale = 0.0f, stage1Scale = 0.0f, stage2Scale = 0.0f, splitterPScale = 0.0f, splitterNScale = 0.0f;
    float powerScale = 0.0f, cathodeFactor = 0.0f;
    TubeSection running;
    float runningTaper = -1.0f;
    Channel channels[kMaxChannels];
};
