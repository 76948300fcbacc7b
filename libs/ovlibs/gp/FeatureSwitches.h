#pragma once
// The hidden feature switches: a few on/off flags read once per run from
// values of the application's registry key, tested by index elsewhere. A
// switch is on only when its value exists under exactly its name and is a
// number other than 0. No user interface.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace OV::GP {

class FeatureSwitches {
public:
    // Index -> value name of the key "Software\\Orvelle\\<subKey>" of the
    // current user. A negative index or one of 1024 and above reads nothing.
    static void load(const std::string& subKey, const std::map<int32_t, std::string>& names);
    // The names by index; read once, later calls change nothing until reset.
    static void readFromRegistry(const std::string& subKey, const std::vector<std::string>& names);
    static void reset();
};

// True when the switches were read and the switch of that index is on.
bool isFeatureSwitchOn(int32_t index);

// A query that may turn a hidden feature on besides its switch (tests
// install one); null removes it. Any thread; the query must be too.
using HiddenFeatureQuery = bool (*)(int32_t feature);
void setHiddenFeatureQuery(HiddenFeatureQuery query);
// On when the installed query answers true for the feature, else as its switch
// (off for a negative number or one past the switches read).
bool isHiddenFeatureOn(int32_t feature);

} // namespace OV::GP
