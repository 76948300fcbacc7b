/*
 * Sends events to a Jack port by copying their bytes into the queue of one output, which the
 * process thread empties at each cycle. open() gets that output from the shared ports and close()
 * or the destructor gives it back, while start() and stop() only flip the running flag.
 */
#include "abframework/JackMidiOutputDevice.h"

#include "ab/EventList.h"
#include "ab/HostTime.h"
#include "ab/MidiSysExEvent.h"
#include "platform/MidiOutputConnection.h"

#include <array>

namespace OV::HAF {

JackMidiOutputDevice::JackMidiOutputDevice(BaseDriver* driver, JackMidiPorts& ports, unsigned index,
                                           std::string name, int32_t duplicateIndex, std::string systemName)
    : WinMidiOutputDevice(driver, index, std::move(name), duplicateIndex, std::move(systemName)), ports_(ports)
{
}

JackMidiOutputDevice::~JackMidiOutputDevice()
{
    running_.store(false, std::memory_order_release);
    output_.reset();
}

bool JackMidiOutputDevice::open()
{
    if (open_)
        return false;
    std::string error;
    output_ = ports_.openOutput({name_, systemName_}, getName(), error);
    open_ = output_ != nullptr;
    return open_;
}

int32_t JackMidiOutputDevice::close()
{
    if (!open_)
        return 0;
    // A running device keeps its output, since another thread may be inside send().
    if (isRunning())
        return 1;
    output_.reset();
    open_ = false;
    return 0;
}

bool JackMidiOutputDevice::start()
{
    if (!open_ || isRunning())
        return false;
    running_.store(true, std::memory_order_release);
    return true;
}

// The exchange hands 1 to just one of two callers that stop at the same moment.
int32_t JackMidiOutputDevice::stop() { return running_.exchange(false, std::memory_order_acq_rel) ? 1 : 0; }

bool JackMidiOutputDevice::send(const AB::EventList& events)
{
    if (!open_)
        return false;
    bool allQueued = true;
    for (const AB::EventNode* node = events.head(); node != nullptr; node = node->next) {
        const AB::MidiEvent& event = node->event;
        // Any other kind gets length 0 and counts as refused. The loop still goes on: of three
        // events with a SysEx in the middle, two are queued, one is counted and the result is
        // false.
        const size_t length = event.kind == AB::MidiEvent::kShortMessage ? platform::midi::shortMessageLength(event.status()) : 0;
        const uint8_t bytes[3] = {event.status(), event.data1(), event.data2()};
        if (length == 0 || !output_->queue(bytes, length, event.hostTime)) {
            countRefused(1);
            allQueued = false;
        }
    }
    return allQueued;
}

bool JackMidiOutputDevice::sendSysEx(std::shared_ptr<AB::MidiSysExEvent> event)
{
    if (!isRunning() || event == nullptr)
        return false;
    std::array<uint8_t, JackMidiPorts::kMaxMessageBytes> bytes;
    const uint32_t length = sysExLength(*event);
    // Tested before the copy, because writeSysEx is not told how large the buffer is.
    if (length > bytes.size()) {
        countRefused(1);
        return false;
    }
    writeSysEx(*event, bytes.data());
    if (!output_->queue(bytes.data(), length, AB::currentTimeUs())) {
        countRefused(1);
        return false;
    }
    return true;
}

// The audio thread may be sending meanwhile: the output stays, only its
// connection moves.
bool JackMidiOutputDevice::reconnect() { return output_->retarget(systemName_); }

} // namespace OV::HAF
