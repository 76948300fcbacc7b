/*
 * Specs go in and recorded state comes out: TestInterface turns each DriverSpec into a recording
 * driver when createDrivers runs, and the driver builds its devices in place from their
 * DeviceSpecs. A device answers from its spec and from the state that open, start, stop and close
 * leave behind. Tests reach those same objects through driver() and device() to read what was
 * recorded, plug devices in or out, or hook into open. SettingsFolder redirects the configuration
 * variable and rebuilds the registry from it, so it has to exist before the settings a test cares
 * about are read or written.
 */
#pragma once
// A stand-alone interface over drivers and devices of the test's own: the
// devices record what the interface asks of them (and on which thread), the
// settings live in real files under a temporary config folder, and posted
// events are delivered by the test as the UI thread's loop would.

#include "ab/IInstrument.h"
#include "abframework/AudioDevice.h"
#include "abframework/BaseDriver.h"
#include "abframework/InterfaceHAF.h"
#include "abframework/MidiDevice.h"
#include "gp/Registry.h"
#include "gp/RegistryBackEnd.h"
#include "platform/SettingsStore.h"
#include "uia/Application.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace iface_testing {

// The defaults describe a stereo device at 44100 Hz with 512-frame buffers that opens without
// trouble, so a test names just the fields in which its device differs.
struct DeviceSpec {
    std::string name{};
    int32_t inputs = 2;
    int32_t outputs = 2;
    int32_t rate = 44100;
    // setSampleRate consults this set and not `rates`: with the defaults, 22050 is accepted
    // although getSampleRates does not list it.
    std::set<int32_t> refusedRates{};
    std::vector<int32_t> rates{44100, 48000, 96000};
    uint32_t bufferSize = 512;
    // Reported by canSetBufferSize and used nowhere else; setBufferSize does not look at it.
    bool bufferSizeSettable = false;
    // A refused open is still counted, has its thread recorded and runs onOpen before it returns
    // false.
    bool openFails = false;
    // A driver that takes the process down while the device opens.
    bool abortsInOpen = false;
    int32_t outputLatency = 0;
};

// A small state machine: start needs an open device and close clears both flags, so `running`
// never holds while `opened` is false, as long as tests leave the public flags alone.
class RecordingAudioDevice : public OV::HAF::AudioDevice {
public:
    // The parameter is moved into the member of the same name, so the later initialisers read
    // this->spec; the bare name would be the moved-from parameter. This relies on `spec` being
    // declared before the other data members, since members are initialised in declaration order.
    RecordingAudioDevice(OV::HAF::BaseDriver* driver, DeviceSpec spec)
        : AudioDevice(driver), spec(std::move(spec)), rate(this->spec.rate), bufferSize(this->spec.bufferSize),
          outputsEnabled(size_t(this->spec.outputs), false), inputsEnabled(size_t(this->spec.inputs), false)
    {
    }

    std::string getName() override { return spec.name; }
    bool open() override
    {
        // Count and thread are recorded before anything can fail, so a test sees the attempt
        // whatever its outcome. The hook runs next, while `opened` still has its old value.
        ++openAttempts;
        openThread = std::this_thread::get_id();
        if (onOpen) onOpen();
        // std::abort runs no destructors, so a later process finds only what had left this one
        // before the call. The hook has already run by then.
        if (spec.abortsInOpen) std::abort();
        if (spec.openFails) return false;
        opened = true;
        return true;
    }
    void close() override
    {
        // Rate, buffer size and enabled channels are kept, so a device that is opened again
        // continues with the last values set, not with those of its spec.
        opened = false;
        running = false;
    }
    bool start() override
    {
        // Starting a device that already runs succeeds again and changes nothing.
        if (!opened) return false;
        running = true;
        return true;
    }
    void stop() override { running = false; }
    bool isOpen() override { return opened; }
    bool isRunning() override { return running; }
    bool getOutputChannelCount(int32_t* count) override { return answer(count, spec.outputs); }
    bool getInputChannelCount(int32_t* count) override { return answer(count, spec.inputs); }
    bool setOutputChannelEnabled(int32_t index, bool enabled) override
    {
        return enable(outputsEnabled, index, enabled);
    }
    bool setInputChannelEnabled(int32_t index, bool enabled) override { return enable(inputsEnabled, index, enabled); }
    bool getSampleRates(std::vector<int32_t>& rates) override
    {
        // The list is filled in even while the device is closed; the return value alone tells
        // whether it counts.
        rates = spec.rates;
        return opened;
    }
    bool getSampleRate(int32_t* value) override { return answer(value, rate); }
    bool setSampleRate(int32_t value) override
    {
        // A running device refuses every change, even to the rate it already has. The caller has
        // to stop it first.
        if (!opened || running || spec.refusedRates.contains(value)) return false;
        rate = value;
        return true;
    }
    bool getClockSources(std::vector<std::string>& names) override
    {
        names.clear();
        return false;
    }
    bool getClockSource(int32_t* index) override
    {
        *index = 0;
        return false;
    }
    bool setClockSource(int32_t) override { return false; }
    bool hasClockSources() override { return false; }
    bool getBufferSize(uint32_t* frames) override
    {
        *frames = opened ? bufferSize : 0;
        return opened;
    }
    bool setBufferSize(uint32_t* frames) override
    {
        if (!opened || running) return false;
        // The size is taken as asked: it is not held to the range reported by getBufferSizeRange,
        // and *frames is not adjusted for the caller.
        bufferSize = *frames;
        return true;
    }
    bool canSetBufferSize() override { return spec.bufferSizeSettable; }
    bool getBufferSizeRange(int32_t* minimum, int32_t* maximum) override
    {
        *minimum = 32;
        *maximum = 4096;
        return opened;
    }
    bool getLatencies(uint32_t* input, uint32_t* output) override
    {
        *input = 0;
        *output = uint32_t(spec.outputLatency);
        return opened;
    }
    bool getOutputLatency(int32_t* frames) override { return answer(frames, spec.outputLatency); }
    bool hasControlPanel() override { return false; }
    bool showControlPanel() override { return false; }

