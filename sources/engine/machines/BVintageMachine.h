#pragma once
// The vintage sampler emulations: they read the sample at integer position
// plus fraction up to a last frame, and their objects are 16-byte aligned
// for their vector filters.

#include "engine/machines/BMachineBase.h"

#include <cstdint>

class alignas(16) BVintageMachine : public BMachineBase {
public:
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
    float positionFraction = 0.0f;
    int32_t endPosition = 0;
    uint8_t atEnd = 0;
    uint8_t filterResetRequested = 0;

protected:
    BVintageMachine();
    BVintageMachine(const BVintageMachine&) = default;
};

class BSP1200 : public BVintageMachine {
public:
    static constexpr int32_t kFirstFilterSetting = 1;
    static constexpr int32_t kLastFilterSetting = 5;

    BSP1200() = default;
    BMachineBase* CloneInto(void* memory) const override;
    void Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch, float ratio,
                int32_t& frames, int32_t offset) override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;
    // 1 "No Filter" to 5 "Filter High"; other values are clamped.
    void SetFilterSetting(int32_t setting);

    int32_t filterSetting = kFirstFilterSetting;

protected:
    BSP1200(const BSP1200&) = default;
};

class BMPC60 : public BVintageMachine {
public:
    BMPC60() = default;
    BMachineBase* CloneInto(void* memory) const override;
    void Render(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch, float ratio,
                int32_t& frames, int32_t offset) override;

protected:
    BMPC60(const BMPC60&) = default;
};
