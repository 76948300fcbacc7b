#pragma once
// The descriptive record a sound container keeps with a sound: texts, bank
// path, attributes and properties, with the engine's own extras (colour,
// inputs/outputs texts, banks, components, attribute sets, flags) carried as
// special properties so that they travel through the container unchanged.

#include "gp/Stream.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace OV::SOUND {

class SoundInfo {
public:
    SoundInfo() = default;

    void reset() { *this = SoundInfo(); }
    void clear() { reset(); }

    // The first (smallest) bank name, or an empty text.
    std::string firstBank() const { return banks.empty() ? std::string() : *banks.begin(); }
    // Empties the banks and adds the text unless it is empty.
    void setBank(const std::string& bank)
    {
        banks.clear();
        if (!bank.empty()) banks.insert(bank);
    }
    bool addAttribute(const std::string& attribute)
    {
        return !attribute.empty() && attributes.insert(attribute).second;
    }
    void setFlags(uint32_t value) { flags = value; }
    bool isEmpty() const
    {
        return name.empty() && vendor.empty() && author.empty() && comment.empty() && colour.empty() &&
               inputs.empty() && outputs.empty() && banks.empty() && attributes.empty() && components.empty() &&
               externalComponents.empty() && attributeSets.empty() && icon.empty() && bankPath.empty() &&
               attributeUserValues.empty() && properties.empty();
    }
    // Sets bank-path entry i (0 to 2); appends when i equals the count.
    bool setBankPathEntry(size_t i, const std::string& text);
    // Adds the attribute when missing; a non-empty value becomes its user value,
    // an empty one removes it. True when anything changed.
    bool setAttributeUserValue(const std::string& attribute, const std::string& value);
    bool lastBankPathItem(std::string& out) const;

    // The stored record (format 2). read: 0, or 6 for another format, or 8 when
    // the data ends early or a count cannot be right; the record is replaced
    // only on success.
    uint32_t read(GP::Stream& stream);
    uint32_t write(GP::Stream& stream) const;

    bool operator==(const SoundInfo&) const = default;

    std::string name; // the sound's name
    std::string vendor;
    std::string author;
    std::string comment;
    std::string colour;
    std::string inputs;
    std::string outputs;
    std::set<std::string> banks;
    std::set<std::string> attributes;
    std::set<std::string> components;
    std::set<std::string> externalComponents;
    // Attribute -> the title of the set it belongs to.
    std::map<std::string, std::string> attributeSets;
    uint32_t flags = 0;

    uint32_t majorVersion = 1;
    uint32_t minorVersion = 0;
    std::string icon;
    int32_t numInputs = -1;
    int32_t numOutputs = -1;
    uint32_t tempoTenths = 0;
    uint32_t cpuUsage = 0;
    uint32_t memoryUsage = 0;
    uint32_t loadTime = 0;
    int32_t deviceType = 0;
    std::vector<std::string> bankPath;
    std::map<std::string, std::string> attributeUserValues;
    std::map<std::string, std::string> properties;
};

} // namespace OV::SOUND
