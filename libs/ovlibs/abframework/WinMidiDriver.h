#pragma once
// The MIDI driver: lists the system's MIDI input and output ports, keeps one device
// per port with a name that stays the same from scan to scan, and rescans
// shortly after ports come or go. The engine hears of every device that
// comes or goes and decides which to open. Our own input port is one more
// device, there from the first scan to the release.

#include "abframework/MidiDriver.h"
#include "gp/DeviceNotification.h"
#include "uia/EventTarget.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::midi {
class PortList;
class MidiOutputs;
} // namespace platform::midi

namespace OV::HAF {

class WinMidiInputDevice;
class WinMidiOutputDevice;

class WinMidiDriver : public MidiDriver<unsigned>, public GP::DeviceNotificationListener, public UIA::EventTarget {
public:
    static constexpr uint32_t kTimerIntervalMs = 160;
    // Ticks after the last notification; the scan runs on the next one.
    static constexpr int32_t kRescanTicks = 3;
    static constexpr const char* kVirtualInputName = "Tessaro Virtual Input";

    // `virtualPortName` is what other programs see of our own input port.
    explicit WinMidiDriver(AudioEngine* engine, std::string virtualPortName = "Tessaro");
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
    bool onEvent(int32_t event) override;

    // The inputs in the order of the last scan (our own port not among them).
    const std::vector<WinMidiInputDevice*>& getInputs() const { return inputs_; }
    WinMidiInputDevice* getVirtualInput() const { return virtualInput_; }
    // The outputs in the order of the last scan.
    const std::vector<WinMidiOutputDevice*>& getOutputs() const { return outputs_; }
    // Output ports and connections in place of the system's; before the
    // first scan (tests).
    void useMidiOutputs(std::unique_ptr<platform::midi::MidiOutputs> outputs);
    int32_t getRescanCountdown() const { return rescanCountdown_.load(); }

private:
    void addDevice(WinMidiInputDevice* device);
    void removeDevice(WinMidiInputDevice* device);
    // The output half of a scan (WinMidiDriverOutputs.cpp).
    void enumerateOutputs();

    std::vector<WinMidiInputDevice*> inputs_;
    UIA::EventQueue::TimerId timer_ = 0;
    // -1 when idle. Set by notifications from the watcher's thread.
    std::atomic<int32_t> rescanCountdown_{-1};
    int32_t scanDepth_ = 0;
    bool listening_ = false;
    std::string virtualPortName_;
    WinMidiInputDevice* virtualInput_ = nullptr;
    std::unique_ptr<platform::midi::PortList> ports_;
    std::vector<WinMidiOutputDevice*> outputs_;
    std::unique_ptr<platform::midi::MidiOutputs> midiOutputs_;
};

} // namespace OV::HAF
