/*
 * Joins the instrument's engine to one current audio device and keeps that link working as devices
 * appear, vanish or change rate. Driver callbacks, which may come on other threads, update the
 * device list or store a value and then post an event; onEvent does the reconfiguring and tells
 * the listeners. Switching a device follows one order: stop, processingStopped, close, attach the
 * new one, open, set routes, start. The device list lock guards against withdrawal during a
 * switch, and the current clock is swapped and read atomically.
 */
#include "abframework/InterfaceHAF.h"

#include "ab/IInstrument.h"
#include "ab/MasterClockLink.h"
#include "ab/MasterClockMidi.h"
#include "ab/MidiEventQueue.h"
#include "abframework/AudioDevice.h"
#include "abframework/AudioDriverLabel.h"
#include "abframework/BaseDriver.h"
#include "gp/RegistryBackEnd.h"

#include <algorithm>
#include <shared_mutex>

namespace OV::AB {

namespace {

// Names the device that start-up is opening at the moment. It is deleted once the attempts are
// over, so finding it at the next start means that the last one did not get that far.
constexpr const char* kProblematicStartupDeviceValue = "AB2 ProblematicStartupDevice";
// Opening these drivers has hung the program at start-up; the user may
// still choose them.
constexpr std::string_view kNeverTriedAtStartup = "ASIO Digidesign Driver";
// Room for the output events of one buffer, copied once more per device.
constexpr uint32_t kEventNodes = 1200;

} // namespace

// The three event lists draw their nodes from one shared allocator.
InterfaceHAF::InterfaceHAF(uint32_t inputs, uint32_t outputs)
    : InterfaceBase(int32_t(inputs), int32_t(outputs)),
      currentDevice_(std::make_unique<LockedAudioDevice>(&audioDeviceLock_)),
      midiClock_(std::make_shared<MasterClockMidi>(this, 120.0f)),
      midiInQueue_(std::make_unique<MidiEventQueue>()),
      midiOutQueue_(std::make_unique<MidiEventQueue>()),
      midiDeferredQueue_(std::make_unique<MidiEventQueue>()),
      eventAllocator_(EventList::kNodeSize, kEventNodes),
      clockEvents_(eventAllocator_),
      midiOutEvents_(eventAllocator_),
      deviceOutEvents_(eventAllocator_)
{
    // A song played from its beginning starts what follows the clock from its first bar.
    midiClock_->sendStartAtSongStart(true);
    // The clock is held twice: here for readers on any thread, who load it atomically, and in the
    // base through setClock. Both have to be changed together, as exchangeMasterClock does.
    std::atomic_store(&currentClock_, std::shared_ptr<MasterClock>(midiClock_));
    setClock(midiClock_);
    inputMap_.assign(inputs, -1);
    outputMap_.assign(outputs, -1);
    setClipOutputs(true);
    deviceBuffersExternal_ = true;
}

// Made at the first request and kept, so later callers get the same clock. From then on onEvent
// keeps its latency up to date.
std::shared_ptr<MasterClockLink> InterfaceHAF::getLinkClock()
{
    if (linkClock_ == nullptr) {
        linkClock_ = std::make_shared<MasterClockLink>(this, 120.0f);
        // What the last configuration change told the device's clocks.
        linkClock_->setOutputLatencyUs(int64_t(outputLatencyUs_));
    }
    return linkClock_;
}

InterfaceHAF::~InterfaceHAF()
{
    if (isStarted()) close();
    // The engine base must not reach this object's overrides from its own
    // destructor.
    stopDrivers();
    // Slots made while the interface was never opened.
    deleteMidiSlots();
}

bool InterfaceHAF::open()
{
    // Drivers start first so that their scan has filled the device list by the time the base
    // opens. If the base fails they are stopped again, which also withdraws the devices.
    startDrivers();
    currentDevice_->setDevice(nullptr);
    if (!InterfaceBase::open()) {
        stopDrivers();
        return false;
    }
    started_.store(true, std::memory_order_release);
    return true;
}

void InterfaceHAF::close()
{
    started_.store(false, std::memory_order_release);
    // The device must be let go before stopDrivers deletes it. The list lock taken in
    // releaseCurrentDevice is free again by then, which matters because audioDeviceRemoved locks
    // it exclusively during stopDrivers.
    releaseCurrentDevice();
    stopDrivers();
    deleteMidiSlots();
    InterfaceBase::close();
}

void InterfaceHAF::releaseCurrentDevice()
{
    // A driver thread may withdraw the device meanwhile.
    std::shared_lock list(deviceListLock_);
    if (currentDevice_->getDevice() == nullptr) return;
    if (currentDevice_->isRunning()) currentDevice_->stop();
    processingStopped();
    if (currentDevice_->isOpen()) currentDevice_->close();
    currentDevice_->setDevice(nullptr);
}

void InterfaceHAF::deleteMidiSlots()
{
    // The exchange takes the whole chain in one step, so anyone reading the head afterwards finds
    // it empty. Each next pointer is read before its slot is deleted.
    for (LockedMidiDevice* slot = midiDevices_.exchange(nullptr); slot != nullptr;) {
        LockedMidiDevice* next = slot->next.load();
        delete slot;
        slot = next;
    }
}

bool InterfaceHAF::sendMidiEvent(const MidiEvent* event) { return event != nullptr && midiOutQueue_->push(*event); }

void InterfaceHAF::getTimeInfo(TimeInfo* info)
{
    // The local reference keeps the clock alive while its fields are read, even if another thread
    // exchanges it meanwhile. Without a clock the caller's record stays untouched.
    const std::shared_ptr<MasterClock> clock = std::atomic_load(&currentClock_);
    if (clock == nullptr || info == nullptr) return;
    // Bit 2 stands for playing and bit 4 for an active loop, on top of a constant 0x3000: playing
    // inside a loop gives 0x3006.
    info->flags = 0x3000 | (clock->playing != 0 ? 2u : 0u) | (clock->loopActive != 0 ? 4u : 0u);
    info->position = clock->position;
    info->tempo = clock->tempo;
    info->loopStart = clock->loopStart;
    info->loopEnd = clock->loopEnd;
    info->numerator = int32_t(clock->numerator);
    info->denominator = int32_t(clock->denominator);
}

// --- The engine contract.

void InterfaceHAF::midiSysExReceived(HAF::MidiDevice* device, std::shared_ptr<MidiSysExEvent> event)
{
    if (sysExCallback) sysExCallback(device, std::move(event));
}


void InterfaceHAF::midiEventReceived(HAF::MidiDevice*, const MidiEvent* event)
{
    // Events that arrive before the interface has started or after it has closed are dropped.
    if (event != nullptr && isStarted()) midiInQueue_->push(*event);
}

void InterfaceHAF::sampleRateChanged(HAF::AudioDevice*, int32_t rate)
{
    // Drivers may report from their own threads; the engine is reconfigured
    // on the UI thread.
    reportedDeviceRate_.store(uint32_t(rate), std::memory_order_relaxed);
    // If two reports come in before the UI thread gets to them, both events apply the latest rate.
    postInterfaceEvent(kApplyDeviceRate);
}

void InterfaceHAF::bufferSizeChanged(HAF::AudioDevice*, uint32_t) { postInterfaceEvent(ConfigurationChanged); }

void InterfaceHAF::audioDeviceAdded(HAF::AudioDevice* device)
{
    bool returned = false;
    {
        std::unique_lock list(deviceListLock_);
        audioDevices_.push_back(device);
        // A device counts as returned when nothing is current and both its own name and its
        // driver's name match the remembered ones. The same device name under another driver does
        // not match.
        returned = currentDevice_->getDevice() == nullptr && !currentDevice_->getDeviceName().empty() &&
                   device->getName() == currentDevice_->getDeviceName() && device->getDriver() != nullptr &&
                   device->getDriver()->getName() == currentDevice_->getDriverName();
    }
    // Reopening is left to the UI thread, because a driver can make this call with its own device
    // list locked.
    if (returned) postInterfaceEvent(kReattachDevice);
    postInterfaceEvent(AudioDeviceAdded);
}

void InterfaceHAF::reattachReturnedDevice()
{
    std::shared_lock list(deviceListLock_);
    if (currentDevice_->getDevice() != nullptr) return;
    // Looked up again: the device may have gone, or the user chosen another,
    // since the driver reported it.
    const auto found = std::find_if(audioDevices_.begin(), audioDevices_.end(), [&](HAF::AudioDevice* device) {
        return device->getName() == currentDevice_->getDeviceName() && device->getDriver() != nullptr &&
               device->getDriver()->getName() == currentDevice_->getDriverName();
    });
    if (found == audioDevices_.end()) return;
    currentDevice_->setDevice(*found);
    currentDevice_->open();
    // The returned device is set to the engine's rate, the reverse of chooseAudioDevice, where the
    // engine takes over the rate of the device.
    currentDevice_->setSampleRate(getDeviceSampleRate());
    // Routes and port names go by the buses the instrument has now.
    updateInstrumentOutputs();
    if (!loadRouting()) {
        // Without stored routes the ones still in memory are applied again to the new device.
        // Copies are walked so that setRoute may change the maps during the loop.
        const std::vector<int32_t> inputs = inputMap_;
        const std::vector<int32_t> outputs = outputMap_;
        for (uint32_t i = 0; i < inputs.size(); ++i) setRoute(i, inputs[i], false);
        for (uint32_t i = 0; i < outputs.size(); ++i) setRoute(i, outputs[i], true);
    }
    // Forgetting what was followed makes the next call work it out afresh for this device.
    followed_.clear();
    followInstrumentOutputs();
    currentDevice_->start();
    postInterfaceEvent(ConfigurationChanged);
}

void InterfaceHAF::audioDeviceRemoved(HAF::AudioDevice* device)
{
    {
        // The exclusive lock waits for a device switch in progress to finish. The device must be
        // out of the list before this returns, since the driver deletes it next.
        std::unique_lock list(deviceListLock_);
        if (device == currentDevice_->getDevice()) {
            // Saved while the device is still current, before the detaching below.
            saveDeviceChannelKeys();
            // The names stay, so that the device becomes current again when
            // it returns.
            currentDevice_->setDevice(nullptr);
            // The device is addressed directly from here on, because the current-device wrapper no
            // longer refers to it.
            if (device->isRunning()) device->stop();
            processingStopped();
            if (device->isOpen()) device->close();
        }
        audioDevices_.erase(std::remove(audioDevices_.begin(), audioDevices_.end(), device), audioDevices_.end());
    }
    postInterfaceEvent(AudioDeviceRemoved);
}

void InterfaceHAF::deviceChanged(HAF::AudioDevice*) { postInterfaceEvent(ConfigurationChanged); }

bool InterfaceHAF::getOutputChannelCount(int32_t* count)
{
    // This is the engine's channel count, which does not depend on the device.
    if (count == nullptr) return false;
    *count = outputChannels_;
    return true;
}

bool InterfaceHAF::getInputChannelCount(int32_t* count)
{
    if (count == nullptr) return false;
    *count = inputChannels_;
    return true;
}

bool InterfaceHAF::getOutputChannelName(int32_t index, std::string* name)
{
    return getEngineChannelName(true, index, name);
}

bool InterfaceHAF::getInputChannelName(int32_t index, std::string* name)
{
    return getEngineChannelName(false, index, name);
}

// The plain pointer keeps nothing alive; it is good for as long as the clock stays current or
// someone else holds it.
SyncedClock* InterfaceHAF::masterClock() { return std::atomic_load(&currentClock_).get(); }

std::shared_ptr<SyncedClock> InterfaceHAF::exchangeMasterClock(std::shared_ptr<SyncedClock> newClock)
{
    std::shared_ptr<MasterClock> clock = std::dynamic_pointer_cast<MasterClock>(newClock);
    // Null, or a clock that is not a MasterClock, is refused before anything changes.
    if (clock == nullptr) return nullptr;
    std::shared_ptr<MasterClock> previous;
    {
        // The audio thread only tries this lock, so it never sees the base's
        // clock reference change inside a buffer.
        std::lock_guard guard(lock_);
        previous = std::atomic_exchange(&currentClock_, clock);
        setClock(clock);
        clock->sampleRateChanged();
    }
    // Called once the new clock is current, so it acts on that one. If the old clock was being
    // followed and the new one is not a slave, the following flag is cleared and the new clock
    // keeps its mode.
    followExternalClock(clock->getSyncMode() == SyncMode::Slave);
    return previous;
}

// --- Device control.

std::vector<HAF::AudioDevice*> InterfaceHAF::getAudioDevices()
{
    // The caller gets a copy of the list, but the devices still belong to their drivers.
    std::shared_lock list(deviceListLock_);
    return audioDevices_;
}

bool InterfaceHAF::selectAudioDevice(HAF::AudioDevice* device, bool start)
{
    // Held for the whole switch, so that no device is withdrawn meanwhile.
    std::shared_lock list(deviceListLock_);
    // The pointer is merely compared until it is found in the list, so one that has been withdrawn
    // is refused without being touched.
    if (device == nullptr || std::find(audioDevices_.begin(), audioDevices_.end(), device) == audioDevices_.end())
        return false;
    // Choosing the current device again takes the same path, which closes and reopens it.
    if (HAF::AudioDevice* previous = currentDevice_->getDevice()) {
        saveDeviceChannelKeys();
        if (previous->isRunning()) previous->stop();
        processingStopped();
        if (previous->isOpen()) previous->close();
    }
    currentDevice_->setDevice(device);
    if (!currentDevice_->open()) {
        // The previous device is already closed at this point, so a failed open leaves no current
        // device and no routes; a caller that wants the old one back must select it again.
        disconnectAllRoutes();
        currentDevice_->setDevice(nullptr);
        return false;
    }
    updateInstrumentOutputs();
    // Routes come after the instrument's outputs are updated and before the start, so the first
    // buffer already finds them in place.
    if (!loadRouting()) applyDefaultRouting();
    followed_.clear();
    followInstrumentOutputs();
    if (start) currentDevice_->start();
    postInterfaceEvent(ConfigurationChanged);
    return true;
}

void InterfaceHAF::chooseAudioDevice(HAF::AudioDevice* device)
{
    selectAudioDevice(device, true);
    uint32_t rate = 0;
    if (currentDevice_->isOpen() && currentDevice_->getSampleRate(rate)) setSampleRate(rate);
}

void InterfaceHAF::collectDevices(const std::string& driverName, std::map<HAF::AudioDevice*, std::string>& devices)
{
    std::shared_lock list(deviceListLock_);
    for (HAF::AudioDevice* device : audioDevices_) {
        // The driver menu names drivers as a user reads them.
        const bool named = device->getDriver() != nullptr && (device->getDriver()->getName() == driverName ||
                                                               HAF::audioDriverLabel(device) == driverName);
        if (!driverName.empty() && !named)
            continue;
        devices.emplace(device, device->getName());
    }
}

void InterfaceHAF::openStartupDevice(const std::string& driverName)
{
    std::map<HAF::AudioDevice*, std::string> devices;
    collectDevices(driverName, devices);
    if (devices.empty()) return;

    // A name left behind by a process that died opening that device: resume
    // after it. A name that matches no device (another driver, or a device
    // gone since) says nothing about these, so all stay candidates.
    std::string problematic;
    GP::readRegistryString(kProblematicStartupDeviceValue, "", problematic, 0);
    auto first = devices.begin();
    if (!problematic.empty()) {
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [&](const auto& entry) { return entry.second == problematic; });
        // If the second of three devices hung last time, the search starts at the third. If the
        // named one was the last, no candidate is left this time, but the name is removed below
        // and the next start tries them all.
        if (found != devices.end()) first = std::next(found);
    }

