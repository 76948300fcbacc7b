#include "abframework/WinMidiInputDevice.h"

#include "abframework/AudioEngine.h"
#include "abframework/WinMidiDriver.h"

namespace OV::HAF {

namespace {

constexpr uint8_t kDroppedActiveSensing = 0xFE;
constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;

// Whole messages of one to three bytes that do not belong to a SysEx stream
// take the direct path; everything else is a byte stream for the parser.
bool isWholeShortMessage(const uint8_t* bytes, size_t count)
{
    const uint8_t status = bytes[0];
    return count <= 3 && status >= 0x80 && status != 0xF0 && status != 0xF7;
}

} // namespace

WinMidiInputDevice::WinMidiInputDevice(WinMidiDriver* driver, MidiPortSystem* system, unsigned index,
                                       std::string name, int32_t duplicateIndex, std::string systemName)
    : MidiDeviceOS<unsigned>(driver, kInput), system_(system), virtual_(false), index_(index),
      name_(std::move(name)), duplicateIndex_(duplicateIndex), systemName_(std::move(systemName))
{
}

WinMidiInputDevice::WinMidiInputDevice(WinMidiDriver* driver, MidiPortSystem* system, std::string name,
                                       std::string portName)
    : MidiDeviceOS<unsigned>(driver, kInput), system_(system), virtual_(true), index_(kVirtualIndex),
      name_(std::move(name)), duplicateIndex_(0), systemName_(std::move(portName))
{
}

WinMidiInputDevice::~WinMidiInputDevice()
{
    // The system's thread must be done with the device before the parser
    // and the device go.
    running_.store(false, std::memory_order_release);
    connection_.reset();
}

std::string WinMidiInputDevice::getName()
{
    return duplicateIndex_ == 0 ? name_ : name_ + " #" + std::to_string(duplicateIndex_ + 1);
}

std::string WinMidiInputDevice::getUniqueId() { return driver_->getName() + " Input " + getName(); }

std::string WinMidiInputDevice::getFormerUniqueId()
{
    return formerName_.empty() ? std::string() : driver_->getName() + " Input " + formerName_;
}

bool WinMidiInputDevice::open()
{
    if (connection_ != nullptr)
        return false;
    openError_.clear();
    connection_ = virtual_ ? system_->openOwnInput(systemName_, *this, openError_)
                           : system_->openInput(index_, {name_, systemName_}, getName(), *this, openError_);
    return connection_ != nullptr;
}

int32_t WinMidiInputDevice::close()
{
    if (connection_ == nullptr)
        return 0;
    if (isRunning())
        return 1;
    connection_.reset();
    return 0;
}

bool WinMidiInputDevice::start()
{
    if (connection_ == nullptr || isRunning())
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
    if (connection_ == nullptr)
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

void WinMidiInputDevice::receiveStamped(const uint8_t* bytes, size_t count, uint64_t hostTimeUs)
{
    if (count == 0 || !isRunning())
        return;
    if (isWholeShortMessage(bytes, count)) {
        if (bytes[0] == kDroppedActiveSensing)
            return;
        forwardShortMessage(bytes[0], count > 1 ? bytes[1] : 0, count > 2 ? bytes[2] : 0, hostTimeUs);
        return;
    }
    // A whole SysEx nobody takes is not assembled (on Jack's thread that
    // would allocate). Pieces of one still go through the parser, which
    // keeps them from passing for running-status data.
    if (bytes[0] == kSysExStart && bytes[count - 1] == kSysExEnd && !driver_->getEngine()->acceptSysEx)
        return;
    parser_->parse(bytes, count, hostTimeUs, true);
}

} // namespace OV::HAF
