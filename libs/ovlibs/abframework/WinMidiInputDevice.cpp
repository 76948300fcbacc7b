#include "abframework/WinMidiInputDevice.h"

#include "ab/HostTime.h"
#include "abframework/WinMidiDriver.h"

namespace OV::HAF {

namespace {

constexpr uint8_t kDroppedActiveSensing = 0xFE;

// Whole messages of one to three bytes that do not belong to a SysEx stream
// take the direct path; everything else is a byte stream for the parser.
bool isWholeShortMessage(const uint8_t* bytes, size_t count)
{
    const uint8_t status = bytes[0];
    return count <= 3 && status >= 0x80 && status != 0xF0 && status != 0xF7;
}

} // namespace

WinMidiInputDevice::WinMidiInputDevice(WinMidiDriver* driver, unsigned index, std::string name, int32_t duplicateIndex,
                                       std::string systemName)
    : MidiDeviceOS<unsigned>(driver, kInput), virtual_(false), index_(index), name_(std::move(name)),
      duplicateIndex_(duplicateIndex), systemName_(std::move(systemName))
{
}

WinMidiInputDevice::WinMidiInputDevice(WinMidiDriver* driver, std::string name, std::string portName)
    : MidiDeviceOS<unsigned>(driver, kInput), virtual_(true), index_(kVirtualIndex), name_(std::move(name)),
      duplicateIndex_(0), systemName_(std::move(portName))
{
}

WinMidiInputDevice::~WinMidiInputDevice()
{
    // The port's thread must be gone before the parser and the device go.
    running_.store(false, std::memory_order_release);
    port_.close();
}

std::string WinMidiInputDevice::getName()
{
    return duplicateIndex_ == 0 ? name_ : name_ + " #" + std::to_string(duplicateIndex_ + 1);
}

std::string WinMidiInputDevice::getUniqueId() { return driver_->getName() + " Input " + getName(); }

bool WinMidiInputDevice::open()
{
    if (open_)
        return false;
    auto receiver = [this](const uint8_t* bytes, size_t count) { receive(bytes, count); };
    const bool opened = virtual_ ? port_.openVirtual(systemName_, receiver) : port_.open(index_, systemName_, receiver);
    if (!opened)
        return false;
    open_ = true;
    return true;
}

int32_t WinMidiInputDevice::close()
{
    if (!open_)
        return 0;
    if (isRunning())
        return 1;
    port_.close();
    open_ = false;
    return 0;
}

bool WinMidiInputDevice::start()
{
    if (!open_ || isRunning())
        return false;
    running_.store(true, std::memory_order_release);
    return true;
}

int32_t WinMidiInputDevice::stop()
{
    if (!isRunning())
        return 0;
    // The port stays connected until close; what arrives meanwhile is dropped.
    running_.store(false, std::memory_order_release);
    return 0;
}

bool WinMidiInputDevice::moveTo(unsigned index, const std::string& systemName)
{
    index_ = index;
    if (systemName == systemName_)
        return true;
    systemName_ = systemName;
    if (!open_)
        return true;
    // Still listening to the port that went: follow the name to the port it
    // now stands for.
    const bool wasRunning = isRunning();
    stop();
    close();
    if (!open())
        return false;
    return !wasRunning || start();
}

void WinMidiInputDevice::receive(const uint8_t* bytes, size_t count)
{
    if (count == 0 || !isRunning())
        return;
    const uint64_t hostTime = AB::currentTimeUs();
    if (isWholeShortMessage(bytes, count)) {
        if (bytes[0] == kDroppedActiveSensing)
            return;
        forwardShortMessage(bytes[0], count > 1 ? bytes[1] : 0, count > 2 ? bytes[2] : 0, hostTime);
        return;
    }
    parser_->parse(bytes, count, hostTime, true);
}

} // namespace OV::HAF
