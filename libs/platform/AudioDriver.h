#pragma once
// The machine's audio drivers behind one low-latency interface: each driver
// is one device with double buffers per channel in its own sample type;
// once per buffer it calls bufferSwitch on a real-time thread with the half
// to use, and it reports resets, size, latency and rate changes as
// messages. Behind it: ALSA (and, for tests, Jack) devices through RtAudio,
// a null device and a device that writes a WAV file; the last two keep
// card time on a thread of their own.
//
// Results: kOk (0) or a negative error; init answers true when usable.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio {

using Error = int32_t;
constexpr Error kOk = 0;
constexpr Error kNotPresent = -1000;
constexpr Error kHardwareMalfunction = -999;
constexpr Error kInvalidParameter = -998;
constexpr Error kInvalidMode = -997;
constexpr Error kNoClock = -995;
constexpr Error kNoMemory = -994;

// The published numbering of the low-latency driver interface.
enum SampleType : int32_t {
    kInt16MSB = 0,
    kInt24MSB = 1,
    kInt32MSB = 2,
    kFloat32MSB = 3,
    kFloat64MSB = 4,
    kInt32MSB16 = 8,
    kInt32MSB18 = 9,
    kInt32MSB20 = 10,
    kInt32MSB24 = 11,
    kInt16LSB = 16,
    kInt24LSB = 17,
    kInt32LSB = 18,
    kFloat32LSB = 19,
    kFloat64LSB = 20,
    kInt32LSB16 = 24,
    kInt32LSB18 = 25,
    kInt32LSB20 = 26,
    kInt32LSB24 = 27,
};

// Bytes per sample of a type; 0 for a number outside the table.
int32_t sampleTypeBytes(SampleType type);

// Message selectors of the driver's message callback.
enum Message : int32_t {
    kSelectorSupported = 1,
    kEngineVersion = 2,
    kResetRequest = 3,
    kBufferSizeChange = 4,
    kResyncRequest = 5,
    kLatenciesChanged = 6,
    kSupportsTimeInfo = 7,
    kSupportsTimeCode = 8,
    kMmcCommand = 9,
    kSupportsInputMonitor = 10,
    kSupportsInputGain = 11,
    kSupportsInputMeter = 12,
    kSupportsOutputGain = 13,
    kSupportsOutputMeter = 14,
    kOverload = 15,
};

struct BufferInfo {
    int32_t isInput = 0;
    int32_t channel = 0;
    void* buffers[2] = {nullptr, nullptr};
};

struct ChannelInfo {
    int32_t channel = 0;
    int32_t isInput = 0;
    int32_t isActive = 0;
    int32_t group = 0;
    SampleType type = kFloat32LSB;
    char name[32] = {};
};

struct ClockSource {
    int32_t index = 0;
    int32_t associatedChannel = -1;
    int32_t associatedGroup = -1;
    int32_t isCurrentSource = 0;
    char name[32] = {};
};

struct TimeInfo {
    static constexpr uint32_t kSystemTimeValid = 1;
    static constexpr uint32_t kSamplePositionValid = 2;
    static constexpr uint32_t kSampleRateValid = 4;

    double speed = 0.0;
    uint64_t systemTime = 0; // nanoseconds of the host clock
    int64_t samplePosition = 0;
    double sampleRate = 0.0;
    uint32_t flags = 0;
};

// Plain functions, so a fixed table of callback sets can stand for the open
// devices; they come on the driver's threads.
struct Callbacks {
    void (*bufferSwitch)(int32_t index, int32_t directProcess);
    void (*sampleRateDidChange)(double rate);
    int32_t (*message)(int32_t selector, int32_t value, void* data, double* opt);
    TimeInfo* (*bufferSwitchTimeInfo)(TimeInfo* params, int32_t index, int32_t directProcess);
};

class Driver {
public:
    virtual ~Driver() = default;

    virtual bool init(void* systemHandle) = 0;
    virtual std::string getDriverName() = 0;
    virtual Error start() = 0;
    virtual Error stop() = 0;
    virtual Error getChannels(int32_t* inputs, int32_t* outputs) = 0;
    virtual Error getLatencies(int32_t* input, int32_t* output) = 0;
    virtual Error getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) = 0;
    virtual Error canSampleRate(double rate) = 0;
    virtual Error getSampleRate(double* rate) = 0;
    virtual Error setSampleRate(double rate) = 0;
    // `count` in: room; out: sources reported.
    virtual Error getClockSources(ClockSource* sources, int32_t* count) = 0;
    virtual Error setClockSource(int32_t index) = 0;
    virtual Error getSamplePosition(int64_t* position, uint64_t* systemTimeNs) = 0;
    virtual Error getChannelInfo(ChannelInfo* info) = 0;
    virtual Error createBuffers(BufferInfo* infos, int32_t count, int32_t frames, const Callbacks* callbacks) = 0;
    virtual Error disposeBuffers() = 0;
    virtual Error controlPanel() = 0;
    // Whether controlPanel opens anything: the setup page offers its button only then.
    virtual bool hasControlPanel() { return false; }
    virtual Error outputReady() = 0;
};

// One installed driver, in the order the machine lists them.
struct DriverEntry {
    std::string name;
    std::string id; // stable: what openDriver takes
};

// The drivers installed now: the null device, the WAV-file device, every
// simulated device a test added, and the RtAudio devices found.
std::vector<DriverEntry> listDrivers();
// A fresh, not yet initialised driver; null when the id names none.
std::unique_ptr<Driver> openDriver(const std::string& id);

} // namespace platform::audio
