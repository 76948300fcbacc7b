#include "tslibs/ovsound/SoundInfo.h"

#include "tslibs/ovsound/Item.h"

#include <fmt/format.h>

#include <cstdlib>

namespace OV::SOUND {

namespace {

constexpr uint32_t kRecordFormat = 2;
constexpr size_t kBankPathKept = 3;

// Special keys ("\@" then a name) that only this program writes; other readers
// keep them as unparsed properties and write them back.
const std::string kKeyFlags = "\\@tsflags";
const std::string kKeyColour = "\\@tscolour";
const std::string kKeyInputs = "\\@tsinputs";
const std::string kKeyOutputs = "\\@tsoutputs";
const std::string kPrefixBank = "\\@tsbank:";
const std::string kPrefixComponent = "\\@tscomponent:";
const std::string kPrefixExternal = "\\@tsexternal:";
const std::string kPrefixAttributeSet = "\\@tsattrset:";

bool hasPrefix(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A text needs at least its 4-byte count.
bool countFits(GP::Stream& stream, uint64_t count, uint64_t bytesEach)
{
    return stream.isGood() && count * bytesEach <= Item::remainingBytesOf(stream);
}

} // namespace

bool SoundInfo::setBankPathEntry(size_t i, const std::string& text)
{
    if (i > 2 || i > bankPath.size()) return false;
    if (i == bankPath.size())
        bankPath.push_back(text);
    else
        bankPath[i] = text;
    return true;
}

bool SoundInfo::setAttributeUserValue(const std::string& attribute, const std::string& value)
{
    if (attribute.empty()) return false;
    bool changed = attributes.insert(attribute).second;
    auto found = attributeUserValues.find(attribute);
    if (!value.empty()) {
        if (found == attributeUserValues.end() || found->second != value) {
            attributeUserValues[attribute] = value;
            changed = true;
        }
    } else if (found != attributeUserValues.end()) {
        attributeUserValues.erase(found);
        changed = true;
    }
    return changed;
}

bool SoundInfo::lastBankPathItem(std::string& out) const
{
    if (bankPath.empty()) return false;
    out = bankPath.back();
    return true;
}

uint32_t SoundInfo::write(GP::Stream& stream) const
{
    stream.writeUInt32(kRecordFormat);
    stream.writeUInt32(majorVersion);
    stream.writeUInt32(minorVersion);
    stream.writeWString(name);
    stream.writeWString(author);
    stream.writeWString(vendor);
    stream.writeWString(comment);
    stream.writeWString(icon);
    stream.writeInt32(numInputs);
    stream.writeInt32(numOutputs);
    stream.writeUInt32(tempoTenths);
    stream.writeUInt32(cpuUsage);
    stream.writeUInt32(memoryUsage);
    stream.writeUInt32(loadTime);
    stream.writeInt32(deviceType);
    stream.writeUInt32(1);
    stream.writeUInt32(uint32_t(bankPath.size()));
    for (const std::string& element : bankPath) stream.writeWString(element);
    stream.writeUInt32(uint32_t(attributes.size()));
    for (const std::string& attribute : attributes) stream.writeWString(attribute);
    stream.writeUInt32(uint32_t(attributeUserValues.size()));
    for (const auto& [attribute, value] : attributeUserValues) {
        stream.writeWString(attribute);
        stream.writeWString(value);
    }

    std::map<std::string, std::string> all = properties;
    if (flags != 0) all.emplace(kKeyFlags, fmt::format("{:X}", flags));
    if (!colour.empty()) all.emplace(kKeyColour, colour);
    if (!inputs.empty()) all.emplace(kKeyInputs, inputs);
    if (!outputs.empty()) all.emplace(kKeyOutputs, outputs);
    for (const std::string& bank : banks) all.emplace(kPrefixBank + bank, "1");
    for (const std::string& component : components) all.emplace(kPrefixComponent + component, "1");
    for (const std::string& component : externalComponents) all.emplace(kPrefixExternal + component, "1");
    for (const auto& [attribute, title] : attributeSets)
        all.emplace(kPrefixAttributeSet + attribute, title.empty() ? std::string(" ") : title);
    stream.writeUInt32(uint32_t(all.size()));
    for (const auto& [key, value] : all) {
        stream.writeWString(key);
        stream.writeWString(value);
    }
    return kStatusOk;
}

uint32_t SoundInfo::read(GP::Stream& stream)
{
    if (stream.readUInt32() != kRecordFormat) return kStatusVersion;
    SoundInfo info;
    info.majorVersion = stream.readUInt32();
    info.minorVersion = stream.readUInt32();
    info.name = stream.readWString();
    info.author = stream.readWString();
    info.vendor = stream.readWString();
    info.comment = stream.readWString();
    info.icon = stream.readWString();
    info.numInputs = stream.readInt32();
    info.numOutputs = stream.readInt32();
    info.tempoTenths = stream.readUInt32();
    info.cpuUsage = stream.readUInt32();
    info.memoryUsage = stream.readUInt32();
    info.loadTime = stream.readUInt32();
    info.deviceType = stream.readInt32();

    const uint32_t lists = stream.readUInt32();
    if (!countFits(stream, lists, 4)) return kStatusMalformed;
    for (uint32_t list = 0; list < lists; ++list) {
        const uint32_t count = stream.readUInt32();
        if (!countFits(stream, count, 4)) return kStatusMalformed;
        for (uint32_t i = 0; i < count; ++i) {
            std::string text = stream.readWString();
            if (list == 0 && info.bankPath.size() < kBankPathKept) info.bankPath.push_back(std::move(text));
        }
    }
    if (!info.bankPath.empty() && info.bankPath.front() == "ZQ4" && info.deviceType == 0) info.deviceType = 1;

    uint32_t count = stream.readUInt32();
    if (!countFits(stream, count, 4)) return kStatusMalformed;
    for (uint32_t i = 0; i < count; ++i) {
        std::string text = stream.readWString();
        if (!text.empty()) info.attributes.insert(std::move(text));
    }
    count = stream.readUInt32();
    if (!countFits(stream, count, 8)) return kStatusMalformed;
    for (uint32_t i = 0; i < count; ++i) {
        std::string attribute = stream.readWString();
        std::string value = stream.readWString();
        info.setAttributeUserValue(attribute, value);
    }
    count = stream.readUInt32();
    if (!countFits(stream, count, 8)) return kStatusMalformed;
    for (uint32_t i = 0; i < count; ++i) {
        std::string key = stream.readWString();
        std::string value = stream.readWString();
        if (key.empty()) continue;
        if (value.empty())
            info.properties.erase(key);
        else
            info.properties.emplace(std::move(key), std::move(value));
    }
    if (!stream.isGood()) return kStatusMalformed;

    // Take the engine's extras back out of the special keys.
    for (auto it = info.properties.begin(); it != info.properties.end();) {
        const std::string& key = it->first;
        bool taken = true;
        if (key == kKeyFlags)
            info.flags = uint32_t(std::strtoul(it->second.c_str(), nullptr, 16));
        else if (key == kKeyColour)
            info.colour = it->second;
        else if (key == kKeyInputs)
            info.inputs = it->second;
        else if (key == kKeyOutputs)
            info.outputs = it->second;
        else if (hasPrefix(key, kPrefixBank))
            info.banks.insert(key.substr(kPrefixBank.size()));
        else if (hasPrefix(key, kPrefixComponent))
            info.components.insert(key.substr(kPrefixComponent.size()));
        else if (hasPrefix(key, kPrefixExternal))
            info.externalComponents.insert(key.substr(kPrefixExternal.size()));
        else if (hasPrefix(key, kPrefixAttributeSet))
            info.attributeSets[key.substr(kPrefixAttributeSet.size())] = it->second == " " ? std::string() : it->second;
        else
            taken = false;
        it = taken ? info.properties.erase(it) : std::next(it);
    }
    *this = std::move(info);
    return kStatusOk;
}

} // namespace OV::SOUND
