#pragma once
// The Mako62 high-gain amplifier (effect type 17): a first triode stage, a
// lead and a rhythm path of two stages each (both always running; the
// channel switch glides their output gains), four further stages around the
// tone stack, a two-half phase splitter, a push-pull power stage with an
// output feedback network, and a mains-fed supply whose sag every stage
// follows. The whole chain runs four times per input sample. Its four
// passive networks are double-precision filters (Mako62Networks); the lead
// network, tone stack and feedback network crossfade from their old design
// over one ramp length when their knobs move.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/ampmodels/BEffectAmpModel.h"
#include "engine/effects/ampmodels/Mako62Networks.h"
#include "engine/effects/ampmodels/Mako62TubeLane.h"
#include "engine/effects/ampmodels/ShaperLookup.h"
#include "engine/effects/ampmodels/WaveShapingTables.h"

#include <array>
#include <cstdint>

class BEffectMako62 final : public BEffectAmpModel<28>,
                            public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXMako62>> {
public:
    // Knobs 0..1 (anything outside is clamped; NaN leaves the knob as it was).
    struct Knobs {
        float rhythm = 0.5f, lead = 0.5f, bass = 0.5f, mid = 0.5f, treble = 0.5f, postGain = 0.5f, reso = 0.5f,
              presence = 0.5f;
    };
    struct Switches {
        bool channel = false;     // on: lead channel
        bool inputLevel = false;  // on: full input, off: -6 dB
        bool voicing1 = false;
        bool voicing2 = false;
    };

    // Ramp lanes (seven vectors of four).
    enum Lane : std::size_t {
        kToneFade = 0, kInputGain = 1, kBiasCorner = 2, kT1Corner = 3,
        kT4Corner = 4, kT2Corner = 6, kChannelCorner = 7,
        kT5Gain = 8, kT6Corner = 9, kT3Gain = 10, kChannelGain = 11,
        kLeadFirstCorner = 12, kLeadOutputGain = 14, kRhythmOutputGain = 15,
        kLeadFade = 16, kLeadSecondCorner = 18, kPresenceCorner = 19,
        kFeedbackFade = 20, kLeadGain = 22, kPresenceGain = 23,
        kRhythmLevel = 24,
    };

    // Knob values after their pot tapers.
    struct Tapers {
        float lead = 0.0f, bass = 0.0f, postGain = 0.0f, reso = 0.0f, presence = 0.0f;
    };

    // Fixed corners of the stage outputs and shelves (one-pole coefficients).
    struct FixedCorners {
        float stage2Rhythm = 0.0f, stage4 = 0.0f, stage3Lead = 0.0f, stage3Rhythm = 0.0f, leadShelf = 0.0f,
              rhythmShelf = 0.0f, stage5 = 0.0f, splitter1 = 0.0f, splitter2 = 0.0f;
        float leadShelfGain = 0.0f, rhythmShelfGain = 0.0f;
    };

    // The three crossfaded networks and the post network.
    enum Network { kLeadNetwork, kToneStack, kFeedbackNetwork, kPostNetwork, kNetworkCount };

    BEffectMako62();

    void SetParameters(const Switches& switches, const Knobs& knobs, bool monoMode);
    void ApplyTransfer(const effect_transfer::PlainValues<BParFXMako62>& values) override;
    void CopyState(const BSoundObj& other) override;
    void Reset() override;

    const Knobs& StoredKnobs() const { return knobs; }
    const Tapers& StoredTapers() const { return tapers; }
    const FixedCorners& Fixed() const { return fixed; }
    const OV::DSP::MAKO62::NetworkCoefficients& Design(Network network) const { return designs[network]; }
    const OV::DSP::MAKO62::TubeLane& Section(int section, int lane) const { return sections[size_t(section)][size_t(lane)]; }
    float OversampledRate() const { return rate; }
    // How many redesigns of each crossfaded network have run since preparation.
    int32_t RedesignCount(Network network) const { return redesigns[network]; }

    static float TaperA(float knob);
    static float TaperB(float knob);
    static float TaperC(float knob);

protected:
    bool PrepareTables() override;
    void ApplyRate(float sampleRate) override;
    void ClearChannels() override;
    void FlushChannels() override;
    void OnControlPeriod(int32_t offset) override;
    void RenderChannel(int32_t channel, const float* in, float* out, int32_t count, LaneValues& lanes) override;

private:
    struct Stage {
        OV::DSP::ShaperLookup lookup;
        float scale = 0.0f;
        float feedback = 0.0f;
    };

    struct Supply {
        float reservoir = 0.0f, phase = 0.0f;
        std::array<float, 4> nodes{};
    };

    struct Channel {
        std::array<float, 4> history{};
        std::array<Quad, 4> shaped{};  // newest group first
        std::array<std::array<float, 4>, 3> s1{}, s2{};  // per section and lane
        // One-pole states, in the order of the chain.
        float bias1 = 0.0f, leadLow = 0.0f, leadHigh = 0.0f, t1 = 0.0f, t2 = 0.0f, t4 = 0.0f, t6 = 0.0f;
        float out2Rhythm = 0.0f, out3Lead = 0.0f, out3Rhythm = 0.0f, leadSplit = 0.0f, rhythmSplit = 0.0f;
        float out4 = 0.0f, out5 = 0.0f, channelLow = 0.0f, out8 = 0.0f, presenceLow = 0.0f;
        float out1Split = 0.0f, out2Split = 0.0f, feedback = 0.0f;
        std::array<OV::DSP::MAKO62::NetworkState, kNetworkCount> networks{};
        std::array<OV::DSP::MAKO62::NetworkState, kNetworkCount> oldNetworks{};
        Supply supply;
        // Samples of silent input with a silent output: a channel that stays
        // so for a tail length is put back at rest, so rounding cannot keep
        // its loops ringing far below hearing.
        int32_t quietFrames = 0;
    };

    void SetChannel(bool on);
    void SetLead(float x);
    void SetPresence(float x);
    void UpdatePresence();
    void UpdateLeadVoicing();
    void UpdateRhythmVoicing();
    void UpdateSections();
    void UpdateSupply();
    // A fresh design for the network, crossfaded from the old one.
    void Redesign(Network network);
    OV::DSP::MAKO62::NetworkCoefficients Designed(Network network) const;
    std::array<float, 4> InputsOf(Network network) const;
    // Every network designed for its current inputs, without a fade.
    void SettleNetworks();
    float Corner(float pitch) const;
    float Shape(const Stage& stage, const OV::DSP::WaveShapingTableBase& table, float x, float feedback) const;
    double RunNetwork(Channel& c, Network network, float fadePosition, bool fading, double x) const;
    void AdvanceSupply(Supply& supply, float load) const;
    void SeedSupply(Supply& supply) const;

    Knobs knobs;
    Switches switches;
    Tapers tapers;
    FixedCorners fixed;
    float rate = 176400.0f;
    float omega = 0.0f;
    float mainsStep = 0.0f, chargeRate = 0.0f, dischargeRate = 0.0f;
    std::array<float, 4> supplyCorners{};
    Supply restSupply;
    float powerRest = 0.0f;
    // The knob inputs each network was last designed for: the render
    // redesigns a network whose inputs moved since, so a copy of the same
    // knobs into the sounding instance starts nothing.
    std::array<std::array<float, 4>, kNetworkCount> designedFor{};
    std::array<int32_t, kNetworkCount> redesigns{};

    std::array<OV::DSP::MAKO62::NetworkCoefficients, kNetworkCount> designs{};
    std::array<OV::DSP::MAKO62::NetworkCoefficients, kNetworkCount> oldDesigns{};
    std::array<std::array<OV::DSP::MAKO62::TubeLane, 4>, 3> sections{};

    OV::DSP::MAKO62::WaveShapingTables::Mako62Stage1 stage1Table;
    OV::DSP::MAKO62::WaveShapingTables::Mako62Stage2Rhythm stage2RhythmTable;
    OV::DSP::MAKO62::WaveShapingTables::Mako62Stage2Lead stage2LeadTable;
    OV::DSP::MAKO62::WaveShapingTables::Mako62Stage3Rhythm stage3RhythmTable;
    OV::DSP::MAKO62::WaveShapingTables::Mako62Stage3Lead stage3LeadTable;
    OV::DSP::MAKO62::WaveShapingTables::Mako62Stage4 stage4Table;
    OV::DSP::MAKO62::WaveShapingTables::Mako62Stage5 stage5Table;
    OV::DSP::MAKO62::WaveShapingTables::Mako62Stage6 stage6Table;
    OV::DSP::MAKO62::WaveShapingTables::Mako62Stage8 stage8Table;
    OV::DSP::MAKO62::WaveShapingTables::Mako62Splitter1 splitter1Table;
    OV::DSP::MAKO62::WaveShapingTables::Mako62Splitter2 splitter2Table;
    OV::DSP::MAKO62::WaveShapingTables::Mako62PowerTube powerTable;
    Stage stage1, stage2Rhythm, stage2Lead, stage3Rhythm, stage3Lead, stage4, stage5, stage6, stage8, splitter1,
        splitter2;

    Channel channels[kMaxChannels];
};
