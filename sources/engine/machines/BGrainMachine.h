#pragma once
// The grain machines: time machine, time machine 2 and tone machine read the
// sample in overlapping grains and share the playback position.

#include "engine/units/BMachineBase.h"

#include <cstdint>

class BGrainMachine : public BMachineBase {
public:
    void StartNote(double start) override { Start(start); }
    double GetPosition() const override { return playbackPosition; }

    // One block into outputs[0 .. channels - 1] from frame 0 on: read ratio
    // exactly 1, a constant ratio, or the ratio times one pitch factor per
    // output frame. `frames` is lowered by the frames produced. `area` is
    // the calling thread's render area (its scratch, nothing else kept).
    virtual void RenderDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames) = 0;
    virtual void RenderResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio,
                                 int32_t& frames) = 0;
    virtual void RenderModulated(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch,
                                 float ratio, int32_t& frames) = 0;

    // Primes the playback at `position` (sample frames): no loop, the end at
    // the table's length, no grain yet, so the first render asks for one.
    void Start(double position);
    // The segment of the marker table under `position`: the nearest boundary,
    // or with floorOnly the segment that holds it (a position on a marker
    // belongs to the segment ending there). Searches from `hint`.
    int32_t FindMarker(int32_t position, int32_t hint, bool floorOnly) const;
    // Frames of segment `index`, cut at the end position.
    int32_t GetSegmentLength(int32_t index) const;
    // Speed setting x pitch ratio x 4^speedExponent; 0 for NaN or below 0,
    // so the time position can neither run backwards nor become NaN.
    float GetSpeed();
    // The speed exponent for the segment starting `offset` frames into the
    // call: the modulation value there, within -1.5 .. 1.5, else 0.
    void TakeSpeedExponent(int32_t offset);

    // The marker table as the schedulers read it: 0 without a table.
    int32_t TableLength() const;
    int32_t TableCount() const;
    int32_t MarkerPosition(int32_t index) const;
    float MarkerStrength(int32_t index) const;
    bool HasSegments() const { return TableCount() >= 2; }

    // Time position on the sample's own time axis, in frames.
    double playbackPosition = 0.0;
    // Playback state: the current segment, and per grain stream (the time
    // machines use stream 0, the tone machine both) the current grain and the
    // fading one under it. Frames left count source frames. Fractions and
    // frames left are kept exact (in double) so that a block split cannot
    // move a grain's end.
    int32_t marker = 0;
    uint8_t firstGrain = 0;
    uint8_t crossfadeActive = 0;
    int32_t grainPosition[2] = {};
    double grainFraction[2] = {};
    int32_t fadingPosition[2] = {};
    double fadingFraction[2] = {};
    double grainFramesLeft[2] = {};
    double fadeFramesLeft[2] = {};
    float fadeGain[2] = {};
    float fadeStep[2] = {};

protected:
    BGrainMachine() = default;
    BGrainMachine(const BGrainMachine&) = default;

    // The current grain of `stream` becomes the fading one.
    void FadeCurrentGrain(int32_t stream);
    // Moves the time position back to the loop start once it reached the
    // loop end.
    void FollowLoop();
    // Cuts the grain and the fading grain of stream 0 at the table's end.
    void LimitGrainsToTable();
};

// Frames from a position in double, safe for any value (NaN gives 0).
int32_t GrainFrameOf(double position);

// Fade factor of the grain cross-fades from the smoothness setting.
float GrainFadeFactor(float smoothness);

// The ends of the time machine's logarithmic grain-size scale, ln 0.3 ms and
// ln(100 / 0.3), of single-precision values; set by a global initialiser.
void InitGrainLengthScale();
extern double gGrainLengthLogMin;
extern double gGrainLengthLogRange;

class BTimeMachine : public BGrainMachine {
public:
    BTimeMachine() = default;
    BMachineBase* CloneInto(void* memory) const override;
    void RenderDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames) override;
    void RenderResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio,
                         int32_t& frames) override;
    void RenderModulated(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch,
                         float ratio, int32_t& frames) override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;

    // The setting limited to 0.3 .. 100 ms, in frames, at least 16; resets
    // the grain-size modulation cache.
    void SetGrainLength(float milliseconds);
    // Schedules the next grain from the time position, `modulation` moving
    // the grain length on the logarithmic scale. False when playback ended.
    bool NextGrain(float modulation);

    // Grain-size modulation, one value per 32 frames; null when none.
    const float* grainSizeModulation = nullptr;
    float fadeFactor = 0.0f;
    int32_t grainLength = 0;  // frames, at least 16 once set
    uint8_t hiQuality = 0;
    uint8_t fadeFollowsPitch = 0;
    // The modulation value last used and the grain length it gave.
    float lastGrainSizeModulation = 0.0f;
    int32_t modulatedGrainLength = 0;

protected:
    BTimeMachine(const BTimeMachine&) = default;
};

class BTimeMachine2 : public BGrainMachine {
public:
    BTimeMachine2() = default;
    BMachineBase* CloneInto(void* memory) const override;
    void RenderDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames) override;
    void RenderResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio,
                         int32_t& frames) override;
    void RenderModulated(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch,
                         float ratio, int32_t& frames) override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;
    // Speeds below 0.01 (and NaN) are taken as 0.01.
    void SetSpeed(double value) override;
    void StartNote(double start) override;

    // Schedules the next grain, a segment or a transient, from the time
    // position. False when playback ended.
    bool NextGrain();
    // Transient copy is on and the segment's strength reaches the threshold.
    bool IsTransient(int32_t index) const;
    // A transient's grain: up to the transient size, or to the next
    // transient inside it; any other segment's own length.
    int32_t GetTransientGrainLength(int32_t index) const;

    int32_t transientSize = 1000;  // frames
    float transientThreshold = 0.7f;
    uint8_t transientCopy = 1;
    // The current grain starts at a transient.
    uint8_t transientGrain = 0;

protected:
    BTimeMachine2(const BTimeMachine2&) = default;
};
