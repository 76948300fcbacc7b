#pragma once
// The (name, text) pairs through which items show and take their properties.
// Values are formatted with fmt's default "{}" form; the first pair of a name wins.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace OV::SOUND {

class PropertyList {
public:
    void addText(const std::string& name, const char* text);
    void addUnsigned(const std::string& name, uint32_t value);
    void addFloat(const std::string& name, float value);
    void addString(const std::string& name, const std::string& value);

    // False when no pair has the name (exact, case-sensitive).
    bool findText(const std::string& name, std::string& out) const;
    // True when the name is there; out takes the decimal number its text starts
    // with and stays as it was when the text does not start with one that fits 32 bits.
    bool findValue(const std::string& name, uint32_t& out) const;

    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

private:
    const std::string* find(const std::string& name) const;

    std::vector<std::pair<std::string, std::string>> entries_;
};

} // namespace OV::SOUND