    HAF::AudioDevice* previous = currentDevice_->getDevice();
    bool selected = false;
    bool tried = false;
    for (auto candidate = first; candidate != devices.end() && !selected; ++candidate) {
        // Skipped before the name is written, so it counts neither as tried nor as a suspect.
        if (std::string_view(candidate->second).starts_with(kNeverTriedAtStartup)) continue;
        // Written and flushed before the open, because a process that dies inside it gets no later
        // chance to leave the name behind.
        GP::writeRegistryString(kProblematicStartupDeviceValue, candidate->second, 0);
        GP::flushRegistry();
        tried = true;
        selected = selectAudioDevice(candidate->first, true);
    }
    // Going back is needed only after an attempt, since each attempt closes the device that was
    // current. With no attempt the previous device is still in place.
    if (!selected && tried && previous != nullptr) selected = selectAudioDevice(previous, true);
    uint32_t rate = 0;
    if (selected && currentDevice_->getSampleRate(rate)) setSampleRate(rate);
    // Reaching this line means that every attempt returned, whether or not it succeeded, so no
    // device is under suspicion any more.
    GP::deleteRegistryValue(kProblematicStartupDeviceValue, false);
    GP::flushRegistry();
}

bool InterfaceHAF::setSampleRate(uint32_t rate)
{
    const bool wasRunning = currentDevice_->isRunning();
    if (wasRunning) currentDevice_->stop();
    processingStopped();
    uint32_t old = 0;
    if (!currentDevice_->getSampleRate(old)) return false;
    // The engine gets the new rate before the device does. If the device refuses, both are put
    // back: a refused change from 44100 to 96000 leaves both at 44100.
    setDeviceSampleRate(rate);
    const bool accepted = currentDevice_->setSampleRate(rate);
    if (!accepted) {
        setDeviceSampleRate(old);
        currentDevice_->setSampleRate(old);
    }
    if (wasRunning) currentDevice_->start();
    return accepted;
}

