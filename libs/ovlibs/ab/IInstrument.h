#pragma once
// The instrument side of the contract with the audio host: the host drives
// the instrument only through these operations, in this order. Operations
// named reserved have no caller; they keep their place and base result.

#include "ab/AudioBlock.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace OV::GP {
class Stream;
}

namespace OV::AB {

class InterfaceBase;

struct BusInfo {
    int32_t maxNameLength = 0; // in: 0 or less = no name wanted
    std::string name;
    int32_t layout = 0; // a ChannelLayout code
};

struct ParameterInfo {
    int32_t maxNameLength = 0;
    std::string name;
    std::string unit;
    int32_t kind = 0; // 2 two-state
    bool flagA = false;
    bool flagB = false;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    int32_t stepCount = 0;
    uint32_t flags = 0; // 0x1000 slot not assigned
    int32_t valueA = 0;
    uint32_t stepped = 0;
    int32_t valueB = -1;
    int32_t valueC = 0;
};

class IInstrument {
public:
    static constexpr uint32_t kParameterNotAssigned = 0x1000;
    // Results of savePreset and loadPreset.
    static constexpr int32_t kPresetDone = 1;
    static constexpr int32_t kPresetFailed = 2;
    static constexpr int32_t kPresetNotSupported = 3;
    static constexpr int32_t kPresetWrongKind = 6;
    static constexpr int32_t kPresetLoadedSecondOutcome = 7;

    IInstrument(InterfaceBase* owner, int32_t hostParameterCount);
    IInstrument(const IInstrument&) = delete;
    IInstrument& operator=(const IInstrument&) = delete;
    virtual ~IInstrument();

    virtual bool activate() { return true; }
    virtual void deactivate() {}
    virtual void reserved3() {}
    virtual void reserved4() {}
    virtual void process() = 0;
    virtual void channelConfigurationChanged() = 0;
    virtual void channelMaskChanged() = 0;
    virtual void setSampleRate(uint32_t rate) = 0;
    virtual void reset() = 0;
    // The host calls stopProcessing (never on the audio thread) once
    // buffers stopped reaching the instrument: the device stopped, or the
    // host holds or ends processing. Buffers that come again start it on
    // their own; startProcessing has no caller. Each answers whether the
    // instrument counted as processing.
    virtual bool startProcessing() { return false; }
    virtual bool stopProcessing() { return false; }
    virtual bool setProcessMode(int32_t mode, int32_t a, int32_t b);
    virtual bool supportsSampleRate(uint32_t) { return true; }
    virtual bool onCpuOverload() { return true; }
    virtual int32_t reserved15() { return 0; }
    virtual int32_t reserved16() { return -1; }
    virtual bool getInputBusInfo(int32_t bus, BusInfo& info);
    virtual bool getOutputBusInfo(int32_t bus, BusInfo& info);
    virtual int32_t reserved19() { return 0; }
    virtual void reserved20() {}
    virtual void getProgramName(int32_t index, std::string& name);
    virtual void reserved22() {}
    virtual int32_t reserved23() { return 0; }
    virtual void reserved24() {}
    virtual void reserved25(int32_t index, std::string& name);
    virtual void reserved26() {}
    virtual void getParameterName(int32_t index, int32_t maxLength, std::string& name);
    virtual void getParameterInfo(int32_t index, ParameterInfo& info);
    virtual float getParameter(int32_t) { return 0.0f; }
    virtual void setParameter(int32_t, float) {}
    virtual bool getParameterText(int32_t index, double normalised, std::string& text);
    virtual bool parseParameterText(int32_t index, const std::string& text, float* normalised);
    virtual float normalisedToPlain(int32_t index, float value);
    virtual float plainToNormalised(int32_t index, float value);
    virtual float reserved35() { return 0.0f; }
    virtual bool reserved36() { return false; }
    virtual bool getMidiPortNames(std::map<int32_t, std::string>&, bool) { return false; }
    virtual bool saveState(GP::Stream&) { return false; }
    virtual bool loadState(GP::Stream&) { return false; }
    virtual int32_t savePreset(GP::Stream&) { return kPresetNotSupported; }
    virtual int32_t loadPreset(GP::Stream&) { return kPresetNotSupported; }
    virtual bool reserved42() { return false; }
    virtual bool reserved43() { return false; }
    virtual bool reserved44() { return false; }
    virtual bool reserved45() { return false; }
    virtual bool reserved46() { return false; }
    // What plays on output channel `channel` (not on the audio thread):
    // false when nothing does, and the host leaves the channel unconnected;
    // else `name` names it, or stays empty for the host to name the channel
    // after its bus. Here every channel plays, unnamed.
    virtual bool describeOutputChannel(int32_t channel, std::string& name);
    // The host's device plays `count` of the instrument's output channels
    // now (not on the audio thread; before it asks describeOutputChannel).
    virtual void deviceOutputsChanged(int32_t /*count*/) {}

    InterfaceBase* getInterface() const { return owner_; }
    int32_t getHostParameterCount() const { return hostParameterCount_; }
    AudioBlockList& getInputBuses() { return inputBuses_; }
    AudioBlockList& getOutputBuses() { return outputBuses_; }

    // Instruments alive in the process.
    static int32_t liveCount() { return liveInstruments_.load(); }

private:
    static inline std::atomic<int32_t> liveInstruments_{0};

    InterfaceBase* owner_;
    int32_t hostParameterCount_;
    AudioBlockList inputBuses_;
    AudioBlockList outputBuses_;
};

} // namespace OV::AB
