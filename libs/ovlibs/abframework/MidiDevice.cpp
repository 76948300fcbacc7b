/*
 * Turns the messages a MIDI input's parser completes into events carrying the device's port, and
 * passes them to the engine of the device's driver. Messages are dropped while there is no driver
 * or engine.
 */
#include "abframework/MidiDevice.h"

#include "ab/MidiEvent.h"
#include "ab/MidiSysExEvent.h"
#include "abframework/AudioEngine.h"

namespace OV::HAF {

MidiDevice::MidiDevice(BaseDriver* driver, int32_t type)
    : driver_(driver), type_(type), parser_(std::make_unique<AB::MidiParser>(AB::MidiParser::kInputSystemFilter))
{
    // Outputs keep the parser idle.
    if (type != kInput)
        return;
    // Both callbacks capture this, which stays valid because the device owns the parser and cannot
    // be copied.
    parser_->onShortMessage = [this](uint8_t status, uint8_t data1, uint8_t data2, uint64_t hostTime) {
        forwardShortMessage(status, data1, data2, hostTime);
    };
    parser_->onSysEx = [this](std::shared_ptr<AB::MidiSysExEvent> event) { forwardSysEx(std::move(event)); };
}

MidiDevice::~MidiDevice() = default;

void MidiDevice::forwardShortMessage(uint8_t status, uint8_t data1, uint8_t data2, uint64_t hostTime)
{
    AudioEngine* engine = driver_ != nullptr ? driver_->getEngine() : nullptr;
    if (engine == nullptr)
        return;
    // The port is read for each message, so a port change applies from the next one.
    AB::MidiEvent event = AB::MidiEvent::makeShort(0, getPort(), status, data1, data2);
    event.hostTime = hostTime;
    engine->midiEventReceived(this, &event);
}

void MidiDevice::forwardSysEx(std::shared_ptr<AB::MidiSysExEvent> event)
{
    AudioEngine* engine = driver_ != nullptr ? driver_->getEngine() : nullptr;
    // Tested for each message, so acceptSysEx can change while the input runs.
    if (event == nullptr || engine == nullptr || !engine->acceptSysEx)
        return;
    event->port = getPort();
    engine->midiSysExReceived(this, std::move(event));
}

} // namespace OV::HAF
