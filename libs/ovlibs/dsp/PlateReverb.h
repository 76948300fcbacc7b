#pragma once
// The plate reverb: the input channels summed, smeared by twenty all-passes,
// coloured by four first-order tone sections, fed through a tapped input ring
// into a 16-line feedback delay network with a Hadamard matrix and per-line
// damping, then spread over the outputs, pre-delayed and mixed with the dry
// signal. Parameters glide over about 20 ms.
//
// Its lines, input ring and sixteen pre-delay lines are sized for the rate in
// setSampleRate (not on the audio thread), so every rate keeps its taps and
// lines inside them; channel counts never allocate. requestStop starts the
// tail and returns its length in frames; isRunning stays true that long.

#include "dsp/IDSPCore.h"

#include <cstdint>
#include <vector>

namespace OV::DSP {

class PlateReverb final : public FXPLUGIN::IDSPCore4Tessaro {
public:
    static constexpr int32_t kParameterCount = 14;
    enum Parameter : uint32_t { kPredelay = 0, kSize = 1, kMix = 7, kWetGain = 8, kBass = 9, kTreble = 10, kWidth = 13 };
    static constexpr int32_t kLines = 16;
    static constexpr int32_t kTaps = 32;
    static constexpr int32_t kDiffuserStages = 20;
    static constexpr int32_t kMaxOutputs = 16;
    static constexpr float kWetScale = 0.04216965f;
    static constexpr float kDryScale = 0.5011872f;

    PlateReverb();

    bool init() override;
    void release() override {}
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    void suspend() override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override;
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    bool isRunning() const override { return active; }
    void copyStateFrom(const IDSPCore4Tessaro& other) override;
    int32_t requestStop() override;
    bool setNumInputs(int32_t count) override;
    bool setNumOutputs(int32_t count) override;

    // Decay times in ms of the low, top and middle band; the crossover in Hz.
    float LowDecayMs() const { return decayMs[0]; }
    float TopDecayMs() const { return decayMs[1]; }
    float MiddleDecayMs() const { return decayMs[2]; }
    float CrossoverHz() const { return crossoverHz; }
    float DampingCornerHz() const { return dampingCornerHz; }
    // The longest tap distance and line length in frames, and what holds them.
    int32_t LongestTapFrames() const;
    int32_t RingCapacity() const { return ringCapacity; }
    int32_t LongestLineFrames() const;
    int32_t LineCapacity() const { return lineCapacity; }
    // The designed tone section k (0 treble, 1 bass, 2 low-pass, 3 size): b0, b1, a1.
    const float* ToneSection(int32_t k) const { return sectionDesigns[k & 3]; }

private:
    // One lane of the parameter glide: ticked per frame, started per control block.
    struct Lane {
        float current = 0.0f;
        float target = 0.0f;
        float increment = 0.0f;
        int32_t framesLeft = 0;
    };
    enum LaneIndex { kLanePredelay, kLaneSize, kLaneMix, kLaneBass, kLaneTreble, kLaneWidth, kLaneCount };

    void SetLaneTarget(int32_t lane, float target);
    void Recompute(int32_t lane);
    void ApplySize(float x);
    void ApplyBass(float v);
    void ApplyTreble(float v);
    void ApplyPredelay(float ms);
    void ApplyWidth(float x);
    void DesignToneFilter();
    void DesignLineFilters();
    void PlaceTaps();
    void PlaceLines();
    float RunInputStage(const float* const* inputs, uint32_t frame);

    bool fresh = true;
    bool active = false;
    bool holdTail = true;
    int32_t tailFrames = 0;
    float values[kParameterCount] = {};
    float wetGain = 1.0f;
    float sampleRate = 44100.0f;
    int32_t rampFrames = 1;

    Lane lanes[kLaneCount];
    bool rampPending = false;

    float decayMs[3] = {};
    float crossoverHz = 1346.5f;
    float dampingCornerHz = 10000.0f;
    float sizeShelfGain = 1.0f;
    float bassShelfGain = 1.0f;
    float trebleShelfGain = 1.0f;

    // Per line: b0, b1, b2, a1, a2 and the states x1, x2, y1, y2.
    float lineFilter[kLines][5] = {};
    // Each line's middle plateau over its middle gain in the last design:
    // where a glide's next design starts (0: none yet).
    double middleLift[kLines] = {};
    float lineFilterState[kLines][4] = {};
    // Per tone section: b0, b1, a1 as designed; the running n = b1/b0 and d = a1.
    float sectionDesigns[4][3] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    float sectionNumerators[4] = {};
    float sectionDenominators[4] = {};
    float sectionInputs[4] = {};
    float sectionOutputs[4] = {};
    float inputGain = 1.0f;
    float diffuserStates[kDiffuserStages] = {};

    float lineOutputs[kLines] = {};
    float lineLengths[kLines] = {};
    int32_t lineWrite[kLines] = {};
    int32_t lineRead[kLines] = {};
    int32_t lineCapacity = 0;
    std::vector<float> lines;

    std::vector<float> ring;
    int32_t ringCapacity = 0;
    int32_t ringWrite = 0;
    int32_t tapDelays[kTaps] = {};
    int32_t injectionTaps[kTaps] = {};
    int32_t outputTaps[kTaps] = {};

    float spreadLeft[4] = {1, 1, 0, 0};
    float spreadRight[4] = {0, 0, 1, 1};

    std::vector<float> predelayLines;
    int32_t predelayCapacity = 0;
    int32_t predelayWrite = 0;
    int32_t predelayRead = 0;
};

} // namespace OV::DSP
