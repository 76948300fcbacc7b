#pragma once
// The surround panner (effect type 6): up to 16 sources, each placed in a
// room of 0..1 by 0..1 (front left at 0, 0; the listener at the centre), are
// rendered onto the speakers of an output layout. Every source-speaker pair
// gets a gain from its distance (power law, cosine window or exponential),
// optionally a delay by the distance, and each source optionally a Doppler
// delay from its distance to the centre and an air low-pass; low-frequency
// speakers take the low-passed sum times the LFE gain. Output channel j is
// speaker j, so the panner sets the chain's channel count from its layout.
//
// Without a source layout of its own the sources are the chain's channels,
// placed on the output layout's speakers. Transfers and the allocation of
// the delay lines run off the audio thread; ProcessBlock allocates nothing.
// A voice's copy of a group's panner carves its lines from the voice's copy
// block and keeps its own running state when the group's settings reach it.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/surround/SurroundDelayLines.h"
#include "engine/effects/surround/SurroundLfeLowPass.h"
#include "engine/units/BEffectBase.h"

#include <cstdint>

class BEffectSurroundPanner final : public BEffectBase, public effect_transfer::SurroundPannerSetter {
public:
    static constexpr int32_t kMaxSources = SurroundDelayLines::kMaxSources;
    static constexpr int32_t kMaxSpeakers = SurroundDelayLines::kMaxSpeakers;
    // Per sample, the gains move this far towards their targets.
    static constexpr float kGainSmoothing = 0.00055555557f;

    struct Position {
        float x = 0.5f;
        float y = 0.5f;
        bool lfe = false;
    };

    // The ring length follows the rate (32 ms), the LFE low-pass is designed
    // for it and the delay lines are carved anew; the settings stay. SetValue
    // resets besides; both run while the panner is not rendered.
    void SetValue(float sampleRate) override;
    void SetValueDirect(float sampleRate) override;
    void CopyState(const BSoundObj& other) override;
    int32_t VoiceMemoryBytes() const override;
    void UseVoiceMemory(void* memory, int32_t bytes, const BEffectBase* previous) override;
    void Reset() override;
    void SetInputActive(bool active) override;
    bool IsSounding() const override;
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    bool ChangesLayout(const effect_transfer::SurroundPannerValues& values) const override;
    void ApplyTransfer(const effect_transfer::SurroundPannerValues& values) override;

    // The offsets as received, then held: x, y and the rotation (half-turns)
    // to -1..1, the distance to 0..1; a value that is not a number takes the
    // low end.
    void SetOffsets(float x, float y, float distance, float azimuth);
    // The rows of the distance, rotation, X and Y shift for the blocks to
    // come, one value per 32 frames in the knobs' units (twice the distance
    // and shifts placed); null to follow the knob again. NaN keeps the knob.
    void AttachOffsetBuffers(const float* distance, const float* rotation, const float* x, const float* y);
    bool HasOffsetBuffers() const;
    // Carves the delay lines for the current counts and switches. Not on the
    // audio thread.
    void AllocateDelayLines();
    // The sine from the 1025-point quarter-wave table; 0 for input that is
    // not finite.
    static float FastSine(float radians);

    float RawOffset(int32_t index) const { return rawOffsets_[index & 3]; }
    float OffsetX() const { return offsetX_; }
    float OffsetY() const { return offsetY_; }
    float OffsetDistance() const { return offsetDistance_; }
    float OffsetAzimuth() const { return offsetAzimuth_; }
    int32_t SourceCount() const;
    // The sources as the block placed them: offsets and their modulation applied.
    int32_t GetSourcePositions(float (*xy)[2], int32_t capacity) const override;
    int32_t SpeakerCount() const { return speakerCount_; }
    int32_t RingLength() const { return ringLength_; }
    const SurroundDelayLines& DelayLines() const { return lines_; }
    // The smoothed gain of a pair; -1 until the first block after a rebuild.
    float PairGain(int32_t source, int32_t speaker) const { return gains_[source & 15][speaker & 15]; }
    // What the pair's gain moves to, from the positions as they stand.
    float PairGainTarget(int32_t source, int32_t speaker) const;

private:
    struct Targets {
        float gain[kMaxSpeakers] = {};
        int32_t pairDelay[kMaxSpeakers] = {};
        int32_t sourceDelay = 2;
        float distance = 0.0f;  // from the centre
    };
    struct Ramp {
        float read = 0.0f;
        float rate = 1.0f;
        int32_t left = 0;
    };
    struct SourceState {
        Ramp doppler;
        float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
        float x1 = 0.0f, y1 = 0.0f;
    };

    Position SourcePosition(int32_t source) const;
    void ComputeTargets(int32_t source, Targets& targets) const;
    void DesignAirFilter(SourceState& state, float distance) const;
    void Rebuild();
    // The source's Doppler line and air filter, once for all its speakers;
    // returns what the pairs read (the input itself when neither is on).
    const float* RenderSource(int32_t source, const Targets& targets, const float* in, int32_t frames);
    void RenderPair(int32_t source, int32_t speaker, const Targets& targets, const float* in, float* out,
                    int32_t frames, bool first);
    void DesignLfe();
    // The offsets as placed, limited; the values received stay.
    void PlaceOffsets(float x, float y, float distance, float azimuth);
    void PlaceModulatedOffsets(int32_t tick);
    // Frames [offset, offset + frames) of the block, at the offsets placed.
    void RenderSpan(BRenderThreadArea& context, int32_t offset, int32_t frames);
    void UseRate(float sampleRate);

    Position speakers_[kMaxSpeakers] = {};
    int32_t speakerCount_ = 0;
    Position sources_[kMaxSources] = {};
    int32_t sourceCount_ = 0;  // 0: the chain's channels
    float sizeFactor_ = 0.1f;
    float spreadPower_ = 1.5f;
    int32_t law_ = 1;
    float rawOffsets_[4] = {};
    // x, y, distance, rotation, as rawOffsets_.
    const float* offsetRows_[4] = {};
    float offsetX_ = 0.0f, offsetY_ = 0.0f, offsetDistance_ = 0.0f, offsetAzimuth_ = 0.0f;
    float lfeGain_ = 1.0f;
    float crossover_ = 250.0f;
    bool speakerDelays_ = false;
    bool airFilter_ = true;
    bool doppler_ = false;
    float delayScale_ = 0.5f, airAmount_ = 0.5f, dopplerScale_ = 0.5f;

    uint8_t rebuild_ = 1;
    int32_t ringLength_ = 1412;
    int32_t writeIndex_ = 0;
    int32_t tailPosition_ = -1;
    float gains_[kMaxSources][kMaxSpeakers] = {};
    Ramp pairRamps_[kMaxSources][kMaxSpeakers] = {};
    SourceState sourceStates_[kMaxSources] = {};
    float sourceBlock_[kProcessFrames] = {};
    SurroundLfeLowPass lfe_;
    SurroundDelayLines lines_;
    // How the lines were carved, so a transfer knows when to carve anew.
    int32_t carvedSources_ = 0, carvedSpeakers_ = 0;
    bool carvedDelays_ = false, carvedDoppler_ = false;
    // Lines borrowed from a voice's block: this is a voice's copy.
    bool voiceLines_ = false;
};
