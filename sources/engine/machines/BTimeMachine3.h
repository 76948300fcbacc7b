#pragma once
// The duvu duzavud evu: stretches and pitch-shifts the sample through a
// time-stretch kit instance that the voice's copy claims from its program's
// pool when the voice starts and gives back when it ends.

#include "engine/units/BMachineBase.h"

#include <cstdint>

class BTM3ElastiqueBaseWrapper;
class TM3ResourceManager;
struct BVoice;
struct TM3VoiceData;

class BTimeMachine3 : public BMachineBase {
public:
    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kEfficientKit = 0;
    static constexpr int32_t kProKit = 1;
    static constexpr int32_t kInputFramesAfterReset = 10000;
    static constexpr float kNoManagerRate = 44100.0f;

    BTimeMachine3();
    BMachineBase* CloneInto(void* memory) const override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;
    // Speeds below 0.01 (and NaN) are taken as 0.01.
    void SetSpeed(double value) override;
    bool UsesVoiceDataPool() const override { return true; }
    bool IsReady() const override { return hasVoiceData != 0; }
    void StartNote(double start) override;
    double GetPosition() const override;
    // Where in the sample the next frame heard stands: the kit's input
    // position less what the kit and the FIFO still hold.
    double GetHeardPosition();
    bool IsAtEnd() const override { return atEnd != 0; }
    void SetPosition(double value) override;

    // Claims a free entry of the kit kind from the pool of the voice's
    // program; without one the machine stays not ready. No lock: any
    // processing thread.
    void AcquireVoiceData(BVoice& voice) override;
    // Gives the entry back; a second call does nothing.
    void ReleaseVoiceData() override;
    // A voice's new copy of its machine takes over the entry and the running
    // kit state of the copy it replaces, which then holds nothing.
    void TakeVoiceDataFrom(BMachineBase& other) override;
    // The rate of the pool's kit instances; 44100 without a pool.
    float GetKitSampleRate() const;
    void SetKitKind(int32_t kind) { kitKind = kind; }
    // 8 at 0, 512 at 1.
    void SetEnvelopeOrder(float value);
    void SetFormantShift(float value) { formantShift = value; }
    void SetFormantFollowsPitch(uint8_t on) { formantFollowsPitch = on; }

    // One block: the kit's output for `frames` output frames into
    // outputs[c][offset ..], at the pitch factor (times the first per-frame
    // pitch factor when given). `frames` comes back 0: what the kit could not
    // give in time, and the part after the end, is written as silence. Audio
    // thread; the voice render calls SetInputPointers first.
    void Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch, float factor,
                int32_t& frames, int32_t offset);
    // Points the input channels at the pool's scratch of the render thread.
    void SetInputPointers(int32_t threadIndex);

    // The steps of Render, public for the voice render's tests.
    // Speed exponent := the modulation value at `index`, within +-1.5.
    void ReadSpeedModulation(int32_t index);
    // Fills the input channels from the sample, following the voice's loop;
    // `frames` comes back as the frames it could not deliver (true when 0).
    bool FeedInput(BVoice& voice, BRenderThreadArea& area, int32_t& frames);
    // Hands stretch (corrected by a drift beyond 10 frames when asked) and
    // pitch to the kit, then the formant settings.
    void ApplyStretchParameters(bool correctDrift);
    // The note's first kit block (mode 0 primed with the kit's lead-in, mode 1
    // plain); the frames the kit produced into the output FIFO.
    int32_t PrimeStretcher(BRenderThreadArea& area, BVoice& voice, int32_t mode);
    // One input block to the kit; false when the kit refused it.
    bool ProcessStretcherBlock(BRenderThreadArea& area, BVoice& voice);

    TM3ResourceManager* resourceManager = nullptr;
    TM3VoiceData* voiceEntry = nullptr;
    float* outputChannels[kMaxChannels] = {};
    int32_t outputWriteIndex = 0;
    int32_t outputReadIndex = 0;
    int32_t outputLength = 0;
    int32_t outputChannelsUsed = 2;
    int32_t position = 0;
    float positionFraction = -0.0f;
    int32_t primingOffset = 0;
    BTM3ElastiqueBaseWrapper* kit = nullptr;
    float* inputChannels[kMaxChannels] = {};
    int32_t started = 0;
    uint8_t atEnd = 0;
    uint8_t hasVoiceData = 0;
    double startPosition = 0.0;
    int32_t pendingSteps = 0;
    uint8_t inputExhausted = 0;
    int32_t inputFramesLeft = kInputFramesAfterReset;
    int32_t renderBlock = 1024;
    int32_t channelCount = 2;
    int32_t kitKind = kEfficientKit;
    float stretchFactor = 0.0f;
    float pitchFactor = 0.0f;
    float drift = 0.0f;
    int32_t blockFrames = 0;
    float stretchError = 0.0f;
    uint8_t formantFollowsPitch = 1;
    int32_t envelopeOrder = 128;
    float formantShift = 0.0f;

protected:
    // A clone holds no pool entry of its own until it claims one.
    BTimeMachine3(const BTimeMachine3& other);

private:
    void ForgetEntry();
    // The input channels the kit reads: none above the sample's channels, so
    // that another voice's scratch never reaches the kit.
    void GetKitInput(const float* (&input)[kMaxChannels]) const;
    // The frames the sample input could not give become silence at the end
    // of the block; past the allowed padding the input counts as exhausted.
    void PadMissingInput(int32_t fed, int32_t missing);
    float GetEffectiveSpeed();
};
