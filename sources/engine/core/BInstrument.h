#pragma once
// The object that the application creates and the audio host drives: the
// engine together with the host-facing instrument interface.

#include "ab/IInstrument.h"
#include "engine/core/BEngine.h"
#include "engine/memory/BPoolString.h"

#include <cstdint>

namespace OV::AB {
class InterfaceBase;
}

class BInstrument : public BEngine, public OV::AB::IInstrument {
public:
    static constexpr int32_t kHostParameterCount = 512;
    static constexpr int32_t kHostMode = 1;
    static constexpr float kHostLevel = 85.0f;

    // Builds the engine, then attaches the host: its clock and tempo, mode 1
    // and level 85. The host may be null (nothing is attached then).
    explicit BInstrument(OV::AB::InterfaceBase* host);
    ~BInstrument() override;

    // --- The host interface (bodies grow in core/BInstrumentHost.cpp).
    void process() override { ProcessBlock(getOutputBuses(), int32_t(getOutputBuses().frames)); }
    void channelConfigurationChanged() override {}
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t rate) override { SetSampleRate(float(rate)); }
    void reset() override {}

    void SetHostMode(int32_t mode) override;
    bool IsHostActive() const override;
    float GetHostLoad() const override;
    OV::AB::InterfaceBase* GetHostInterface() const override { return getInterface(); }

    // Host-side values per MIDI channel (4 ports x 16 channels); -1 until set.
    int64_t channelHostValues[64];
    BPoolString hostStrings[32];
};
