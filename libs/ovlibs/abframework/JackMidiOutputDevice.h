#pragma once
// A port of another Jack client that the program sends MIDI to: a port of
// the program's own Jack client connected to it. Each event goes out on the
// frame its host time gives (on the frame the host put it when the audio
// runs on Jack too); a SysEx goes out at the start of the next cycle.

#include "abframework/JackMidiPorts.h"
#include "abframework/WinMidiOutputDevice.h"

#include <memory>

namespace OV::HAF {

class JackMidiOutputDevice : public WinMidiOutputDevice {
public:
    JackMidiOutputDevice(BaseDriver* driver, JackMidiPorts& ports, unsigned index, std::string name,
                         int32_t duplicateIndex, std::string systemName);
    ~JackMidiOutputDevice() override;

    bool open() override;
    // 1 while running (nothing changes); else 0.
    int32_t close() override;
    bool start() override;
    int32_t stop() override;
    // The audio thread: queued without waiting; what does not fit is refused
    // and counted.
    bool send(const AB::EventList& events) override;
    bool sendSysEx(std::shared_ptr<AB::MidiSysExEvent> event) override;

private:
    bool reconnect() override;

    JackMidiPorts& ports_;
    std::unique_ptr<JackMidiPorts::Output> output_;
};

} // namespace OV::HAF