void InterfaceHAF::setBlockSize(uint32_t frames)
{
    uint32_t current = 0;
    // An unchanged size returns before the stop, so it causes no gap in the sound.
    if (!currentDevice_->getBufferSize(current) || current == frames) return;
    const bool wasRunning = currentDevice_->isRunning();
    if (wasRunning) currentDevice_->stop();
    processingStopped();
    currentDevice_->setBufferSize(frames);
    if (wasRunning) currentDevice_->start();
}

void InterfaceHAF::showDriverControlPanel(void* window)
{
    // The handle only parents the panel where a driver's panel wants one.
    (void)window;
    currentDevice_->showControlPanel();
}

uint32_t InterfaceHAF::getSampleRate()
{
    uint32_t rate = 0;
    currentDevice_->getSampleRate(rate);
    return rate;
}

uint32_t InterfaceHAF::getBlockSize()
{
    uint32_t frames = 0;
    currentDevice_->getBufferSize(frames);
    return frames;
}

int64_t InterfaceHAF::getOutputLatencyUs()
{
    const uint32_t rate = getSampleRate();
    // Without a known rate the latency is reported as 0, which also avoids a division by zero.
    // Otherwise 256 frames at 48000 Hz give 5333 microseconds, with the fraction cut off.
    if (rate == 0) return 0;
    uint32_t frames = 0;
    currentDevice_->getOutputLatency(frames);
    return int64_t(double(frames) / double(rate) * 1000000.0);
}

