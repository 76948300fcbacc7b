#pragma once
// The engine's reverb core: one reverb of each voicing driven alike, with a
// selector parameter choosing which one is heard. Switching voicings is
// seamless for parameters because both cores always receive every change.

#include "dsp/AlignedObject.h"
#include "dsp/IDSPCore.h"
#include "dsp/QuorinReverb.h"

#include <cstdint>

namespace OV::DSP {

class ReverbContainer : public OV::FXPLUGIN::IDSPCore4Tessaro, public ov::memory::aligned_object<64> {
public:
    static constexpr int32_t kParameterCount = QuorinReverb::kParameterCount + 1;
    // 0.5 and above selects "Hall".
    static constexpr uint32_t kVoicingParameter = 10;

    // Throws std::bad_alloc.
    ReverbContainer();

    bool init() override;
    void release() override;
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    void suspend() override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override;
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    bool isRunning() const override { return cores[selection].isRunning(); }
    // A voicing that becomes heard starts from silence rather than from the
    // stale state it had while it was not processed.
    void copyStateFrom(const IDSPCore4Tessaro& other) override;
    int32_t requestStop() override;
    // Both cores take the count, or neither does and the container keeps its own.
    bool setNumInputs(int32_t count) override;
    bool setNumOutputs(int32_t count) override;

    // 0 "Room", 1 "Hall".
    QuorinReverb cores[2];
    int32_t selection = 0;
};

} // namespace OV::DSP
