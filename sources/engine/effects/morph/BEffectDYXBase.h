#pragma once
// The morph effect (the "OMT Filter"): a group insert that lends the layer a
// voice plays the spectral envelope of the neighbouring layers of a morph
// map. Each 128-sample block at 44.1 kHz is filtered by the product of the
// own layer's inverse response with each overlapping layer's forward
// response and overlap-added into a 3200-sample accumulation; other host
// rates pass through four-point converters to and from 44.1 kHz. The output
// lags the input by one block.
//
// This base holds the code; BEffectDYX<N> only sizes the per-channel state,
// so a voice's copy (made by the copy constructor) carries everything and
// nothing is allocated while rendering. Parameters come from the editing
// thread through the transfer, the nodes at voice start; ProcessBlock runs on
// the audio thread.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/morph/BDyxResampler.h"
#include "engine/units/BEffectBase.h"

#include <cstdint>

struct BDYXResponse;
struct BDyxFftWorkspace;
struct BDyxMorphNode;

class BEffectDYXBase : public BEffectBase, public effect_transfer::KindSetter<effect_transfer::DYXValues> {
public:
    static constexpr int32_t kBlock = 128;
    static constexpr int32_t kAccumulation = 3200;
    static constexpr float kInternalRate = 44100.0f;
    // Rates above this are refused: the pending outputs are sized for it.
    static constexpr float kHighestRate = 768000.0f;
    static constexpr float kLowestRate = 1000.0f;
    // Outputs one call can compute beyond the host block: fewer than one
    // input step.
    static constexpr int32_t kPendingOutputs = static_cast<int32_t>(kHighestRate / kInternalRate) + 2;
    static constexpr float kMaxRampStep = 0.0022675737f;

    static bool IsUsableRate(float sampleRate) { return sampleRate >= kLowestRate && sampleRate <= kHighestRate; }

    void ApplyTransfer(const effect_transfer::DYXValues& values) override;
    // A rate outside the usable range keeps the one the effect has.
    void SetValue(float sampleRate) override;
    void Reset() override;
    // Takes the other's targets, map id and phase flag; an idle instance
    // jumps to the targets.
    void CopyState(const BSoundObj& other) override;
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;
    // One block at 44.1 kHz, and the converters' delay at other rates.
    int32_t GetLatency() const override;
    // Sounding while the accumulation still holds the last input's tail.
    bool IsSounding() const override { return BEffectBase::IsSounding() || tailFrames > 0; }

    // The layers of the voice's cell and the voice's own layer; none gives
    // pass-through. Voice start, before the voice renders.
    void SetMorphNodes(const BDyxMorphNode* list, const BDyxMorphNode* source);
    // The engine's display record and who this instance is (instrument,
    // group, insert slot): the editor's choice of the three lets this one
    // write its response there. Voice start; the reset takes it away.
    void SetDisplay(BDYXResponse* record, int32_t programIndex, int32_t groupIndex, int32_t slotIndex);
    // Per-voice modulation of the morph and the dry share, one value per 32
    // samples; null when no modulator drives it.
    void SetControlBuffers(const float* morph, const float* share);
    bool HasModulationBuffers() const { return morphControl != nullptr || shareControl != nullptr; }
    // Channel j's block of 128 values in the effect's store, behind the N
    // accumulations of 3200: the block the filter takes in at 44.1 kHz,
    // filled in place. Channels 0 .. N - 1.
    float* GetOutputBlock(int32_t channel) const { return InputBlock(Area(), channel); }

    float MorphCurrent() const { return morphCurrent; }
    float MorphTarget() const { return morphTarget; }
    float PassTarget() const { return passTarget; }
    double InputStep() const { return Area().inputConverters[0].step; }
    double OutputStep() const { return Area().outputConverters[0].step; }

    float morphCurrent = 1.0f;
    float morphTarget = 1.0f;
    float passCurrent = 1.0f;
    float passTarget = 1.0f;
    BDyxFftWorkspace* workspace = nullptr;
    const BDyxMorphNode* nodeList = nullptr;
    const BDyxMorphNode* sourceNode = nullptr;
    const float* morphControl = nullptr;
    const float* shareControl = nullptr;
    int32_t morphMapId = -1;
    bool linearPhase = false;
    BDYXResponse* display = nullptr;
    int32_t displayIdentity[3] = {-1, 0, 0};

protected:
    // The per-channel state of the sized class.
    struct ChannelArea {
        BDyxResampler* inputConverters;
        BDyxResampler* outputConverters;
        float (*pending)[kPendingOutputs];
        // Accumulations (channels x 3200), then input blocks (channels x 128).
        float* samples;
        int32_t channels;
    };
    virtual ChannelArea Area() const = 0;

private:
    bool AtInternalRate() const;
    float* Accumulation(const ChannelArea& area, int32_t c) const { return area.samples + c * kAccumulation; }
    float* InputBlock(const ChannelArea& area, int32_t c) const
    {
        return area.samples + area.channels * kAccumulation + c * kBlock;
    }
    void ProcessAtInternalRate(int32_t thread, const float* const* in, float* const* out, int32_t frames);
    void ProcessDirect(int32_t thread, const float* const* in, float* const* out, int32_t frames);
    void ProcessConverted(int32_t thread, const float* const* in, float* const* out, int32_t frames);
    // Reads the control buffers' entry `index` into the targets.
    void TakeControlValues(int32_t index, bool snap);

    // The filter core: one 128-sample block of every channel.
    void ProcessMorphBlock(int32_t thread);
    void PassBlock(const ChannelArea& area);
    void FilterTarget(int32_t thread, const ChannelArea& area, const BDyxMorphNode& target, bool ramp, float w,
                      float v, float t, float b, BDYXResponse* held);
    // The record when this instance may write it this block (gate taken), else null.
    BDYXResponse* HoldDisplay() const;
    void WriteDirectDisplay(BDYXResponse& record) const;

    int32_t fill = 0;
    int32_t pendingCount = 0;
    int32_t tailFrames = 0;
};