bool InterfaceHAF::hasControlPanel() { return currentDevice_->hasControlPanel(); }

bool InterfaceHAF::isDeviceRunning() { return currentDevice_->isRunning(); }

bool InterfaceHAF::hasNoDevice() { return currentDevice_->getDevice() == nullptr; }

int32_t InterfaceHAF::getChannelCount(bool inputs) { return inputs ? inputChannels_ : outputChannels_; }

int32_t InterfaceHAF::getDeviceOutputCount() const
{
    // An unreadable count and a true zero both give 0 here; readDeviceOutputCount tells them
    // apart.
    int32_t count = 0;
    return readDeviceOutputCount(count) ? count : 0;
}

bool InterfaceHAF::readDeviceOutputCount(int32_t& count) const
{
    uint32_t deviceCount = 0;
    if (!currentDevice_->getOutputChannelCount(deviceCount)) return false;
    // The smaller of the two counts wins: eight device outputs with a two-channel engine give 2. A
    // negative engine count is raised to 0 first, as it would turn into a huge unsigned number.
    count = int32_t(std::min<uint32_t>(deviceCount, uint32_t(std::max(outputChannels_, 0))));
    return true;
}

int32_t InterfaceHAF::getDeviceChannelChoices(bool inputs)
{
    uint32_t count = 0;
    if (inputs)
        currentDevice_->getInputChannelCount(count);
    else
        currentDevice_->getOutputChannelCount(count);
    // One more than the device's channels: eight give 9, and a count that cannot be read gives 1.
    return int32_t(count) + 1;
}

