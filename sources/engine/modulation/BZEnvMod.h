#pragma once
// The zone envelope: plays the envelope a zone draws over its sample (its
// points, loop and release point) along the voice's play position, one value
// per 32 samples. The points belong to the zone and every voice of the zone
// reads them; editing raises their change count, and each voice's modulator
// picks the change up at its next render, finding its segment again.

#include "engine/modulation/BContModTargets.h"
#include "engine/units/BContMod.h"

#include <cstdint>

class BZoneLevelEnv;

class BZEnvMod : public BContMod {
public:
    static constexpr int32_t kSamplesPerValue = 32;

    BZEnvMod();
    ~BZEnvMod() override = default;

    // Advances `renderLength` samples (the count is the room in `output`) and
    // writes one value per 32 samples; without a valid segment nothing is
    // written.
    void Render(float* output, int32_t count) override;
    void SetPhase(const BModPhase& phase) override {}
    void GetPhase(BModPhase& phase) override {}
    // True only without data or segment: while a voice plays, the position
    // follows it even where the value holds, for edits made meanwhile.
    bool IsOutputConstant() const override;
    // The current point and the next one hold (nearly) the same value.
    bool IsOutputConstantHeld() const override;
    // The current point's value, 0 without one.
    float GetConstantOutput() const override;
    // Note start: plays from sample offset `offset` (counted back from the
    // reverse length when one is set), from the points as they are now.
    void ClearRetrigger(int32_t offset) override;
    // Note end: jumps to the release point when there is one, at the
    // control tick `offset` of the next render.
    void NoteOff(int32_t offset) override;
    // Released, not looping, and every point from here on lies at the bottom.
    bool IsFinished() const override;
    // Whether a release ever makes IsFinished true: not looping, and the last
    // point at the bottom. One that never finishes leaves the voice's end to
    // the release fade.
    bool CanFinish() const;
    void CopyPhaseState(const BContMod& other) override {}
    // A positive length makes positions count backwards from it, and the
    // play position then moves down the envelope.
    virtual void SetReverseLength(int32_t length) { reverseLength = length; }
    // Binding name of the same setting: the played region's length for a
    // voice playing backwards, else 0.
    void SetReverseOffset(int32_t offset) { SetReverseLength(offset); }
    // Whether the envelope moves with the voice's playback speed (the data's
    // first flag); one that does not advances one position per frame.
    bool FollowsSpeed() const { return GetEnvelopeFlag(); }

    // Plays from `offset` (as ClearRetrigger counts it), in the segment of
    // the points as they are now.
    void SetPosition(int32_t offset);
    // The point whose range holds `position`: the current one when it still
    // does, else the first found after it, then before it; 0 when none does.
    int32_t FindSegment(int32_t position) const;
    bool IsInSegment(int32_t index, int32_t position) const;
    void UpdateSegment();
    // The envelope data's first flag; false without data.
    bool GetEnvelopeFlag() const;

    // e^z by the table-free approximation the envelope's curves are drawn with.
    static float FastExp(float z);

    const float* rateBuffer = nullptr;  // per 32-sample period, a factor on playRate
    int32_t segment = 0;                // current point, -1 = none
    bool released = false;
    bool segmentChanged = false;
    float curveBase = 0.0f;  // e^|16 x curve| of the current point
    int32_t renderLength = 0;
    int32_t position = 0;
    float fraction = 0.0f;
    float playRate = 0.0f;  // position advance per sample
    int32_t reverseLength = 0;
    BZoneLevelEnv* envelope = nullptr;
    // The envelope's change count when this voice last found its segment.
    uint32_t takenChange = 0;
    int32_t countdown = 0;  // samples left until the next output value
    int32_t releaseCountdown = -1;  // values until the release's jump; -1 none

private:
    bool HasValidSegment() const;
    void JumpToReleasePoint();
    void ComputeCurveBase();
    void TakeChange();
    float ValueAt(double place) const;
};

template <int N>
class BZEnvModWithTargets final : public BContModTargets<BZEnvMod, N> {};
