#pragma once
// How an effect block's values become what its instance computes with: the
// per-kind conversions as pure functions, the values each kind's setter takes,
// and the setter an effect class implements to take them. A kind whose class
// does not exist yet still has its row; the class joins by deriving
// KindSetter<its values> and nothing else changes.

#include "engine/effects/BSyncedNoteValue.h"
#include "engine/effects/BSyncedSpeed.h"
#include "engine/parblocks/BParFX.h"

#include <cstdint>

class BAudioTaskQueue;
class BEffectBase;

namespace effect_transfer {

// What a transfer that changes an effect's layout holds while it rebuilds:
// the processing of the engine that plays the effect, stopped.
class ProcessingHold {
public:
    // Throws std::runtime_error when the processing cannot be stopped.
    virtual void Stop() = 0;
    virtual void Resume() = 0;

protected:
    ~ProcessingHold() = default;
};

// What a transfer reads of the engine.
struct TransferContext {
    float sampleRate = 44100.0f;
    float tempo = 120.0f;
    // Null where no engine plays the effect.
    ProcessingHold* processing = nullptr;
    // The caller is the audio thread: nothing may lock or reallocate.
    bool onAudioThread = false;
    // The engine's hand-over to its audio thread; null where no engine plays.
    BAudioTaskQueue* tasks = nullptr;
};

// The setter of an effect kind: the class of the kind derives from it.
template <class Values>
class KindSetter {
public:
    virtual void ApplyTransfer(const Values& values) = 0;

protected:
    ~KindSetter() = default;
};

// The values of a kind whose setter takes the block's values as they are,
// with every non-finite value replaced by its parameter's default. The block
// gives the option bytes and words.
template <class Block>
struct PlainValues {
    const Block* block = nullptr;
    float values[Block::kValueCount] = {};
};

// A finite value as it is, anything else as `fallback`.
float Finite(float value, float fallback);
// Clamped to 0..1; NaN as 0.
float Unit(float value);

template <class Block>
PlainValues<Block> PlainValuesOf(const Block& block)
{
    PlainValues<Block> result;
    result.block = &block;
    for (int32_t i = 0; i < Block::kValueCount; ++i)
        result.values[i] = Finite(block.values[i], GetParameterDefault(Block::kParameterIds[i]));
    return result;
}

// ---- conversions -------------------------------------------------------

struct DYXValues {
    float morph = 0.0f;
    float dry = 0.0f;  // 1 - the block's dry, clamped
    int32_t mapId = 0;
    bool flag = false;
};
DYXValues DYXValuesOf(const BParFXDYX& block);

struct SaturationValues {
    int32_t mode = 0;
    float shape = 0.0f;  // -1..1
    bool driven = false;
    float drive = 0.0f;
    bool neutral = false;
};
// The instance resets itself when the mode differs from the one it had.
SaturationValues SaturationValuesOf(const BParFXShaper& block);

struct LoFiValues {
    bool bitReduction = false;
    float levels = 0.0f;
    float inverseLevels = 0.0f;
    bool rateReduction = false;
    float step = 1.0f;
    float noise = 0.0f;
    float bits = 1.0f;
    float rate = 1.0f;
    float noiseColour = 1.0f;
    // The hold period is a whole number of samples.
    bool wholePeriod = false;
};
LoFiValues LoFiValuesOf(const BParFXLoFi& block, float sampleRate);
// Samples per held value for a share of the rate: at least one, and no
// fewer values than 50 a second.
float LoFiHoldPeriod(float rateShare, float sampleRate, bool wholePeriod);

struct StereoValues {
    float spread = 0.5f;  // (s + 1) / 2
    float pan = 0.0f;
    bool option = false;
};
StereoValues StereoValuesOf(const BParFXStereoSpread& block);

struct DistortionValues {
    bool hasDrive = false;
    float drive = 0.0f;
    int32_t type = 0;
    // The damping filter's cutoff; resonance 0.
    bool hasDamping = false;
    float dampingCutoff = 1.0f;
};
DistortionValues DistortionValuesOf(const BParFXDistortion& block);

// The overdrive model's exponential: 2^(x / 60 - 20) for 0 <= x <= 2400,
// linearly interpolated in a table of 2401 entries; 0 below, 2^20 above.
double OverdriveExp(double x);
// Builds OverdriveExp's table: its first caller must not be the audio thread,
// so an overdrive calls this when it is made.
void PrepareOverdriveExp();

// BEffectGrindle::UpdateParameters: bits 1, 2, 4, 8, 16 select tone, drive,
// bass, bright and clean; 255 updates all.
struct GrindleValues {
    float tone = 0.0f, drive = 0.0f, bass = 0.0f, bright = 0.0f, clean = 0.0f;
    int32_t mask = 255;
};
GrindleValues GrindleValuesOf(const BParFXGrindle& block);
struct GrindleState {
    float tone = 0.0f;
    float drive = 0.0f;
    float bright = 130.0f;  // B = 40 d + 130
    float toneCoefficient = 0.0f;
    float midCoefficient = 0.0f;
    float bassCoefficient = 0.0f;
    float driveGain = 0.0f;
    float cleanLevel = 0.0f;
    bool stagesChanged = false;
};
// `scale` is the instance's frequency scale.
void UpdateGrindle(GrindleState& state, const GrindleValues& values, float scale);

// The surround panner's values; the layouts are read off the block.
struct SurroundPannerValues {
    const BParFXSurroundPanner* block = nullptr;
    float lfeGain = 1.0f;  // 2^(LFE volume / 6)
    float size = 1.1f;     // 1.1 - size
    float divergence = 0.0f;
    float offsetX = 0.0f, offsetY = 0.0f, offsetDistance = 0.0f, offsetAzimuth = 0.0f;
    float crossover = 250.0f;  // Hz of the LFE low-pass
    bool speakerDelays = false;
    bool airFilter = true;
    bool doppler = false;
    float delayScale = 0.5f, airAmount = 0.5f, dopplerScale = 0.5f;
    int32_t law = 1;  // 0 power law, 1 cosine window, 2 exponential
    float sampleRate = 44100.0f;
    // A layout change may rebuild (and reallocate) the speaker gains.
    bool mayRebuild = true;
};
SurroundPannerValues SurroundPannerValuesOf(const BParFXSurroundPanner& block, float sampleRate);
// S(0.5 - t) / S(0.5 + t), t = (2 / rate) f (pi / 2) 0.9987809049669, S the
// seventh-order sine series: the frequency shift of a section prototyped at
// one radian. The panner's air filter uses it too.
double LfeCrossoverCoefficient(double frequency, double sampleRate);

// The panner class answers whether a transfer changes what its structures
// are built for (channel counts of either layout, the delay or Doppler switch).
class SurroundPannerSetter : public KindSetter<SurroundPannerValues> {
public:
    virtual bool ChangesLayout(const SurroundPannerValues& values) const = 0;

protected:
    ~SurroundPannerSetter() = default;
};

// The convolution's block with what a rebuild of its response needs: the
// rate, and the hand-over of the new response to the audio thread.
struct ConvolutionValues {
    const BParFXIRC* block = nullptr;
    float sampleRate = 44100.0f;
    BAudioTaskQueue* tasks = nullptr;
    // A rebuild reads a file: on the audio thread it waits for the next call.
    bool onAudioThread = false;
};

// Rate of a tempo-synced modulation effect and the note index of its sync.
struct TempoSyncRate {
    float rate = 0.0f;
    int32_t noteIndex = 0;
    float tempo = 120.0f;
};

// The option flag of the limiters that follows what the core reports.
struct CoreOptionFlag {
    bool on = false;
};

// The feedback compressor's macro: in macro mode its setter takes the macro value.
class MacroSetter {
public:
    virtual bool InMacroMode() const = 0;
    virtual void SetMacro(float value) = 0;

protected:
    ~MacroSetter() = default;
};

// Torquon option words: 0 -> 1, 1 -> 0.5, 2 -> 0, anything else -> -1.
float TorquonOptionValue(int32_t word);
// The core parameter number of a Torquon transfer index (0..12); -1 for any other.
int32_t TorquonCoreParameter(int32_t index);
// The Spirale notch count n as its index value.
float SpiraleNotchValue(int32_t notches);
// Zephlan's pitch step v as its index value.
float ZephlanStepValue(int32_t step);

// The sweep's rate of the modulation effects is in Hz, the tempo-synced
// value resolved: the effect works out its step for the rate it runs at;
// `speed` resolves a synced one again when the host tempo moves.
struct LegacyPhaserValues {
    float depth = 0.0f;
    float speedHz = 0.0f;
    BSyncedSpeed speed;
    float phase = 0.0f;
    float feedback = 0.0f;
};
LegacyPhaserValues LegacyPhaserValuesOf(const BParFXPhaser& block, float sampleRate, float tempo);

struct LegacyFlangerValues {
    int32_t delayFrames = 0;
    float depthFrames = 0.0f;
    float speedHz = 0.0f;
    BSyncedSpeed speed;
    float feedback = 0.0f;
    float phase = 0.0f;
};
LegacyFlangerValues LegacyFlangerValuesOf(const BParFXFlanger& block, float sampleRate, float tempo);

struct LegacyChorusValues {
    int32_t delayFrames = 0;
    float depthFrames = 0.0f;
    float speedHz = 0.0f;
    BSyncedSpeed speed;
    float phase = 0.0f;
};
LegacyChorusValues LegacyChorusValuesOf(const BParFXChorus& block, float sampleRate, float tempo);

struct LegacyReverbValues {
    static constexpr int32_t kRingFrames = 8192;
    float fixed = 0.5f;
    float predelayMs = 0.0f;
    float feedback = 0.0f;
    float stereo = 0.0f;
    float colour = 0.0f;
    // Read position behind the write position, within the ring.
    int32_t predelayFrames = 0;
    float dampingCutoff = 1.0f;  // resonance 0
};
LegacyReverbValues LegacyReverbValuesOf(const BParFXReverb& block, float sampleRate);

struct LegacyDelayValues {
    static constexpr int32_t kMaxFrames = 262144;
    int32_t delayFrames = 0;
    // The time in ms, resolved again when the host tempo moves.
    BSyncedNoteValue<BNoteValueTime> time;
    float damping = 0.0f;
    float feedback = 0.0f;
    float pan = 0.0f;
};
LegacyDelayValues LegacyDelayValuesOf(const BParFXDelay& block, float sampleRate, float tempo);

// One indexed core parameter of a row.
struct CoreValue {
    int32_t index;
    float value;
};
// The indexed values of the core kinds, in the order they are sent; the count.
inline constexpr int32_t kMaxCoreValues = 16;
int32_t CoreValuesOf(const BParFX& block, float tempo, CoreValue (&out)[kMaxCoreValues]);

// ---- the rows ----------------------------------------------------------

// The whole transfer of a block to its instance: the common step and the
// row of the block's type; types 35, 36 and outside 2..46 take nothing.
void ApplyEffectBlock(const BParFX& block, const TransferContext& context, BEffectBase& effect);

} // namespace effect_transfer
