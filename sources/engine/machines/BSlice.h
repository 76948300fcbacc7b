#pragma once
// The beat machine: plays a zone's slices each on its own time slot at the
// machine's speed, ending each with a release ramp while the next slice's
// lead-in (the pre-roll) fades in underneath. Loops repeat ranges of slices.

#include "engine/renderdata/BSampleReaders.h"
#include "engine/units/BMachineBase.h"

#include <cstdint>

class BLoop;

class BSlice : public BMachineBase {
public:
    static constexpr int32_t kLoops = 8;
    static constexpr int32_t kEndless = 2147483647;
    // A ramp gain that marks "no ramp running".
    static constexpr float kNoRamp = -1000000.0f;
    // Speeds below this (0, negative, NaN) play as this: the slot length is
    // the material divided by the speed.
    static constexpr float kMinSpeed = 0.01f;

    // A loop over slices: the first slice index and the number of slices,
    // its passes (0 endless) and its mode (active above 2, 4 until release).
    struct SliceLoop {
        int32_t start = 0;
        int32_t length = 0;
        int32_t count = 0;
        int32_t mode = 0;
    };

    // Everything a render carries from block to block.
    struct Playback {
        uint8_t preparePending = 0;
        int32_t slice = 0;
        int32_t framesLeft = 0;  // output frames of the current slot
        BResamplePosition read;
        float releaseGain = kNoRamp;
        BResamplePosition preroll;
        int32_t prerollEnd = 0;  // source frame the pre-roll stops at
        uint8_t prerollTakenOver = 0;
        float prerollGain = kNoRamp;
        int32_t loopIndex = 0;
        int32_t passesLeft = -1;
        int32_t onlySlice = -1;  // one slice and no loops, or -1
    };

    BSlice();
    BMachineBase* CloneInto(void* memory) const override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;

    // Voice start, audio thread: the zone's slice table and its 8 loops
    // (frames; null for none) become the slices and the loops over slice
    // indices this copy plays. The zone outlives the voice.
    void BindSlices(const SliceTable* table, const BLoop* zoneLoops);
    // The slices restart with every note; the start position is not used.
    void StartNote(double) override;
    // An until-release loop ends after the pass in progress.
    void ReleaseNote() override;
    // After StartNote: the note plays this one slice for one slot and ends,
    // as the notes of an internally triggered slice sequence do. A slice
    // the table does not have plays nothing.
    void PlayOnlySlice(int32_t slice);

    // One block into outputs[0 ..]: the block is filled, after the last
    // slice with silence, and `frames` comes back 0. Audio thread; nothing
    // allocates. The pre-roll is read into the area's scratch.
    void RenderDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames);
    void RenderResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio, int32_t& frames);
    void RenderModulated(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch, float ratio,
                         int32_t& frames);

    // Sets up the current slice: its slot length and where it reads from.
    void PrepareSlice();
    // Advances to the next slice, following the loops; false when none is left.
    bool NextSlice();
    // From the loop index on, the first active loop takes its passes.
    void SelectActiveLoop();
    int32_t GetSliceLength() const { return GetSliceLength(play.slice); }
    int32_t GetSliceLength(int32_t slice) const;
    // Source length of the slice before the next one in the sample: what
    // the next slice's pre-roll can take.
    int32_t GetPrecedingLength();
    double GetInverseSpeed();

    // Where the voice is: the read position of the current slice.
    int32_t GetReadFrame() const { return play.read.index; }
    float GetReadFraction() const { return play.read.Fraction(); }

    // Milliseconds to frames at `engineRate`, rounded half up.
    static int32_t MillisecondsToFrames(float milliseconds, float engineRate);

    int32_t attackFrames = 32;
    int32_t releaseFrames = 600;
    SliceLoop loops[kLoops];
    Playback play;

protected:
    BSlice(const BSlice&) = default;

private:
    enum class ReadKind { Direct, Resampled };
    void Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs, ReadKind kind, const float* pitch,
                float ratio, int32_t& frames);
    float EffectiveSpeed();
    // The next slice's index without moving; false when there is none.
    bool PeekNextSlice(int32_t& next);
    // Gives up the current loop after a pass that had no material.
    void LeaveLoop();
};
