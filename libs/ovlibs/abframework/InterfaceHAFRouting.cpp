/*
 * Keeps which device channel each instrument channel is routed to, in inputMap_ and outputMap_,
 * with -1 for none. Single changes run through setRoute, which suspends processing, moves the bus
 * pins, refreshes the channel masks and switches the device's channels to match. The instrument's
 * channels are counted in one row across its buses, so findBusChannel translates them where a pin
 * or a name is needed. followInstrumentOutputs compares what the outputs play with what it noted
 * last time and reroutes the difference.
 */
#include "abframework/InterfaceHAF.h"

#include "ab/IInstrument.h"

namespace OV::AB {

// Walks the buses, adding up their channels until the wanted one falls inside. With buses of 2, 1
// and 2 channels, channel 3 gives bus 2, busChannel 0. A bus without channels is passed over, and
// on false both results keep the caller's values.
bool InterfaceHAF::findBusChannel(bool output, uint32_t channel, int32_t& bus, int32_t& busChannel) const
{
    const AudioBlockList* list = output ? instrumentOutputs_ : instrumentInputs_;
    if (list == nullptr) return false;
    uint32_t before = 0;
    for (size_t i = 0; i < list->size(); ++i) {
        const uint32_t channels = list->at(i)->getChannelCount();
        if (channel < before + channels) {
            bus = int32_t(i);
            busChannel = int32_t(channel - before);
            return true;
        }
        before += channels;
    }
    return false;
}

bool InterfaceHAF::getEngineChannelName(bool output, int32_t index, std::string* name)
{
    if (name == nullptr) return false;
    name->clear();
    const int32_t count = output ? outputChannels_ : inputChannels_;
    int32_t bus = 0;
    int32_t busChannel = 0;
    if (index < 0 || index >= count || instrument_ == nullptr ||
        !findBusChannel(output, uint32_t(index), bus, busChannel))
        return false;
    // The instrument's own name for what plays there comes first.
    if (output && instrument_->describeOutputChannel(index, *name) && !name->empty()) return true;
    // Drops whatever a declined describeOutputChannel may have left, so that a false return below
    // hands back an empty name.
    name->clear();
    BusInfo info;
    info.maxNameLength = 200;
    const bool known = output ? instrument_->getOutputBusInfo(bus, info) : instrument_->getInputBusInfo(bus, info);
    if (!known || info.name.empty()) return false;
    *name = info.name;
    constexpr int32_t kMonoLayout = 1;
    // A mono bus goes by its bare name; the channels of a wider one share that name, so the layout
    // label tells them apart.
    if (info.layout != kMonoLayout)
        *name += std::string(" ") + layoutChannelLabel(uint32_t(info.layout), uint32_t(busChannel));
    return true;
}

bool InterfaceHAF::setRoute(uint32_t channel, int32_t deviceChannel, bool output)
{
    suspend(true);
    const uint32_t count = uint32_t(output ? outputChannels_ : inputChannels_);
    uint32_t devCount = 0;
    // A closed device leaves devCount at 0, so the range check below turns a requested device
    // channel into -1.
    if (currentDevice_->isOpen()) {
        if (output)
            currentDevice_->getOutputChannelCount(devCount);
        else
            currentDevice_->getInputChannelCount(devCount);
    }
    if (channel >= count) {
        suspend(false);
        return false;
    }
    if (deviceChannel < -1 || deviceChannel >= int32_t(devCount)) deviceChannel = -1;

    std::vector<int32_t>& map = output ? outputMap_ : inputMap_;
    const auto setPin = [&](uint32_t instrumentChannel, bool connected) {
        int32_t bus = 0;
        int32_t busChannel = 0;
        if (!findBusChannel(output, instrumentChannel, bus, busChannel)) return;
        if (output)
            setOutputPinConnected(bus, busChannel, connected);
        else
            setInputPinConnected(bus, busChannel, connected);
    };
    // Read before the loop below, which clears this same entry if the channel already holds that
    // device channel.
    const int32_t old = map[channel];
    if (deviceChannel != -1) {
        // A device channel is fed by (or feeds) one instrument channel only.
        for (uint32_t i = 0; i < map.size(); ++i) {
            if (map[i] != deviceChannel) continue;
            setPin(i, false);
            map[i] = -1;
        }
    }
    map[channel] = deviceChannel;
    setPin(channel, deviceChannel >= 0);
    if (output)
        refreshOutputMasks();
    else
        refreshInputMasks();
    const auto enable = [&](int32_t deviceIndex, bool on) {
        if (output)
            currentDevice_->enableOutput(deviceIndex, on);
        else
            currentDevice_->enableInput(deviceIndex, on);
    };
    if (old >= 0 && old < int32_t(devCount)) enable(old, false);
    if (deviceChannel >= 0 && deviceChannel < int32_t(devCount)) enable(deviceChannel, true);
    suspend(false);
    return true;
}

bool InterfaceHAF::playsOnOutput(uint32_t channel)
{
    std::string name;
    return instrument_ == nullptr || instrument_->describeOutputChannel(int32_t(channel), name);
}

void InterfaceHAF::followInstrumentOutputs()
{
    uint32_t deviceCount = 0;
    if (instrument_ == nullptr || !currentDevice_->isOpen() || !currentDevice_->getOutputChannelCount(deviceCount))
        return;
    updateInstrumentOutputs();
    // The routing just loaded for the device already follows the instrument.
    const bool noted = followed_.size() == outputMap_.size();
    followed_.resize(outputMap_.size());
    for (uint32_t c = 0; c < outputMap_.size(); ++c) {
        FollowedOutput now;
        now.plays = instrument_->describeOutputChannel(int32_t(c), now.name);
        FollowedOutput& before = followed_[c];
        const bool connected = outputMap_[c] >= 0;
        // An output that starts playing goes to the device channel of its own number, taking it
        // from another output if need be, and one that stops is disconnected. A route removed
        // while its output plays stays removed, since only the change to playing connects. If just
        // the name changed, the output is enabled again so that the device can take the new name
        // up.
        if (noted && now.plays && !before.plays && !connected && c < deviceCount)
            setRoute(c, int32_t(c), true);
        else if (noted && !now.plays && before.plays && connected)
            setRoute(c, -1, true);
        else if (noted && now.plays && connected && now.name != before.name)
            currentDevice_->enableOutput(outputMap_[c], true);
        before = std::move(now);
    }
}

void InterfaceHAF::updateInstrumentOutputs()
{
    if (instrument_ == nullptr)
        return;
    // A device busy elsewhere keeps what the instrument was told.
    if (int32_t devices = 0; readDeviceOutputCount(devices) && devices != toldDeviceOutputs_) {
        toldDeviceOutputs_ = devices;
        instrument_->deviceOutputsChanged(devices);
    }
    if (!outputBusesChanged())
        return;
    suspend(true);
    reconfigure();
    // The pins are kept per bus, and the buses moved.
    for (uint32_t c = 0; c < outputMap_.size(); ++c)
        if (int32_t bus = 0, busChannel = 0; findBusChannel(true, c, bus, busChannel))
            setOutputPinConnected(bus, busChannel, outputMap_[c] >= 0);
    refreshOutputMasks();
    suspend(false);
}

// Choice 1 is device channel 0, and choice 0 becomes the -1 of an open route. The flag is the
// reverse of setRoute's.
void InterfaceHAF::setRouteFromMenu(uint32_t channel, int32_t choice, bool input)
{
    // Choice 0 is the menu's "- not connected -".
    setRoute(channel, choice - 1, !input);
}

// Clears the maps only; pins and device channels stay as they are, unlike in disconnectAllRoutes,
// which goes through setRoute.
void InterfaceHAF::resetRouting()
{
    std::fill(inputMap_.begin(), inputMap_.end(), -1);
    std::fill(outputMap_.begin(), outputMap_.end(), -1);
}

void InterfaceHAF::applyDefaultRouting()
{
    // With 4 instrument channels on a 2-channel device, 0 and 1 connect straight through and
    // setRoute turns 2 and 3 into -1.
    for (uint32_t i = 0; i < inputMap_.size(); ++i) setRoute(i, int32_t(i), false);
    for (uint32_t i = 0; i < outputMap_.size(); ++i) setRoute(i, playsOnOutput(i) ? int32_t(i) : -1, true);
}

void InterfaceHAF::disconnectAllRoutes()
{
    for (uint32_t i = 0; i < inputMap_.size(); ++i) setRoute(i, -1, false);
    for (uint32_t i = 0; i < outputMap_.size(); ++i) setRoute(i, -1, true);
}

void InterfaceHAF::getUsableSampleRates(std::vector<uint32_t>& rates)
{
    rates.clear();
    std::vector<int32_t> deviceRates;
    currentDevice_->getSampleRates(deviceRates);
    for (const int32_t rate : deviceRates)
        if (rate > 0 && isUsableEngineRate(uint32_t(rate))) rates.push_back(uint32_t(rate));
}

} // namespace OV::AB
