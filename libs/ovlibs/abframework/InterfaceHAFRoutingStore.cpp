// Where the routing of a device is kept between runs: values per device key
// in the settings, the key-less values of older versions, and a routing file
// that another tool may leave for the program.

#include "abframework/InterfaceHAF.h"

#include "gp/FileStorage.h"
#include "gp/RegistryBackEnd.h"
#include "gp/Stream.h"
#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <numeric>

namespace OV::AB {

namespace {

constexpr const char* kRoutingFileValue = "AB2 AudioIO UserConfigFile";
constexpr std::string_view kNothingConnected = "none";

std::string deviceChannelValue(bool output, std::string_view key, size_t index)
{
    return output ? fmt::format("AB2 OutputChannel {} {}", key, index)
                  : fmt::format("AB2 InputChannel {} {}", key, index);
}

std::string oldChannelValue(bool output, size_t index)
{
    return output ? fmt::format("AB2 OutputChannel {}", index) : fmt::format("AB2 InputChannel {}", index);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits from `pos` on; a number past `limit` reads as `limit`, which
// lies beyond every channel. False when there is no digit.
bool readDecimal(std::string_view text, size_t& pos, uint32_t limit, uint32_t& value)
{
    const size_t first = pos;
    uint64_t number = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos)
        number = std::min<uint64_t>(number * 10 + uint64_t(text[pos] - '0'), limit);
    value = uint32_t(number);
    return pos != first;
}

} // namespace

bool InterfaceHAF::loadRouting()
{
    if (currentDevice_->getDevice() == nullptr) return false;
    std::string file;
    GP::readRegistryString(kRoutingFileValue, "", file, kSettingsRoot);
    if (!file.empty() && loadRoutingFromFile(GP::utf8ToWide(file))) return true;
    return loadChannelKeyRouting(deviceKey());
}

bool InterfaceHAF::loadRoutingFromFile(const std::u16string& path)
{
    if (currentDevice_->getDevice() == nullptr) return false;
    // Blank while the file is tried: a file that fails, or takes the program
    // down, is not tried again.
    GP::writeRegistryString(kRoutingFileValue, "", kSettingsRoot);
    GP::flushRegistry();

    // A plain file only: the path is not taken as an item of a container.
    GP::FileStorage file;
    if (!file.open(path, GP::kModeRead)) return false;
    // Counts that exceed what the file still holds put the storage in its
    // error state before anything is allocated for them.
    GP::Stream stream(&file);
    const std::string driverName = stream.readWString();
    if (!stream.isGood() || driverName.empty()) return false;
    const std::string deviceName = stream.readWString();
    if (!stream.isGood() || driverName != currentDevice_->getDriverName() ||
        deviceName != currentDevice_->getDeviceName())
        return false;
    const std::string routing = stream.readWString();
    // A damaged file is refused before the routing in force is touched.
    if (!stream.isGood() || !parseRouting(routing)) return false;
    GP::writeRegistryString(kRoutingFileValue, GP::toUTF8(path), kSettingsRoot);
    GP::flushRegistry();
    return true;
}

bool InterfaceHAF::parseRouting(std::string_view text)
{
    disconnectAllRoutes();
    if (text.empty()) return false;
    if (text == kNothingConnected) return true;
    for (size_t begin = 0; begin <= text.size();) {
        size_t end = text.find(',', begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(begin, end - begin);
        begin = end + 1;
        if (item.empty() || (item[0] != 'I' && item[0] != 'O')) continue;
        size_t pos = 1;
        uint32_t channel = 0;
        if (!readDecimal(item, pos, std::numeric_limits<uint32_t>::max(), channel)) return false;
        if (pos == item.size() || item[pos] != ' ') return false;
        ++pos;
        uint32_t deviceChannel = 0; // no digits: channel 0
        readDecimal(item, pos, uint32_t(std::numeric_limits<int32_t>::max()), deviceChannel);
        // Beyond the instrument's channels a no-op, beyond the device's "not connected".
        setRoute(channel, int32_t(deviceChannel), item[0] == 'O');
    }
    return true;
}

bool InterfaceHAF::loadChannelKeyRouting(const std::string& key)
{
    if (currentDevice_->getDevice() == nullptr) return false;
    // Values of an older version are taken over once, by the first device
    // that loads its routing after the update.
    ChannelKeys keys = readOldChannelKeys();
    if (keys.outputs.empty()) keys = readDeviceChannelKeys(key);

    const auto apply = [this](const std::vector<int32_t>& stored, bool output) {
        uint32_t deviceCount = 0;
        if (output)
            currentDevice_->getOutputChannelCount(deviceCount);
        else
            currentDevice_->getInputChannelCount(deviceCount);
        const size_t count = output ? outputMap_.size() : inputMap_.size();
        bool applied = true;
        for (size_t j = 0; j < count; ++j) {
            int32_t channel = j < stored.size() ? stored[j] : -1;
            if (int64_t(channel) >= int64_t(deviceCount) || (output && !playsOnOutput(uint32_t(j)))) channel = -1;
            applied = setRoute(uint32_t(j), channel, output) && applied;
        }
        return applied;
    };
    const bool outputs = apply(keys.outputs, true);
    return apply(keys.inputs, false) && outputs;
}

ChannelKeys InterfaceHAF::readDeviceChannelKeys(const std::string& key)
{
    bool stored = false;
    const auto read = [&](size_t count, bool output) {
        std::vector<int32_t> channels(count, -1);
        for (size_t i = 0; i < count; ++i) {
            GP::readRegistryInt(deviceChannelValue(output, key, i), -1, channels[i], kSettingsRoot);
            stored = stored || channels[i] != -1;
        }
        return channels;
    };
    ChannelKeys keys{read(outputMap_.size(), true), read(inputMap_.size(), false)};
    if (!stored) {
        std::iota(keys.outputs.begin(), keys.outputs.end(), 0);
        std::iota(keys.inputs.begin(), keys.inputs.end(), 0);
    }
    return keys;
}

ChannelKeys InterfaceHAF::readOldChannelKeys()
{
    bool found = false;
    const auto take = [&](size_t count, bool output) {
        std::vector<int32_t> channels(count, -1);
        for (size_t i = 0; i < count; ++i) {
            const std::string name = oldChannelValue(output, i);
            if (!GP::readRegistryInt(name, -1, channels[i], kSettingsRoot)) continue;
            found = true;
            GP::deleteRegistryValue(name, false);
        }
        return channels;
    };
    ChannelKeys keys{take(outputMap_.size(), true), take(inputMap_.size(), false)};
    return found ? keys : ChannelKeys{};
}

bool InterfaceHAF::saveDeviceChannelKeys()
{
    if (currentDevice_->getDevice() == nullptr) return false;
    const std::string key = deviceKey();
    const auto save = [&](const std::vector<int32_t>& map, bool output) {
        for (size_t i = 0; i < map.size(); ++i) {
            const std::string name = deviceChannelValue(output, key, i);
            if (map[i] >= 0)
                GP::writeRegistryInt(name, map[i], kSettingsRoot);
            else
                GP::deleteRegistryValue(name, false);
        }
    };
    save(outputMap_, true);
    save(inputMap_, false);
    return true;
}

} // namespace OV::AB
