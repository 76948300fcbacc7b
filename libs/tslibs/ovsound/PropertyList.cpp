/*
 * Keeps properties as text pairs in the order they were added, without looking for duplicates, and
 * searches them from the front, so a second pair of a name is listed by entries() but not found by
 * name.
 */
#include "tslibs/ovsound/PropertyList.h"

#include <fmt/format.h>

#include <cctype>

namespace OV::SOUND {

void PropertyList::addText(const std::string& name, const char* text)
{
    // A null text becomes an empty string, so the name still exists for findText and findValue.
    entries_.emplace_back(name, text != nullptr ? text : "");
}

void PropertyList::addUnsigned(const std::string& name, uint32_t value) { entries_.emplace_back(name, fmt::format("{}", value)); }

void PropertyList::addFloat(const std::string& name, float value) { entries_.emplace_back(name, fmt::format("{}", value)); }

void PropertyList::addString(const std::string& name, const std::string& value) { entries_.emplace_back(name, value); }

const std::string* PropertyList::find(const std::string& name) const
{
    for (const auto& entry : entries_)
        if (entry.first == name) return &entry.second;
    return nullptr;
}

bool PropertyList::findText(const std::string& name, std::string& out) const
{
    const std::string* value = find(name);
    if (value == nullptr) return false;
    out = *value;
    return true;
}

bool PropertyList::findValue(const std::string& name, uint32_t& out) const
{
    const std::string* value = find(name);
    if (value == nullptr) return false;
    size_t i = 0;
    while (i < value->size() && std::isspace(static_cast<unsigned char>((*value)[i]))) ++i;
    uint64_t number = 0;
    size_t digits = 0;
    // "120.5" gives 120; "-3" has no digit at the start and leaves out alone.
    for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i, ++digits) {
        number = number * 10 + uint64_t((*value)[i] - '0');
        // Stopping here keeps the 64-bit number from wrapping on long texts: "4294967296" ends the
        // search with out unchanged.
        if (number > 0xFFFFFFFFu) return true;
    }
    if (digits != 0) out = uint32_t(number);
    return true;
}

} // namespace OV::SOUND
