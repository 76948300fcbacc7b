#pragma once
// The hidden feature switches: a few on/off flags read once per run from
// values of the application's registry key, tested by index elsewhere. A
// switch is on only when its value exists and is not 0. No user interface.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace OV::GP {

class FeatureSwitches {
public:
    // Index -> value name; the indices become positions of a name list.
    static void load(const std::map<int32_t, std::string>& names);
    // Reads the values of the open registry back end (user's key) once;
    // later calls change nothing until reset.
    static void readFromRegistry(const std::vector<std::string>& names);
    static void reset();
};

// True when the switches were read and the switch of that index is on.
bool isFeatureSwitchOn(int32_t index);

} // namespace OV::GP
