#pragma once
// The two Jack devices that tie the song to the Jack transport: the slave
// follows it; the master tries to become timebase master and follows when
// another client already is.

#include "abframework/JackAudioDevice.h"

namespace OV::HAF {

class JackSlaveClockAudioDevice : public JackAudioDevice {
public:
    static constexpr const char* kName = "Slave timeline synchronization";
    using JackAudioDevice::JackAudioDevice;

    std::string getName() override { return kName; }
    Kind getKind() const override { return kSlave; }
    void attachTransportClock() override;
    void detachTransportClock() override;
};

class JackMasterClockAudioDevice : public JackAudioDevice {
public:
    static constexpr const char* kName = "Timebase master (try, fallback: slave)";
    using JackAudioDevice::JackAudioDevice;

    std::string getName() override { return kName; }
    Kind getKind() const override { return kMaster; }
    void attachTransportClock() override;
    void detachTransportClock() override;
    void releaseTransportRole() override;
};

} // namespace OV::HAF
