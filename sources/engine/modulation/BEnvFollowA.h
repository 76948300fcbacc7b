#pragma once
// The envelope follower: turns the level of the voice's own audio into a
// control signal. The voice render feeds it each block's audio (Analyze) and
// then asks for that block's control values (Render).

#include "engine/modulation/BContModTargets.h"
#include "engine/units/BContMod.h"

#include <cstdint>

class BEnvFollowA : public BContMod {
public:
    static constexpr int32_t kTicks = 32;
    static constexpr int32_t kHistoryFrames = kTicks * 32;

    BEnvFollowA();
    ~BEnvFollowA() override = default;

    // Takes the base state, then the coefficients and the input gain.
    void CopyState(const BSoundObj& other) override;
    // The newest `count` stored ticks: after Analyze, the ticks of the block
    // just analysed (the voice render asks for that block's fresh ticks).
    void Render(float* output, int32_t count) override;
    void SetPhase(const BModPhase& phase) override { output = static_cast<float>(phase.value); }
    void GetPhase(BModPhase& phase) override { phase.value = output; }
    void ClearRetrigger(int32_t offset) override;
    void NoteOff(int32_t) override {}
    // A follower never keeps a voice alive.
    bool IsFinished() const override { return true; }
    void CopyPhaseState(const BContMod& other) override;

    // Runs the follower over one block of the voice's audio (first channel).
    // The stored ticks follow the voice's control periods as blockPadding
    // gives them for this block; any frame count is safe, only the last 1024
    // frames' ticks are kept. Audio thread; allocates nothing.
    void Analyze(const float* audio, int32_t frames);

    float inputGain = 1.0f;
    float peak = 0.0f;
    float output = 0.0f;
    float attackCoefficient = 1.0f;
    float decayCoefficient = 1.0f;
    float adaptionBase = 1.0f;
    float lastInput = 0.0f;
    float comparison = 0.0f;
    float outputTicks[kTicks] = {};
};

template <int N>
class BEnvFollowAWithTargets final : public BContModTargets<BEnvFollowA, N> {};

// Whether every assigned target of `module` is read after the voice's source
// has played (volume, pan, effect parameters): only then can the values of a
// block come from that block's audio. Others read the follower before the
// source and get the previous block's values.
bool ReadsTargetsAfterSource(BContMod& module);