    DeviceSpec spec;
    int32_t rate;
    uint32_t bufferSize;
    bool opened = false;
    bool running = false;
    // Counts calls, not successes: a device that fails twice and then opens ends at three.
    int openAttempts = 0;
    // The thread of the latest open call, or the id of no thread before the first. It is a plain
    // field without a lock, so read it once the opening thread is known to be done.
    std::thread::id openThread;
    std::function<void()> onOpen;
    std::vector<bool> outputsEnabled;
    std::vector<bool> inputsEnabled;

private:
    // A closed device answers false and writes zero, so a caller that ignores the result sees no
    // stale value. The pointer must not be null.
    bool answer(int32_t* out, int32_t value)
    {
        *out = opened ? value : 0;
        return opened;
    }
    bool enable(std::vector<bool>& states, int32_t index, bool enabled)
    {
        // The negative check comes before the cast, which would turn -1 into a huge index. With
        // two outputs, indexes 0 and 1 are accepted and 2 is refused.
        if (!opened || index < 0 || size_t(index) >= states.size()) return false;
        states[size_t(index)] = enabled;
        return true;
    }
};

// Devices live in one array, so that their addresses (the order in which
// the start-up search tries them) follow their indexes.
class RecordingAudioDriver : public OV::HAF::BaseDriver {
public:
    static constexpr size_t kMaxDevices = 8;

    RecordingAudioDriver(OV::HAF::AudioEngine* engine, std::string name, const std::vector<DeviceSpec>& specs)
        : BaseDriver(engine), name_(std::move(name))
    {
        // Each device is built in its slot with a pointer to this driver, so the driver has to
        // stay where it is. Specs beyond the eighth are dropped without a message.
        for (size_t i = 0; i < specs.size() && i < kMaxDevices; ++i) devices_[i].emplace(this, specs[i]);
    }

    std::string getName() override { return name_; }
    // The devices exist from construction; a scan only announces them to the engine, in index
    // order.
    bool scanDevices() override
    {
        for (size_t i = 0; i < kMaxDevices; ++i)
            if (devices_[i]) plugIn(i);
        return true;
    }
    void releaseDevices() override
    {
        // Devices a test has already unplugged are passed over, so the engine hears of each
        // removal once.
        for (size_t i = 0; i < kMaxDevices; ++i)
            if (listed_[i]) unplug(i);
    }
    // The slot must have been given a spec, since an empty optional is dereferenced otherwise.
    // Plugging in after unplug hands the engine the same address again, with the recorded state
    // intact.
    void plugIn(size_t index)
    {
        listed_[index] = true;
        engine_->audioDeviceAdded(&*devices_[index]);
    }
    void unplug(size_t index)
    {
        listed_[index] = false;
        engine_->audioDeviceRemoved(&*devices_[index]);
    }
    // Works for unplugged devices too, so a test can inspect one that the engine no longer lists.
    RecordingAudioDevice& device(size_t index) { return *devices_[index]; }

private:
    std::string name_;
    // The array never grows or moves its elements, so the pointers given to the engine hold for
    // the driver's lifetime.
    std::array<std::optional<RecordingAudioDevice>, kMaxDevices> devices_;
    std::array<bool, kMaxDevices> listed_{};
};

struct BusSpec {
    std::string name{};
    int32_t layout;
};