int32_t InterfaceHAF::getMasterDelayCompensation()
{
    const std::shared_ptr<MasterClock> clock = std::atomic_load(&currentClock_);
    return clock != nullptr ? int32_t(clock->getLatencyMs()) : 0;
}

void InterfaceHAF::setMasterDelayCompensation(int32_t ms)
{
    // Clamped while still signed, so -5 becomes 0 rather than a huge unsigned value, and 250
    // becomes 200.
    if (const std::shared_ptr<MasterClock> clock = std::atomic_load(&currentClock_))
        clock->setLatencyMs(uint32_t(std::clamp(ms, 0, 200)));
}

void InterfaceHAF::followExternalClock(bool on)
{
    if (on == externalSync_) return;
    const std::shared_ptr<MasterClock> clock = std::atomic_load(&currentClock_);
    // When following ends, the clock goes back to sending if MIDI clock output is on, else to
    // running on its own.
    const SyncMode unfollowed = getMidiClockOut() ? SyncMode::Master : SyncMode::Internal;
    // Switching off changes the mode only of a clock that is still a slave, so a mode set by other
    // means survives.
    if (clock != nullptr && (on || clock->getSyncMode() == SyncMode::Slave))
        clock->setSyncMode(int32_t(on ? SyncMode::Slave : unfollowed));
    externalSync_ = on;
}

