#pragma once
// The application's audio and MIDI interface when the instrument runs
// stand-alone: the host side of the instrument contract, the receiver of
// every driver and device call, and a target for notifications that device
// threads post and the UI thread delivers to the listeners. It keeps the
// reported devices, the current device, the MIDI device slots, the routing
// and the master clocks, and reads and writes its settings.

#include "ab/EventList.h"
#include "ab/InterfaceBase.h"
#include "abframework/AudioEngine.h"
#include "abframework/LockedAudioDevice.h"
#include "abframework/LockedMidiDevice.h"
#include "gp/RegularAllocator.h"
#include "platform/SharedTimedMutex.h"
#include "uia/AsyncEventTarget.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OV::AB {

class MasterClock;
class MasterClockLink;
class MasterClockMidi;
class MidiEventQueue;

enum InterfaceEvent : int32_t {
    AudioDeviceAdded = 15708,
    AudioDeviceRemoved = 15709,
    ConfigurationChanged = 15710,
    MidiDeviceAdded = 15711,
    MidiDeviceRemoved = 15712,
    MidiConfigurationChanged = 15713,
};

// A MIDI device named in the saved settings.
struct MidiDeviceEntry {
    std::string uniqueId;
    std::string name;
    int32_t type = 0;
    int32_t port = -1;
    bool matched = false;
};

// Routing as the settings hold it: the device channel of each instrument
// output and input, -1 for none.
struct ChannelKeys {
    std::vector<int32_t> outputs;
    std::vector<int32_t> inputs;
};

struct SeenMidiDevice {
    std::string name;
    std::string uniqueId;
    bool wasRunning = false;
};

class InterfaceHAF : public InterfaceBase, public HAF::AudioEngine, public UIA::AsyncEventTarget {
public:
    static constexpr uint32_t kMidiFlagAcceptInput = 1;
    static constexpr uint32_t kMidiFlagPassTransport = 0x20;

    InterfaceHAF(uint32_t inputs, uint32_t outputs);
    ~InterfaceHAF() override;

    // --- The base contract.
    bool open() override;
    void close() override;
    bool sendMidiEvent(const MidiEvent* event) override;
    void getTimeInfo(TimeInfo* info) override;
    // The settings (UI thread), behind the base's operations.
    virtual bool loadAudioSettings();
    virtual void loadMidiSettings();
    virtual void loadMasterDelayCompensation();
    virtual void saveSettings();
    // The current device's key, rate and block size, flushed (the
    // first part of saveSettings): a device chosen now opens at the next start.
    void saveDeviceSettings();
    // "<driver> <device>", as the settings store the device.
    static std::string deviceKeyOf(HAF::AudioDevice* device);
    std::string getSavedDeviceKey();
    // The device the next start opens first, flushed.
    void setSavedDeviceKey(const std::string& key);
    std::vector<MidiDeviceEntry> readSavedMidiDevices();

    // --- The engine contract.
    void processAudio(HAF::AudioDevice* device, AudioBlock* input, uint64_t inputTime, AudioBlock* output,
                      uint64_t outputTime) override;
    void midiSysExReceived(HAF::MidiDevice* device, std::shared_ptr<MidiSysExEvent> event) override;
    void midiEventReceived(HAF::MidiDevice* device, const MidiEvent* event) override;
    void sampleRateChanged(HAF::AudioDevice* device, int32_t rate) override;
    void bufferSizeChanged(HAF::AudioDevice* device, uint32_t frames) override;
    void audioDeviceAdded(HAF::AudioDevice* device) override;
    void audioDeviceRemoved(HAF::AudioDevice* device) override;
    void deviceChanged(HAF::AudioDevice* device) override;
    void midiDeviceAdded(HAF::MidiDevice* device) override;
    void midiDeviceRemoved(HAF::MidiDevice* device) override;
    using InterfaceBase::getInputChannelCount;
    using InterfaceBase::getOutputChannelCount;
    bool getOutputChannelCount(int32_t* count) override;
    bool getInputChannelCount(int32_t* count) override;
    bool getOutputChannelName(int32_t index, std::string* name) override;
    bool getInputChannelName(int32_t index, std::string* name) override;
    SyncedClock* masterClock() override;
    std::shared_ptr<SyncedClock> exchangeMasterClock(std::shared_ptr<SyncedClock> newClock) override;
    void deviceOverloaded(HAF::AudioDevice*) override { reportDeviceOverload(); }
    // The lock under which the host changes rates and clocks, only tried:
    // clock work of the audio thread outside a buffer (Jack's timebase
    // callback) skips a cycle that finds it held, as a buffer does.
    std::unique_lock<AB::BufferLock> tryProcessingLock() { return std::unique_lock(lock_, std::try_to_lock); }
    // Any thread but the audio thread: makes `clock` current between two buffers, carrying the transport over.
    void handOverMasterClock(std::shared_ptr<MasterClock> clock);
    // The Link clock (120 BPM, its session off the network until enabled),
    // made on the first call: its session starts threads of its own, which a
    // program that never follows Link does without. Not current until handed
    // over. UI thread.
    std::shared_ptr<MasterClockLink> getLinkClock();

