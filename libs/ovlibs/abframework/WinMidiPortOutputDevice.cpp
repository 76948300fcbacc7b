/*
 * Sends short messages and SysEx straight to one port connection, without looking at event times.
 * open makes the connection, start and stop only switch the running flag, and close drops the
 * connection once the flag is clear. The mutex keeps the audio thread's send apart from sendSysEx,
 * close and reconnect: send gives up when it is taken, the others wait for it.
 */
#include "abframework/WinMidiPortOutputDevice.h"

#include "ab/EventList.h"
#include "ab/MidiSysExEvent.h"

#include <vector>

namespace OV::HAF {

WinMidiPortOutputDevice::WinMidiPortOutputDevice(BaseDriver* driver, platform::midi::MidiOutputs& outputs,
                                                 unsigned index, std::string name, int32_t duplicateIndex,
                                                 std::string systemName)
    : WinMidiOutputDevice(driver, index, std::move(name), duplicateIndex, std::move(systemName)), outputs_(outputs)
{
}

bool WinMidiPortOutputDevice::open()
{
    if (open_)
        return false;
    port_ = outputs_.openPort(index_, systemName_);
    open_ = port_ != nullptr;
    return open_;
}

int32_t WinMidiPortOutputDevice::close()
{
    if (!open_)
        return 0;
    if (isRunning())
        return 1;
    std::lock_guard lock(mutex_);
    port_.reset();
    open_ = false;
    return 0;
}

bool WinMidiPortOutputDevice::start()
{
    if (!open_ || isRunning())
        return false;
    running_.store(true, std::memory_order_release);
    return true;
}

int32_t WinMidiPortOutputDevice::stop() { return running_.exchange(false, std::memory_order_acq_rel) ? 1 : 0; }

bool WinMidiPortOutputDevice::send(const AB::EventList& events)
{
    if (!open_)
        return false;
    // Trying instead of waiting keeps the audio thread from stalling while a SysEx message goes
    // out under the same mutex.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        countRefused(events.count());
        return false;
    }
    bool allSent = true;
    for (const AB::EventNode* node = events.head(); node != nullptr; node = node->next) {
        const AB::MidiEvent& event = node->event;
        // Other kinds are skipped without being counted as refused, though they turn the result
        // false.
        if (event.kind != AB::MidiEvent::kShortMessage) {
            allSent = false;
            continue;
        }
        const uint8_t bytes[3] = {event.status(), event.data1(), event.data2()};
        const size_t length = platform::midi::shortMessageLength(bytes[0]);
        // A status byte for which no short message length is known counts as refused and never
        // reaches the port.
        if (length == 0 || !port_->sendMessage(bytes, length)) {
            countRefused(1);
            allSent = false;
        }
    }
    return allSent;
}

bool WinMidiPortOutputDevice::sendSysEx(std::shared_ptr<AB::MidiSysExEvent> event)
{
    if (!isRunning() || event == nullptr)
        return false;
    // Allocated and filled before the lock is taken, so send finds the mutex busy only while the
    // message itself goes out.
    std::vector<uint8_t> bytes(sysExLength(*event));
    writeSysEx(*event, bytes.data());
    std::lock_guard lock(mutex_);
    // Stopped and closed meanwhile by the UI thread?
    if (!isRunning())
        return false;
    // The connection refuses what is too long for the port.
    if (port_->sendMessage(bytes.data(), bytes.size()))
        return true;
    countRefused(1);
    return false;
}

bool WinMidiPortOutputDevice::reconnect()
{
    // moveTo calls this only while open_ is set, so port_ holds a connection here.
    std::lock_guard lock(mutex_);
    return port_->reconnect(index_, systemName_);
}

} // namespace OV::HAF
