#pragma once
// The flexible breakpoint envelope: up to 32 segments, each moving the output
// from where it is to its stage's level over the stage's time along an
// exponential curve (x' = h x + increment per tick), with a sustain stage at
// which it holds or loops while the key is held. pow and log run once per
// segment; a tick costs one multiply-add and one decrement.

#include "engine/modulation/BContModTargets.h"
#include "engine/modulation/BEnvelopeBase.h"

#include <cstdint>

class BEnvelopeZQ3 : public BEnvelopeBase {
public:
    static constexpr int32_t kStageCount = 32;
    // Stages whose level and time other modulators can drive.
    static constexpr int32_t kInputStages = 8;
    // Their modulation target ids: levels 1..8, times 1..8.
    static constexpr int32_t kFirstLevelTarget = 186;
    static constexpr int32_t kFirstTimeTarget = 196;
    // The position record keeps the remaining ticks in 26 bits, so no
    // segment is longer (about 13.5 hours at 1378 ticks per second).
    static constexpr int32_t kMaxSegmentTicks = (1 << 26) - 1;
    // Ticks the finished envelope holds before it looks again.
    static constexpr int32_t kDoneHoldTicks = 65535;
    // Stored levels never reach 0 (exponential segments stay defined) and
    // never exceed this, so a segment's arithmetic stays finite.
    static constexpr float kMinLevel = 1e-12f;
    static constexpr float kMaxLevel = 1000.0f;
    enum Part : int32_t { kLevelPart = 1, kTimePart = 2, kCurvePart = 4, kAllParts = 7 };

    struct Stage {
        float time = 0.001f;  // seconds
        float level = kMinLevel;
        float curve = 1.0f;  // the segment's exponential base; 1 is a straight line
    };

    BEnvelopeZQ3();
    ~BEnvelopeZQ3() override = default;

    // Stores the control rate and clears no hold.
    void SetValue(float controlRate) override;
    // Also takes the other envelope's stages and indices, except the levels
    // and times this one took from its own inputs at its last restart; the
    // running segment stays.
    void CopyState(const BSoundObj& other) override;
    void Render(float* output, int32_t count) override;
    // value, then words: [0] next in bits 26..30 (bit 31: past the table),
    // remaining in bits 0..25; [1] multiplier bits; [2] increment bits.
    void SetPhase(const BModPhase& phase) override;
    void GetPhase(BModPhase& phase) override;
    // Starts from the last stage's level, where the envelope ends.
    void ClearRetrigger(int32_t offset) override;
    // `tickOffset` ticks into the next render the current segment takes one
    // more tick, then the stage after the sustain stage begins from the
    // value reached: the release falls on the same tick whatever the host's
    // buffer length.
    void NoteOff(int32_t tickOffset) override;
    void CopyPhaseState(const BContMod& other) override;
    void SetOneShot(int32_t on) override { noHold = on != 0 ? 1 : 0; }

    // `parts`: kLevelPart, kTimePart, kCurvePart. An index outside the table
    // changes nothing.
    void SetStage(int32_t index, float level, float timeMs, float curve, int32_t parts);
    // Indices from a parameter block: the last index is kept inside the
    // table and the others where next-stage arithmetic cannot leave it, so a
    // damaged file reads and writes nothing outside.
    void SetIndices(int32_t loopStart, int32_t sustain, int32_t last);
    // Reads element `sampleIndex` of the wired inputs into the first eight
    // stages; times scale the group envelope's, so restarts do not compound.
    // False when no input is wired.
    bool ApplyModulation(int32_t sampleIndex);
    // Starts the segment toward stage `next`.
    void BeginSegment();
    // The note's end reached: one more tick of the current segment, then
    // the stage after the sustain stage.
    void Release();

    // What a level target (186..193) of `master` starts from before
    // modulation: the stage's level; 0 for other ids and modulators.
    static float LevelTargetBase(const BContMod* master, int32_t targetId);

    static float LevelFrom(float level);
    // The exponential base of a curve parameter (0 or NaN: straight).
    static float CurveBaseFrom(float parameter);
    static float SecondsFromMs(float ms);

    const float* levelInputs[kInputStages] = {};
    const float* timeInputs[kInputStages] = {};
    Stage stages[kStageCount];
    uint8_t done = 0;
    int32_t sustainIndex = 0;
    int32_t loopStartIndex = -1;
    int32_t lastIndex = 0;
    float value = 0.0f;
    int32_t remaining = 0;
    float carry = 0.0f;
    int32_t next = -1;
    float multiplier = 1.0f;
    float increment = 0.0f;
    // Ticks until a requested release is taken; -1 when none is waiting.
    int32_t releaseCountdown = -1;
    uint8_t hasInputs = 0;
    uint8_t noHold = 0;
    // Bit per stage whose level (or time) came from an input.
    uint8_t modulatedLevels = 0;
    uint8_t modulatedTimes = 0;
};

template <int N>
class BEnvelopeZQ3WithTargets final : public BContModTargets<BEnvelopeZQ3, N> {};