    // --- Device control (UI thread).
    bool selectAudioDevice(HAF::AudioDevice* device, bool start);
    void chooseAudioDevice(HAF::AudioDevice* device);
    void openStartupDevice(const std::string& driverName);
    // Stops, closes and clears the current device; its names stay.
    void releaseCurrentDevice();
    bool setSampleRate(uint32_t rate);
    void setBlockSize(uint32_t frames);
    void showDriverControlPanel(void* window);
    uint32_t getSampleRate();
    uint32_t getBlockSize();
    int64_t getOutputLatencyUs();
    bool hasControlPanel();
    bool isDeviceRunning();
    bool hasNoDevice();
    int32_t getChannelCount(bool inputs);
    int32_t getDeviceChannelChoices(bool inputs);
    void getUsableSampleRates(std::vector<uint32_t>& rates);
    bool setRoute(uint32_t channel, int32_t deviceChannel, bool output);
    // The instrument's outputs in step with what it plays, since the last
    // call: an output that stopped playing is connected to nothing (a Jack
    // port goes), one that began to play goes to the device channel of its
    // number where the device has it, and the device names a connected
    // channel anew when the instrument named it anew; first the instrument
    // hears of the device's outputs and its buses are rebuilt where its
    // outputs changed. Routes the user chose
    // meanwhile stay. The first call after a device was made current only
    // takes note. UI thread; a call that finds nothing changed touches no device.
    void followInstrumentOutputs();
    void setRouteFromMenu(uint32_t channel, int32_t choice, bool input);
    void resetRouting();
    void getMidiDevices(std::list<LockedMidiDevice*>& devices);
    void applyMidiConfiguration(std::vector<MidiDeviceEntry>& entries, bool openMatched, bool closeOthers,
                                bool applyPorts, bool keepMissing);
    int32_t getMasterDelayCompensation();
    void setMasterDelayCompensation(int32_t ms);
    void followExternalClock(bool on);
    // MIDI clock out: while it follows no clock that comes in, the current
    // clock leads as master and sends MIDI clock to the running outputs.
    void setMidiClockOut(bool on);
    bool getMidiClockOut() const { return midiClockOut_.load(std::memory_order_acquire); }
    // Whether the current clock can follow the MIDI clock input: a Jack
    // transport clock follows or leads the Jack transport instead.
    bool canFollowMidiClock() const;
    // The rack's "follow an outside tempo" each block: the base keeps the
    // flag, the current clock follows the MIDI clock input.
    void setExternalTempoSync(bool on) override;
    void addListener(UIA::EventTarget* target);
    void removeListener(UIA::EventTarget* target);
    // The devices the drivers reported, in report order (a copy).
    std::vector<HAF::AudioDevice*> getAudioDevices();
    LockedAudioDevice& getCurrentDevice() { return *currentDevice_; }

    // --- Routing (UI thread).
    // The current device's stored routing: from the routing file the settings
    // name when it applies, else from the routing values. False without a
    // device (the caller applies its default).
    bool loadRouting();
    // A routing file for the current device; blank in the settings while it is
    // tried, its path written back only when it was applied.
    bool loadRoutingFromFile(const std::u16string& path);
    // Routing text "I<n> <c>,O<n> <c>,..." or "none"; everything is disconnected
    // first, and a malformed item ends the parse with false.
    bool parseRouting(std::string_view text);
    bool loadChannelKeyRouting(const std::string& deviceKey);
    // The values of a device; identity when none is stored.
    ChannelKeys readDeviceChannelKeys(const std::string& deviceKey);
    // The values of older versions without a device key, deleted once read;
    // empty when none was stored.
    ChannelKeys readOldChannelKeys();
    // The current device's routing; a channel not connected has no value.
    bool saveDeviceChannelKeys();
    const std::vector<int32_t>& getInputMap() const { return inputMap_; }
    const std::vector<int32_t>& getOutputMap() const { return outputMap_; }

