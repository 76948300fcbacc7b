/*
 * Carries the chosen audio device, its sample rate and block size, the MIDI devices and the master
 * clock's delay from one run to the next. loadAudioSettings works in a fixed order while
 * processing is suspended: release the old device, find and open the saved one, then routing,
 * rate, block size, MIDI and delay, with the start last. saveSettings writes the values back from
 * the live objects, and saveDeviceSettings covers the audio part alone. The device is recognised
 * by a text key made of driver and device name.
 */
#include "abframework/InterfaceHAF.h"

#include "ab/MasterClock.h"
#include "abframework/AudioDevice.h"
#include "abframework/BaseDriver.h"
#include "gp/RegistryBackEnd.h"

#include <fmt/format.h>

#include <shared_mutex>

namespace OV::AB {

namespace {

constexpr const char* kAudioDeviceValue = "AB2 AudioDevice";
constexpr const char* kAudioSampleRateValue = "AB2 AudioSampleRate";
// The older name of the rate: read once in preference, then deleted.
constexpr const char* kOlderSampleRateValue = "AB2 SampleRate";
constexpr const char* kAudioBlockSizeValue = "AB2 AudioBlockSize";
constexpr const char* kMasterDelayCompValue = "AB2 MasterDelayComp";
constexpr uint32_t kDefaultSampleRate = 44100;
constexpr uint32_t kDefaultBlockSize = 512;
constexpr uint32_t kMaxStoredDelayMs = 300;
// Markers of a missing MIDI port and type.
constexpr int32_t kMissingMidiPort = -4711;
constexpr uint32_t kMissingMidiType = 10997;

// Index 0 with the field Name gives "AB2 MidiDevice0 Name". Loading and saving both build their
// names here and so stay in step.
std::string midiDeviceValueName(uint32_t index, const char* field)
{
    return fmt::format("AB2 MidiDevice{} {}", index, field);
}

} // namespace

// Must give the same text as deviceKey(), which saveDeviceSettings stores and loadAudioSettings
// compares with this one; changing only one of them would lose the saved device.
std::string InterfaceHAF::deviceKeyOf(HAF::AudioDevice* device)
{
    const std::string driverName = device->getDriver() != nullptr ? device->getDriver()->getName() : std::string();
    return driverName + " " + device->getName();
}

std::string InterfaceHAF::getSavedDeviceKey()
{
    std::string key;
    GP::readRegistryString(kAudioDeviceValue, "", key, kSettingsRoot);
    return key;
}

void InterfaceHAF::setSavedDeviceKey(const std::string& key)
{
    GP::writeRegistryString(kAudioDeviceValue, key, kSettingsRoot);
    GP::flushRegistry();
}

std::string InterfaceHAF::deviceKey() const
{
    return currentDevice_->getDriverName() + " " + currentDevice_->getDeviceName();
}

bool InterfaceHAF::loadAudioSettings()
{
    suspend(true);
    releaseCurrentDevice();
    resetRouting();

    // Blank while the device opens: a crash in its driver must not bring
    // the same device back at the next start.
    std::string storedKey;
    GP::readRegistryString(kAudioDeviceValue, "", storedKey, kSettingsRoot);
    GP::writeRegistryString(kAudioDeviceValue, "", kSettingsRoot);
    GP::flushRegistry();

    if (!storedKey.empty()) {
        std::shared_lock list(deviceListLock_);
        for (HAF::AudioDevice* device : audioDevices_) {
            // Of several devices with equal keys, the first in the list is taken.
            if (deviceKeyOf(device) != storedKey) continue;
            currentDevice_->setDevice(device);
            break;
        }
    }

    bool opened = false;
    if (currentDevice_->getDevice() != nullptr && currentDevice_->open()) {
        // Routing has to wait for the open device, because setRoute counts no channels on a closed
        // one and would store -1 throughout.
        if (!loadRouting()) applyDefaultRouting();

        uint32_t rate = kDefaultSampleRate;
        if (GP::readRegistryUInt(kOlderSampleRateValue, kDefaultSampleRate, rate, kSettingsRoot))
            GP::deleteRegistryValue(kOlderSampleRateValue, false);
        else
            GP::readRegistryUInt(kAudioSampleRateValue, kDefaultSampleRate, rate, kSettingsRoot);
        // Read before the rate is changed, as the fallback: if a stored 44100 is refused while the
        // device runs at 48000, 48000 is set instead.
        uint32_t deviceRate = 0;
        currentDevice_->getSampleRate(deviceRate);
        if (rate == 0) rate = kDefaultSampleRate;
        if (!setSampleRate(rate)) {
            setSampleRate(deviceRate);
        } else {
            // The device may have settled on a rate near the one asked for.
            uint32_t settled = 0;
            if (currentDevice_->getSampleRate(settled) && settled != rate && settled != 0) setSampleRate(settled);
        }

        uint32_t frames = kDefaultBlockSize;
        GP::readRegistryUInt(kAudioBlockSizeValue, kDefaultBlockSize, frames, kSettingsRoot);
        if (currentDevice_->canSetBufferSize()) currentDevice_->setBufferSize(frames);

        // Taken after the rate and block size are set, as both can change the latency.
        outputLatencyUs_ = uint64_t(getOutputLatencyUs());
        GP::writeRegistryString(kAudioDeviceValue, storedKey, kSettingsRoot);
        opened = true;
    } else {
        // Also drops a device that was found but did not open. With no device set,
        // saveDeviceSettings leaves the stored audio values alone.
        currentDevice_->setDevice(nullptr);
    }

    // MIDI and the delay do not depend on the audio device and are loaded even when none was
    // opened.
    loadMidiSettings();
    loadMasterDelayCompensation();

    const bool started = opened && currentDevice_->start();
    // Puts the key back even if the device was absent or did not open, so that the next start
    // looks for it again.
    if (!storedKey.empty()) {
        GP::writeRegistryString(kAudioDeviceValue, storedKey, kSettingsRoot);
        GP::flushRegistry();
    }
    suspend(false);
    return started;
}

void InterfaceHAF::loadMidiSettings()
{
    std::vector<MidiDeviceEntry> entries = readSavedMidiDevices();
    applyMidiConfiguration(entries, true, true, true, true);
}

std::vector<MidiDeviceEntry> InterfaceHAF::readSavedMidiDevices()
{
    std::vector<MidiDeviceEntry> entries;
    // The list ends at the first index whose values are incomplete.
    for (uint32_t n = 0;; ++n) {
        MidiDeviceEntry entry;
        if (!GP::readRegistryString(midiDeviceValueName(n, "Name"), "", entry.name, kSettingsRoot) ||
            entry.name.empty())
            break;
        if (!GP::readRegistryString(midiDeviceValueName(n, "UID"), "", entry.uniqueId, kSettingsRoot) ||
            entry.uniqueId.empty())
            break;
        if (!GP::readRegistryInt(midiDeviceValueName(n, "PortID"), kMissingMidiPort, entry.port, kSettingsRoot) ||
            entry.port == kMissingMidiPort)
            break;
        uint32_t type = kMissingMidiType;
        if (!GP::readRegistryUInt(midiDeviceValueName(n, "Type"), kMissingMidiType, type, kSettingsRoot) ||
            type == kMissingMidiType)
            break;
        // saveSettings stores the signed type as unsigned and this cast undoes it: -1 is written
        // as 4294967295 and comes back as -1.
        entry.type = int32_t(type);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void InterfaceHAF::loadMasterDelayCompensation()
{
    uint32_t ms = 0;
    GP::readRegistryUInt(kMasterDelayCompValue, 0, ms, kSettingsRoot);
    // A value above the limit is discarded, not clamped: 300 stays 300, while 301 becomes 0.
    if (ms > kMaxStoredDelayMs) ms = 0;
    // The local shared_ptr keeps the clock alive even if currentClock_ is replaced meanwhile.
    // Without a clock the value is not applied.
    if (const std::shared_ptr<MasterClock> clock = std::atomic_load(&currentClock_)) clock->setLatencyMs(ms);
}

void InterfaceHAF::saveDeviceSettings()
{
    {
        std::shared_lock list(deviceListLock_);
        if (currentDevice_->getDevice() != nullptr) {
            GP::writeRegistryString(kAudioDeviceValue, deviceKey(), kSettingsRoot);
            saveDeviceChannelKeys();
            uint32_t rate = 0;
            if (currentDevice_->getSampleRate(rate)) GP::writeRegistryUInt(kAudioSampleRateValue, rate, kSettingsRoot);
            uint32_t frames = 0;
            if (currentDevice_->getBufferSize(frames))
                GP::writeRegistryUInt(kAudioBlockSizeValue, frames, kSettingsRoot);
        }
    }
    GP::flushRegistry();
}

void InterfaceHAF::saveSettings()
{
    saveDeviceSettings();

    uint32_t n = 0;
    for (LockedMidiDevice* slot = midiDevices_.load(); slot != nullptr; slot = slot->next.load()) {
        // Skipped slots take no index, since readSavedMidiDevices stops at the first gap. If the
        // slots are running, stopped and waiting to open, the first gets index 0, the third gets
        // 1, and the values of index 2 are deleted below.
        if (!slot->isRunning() && !slot->isWaitingToOpen()) continue;
        GP::writeRegistryString(midiDeviceValueName(n, "Name"), slot->getName(), kSettingsRoot);
        GP::writeRegistryString(midiDeviceValueName(n, "UID"), slot->getUniqueId(), kSettingsRoot);
        GP::writeRegistryInt(midiDeviceValueName(n, "PortID"), slot->getPort(), kSettingsRoot);
        GP::writeRegistryUInt(midiDeviceValueName(n, "Type"), uint32_t(slot->getType()), kSettingsRoot);
        ++n;
    }
    // Ends the list for the next load; values of higher indexes are never read.
    for (const char* field : {"Name", "UID", "PortID", "Type"})
        GP::deleteRegistryValue(midiDeviceValueName(n, field), false);

    if (const std::shared_ptr<MasterClock> clock = std::atomic_load(&currentClock_))
        GP::writeRegistryUInt(kMasterDelayCompValue, clock->getLatencyMs(), kSettingsRoot);
    GP::flushRegistry();
}

} // namespace OV::AB
