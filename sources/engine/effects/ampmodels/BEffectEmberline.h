#pragma once
// The Emberline lead amplifier (effect type 19): a normal and an overdrive
// channel over six triode stages, a tone stack and a master, a phase
// splitter driving a push-pull pair whose output feeds back through the
// presence and depth network, and a supply that sags and hums. The whole
// chain runs four times per input sample; every stage reads the previous
// stage's output of the previous sub-step. The tone stack and the overdrive
// pre-gain network are fourth-order filters on doubles, redesigned on the
// control grid and faded in, never while a fade of theirs still runs.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/ampmodels/BEffectAmpModel.h"
#include "engine/effects/ampmodels/EmberlineFilterDesigns.h"
#include "engine/effects/ampmodels/EmberlineGridNetwork.h"
#include "engine/effects/ampmodels/EmberlineToneFilter.h"
#include "engine/effects/ampmodels/ShaperLookup.h"
#include "engine/effects/ampmodels/WaveShapingTables.h"

class BEffectEmberline final : public BEffectAmpModel<24>,
                               public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXEmberline>> {
public:
    // Knobs 0..1 (anything else is clamped, NaN taken as 0), in the block's order.
    struct Knobs {
        float normPre = 0.5f, ovrdPre = 0.5f, master = 0.5f, presence = 0.5f, depth = 0.5f, treble = 0.5f,
              mid = 0.5f, bass = 0.5f;
        bool overdrive = true;

        bool operator==(const Knobs&) const = default;
    };

    // Ramp lanes with a role of their own; 3, 4, 5, 20 and 21 are spare.
    enum Lane {
        kFeedbackTop = 0,
        kNormalPre = 1,
        kPreGainFade = 2,
        kVoicing = 6,
        kOverdriveTop = 7,
        kPresenceCorner = 8,
        kFeedbackBand = 9,
        kFeedbackLow = 10,
        kBrightCorner = 11,
        kPresenceGain = 12,
        kFeedbackBandGain = 13,
        kFeedbackLowGain = 14,
        kBrightGain = 15,
        kToneStackFade = 16,
        kFeedbackAmount = 17,
        kVoicingShelf = 18,
        kNormalCut = 19,
        kOverdriveLevel = 22,
        kNormalLevel = 23,
    };

    // What the knobs and the rate make of the circuit besides the ramp.
    struct Settings {
        Knobs knobs;
        float normTaper = 0.0f, ovrdTaper = 0.0f, bassTaper = 0.0f, masterTaper = 0.0f;
        double processingRate = 0.0;
        float omega = 0.0f;
        // Supply setting in dB, its four node coefficients, sag and recovery per sub-step.
        float supplyDb = 0.0f;
        Quad supply{};
        float sag = 0.0f;
        float recovery = 0.0f;
        float humStep = 0.0f;
        // Preamp low-pass (stage 1 cathode, overdrive shelf).
        float cathode = 0.0f;
        float outputTop = 0.0f;
        OV::DSP::EMBERLINE::BiquadCoefficients feedback;
        OV::DSP::EMBERLINE::FirstOrderCoefficients dcBlock;
        OV::DSP::EMBERLINE::ClipperNetworks clippers;
        OV::DSP::EMBERLINE::PowerStageNetwork powerStage;
        bool toneStackDirty = false;
        bool preGainDirty = false;
    };

    BEffectEmberline();

    void SetParameters(const Knobs& knobs, bool monoMode);
    void ApplyTransfer(const effect_transfer::PlainValues<BParFXEmberline>& values) override;
    void CopyState(const BSoundObj& other) override;
    void Reset() override;

    const Settings& Current() const { return settings; }
    const OV::DSP::EMBERLINE::EmberlineToneFilter& ToneStack() const { return toneStack; }
    const OV::DSP::EMBERLINE::EmberlineToneFilter& PreGainNetwork() const { return preGain; }
    // The designs the knobs ask for now.
    OV::DSP::EMBERLINE::QuarticCoefficients ToneStackDesign() const;
    OV::DSP::EMBERLINE::QuarticCoefficients PreGainDesign() const;
    // Both designs on the current settings, without a fade.
    void SettleDesigns();

protected:
    bool PrepareTables() override;
    void ApplyRate(float sampleRate) override;
    void ClearChannels() override;
    void FlushChannels() override;
    void OnControlPeriod(int32_t offset) override;
    void RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes) override;

