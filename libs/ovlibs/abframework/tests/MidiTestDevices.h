/*
 * A fake MIDI device keeps its state in plain public flags that tests read and set directly.
 * Opening succeeds unless openFails is set, starting succeeds only on an open device, and closing
 * clears both states. Sending is refused.
 */
#pragma once
// MIDI ports of the tests' own: they record opening, starting and the port
// number the interface gives them.

#include "abframework/MidiDevice.h"

#include <string>
#include <utility>

namespace iface_testing {

class RecordingMidiDevice : public OV::HAF::MidiDevice {
public:
    RecordingMidiDevice(std::string name, std::string uniqueId, int32_t type = kInput, bool uniqueIdOnly = false)
        : MidiDevice(nullptr, type), name_(std::move(name)), uniqueId_(std::move(uniqueId)), uniqueIdOnly_(uniqueIdOnly)
    {
    }

    std::string getName() override { return name_; }
    std::string getUniqueId() override { return uniqueId_; }
    bool open() override
    {
        // The flag is assigned on failure too, so a failed attempt on a device that was open
        // leaves it marked as closed.
        opened = !openFails;
        return opened;
    }
    int32_t close() override
    {
        opened = running = false;
        return 0;
    }
    bool start() override
    {
        // Starting a closed device returns false and also clears a running flag left over from
        // before.
        running = opened;
        return running;
    }
    int32_t stop() override
    {
        running = false;
        return 0;
    }
    bool isOpen() override { return opened; }
    bool isRunning() override { return running; }
    bool requiresUniqueIdMatch() override { return uniqueIdOnly_; }
    bool send(const OV::AB::EventList&) override { return false; }
    bool sendSysEx(std::shared_ptr<OV::AB::MidiSysExEvent>) override { return false; }

    bool opened = false;
    bool running = false;
    bool openFails = false;

private:
    std::string name_;
    std::string uniqueId_;
    bool uniqueIdOnly_;
};

} // namespace iface_testing
