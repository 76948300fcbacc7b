#include "gp/FeatureSwitches.h"

#include "gp/RegistryBackEnd.h"

#include <mutex>

namespace OV::GP {

namespace {

struct FeatureSwitchState {
    std::mutex mutex;
    bool read = false;
    std::vector<bool> bits;
};

FeatureSwitchState& featureSwitchState()
{
    static FeatureSwitchState state;
    return state;
}

} // namespace

void FeatureSwitches::load(const std::map<int32_t, std::string>& names)
{
    std::vector<std::string> byIndex;
    for (const auto& [index, name] : names) {
        if (index < 0)
            continue;
        if (size_t(index) >= byIndex.size())
            byIndex.resize(size_t(index) + 1);
        byIndex[size_t(index)] = name;
    }
    readFromRegistry(byIndex);
}

void FeatureSwitches::readFromRegistry(const std::vector<std::string>& names)
{
    FeatureSwitchState& state = featureSwitchState();
    std::lock_guard lock(state.mutex);
    if (state.read)
        return;
    state.read = true;
    state.bits.assign(names.size(), false);
    for (size_t index = 0; index < names.size(); ++index) {
        uint32_t value = 0;
        state.bits[index] = !names[index].empty() && readRegistryUInt(names[index], 0, value, 0) && value != 0;
    }
}

void FeatureSwitches::reset()
{
    FeatureSwitchState& state = featureSwitchState();
    std::lock_guard lock(state.mutex);
    state.read = false;
    state.bits.clear();
}

bool isFeatureSwitchOn(int32_t index)
{
    FeatureSwitchState& state = featureSwitchState();
    std::lock_guard lock(state.mutex);
    return state.read && index >= 0 && size_t(index) < state.bits.size() && state.bits[size_t(index)];
}

} // namespace OV::GP
