#pragma once
// Devices that keep card time without hardware: the null device, the
// WAV-file device and the simulated devices that tests (and the program)
// add by name. A driver runs its buffer switches on a real-time thread of
// its own, one per buffer period measured on CLOCK_MONOTONIC, so the
// switches do not drift from the card's rate.
//
// A SimulatedDevice is the card: its settings (rate, clock source) outlive
// the driver objects opened on it, as a reload closes and reopens the
// driver. Tests reach the open driver's callbacks through it.

#include "platform/AudioDriver.h"
#include "platform/AudioSamplePosition.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::audio {

inline constexpr const char* kNullDeviceName = "Null Audio Device";
inline constexpr const char* kWavFileDeviceName = "WAV File Audio Device";

struct SimulatedDriverConfig {
    int32_t inputs = 2;
    int32_t outputs = 2;
    // Any number may be set, also one outside the table, to test refusal.
    SampleType inputType = kFloat32LSB;
    SampleType outputType = kFloat32LSB;
    // Channel names, bytes as given (cut to 31); missing ones are "Input n"/"Output n".
    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
    std::vector<double> rates{44100.0, 48000.0, 88200.0, 96000.0};
    double rate = 48000.0;
    int32_t minimumFrames = 32;
    int32_t maximumFrames = 4096;
    int32_t preferredFrames = 256;
    // -1: powers of two; 0: the preferred size only; n > 0: steps of n from the minimum.
    int32_t granularity = -1;
    // Frames; -1 stands for the buffer size.
    int32_t inputLatency = -1;
    int32_t outputLatency = -1;
    std::vector<std::string> clockSources{"Internal"};
    int32_t clockSource = 0;
    // Failure switches.
    bool initFails = false;
    bool initAborts = false;      // std::abort in init, for start-up tests in a child process
    bool leavesNullBuffer = false; // createBuffers succeeds but the last buffer's second half is null
    // Output frames per channel kept for capturedOutput; 0 keeps none.
    int32_t captureFrames = 0;
};

class SimulatedAudioDriver;

class SimulatedDevice {
public:
    SimulatedDevice(std::string name, SimulatedDriverConfig config);

    const std::string& name() const { return name_; }
    SimulatedDriverConfig config() const;
    // Seen by the driver's next call; the config's rate and clock source
    // become the card's current ones.
    void setConfig(const SimulatedDriverConfig& config);

    // Triggers. Each runs on a thread of the driver, through the callbacks
    // the open driver was given in createBuffers, and returns once the host
    // has answered; nothing when no driver has buffers.
    std::optional<int32_t> sendMessage(int32_t selector, int32_t value = 0);
    // The card now runs at `rate` (as if changed outside the host):
    // switches follow the new period; the host hears sampleRateDidChange.
    bool reportSampleRate(double rate);
    // Runs inside the driver's controlPanel, on the caller's thread, as a
    // modal panel would.
    void setControlPanelAction(std::function<void()> action);
    // The next `count` buffer switches each come after an xrun: the card
    // thread sends the overload message just before the switch, as a card
    // driver does.
    void reportOverloads(int32_t count) { pendingOverloads_.fetch_add(count); }

    double currentRate() const { return rate_.load(); }
    // Counted since the buffers were created.
    int64_t switchCount() const { return switches_.load(std::memory_order_acquire); }
    int64_t outputReadyCount() const { return outputReadies_.load(); }
    bool waitForSwitches(int64_t count, std::chrono::milliseconds timeout) const;
    bool isRunning() const { return running_.load(); }
    // Frames of the created buffers; 0 while there are none.
    int32_t bufferFrames() const { return bufferFrames_.load(); }
    // What output channel `channel`'s halves held after each switch, in
    // the output type's bytes, oldest first, up to captureFrames frames.
    std::vector<uint8_t> capturedOutput(int32_t channel) const;

private:
    friend class SimulatedAudioDriver;