private:
    // A stage whose resting point lies past its curve's end (the cathode
    // follower, the power valves): the last segment runs on as far again,
    // so it passes the signal along its slope and bends only when driven back.
    struct TailLookup {
        float bias = 0.0f, lower = 0.0f, upper = 0.0f, rest = 0.0f;
        void bind(const OV::DSP::WaveShapingTableBase& table);
        float shape(const OV::DSP::WaveShapingTableBase& table, float u) const;
    };

    struct Channel {
        Quad history{};
        Quad y0{}, y1{}, y2{}, y3{};
        // Stage outputs of the previous sub-step, relative to rest.
        float s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s7 = 0, split1 = 0, split2 = 0, power1 = 0, power2 = 0;
        float cathode1 = 0, cathode5 = 0, bright = 0, voicing = 0, voicingLow = 0, overdriveTop = 0;
        float toneOut = 0, presence = 0, outputTop = 0, dcIn = 0, dcOut = 0;
        OV::DSP::EMBERLINE::GridLane::State clippers[4]{};
        OV::DSP::EMBERLINE::GridSection::State splitterCoupling{};
        OV::DSP::EMBERLINE::GridLane::State splitterGrid{}, powerGrids[2]{};
        float fbIn1 = 0, fbIn2 = 0, fbOut1 = 0, fbOut2 = 0, fbTop = 0, fbBand = 0, fbLow = 0, feedback = 0;
        float reservoir = 0, load = 0, humPhase = 0;
        Quad nodes{};
    };

    void ApplyNormPre();
    void ApplyOvrdPre();
    void ApplyToneKnobs();
    void ApplyPresenceDepth();
    void ApplyChannelSwitch();
    void ApplySupply();
    void SeedSupply(Channel& c) const;
    // A new design faded in from the filter's current one; the same design again starts nothing.
    void StartFade(OV::DSP::EMBERLINE::EmberlineToneFilter& filter, const OV::DSP::EMBERLINE::QuarticCoefficients& next,
        Lane lane);
    float Sub(Channel& c, int32_t channel, float x, const LaneValues& lanes);

    Settings settings;
    OV::DSP::EMBERLINE::WaveShapingTables::EmberlineStage1 stage1;
    OV::DSP::EMBERLINE::WaveShapingTables::EmberlineStage2 stage2;
    OV::DSP::EMBERLINE::WaveShapingTables::EmberlineStage3 stage3;
    OV::DSP::EMBERLINE::WaveShapingTables::EmberlineStage4 stage4;
    OV::DSP::EMBERLINE::WaveShapingTables::EmberlineStage5 stage5;
    OV::DSP::EMBERLINE::WaveShapingTables::EmberlineStage7 stage7;
    OV::DSP::EMBERLINE::WaveShapingTables::EmberlineSplitter1 splitter1;
    OV::DSP::EMBERLINE::WaveShapingTables::EmberlineSplitter2 splitter2;
    OV::DSP::EMBERLINE::WaveShapingTables::EmberlinePowerTube powerTube;
    OV::DSP::ShaperLookup look1, look2, look3, look5, look7, lookSplit1, lookSplit2;
    TailLookup look4, lookPower;
    OV::DSP::EMBERLINE::EmberlineToneFilter toneStack;
    OV::DSP::EMBERLINE::EmberlineToneFilter preGain;
    Channel channels[kMaxChannels];
};