void InterfaceHAF::setMidiClockOut(bool on)
{
    // The rack changes the following from the audio thread, under this lock.
    std::lock_guard guard(lock_);
    midiClockOut_ = on;
    const std::shared_ptr<MasterClock> clock = std::atomic_load(&currentClock_);
    // While an external clock is followed the wish is merely stored; followExternalClock applies
    // it when the following ends.
    if (clock != nullptr && !externalSync_) clock->setSyncMode(int32_t(on ? SyncMode::Master : SyncMode::Internal));
}

bool InterfaceHAF::canFollowMidiClock() const
{
    return std::dynamic_pointer_cast<MasterClockMidi>(std::atomic_load(&currentClock_)) != nullptr;
}

void InterfaceHAF::setExternalTempoSync(bool on)
{
    InterfaceBase::setExternalTempoSync(on);
    followExternalClock(on);
}

void InterfaceHAF::addListener(UIA::EventTarget* target)
{
    std::lock_guard guard(listenersMutex_);
    // A target added twice is called twice, and removeListener takes out one entry per call.
    listeners_.push_back(target);
}

void InterfaceHAF::removeListener(UIA::EventTarget* target)
{
    std::lock_guard guard(listenersMutex_);
    const auto found = std::find(listeners_.begin(), listeners_.end(), target);
    if (found != listeners_.end()) listeners_.erase(found);
}

// --- Events.

void InterfaceHAF::postInterfaceEvent(int32_t event)
{
    // Always queued, also on the UI thread: callers may hold device locks.
    UIA::postAsyncEvent(getAsyncId(), event);
}

bool InterfaceHAF::onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/)
{
    // Events still queued when the interface closes are discarded here, before they can reach a
    // device that is gone.
    if (!isStarted()) return false;
    switch (event) {
    case kReattachDevice:
        reattachReturnedDevice();
        return true;
    case kApplyDeviceRate:
        setDeviceSampleRate(reportedDeviceRate_.load(std::memory_order_relaxed));
        // Listeners hear of the new rate through this second event, which also renews the latency.
        postInterfaceEvent(ConfigurationChanged);
        return true;
    default:
        break;
    }
    // The range test relies on the public events having consecutive values from AudioDeviceAdded
    // to MidiConfigurationChanged; a new one has to lie between them to reach the listeners.
    if (event < AudioDeviceAdded || event > MidiConfigurationChanged) return false;
    if (event == ConfigurationChanged) {
        // Renewed before the listeners run, so they find the latency of the new configuration.
        outputLatencyUs_ = uint64_t(getOutputLatencyUs());
        // The Link clock maps its buffers to output time with this.
        if (linkClock_ != nullptr) {
            linkClock_->setOutputLatencyUs(int64_t(outputLatencyUs_));
            linkClock_->resetHostTimeFilter();
        }
    }
    // Held for the whole round, so a removeListener on another thread returns only when no call is
    // under way. A listener that removes itself locks it again on this thread, which calls for a
    // recursive mutex.
    std::lock_guard guard(listenersMutex_);
    // A listener may remove itself while it handles the event.
    const std::list<UIA::EventTarget*> listeners = listeners_;
    for (UIA::EventTarget* listener : listeners) listener->handleEvent(event);
    return true;
}

} // namespace OV::AB
