#pragma once
// The descriptive record a sound container keeps with a sound: texts, banks,
// attributes and components. Header-only until the container library itself
// exists; it keeps the record's fields and the operations the engine needs.

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace OV::SOUND {

class SoundInfo {
public:
    SoundInfo() = default;

    void reset() { *this = SoundInfo(); }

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
               externalComponents.empty() && attributeSets.empty();
    }

    std::string name;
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
};

} // namespace OV::SOUND
