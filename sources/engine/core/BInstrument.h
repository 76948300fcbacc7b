#pragma once
// The object that the application creates and the audio host drives: the
// engine together with the host-facing instrument interface.

#include "ab/IInstrument.h"
#include "engine/core/BEngine.h"
#include "engine/face/BProgramInstrument.h"
#include "memory/BPoolString.h"
#include "uia/EventTarget.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace OV::AB {
class InterfaceBase;
}
class BAutomationObject;
class BHostDeviceInfo;

class BInstrument : public BEngine,
                    public OV::AB::IInstrument,
                    public OV::UIA::EventTarget,
                    public BProgramInstrument {
public:
    static constexpr int32_t kHostParameterCount = 512;
    // Load in percent at which the host's overload guard steps in.
    static constexpr float kOverloadThreshold = 85.0f;

    // Builds the engine, then attaches the host: its clock and tempo, mode 1
    // and level 85. The host may be null (nothing is attached then).
    explicit BInstrument(OV::AB::InterfaceBase* host);
    ~BInstrument() override;

    // --- The host interface (bodies in core/BInstrumentHost.cpp).
    static constexpr uint32_t kUsageTimerMs = 10000;
    static constexpr const char* kProductName = "Tessaro";
    static constexpr const char* kOutputConfigurationFile = "outputs_sta.cfg";
    // The header the host's preset stream starts with: a tag, then the format.
    static constexpr uint32_t kPresetStreamTag = 0x54535052; // "RPST" in the stream
    static constexpr uint32_t kPresetStreamVersion = 1;
    // How long loadState waits for the UI thread to start loading the state.
    static constexpr std::chrono::milliseconds kStateLoadTimeout{60000};

    bool activate() override;
    void deactivate() override;
    void process() override { ProcessBlock(getOutputBuses(), int32_t(getOutputBuses().frames)); }
    void channelConfigurationChanged() override;
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t rate) override;
    void reset() override;
    // The host starts and stops processing; each answers the running flag as it was.
    bool startProcessing() override;
    bool stopProcessing() override;
    bool setProcessMode(int32_t mode, int32_t a, int32_t b) override;
    bool onCpuOverload() override { return false; }
    bool getOutputBusInfo(int32_t bus, OV::AB::BusInfo& info) override;
    // Host channel `channel` plays the first output channel that the output
    // section's routing, folded onto the device's outputs, sends there; it is
    // named after its output.
    bool describeOutputChannel(int32_t channel, std::string& name) override;
    // The render folds the routing onto the device's outputs from its next block.
    void deviceOutputsChanged(int32_t count) override;
    // The host automates id 0..1023: its assignments take the value.
    void setParameter(int32_t index, float value) override { HostParameterChanged(index, value, 0); }
    void getProgramName(int32_t index, std::string& name) override;
    // The host's parameters are the automation assignments of numbers 0..511
    // (bodies in core/BInstrumentHostParameters.cpp): named, ranged and shown
    // as the engine's parameter or script control they drive.
    void getParameterName(int32_t index, int32_t maxLength, std::string& name) override;
    void getParameterInfo(int32_t index, OV::AB::ParameterInfo& info) override;
    bool getParameterText(int32_t index, double normalised, std::string& text) override;
    bool getMidiPortNames(std::map<int32_t, std::string>& names, bool outputs) override;
    bool saveState(OV::GP::Stream& stream) override;
    bool loadState(OV::GP::Stream& stream) override;
    int32_t savePreset(OV::GP::Stream& stream) override;
    int32_t loadPreset(OV::GP::Stream& stream) override;
    // The single instrument as a sound container: 1 written, 2 failed.
    int32_t saveContainerState(OV::GP::Stream& stream);
    // 1 loaded, 7 loaded with files missing, 6 not an instrument, 2 failed.
    int32_t loadContainerState(OV::GP::Stream& stream);

    // The usage timer: records the occupied slots.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // Host-facing state.
    int32_t GetHostOutputChannelCount() const { return hostOutputChannels_; }
    bool GetProcessingModeRequest() const { return processingModeRequest_; }
    std::atomic<bool>& GetThreadSetupPending() { return threadSetupPending_; }
    // getState and setState answer from and refresh the cache while these are set.
    void SetUseStateCache(bool on) { useStateCache_ = on; }
    void SetKeepStateCache(bool on) { keepStateCache_ = on; }
    const std::vector<uint8_t>& GetStateCache() const { return stateCache_; }
    bool IsStateLoading() const { return stateLoading_; }
    bool IsStateLoaded() const { return stateLoaded_; }
    bool IsRefreshPending() const { return refreshPending_; }
    void SetStateLoadTimeout(std::chrono::milliseconds limit) { stateLoadTimeout_ = limit; }

    void SetHostMode(int32_t mode) override;
    bool IsHostActive() const override;
    float GetHostLoad() const override;
    OV::AB::InterfaceBase* GetHostInterface() const override { return getInterface(); }

    // --- The program's side (BProgramInstrument).
    BEngineOperations& Engine() final { return *this; }
    OV::AB::IInstrument& HostSide() final { return *this; }
    BInstrument& Instrument() final { return *this; }
    bool PrepareToPlay(int32_t voiceCapacity, int32_t outputChannels) final;
    void SetEngineDialogs(BEngineDialogs* dialogs) final { BEngine::SetEngineDialogs(dialogs); }
    void InitProgramDefaults() final { InitDefaults(kOutputConfigurationFile); }
    void ShutdownProcessing(bool detachInterface) final { BEngine::ShutdownProcessing(detachInterface); }
    ScriptStatusText& GetScriptStatusText() final;
    uint32_t GetVoiceRenderFailures(bool reset) final { return BEngine::GetVoiceRenderFailures(reset); }
    void NewDefaultInstrument(int32_t programIndex) final { BEngine::NewDefaultInstrument(programIndex); }
    void FinishBuiltInstruments() final { FinishLoad(-1, false, -1, false); }

    // Host-side values per MIDI channel (4 ports x 16 channels); -1 until set.
    int64_t channelHostValues[64];
    BPoolString hostStrings[32];

