#pragma once
// The Crateon combo amplifier (effect type 18): a normal and a brilliant
// channel through two triodes and a passive bass and treble network, a
// long-tailed-pair splitter, the cut control, a tremolo on the power tubes'
// bias, a cathode-biased push-pull pair and its transformer, all fed by a
// mains-rectified supply whose sag moves every stage. The whole chain runs
// four times per input sample, with every filter at four times the rate.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/ampmodels/BEffectAmpModel.h"
#include "engine/effects/ampmodels/ShaperLookup.h"
#include "engine/effects/ampmodels/WaveShapingTables.h"

class BEffectCrateon final : public BEffectAmpModel<16>,
                             public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXCrateon>> {
public:
    // Knobs 0..1 (anything else is clamped, NaN taken as 0), in the block's order.
    struct Knobs {
        float normalVolume = 0.5f, brilliantVolume = 0.5f, bass = 0.5f, treble = 0.5f, toneCut = 0.5f,
              tremoloSpeed = 0.5f, tremoloDepth = 0.5f;
    };

    // What the knobs and the rate make of the circuit; one-pole coefficients
    // at four times the sample rate.
    struct Settings {
        Knobs knobs;
        float processingRate = 0.0f;
        float omega = 0.0f;
        float tremoloHertz = 4.5f;
        float tremoloStep = 0.0f;
        float mainsStep = 0.0f;
        float reservoirCharge = 0.0f;
        float reservoirLoad = 0.0f;
        Quad coupling{};        // the four stages' input high-passes
        Quad stageLowpass{};    // after each stage's table
        Quad feedbackLowpass{}; // each stage's fed-back signal
        Quad toneA{};           // bright high-pass, bass high-pass, normal channel's coupling
        Quad toneB{};           // bright path, treble, bass low-pass, unused (1)
        float powerCoupling = 0.0f;
        float cathode = 0.0f;
        float transformer = 0.0f;
        Quad supply{};          // choke node, output high-pass, second and third node
    };

    // Ramp lanes (7, 11 and 13 to 15 stay 0).
    enum Lane {
        kDirectA = 0, kDirectB = 1, kFilteredA = 2, kFilteredB = 3, kBrilliant = 4, kMid = 5, kNormal = 6,
        kBright = 8, kTreble = 9, kBass = 10, kTremoloDepth = 12
    };

    BEffectCrateon();

    void SetParameters(const Knobs& knobs, bool monoMode);
    void ApplyTransfer(const effect_transfer::PlainValues<BParFXCrateon>& values) override;
    void CopyState(const BSoundObj& other) override;

    const Settings& Current() const { return settings; }

protected:
    bool PrepareTables() override;
    void ApplyRate(float sampleRate) override;
    void ClearChannels() override;
    void FlushChannels() override;
    void RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes) override;

private:
    struct Channel {
        Quad history{};
        Quad groups[4]{};       // the shaped sub-samples, newest group first
        Quad feeds{};           // what stages 1 to 3 read in the next sub-step
        Quad coupling{};
        Quad supplyInverse{};   // 1 / each stage's supply node
        Quad supplyNode{};
        Quad stage{};
        Quad feedback{};
        Quad toneB{};           // states of the toneA coefficients
        Quad toneC{};           // states of the toneB coefficients, and the normal tap
        float powerCoupling[2]{};
        float powerSupply = 0.0f;
        float powerSupplyInverse = 0.0f;
        float cathode = 0.0f;
        float transformer = 0.0f;
        float choke = 0.0f;
        float outputHighPass = 0.0f;
        float node1 = 0.0f, node2 = 0.0f, node3 = 0.0f;
        float mainsPhase = 0.0f;
        float reservoir = 0.0f;
        float tremoloPhase = 0.0f;
        float tremoloSign = 1.0f;
    };

    void BindShapers();
    float SubStep(Channel& c, int32_t v, const LaneValues& p) const;
    void ApplyNormalVolume();
    void ApplyBrilliantVolume();
    void ApplyBass();
    void ApplyTreble();
    void ApplyToneCut();
    void ApplyTremolo();

    Settings settings;
    OV::DSP::CRATEON::WaveShapingTables::AC30IntoA1a firstTriode;
    OV::DSP::CRATEON::WaveShapingTables::AC30A1atoK2a secondTriode;
    OV::DSP::CRATEON::WaveShapingTables::AC30MixtoA5B splitterB;
    OV::DSP::CRATEON::WaveShapingTables::AC30MixtoA5A splitterA;
    OV::DSP::CRATEON::WaveShapingTables::AC30G89toI89 powerTube;
    OV::DSP::ShaperLookup stageShapers[4];
    OV::DSP::ShaperLookup powerShaper;
    Channel channels[kMaxChannels];
};