    // The UI thread's handler of the interface events.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // The current device's buffer size, and whether it runs for the started interface.
    uint32_t getHostBufferFrames() override { return getBlockSize(); }
    bool isHostProcessing() override { return isStarted() && isProcessing() && isDeviceRunning(); }
    int32_t getDeviceOutputCount() const override;

    uint32_t getMidiFlags() const { return midiFlags_; }
    void setMidiFlags(uint32_t flags) { midiFlags_ = flags; }
    void setDefaultMidiPort(int32_t port) { defaultMidiPort_ = port; }
    bool isStarted() const { return started_.load(std::memory_order_acquire); }
    std::function<void(HAF::MidiDevice*, std::shared_ptr<MidiSysExEvent>)> sysExCallback;

private:
    // Engine work that drivers report on their own threads, done on the UI
    // thread: delivered through the own async id like the interface events.
    enum InternalEvent : int32_t { kReattachDevice = 15720, kApplyDeviceRate = 15721 };
    // The application's own settings key.
    static constexpr int32_t kSettingsRoot = 0;

    // Per buffer (audio thread).
    void routeIncomingEvent(const MidiEvent& event);
    void postInterfaceEvent(int32_t event);
    std::string deviceKey() const;
    void collectDevices(const std::string& driverName, std::map<HAF::AudioDevice*, std::string>& devices);
    // A withdrawn current device that came back: open, old rate, routing, start.
    void reattachReturnedDevice();
    // Each instrument channel i to device channel i where the device has it.
    void applyDefaultRouting();
    void disconnectAllRoutes();
    // The bus of an instrument channel and its channel within that bus;
    // false beyond the instrument's buses.
    bool findBusChannel(bool output, uint32_t channel, int32_t& bus, int32_t& busChannel) const;
    bool getEngineChannelName(bool output, int32_t index, std::string* name);
    // The instrument's outputs the current device has; false while it cannot tell.
    bool readDeviceOutputCount(int32_t& count) const;
    // Whether the instrument plays on output `channel`.
    bool playsOnOutput(uint32_t channel);
    // The instrument told the outputs the device plays where they changed,
    // and its output buses rebuilt where its outputs changed, so that every
    // channel it plays on has a buffer.
    void updateInstrumentOutputs();
    void appendMidiSlot(LockedMidiDevice* slot);
    void deleteMidiSlots();

    std::list<UIA::EventTarget*> listeners_;
    std::recursive_mutex listenersMutex_;
    std::vector<HAF::AudioDevice*> audioDevices_;
    std::unique_ptr<LockedAudioDevice> currentDevice_;
    std::atomic<LockedMidiDevice*> midiDevices_{nullptr};
    platform::SharedTimedMutex deviceListLock_;
    platform::SharedTimedMutex audioDeviceLock_;
    platform::SharedTimedMutex midiDeviceLock_;
    std::vector<int32_t> inputMap_;
    std::vector<int32_t> outputMap_;
    // What followInstrumentOutputs last found on each output; empty from
    // the moment a device is made current until the next call.
    struct FollowedOutput {
        bool plays = false;
        std::string name;
    };
    std::vector<FollowedOutput> followed_;
    // What the instrument was last told of the device's outputs; -1 none.
    int32_t toldDeviceOutputs_ = -1;
    std::atomic<bool> started_{false};
    std::atomic<bool> externalSync_{false}; // the rack sets it from the audio thread too
    std::atomic<bool> midiClockOut_{false};
    std::shared_ptr<MasterClock> currentClock_; // atomic access only
    std::shared_ptr<MasterClockMidi> midiClock_;
    std::shared_ptr<MasterClockLink> linkClock_;
    uint64_t bufferTime_ = 0;
    uint32_t bufferFrames_ = 0;
    uint64_t outputLatencyUs_ = 0;
    std::unique_ptr<MidiEventQueue> midiInQueue_;
    std::unique_ptr<MidiEventQueue> midiOutQueue_;
    std::unique_ptr<MidiEventQueue> midiDeferredQueue_;
    GP::Atomic::RegularAllocator eventAllocator_;
    EventList clockEvents_;
    EventList midiOutEvents_;
    EventList deviceOutEvents_;
    std::vector<SeenMidiDevice> seenMidiDevices_;
    std::atomic<uint32_t> reportedDeviceRate_{0};
};

} // namespace OV::AB