class RoutingInstrument : public OV::AB::IInstrument {
public:
    explicit RoutingInstrument(OV::AB::InterfaceBase* host) : IInstrument(host, 0) {}
    void process() override {}
    void channelConfigurationChanged() override {}
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t value) override { rate = value; }
    void reset() override {}
    bool supportsSampleRate(uint32_t value) override { return accepted.empty() || accepted.contains(value); }
    bool getOutputBusInfo(int32_t bus, OV::AB::BusInfo& info) override
    {
        // Without buses of its own the instrument leaves the answer to the base class. With them,
        // the list is complete: any index outside it is refused.
        if (outputBuses.empty()) return IInstrument::getOutputBusInfo(bus, info);
        if (bus < 0 || size_t(bus) >= outputBuses.size()) return false;
        info.name = outputBuses[size_t(bus)].name;
        info.layout = outputBuses[size_t(bus)].layout;
        return true;
    }
    // Whether the host left instrument output `channel` connected, as the
    // masks applied to the instrument's blocks tell.
    bool isOutputConnected(uint32_t channel)
    {
        uint32_t before = 0;
        // `before` counts the channels of the blocks already passed. With two stereo blocks,
        // channel 3 is not below 2, so `before` becomes 2, and the second block is asked about its
        // channel 1. A channel beyond the last block counts as not connected.
        for (size_t b = 0; b < getOutputBuses().size(); ++b) {
            const OV::AB::AudioBlock& block = *getOutputBuses().at(b);
            if (channel < before + block.getChannelCount())
                return !block.hasNoSignal() && block.isChannelEnabled(channel - before);
            before += block.getChannelCount();
        }
        return false;
    }

    std::set<uint32_t> accepted; // empty: every rate
    std::vector<BusSpec> outputBuses;
    uint32_t rate = 0;
};

struct DriverSpec {
    std::string name{};
    std::vector<DeviceSpec> devices;
};

class TestInterface : public OV::AB::InterfaceHAF {
public:
    TestInterface(uint32_t inputs, uint32_t outputs, std::vector<DriverSpec> drivers)
        : InterfaceHAF(inputs, outputs), driverSpecs_(std::move(drivers))
    {
        instrument = new RoutingInstrument(this);
        setInstrument(instrument);
    }

    // The cast holds because createDrivers adds nothing but RecordingAudioDriver. Indexes follow
    // the order of the DriverSpecs, and the drivers must have been created before the call.
    RecordingAudioDriver& driver(size_t index) { return static_cast<RecordingAudioDriver&>(*getAudioDrivers()[index]); }
    RecordingAudioDevice& device(size_t driverIndex, size_t index) { return driver(driverIndex).device(index); }

    // Owned by the interface from construction; deleted by close.
    RoutingInstrument* instrument;

protected:
    // Virtual calls from the base constructor do not reach this override, so driverSpecs_ is
    // filled by the time it runs.
    void createDrivers() override
    {
        for (const DriverSpec& spec : driverSpecs_)
            audioDrivers_.push_back(std::make_unique<RecordingAudioDriver>(this, spec.name, spec.devices));
    }

private:
    std::vector<DriverSpec> driverSpecs_;
};

class RecordingListener : public OV::UIA::EventTarget {
public:
    bool onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/) override
    {
        // The event number is kept and the record pointer is not, so the list stays readable
        // whatever happens to the record.
        events.push_back(event);
        return true;
    }
    std::vector<int32_t> events;
};

// Delivers every posted event, as the UI thread's loop does when it wakes.
inline void deliverPostedEvents()
{
    // Handlers may post further events, so passes repeat until one delivers nothing. A handler
    // that posts on every delivery would keep this from returning.
    while (OV::UIA::deliverPostedUiMessages() != 0) {
    }
}

// The application's settings in real files under a temporary config folder.
class SettingsFolder {
public:
    SettingsFolder()
    {
        // Copied into a string at once, because the pointer from getenv may no longer hold after
        // the setenv below.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfigHome_ = old;
        setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
        unsetenv("TESSARO_CONFIG_HOME");
        restart();
    }
    ~SettingsFolder()
    {
        // The registry shuts down while the variable still names the temporary folder, which
        // folder_ keeps until after this body. The stores are reset last, so that the next user
        // does not go on with this folder's.
        OV::GP::shutdownRegistry();
        if (oldConfigHome_)
            setenv("XDG_CONFIG_HOME", oldConfigHome_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        OV::GP::DETAIL::resetRegistryStores();
    }
    // What a fresh process finds: the stores are read from the files again.
    void restart()
    {
        OV::GP::shutdownRegistry();
        OV::GP::DETAIL::resetRegistryStores();
        OV::GP::initRegistry("Tessaro Application");
    }
    // A reopened view without flushing first: only what was saved counts.
    void reloadWithoutSaving()
    {
        // One lock covers reset and reopening, so no other holder of this mutex finds the stores
        // in between.
        std::lock_guard lock(OV::GP::registryMutex());
        OV::GP::DETAIL::resetRegistryStores();
        OV::GP::reopenRegistry("Tessaro Application");
    }

private:
    testing_support::TempFolder folder_;
    std::optional<std::string> oldConfigHome_;
};

inline std::optional<std::string> storedText(const std::string& name)
{
    std::string text;
    // A failed read gives nullopt and not the default passed in, so a test can tell a missing
    // value from an empty one.
    if (!OV::GP::readRegistryString(name, "", text, 0)) return std::nullopt;
    return text;
}

inline std::optional<uint32_t> storedNumber(const std::string& name)
{
    uint32_t value = 0;
    // Here too the result decides, not the value: a stored 0 comes back as 0 and a failed read as
    // nullopt.
    if (!OV::GP::readRegistryUInt(name, 0, value, 0)) return std::nullopt;
    return value;
}

} // namespace iface_testing