    const std::string name_;
    mutable std::mutex mutex_;
    SimulatedDriverConfig config_;
    std::function<void()> controlPanelAction_;
    std::atomic<double> rate_;

    // The callbacks of the driver that has buffers; held while a trigger runs
    // so disposeBuffers waits for it (recursive: the host may stop from it).
    std::recursive_mutex callbackMutex_;
    std::optional<Callbacks> callbacks_;
    const SimulatedAudioDriver* callbackOwner_ = nullptr;

    std::atomic<int32_t> pendingOverloads_{0};
    std::atomic<int64_t> switches_{0};
    std::atomic<int64_t> outputReadies_{0};
    std::atomic<bool> running_{false};
    std::atomic<int32_t> bufferFrames_{0};

    // Sized at createBuffers; the card thread fills, then publishes the count.
    std::vector<std::vector<uint8_t>> capture_;
    int32_t captureBytesPerFrame_ = 0;
    std::atomic<int64_t> capturedFrames_{0};
};

class SimulatedAudioDriver : public Driver {
public:
    explicit SimulatedAudioDriver(std::shared_ptr<SimulatedDevice> device);
    ~SimulatedAudioDriver() override;

    bool init(void* systemHandle) override;
    std::string getDriverName() override;
    Error start() override;
    Error stop() override;
    Error getChannels(int32_t* inputs, int32_t* outputs) override;
    Error getLatencies(int32_t* input, int32_t* output) override;
    Error getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) override;
    Error canSampleRate(double rate) override;
    Error getSampleRate(double* rate) override;
    Error setSampleRate(double rate) override;
    Error getClockSources(ClockSource* sources, int32_t* count) override;
    Error setClockSource(int32_t index) override;
    Error getSamplePosition(int64_t* position, uint64_t* systemTimeNs) override;
    Error getChannelInfo(ChannelInfo* info) override;
    Error createBuffers(BufferInfo* infos, int32_t count, int32_t frames, const Callbacks* callbacks) override;
    Error disposeBuffers() override;
    Error controlPanel() override;
    bool hasControlPanel() override;
    Error outputReady() override;

protected:
    // Hooks of a device that does something with its output (UI thread,
    // except afterSwitch, which runs on the card thread after each switch
    // and must neither allocate nor block for long).
    virtual Error buffersCreated() { return kOk; }
    virtual Error starting() { return kOk; }
    virtual void afterSwitch(int32_t /*index*/) {}
    virtual void stopped() {}

    // The buffer descriptions as created, with the driver's pointers.
    const std::vector<BufferInfo>& buffers() const { return infos_; }
    int32_t frames() const { return frames_; }
    const SimulatedDriverConfig& openConfig() const { return config_; }
    SimulatedDevice& device() { return *device_; }

    // For a derived destructor: stops the card before its own members go.
    void stopCard();

private:
    void runCard();
    bool validFrames(int32_t frames) const;

    std::shared_ptr<SimulatedDevice> device_;
    bool initialised_ = false;
    SimulatedDriverConfig config_; // taken at init and createBuffers
    std::vector<BufferInfo> infos_;
    std::vector<uint64_t> storage_;
    int32_t frames_ = 0;
    Callbacks callbacks_{};
    std::thread card_;
    std::atomic<bool> cardRunning_{false};

    AudioSamplePosition position_;
};

// The process's simulated devices in the order listed: the null device, the
// WAV-file device, then those added. Adding a taken name answers null.
std::shared_ptr<SimulatedDevice> addSimulatedDevice(const std::string& name, const SimulatedDriverConfig& config);
std::shared_ptr<SimulatedDevice> findSimulatedDevice(const std::string& name);
// The null and WAV-file devices stay.
bool removeSimulatedDevice(const std::string& name);
// The null and WAV-file devices back to their defaults, every added one removed.
void resetSimulatedDevices();

// For listDrivers/openDriver.
std::vector<DriverEntry> simulatedDriverEntries();
std::unique_ptr<Driver> openSimulatedDriver(const std::string& id);

} // namespace platform::audio