private:
    // The first assignment of host number `index` in the rack, copied while
    // its slot is locked; false when there is none or its slot is busy.
    bool FindHostAssignment(int32_t index, BAutomationObject& found);
    // The program's name, read under its slot's guard (the interface renames
    // it on its own thread); empty without a program.
    std::string GuardedProgramName(int32_t programIndex);
    // The script's name of a dynamic parameter, empty when it gave none.
    std::string GuardedDynamicParameterName(int32_t programIndex, int32_t entry);
    // The engine's MIDI output (audio thread): into the host's, to every
    // running MIDI output, at its frame of the host buffer.
    static void SendMidi(void* instrument, uint32_t word, int32_t frame);
    // The cache takes the bytes the stream holds from `from` to its position;
    // the stream ends where it was.
    void RefreshStateCache(OV::GP::Stream& stream, int64_t from);
    // The multi read from the stream by the UI thread while the caller waits;
    // run at once on the UI thread itself.
    bool LoadStateOnGuiThread(OV::GP::Stream& stream);
    // The multi from a host's state block, in whichever form it was written.
    bool RestoreState(OV::GP::Stream& stream);

    // What the task queue asks of the device; set while the rack has a host.
    std::unique_ptr<BHostDeviceInfo> hostDevice_;
    OV::UIA::EventTimer* usageTimer_ = nullptr;
    int32_t hostOutputChannels_ = 0;
    // What the host last said of its device's outputs (at first as many as
    // the rack has output channels); UI thread.
    int32_t deviceOutputs_ = 128;
    bool processingModeRequest_ = false;
    std::atomic<bool> threadSetupPending_{false};
    bool useStateCache_ = false;
    bool keepStateCache_ = false;
    std::vector<uint8_t> stateCache_;
    bool stateLoading_ = false;
    bool stateLoaded_ = false;
    bool refreshPending_ = false;
    std::chrono::milliseconds stateLoadTimeout_ = kStateLoadTimeout;
};
