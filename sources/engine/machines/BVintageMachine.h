#pragma once
// The vintage sampler emulations: they read the sample at integer position
// plus fraction up to a last frame, and their objects are 16-byte aligned
// for their vector filters.

#include "engine/machines/VintageConverterParts.h"
#include "engine/units/BMachineBase.h"

#include <cstdint>

class alignas(16) BVintageMachine : public BMachineBase {
public:
    // Pitch factors the converter clock takes: one octave down to seven
    // semitones up; the rest is left to the sample reader.
    static constexpr float kLowestClockFactor = 0.5f;
    static constexpr float kHighestClockFactor = 1.4983099699020386f;

    // The clock's share of pitch factor `pitch`, clamped to the range above
    // and exactly 1 within 0.0001 of it (a NaN gives the lowest).
    static float ClockFactor(float pitch);

    bool IsReady() const override { return true; }
    // End flag cleared, filter reset requested, position from the start.
    void StartNote(double start) override;
    double GetPosition() const override { return static_cast<double>(position) + positionFraction; }
    bool IsAtEnd() const override { return atEnd != 0; }
    void SetPosition(double value) override;
    virtual void SetEndPosition(int32_t lastFrame) { endPosition = lastFrame; }

    // `frames` output frames into outputs[c][offset ..] through the
    // converter model; on return `frames` holds the frames at the end of
    // the call left silent because the sample ended (0 otherwise).
    void RenderUnity(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames, int32_t offset);
    void RenderAtRatio(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio, int32_t& frames,
                       int32_t offset);
    virtual void Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch, float ratio,
                        int32_t& frames, int32_t offset) = 0;

    int32_t position = 0;
    // Kept to the readers' 2^-32 steps: a coarser fraction would move the
    // voice by its rounding at every call.
    double positionFraction = 0.0;
    int32_t endPosition = 0;
    uint8_t atEnd = 0;
    uint8_t filterResetRequested = 0;
    // Oversampled frames owed to the next output frame.
    float oversampledCarry = 0.0f;

protected:
    BVintageMachine();
    BVintageMachine(const BVintageMachine&) = default;
};

class BSP1200 : public BVintageMachine {
public:
    static constexpr int32_t kFirstFilterSetting = 1;
    static constexpr int32_t kLastFilterSetting = 5;
    // Oversampled clock; the native one is a quarter of it.
    static constexpr float kOversampledClock = 104000.0f;
    static constexpr float kRateFactor = 9.615384e-06f;
    static constexpr float kPitchScale = 1.0f;

    BSP1200() = default;
    BMachineBase* CloneInto(void* memory) const override;
    void Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch, float ratio,
                int32_t& frames, int32_t offset) override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;
    // 1 "No Filter" to 5 "Filter High"; other values are clamped.
    void SetFilterSetting(int32_t setting);

    // The shared frame's steps (VintageConverterParts.h).
    void PrepareCall();
    void ResetConverter();
    void InputFilter(int32_t channel, float* data, int32_t count);
    void RunFrame(const vintage::FrameInputs& in, int32_t consumed, int32_t taken, float* const* outputs,
                  int32_t index);

    int32_t filterSetting = kFirstFilterSetting;
    // The output filter in use (2 .. 5): a setting of 1 keeps the last one.
    int32_t outputFilterTable = kLastFilterSetting;

    vintage::Ring oversampledRing;
    vintage::Ring nativeRing;
    vintage::Ring outputRing;
    // Native samples owed to the fixed clock, in native periods.
    float nativePosition = 0.0f;
    // Fixed 26 kHz samples owed.
    float clockPosition = 0.0f;
    // Oversampled frames short of a group of 4.
    int32_t pendingFrames = 0;
    vintage::SP1200Input input[vintage::kChannels];
    vintage::SP1200Reconstruction reconstruction[vintage::kChannels];
    vintage::SP1200Output output[vintage::kChannels];

protected:
    BSP1200(const BSP1200&) = default;
};

class BMPC60 : public BVintageMachine {
public:
    // Oversampled clock; the native one is half of it.
    static constexpr float kOversampledClock = 88200.0f;
    static constexpr float kRateFactor = 2.2675737e-05f;
    static constexpr float kPitchScale = 0.5f;

    BMPC60() = default;
    BMachineBase* CloneInto(void* memory) const override;
    void Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch, float ratio,
                int32_t& frames, int32_t offset) override;

    // The shared frame's steps (VintageConverterParts.h).
    void PrepareCall() {}
    void ResetConverter();
    void InputFilter(int32_t channel, float* data, int32_t count);
    void RunFrame(const vintage::FrameInputs& in, int32_t consumed, int32_t taken, float* const* outputs,
                  int32_t index);

    vintage::Ring oversampledRing;
    vintage::Ring nativeRing;
    // Native samples owed at 44.1 kHz.
    float nativeCarry = 0.0f;
    vintage::MPC60Input input[vintage::kChannels];
    vintage::MPC60Reconstruction reconstruction[vintage::kChannels];

protected:
    BMPC60(const BMPC60&) = default;
};
