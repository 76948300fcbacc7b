#pragma once
// The plain output device, made in place of the stream device only while
// usePortOutput is on: every message leaves at once, whatever its time.

#include "abframework/WinMidiOutputDevice.h"
#include "platform/MidiOutputPorts.h"

#include <memory>
#include <mutex>
#include <string>

namespace OV::HAF {

class WinMidiPortOutputDevice final : public WinMidiOutputDevice {
public:
    WinMidiPortOutputDevice(BaseDriver* driver, platform::midi::MidiOutputs& outputs, unsigned index, std::string name,
                            int32_t duplicateIndex, std::string systemName);

    bool open() override;
    // 1 while running (nothing changes); else 0.
    int32_t close() override;
    bool start() override;
    // 1 when it was running, else 0.
    int32_t stop() override;
    // Audio thread. False when not open, when an event is not a short
    // message or was not sent; the others still go. Never waits: while
    // sendSysEx or a reconnect holds the device the buffer is refused and
    // counted.
    bool send(const AB::EventList& events) override;
    // Not for the audio thread. False unless running, when longer than the
    // port takes in one piece, or when the system refused it.
    bool sendSysEx(std::shared_ptr<AB::MidiSysExEvent> event) override;

private:
    bool reconnect() override;

    platform::midi::MidiOutputs& outputs_;
    std::unique_ptr<platform::midi::OutputConnection> port_;
    // Keeps the connection's calls apart: send only tries it.
    std::mutex mutex_;
};

} // namespace OV::HAF
