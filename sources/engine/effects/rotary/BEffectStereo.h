#pragma once
// The stereo modeller (effect type 10): widens, narrows or pans a stereo
// signal, or makes a pseudo-stereo signal by delaying the second side by up
// to 10 ms. Fully wet: there is no dry path. Parameters arrive on the editing
// thread through the transfer and reach the sounding instance by CopyState;
// the spread can instead follow a modulation buffer the engine attaches.
// ProcessBlock runs on the audio thread and allocates nothing.

#include "engine/effects/EffectTransfer.h"
#include "engine/units/BEffectBase.h"

#include <array>
#include <cstdint>

class BEffectStereo final : public BEffectBase, public effect_transfer::KindSetter<effect_transfer::StereoValues> {
public:
    static constexpr int32_t kRingFrames = 1024;

    void ApplyTransfer(const effect_transfer::StereoValues& values) override;
    void CopyState(const BSoundObj& other) override;
    void Reset() override;
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;
    // The delayed side still rings for up to 10 ms after the input stops.
    bool IsSounding() const override;
    // What the ring held is not heard again at the next note.
    void OnSilent() override;

    // One spread value (-1..1, as the knob) per 32 frames of the blocks to
    // come; null to follow the knob again.
    void AttachSpreadBuffer(const float* values) { spreadBuffer = values; }

    float SpreadTarget() const { return spreadTarget; }
    float PanTarget() const { return panTarget; }
    bool PseudoStereo() const { return pseudoStereo != 0; }

private:
    // At neutral spread and centre pan the input passes untouched.
    bool IsNeutral() const;
    // Frames [offset, offset + frames) of the block.
    void RenderPseudoStereo(float* left, float* right, int32_t offset, int32_t frames);
    void RenderSpreadAndPan(float* left, float* right, int32_t offset, int32_t frames);

    float spreadTarget = 0.5f;
    float spread = 0.5f;
    float panTarget = 0.0f;
    float pan = 0.0f;
    uint8_t pseudoStereo = 0;
    const float* spreadBuffer = nullptr;
    std::array<float, kRingFrames> ring{};
    int32_t ringIndex = 0;
    // Frames of delayed input still to come out of the ring.
    int32_t tailFrames = 0;
};
