#pragma once
// The MIDI driver: lists the MIDI input and output ports of every MIDI
// system there is (the ALSA sequencer, the program's Jack client), keeps
// one device per port with a name that stays the same from scan to scan,
// and rescans shortly after ports come or go. The engine hears of every
// device that comes or goes and decides which to open. Our own input port
// is one more device on each system that can be reached.

#include "abframework/MidiDriver.h"
#include "gp/DeviceNotification.h"
#include "uia/EventTarget.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::midi {
class MidiOutputs;
}

namespace OV::HAF {

class JackMidiPorts;
class MidiPortSystem;
class WinMidiInputDevice;
class WinMidiOutputDevice;

class WinMidiDriver : public MidiDriver<unsigned>, public GP::DeviceNotificationListener, public UIA::EventTarget {
public:
    static constexpr uint32_t kTimerIntervalMs = 160;
    // Ticks after the last notification; the scan runs on the next one.
    static constexpr int32_t kRescanTicks = 3;
    // Our own port's device on the ALSA sequencer and on Jack.
    static constexpr const char* kVirtualInputName = "Tessaro Virtual Input";
    static constexpr const char* kJackVirtualInputName = "Tessaro Virtual Input (Jack)";

    // `jackPorts` (may be null) are the Jack client's; the ALSA sequencer is
    // the driver's own. `virtualPortName` is what other programs see of our
    // own input port.
    explicit WinMidiDriver(AudioEngine* engine, JackMidiPorts* jackPorts = nullptr,
                           std::string virtualPortName = "Tessaro");
    ~WinMidiDriver() override;

    std::string getName() override { return "WinMidi"; }
    // The first scan; arms the timer and the notifications.
    bool scanDevices() override;
    void releaseDevices() override;
    // False only when a scan is already under way.
    bool enumerateDevices();

    // Any thread: ports came or went somewhere.
    void onDeviceChange(bool removed) override;
    // The timer's tick; never consumed.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // The inputs in the order of the last scan (our own ports not among them).
    const std::vector<WinMidiInputDevice*>& getInputs() const { return inputs_; }
    // Our own port on the ALSA sequencer, else on Jack; null when neither
    // system can be reached.
    WinMidiInputDevice* getVirtualInput() const;
    const std::vector<WinMidiInputDevice*>& getVirtualInputs() const { return virtualInputs_; }
    // The systems the driver lists, ALSA first.
    std::vector<MidiPortSystem*> getSystems() const;
    // The outputs in the order of the last scan.
    const std::vector<WinMidiOutputDevice*>& getOutputs() const { return outputs_; }
    // Output ports and connections of the ALSA sequencer in place of the
    // system's; before the first scan (tests).
    void useMidiOutputs(std::unique_ptr<platform::midi::MidiOutputs> outputs);
    int32_t getRescanCountdown() const { return rescanCountdown_.load(); }

private:
    // The name older versions listed a port by: the port's own name without
    // its client, counted over the scan ("Keys", "Keys #2"); empty where the
    // port has that name still (ALSA's ports).
    static std::string formerName(const std::string& name, const std::string& systemName, bool jack,
                                  std::map<std::string, int32_t>& seen);
    void addDevice(WinMidiInputDevice* device);
    void removeDevice(WinMidiInputDevice* device);
    // Our own port on every system that can be reached, and not on the others.
    void updateVirtualInputs();
    // The output half of a scan (WinMidiDriverOutputs.cpp).
    void enumerateOutputs();

    std::vector<WinMidiInputDevice*> inputs_;
    std::vector<WinMidiInputDevice*> virtualInputs_;
    UIA::EventTimer* timer_ = nullptr;
    // -1 when idle. Set by notifications from the watchers' threads.
    std::atomic<int32_t> rescanCountdown_{-1};
    int32_t scanDepth_ = 0;
    bool listening_ = false;
    std::string virtualPortName_;
    std::unique_ptr<MidiPortSystem> alsa_;
    JackMidiPorts* jack_;
    std::vector<WinMidiOutputDevice*> outputs_;
    std::unique_ptr<platform::midi::MidiOutputs> midiOutputs_;
};

} // namespace OV::HAF
