#include "gp/FeatureSwitches.h"

#include "gp/Registry.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace OV::GP {

namespace {

constexpr int32_t kFeatureSwitchLimit = 1024;

struct FeatureSwitchState {
    std::mutex mutex;
    bool read = false;
    std::vector<bool> bits;
};

std::atomic<HiddenFeatureQuery>& hiddenFeatureQuery()
{
    static std::atomic<HiddenFeatureQuery> query{nullptr};
    return query;
}

FeatureSwitchState& featureSwitchState()
{
    static FeatureSwitchState state;
    return state;
}

} // namespace

void FeatureSwitches::load(const std::string& subKey, const std::map<int32_t, std::string>& names)
{
    if (names.empty() || names.begin()->first < 0 || names.rbegin()->first >= kFeatureSwitchLimit)
        return;
    std::vector<std::string> byIndex(size_t(names.rbegin()->first) + 1);
    for (const auto& [index, name] : names)
        byIndex[size_t(index)] = name;
    readFromRegistry(subKey, byIndex);
}

void FeatureSwitches::readFromRegistry(const std::string& subKey, const std::vector<std::string>& names)
{
    FeatureSwitchState& state = featureSwitchState();
    std::lock_guard lock(state.mutex);
    if (state.read)
        return;
    // Set even when the key cannot be read: the registry is asked once per run.
    state.read = true;
    // The maker's key, opened as the maker-key opener of the settings layer does.
    Registry key;
    std::vector<Registry::ValueInfo> values;
    if (!key.open("Software\\Orvelle\\" + subKey, Registry::KeyRead | Registry::KeyCurrentUser) ||
        !key.listValues(values))
        return;
    state.bits.assign(names.size(), false);
    for (size_t index = 0; index < names.size(); ++index) {
        const std::string& name = names[index];
        // The store finds names in any letter case; a switch takes only its own.
        const bool listed = std::any_of(values.begin(), values.end(),
                                        [&](const Registry::ValueInfo& value) { return value.name == name; });
        uint32_t number = 0;
        state.bits[index] = !name.empty() && listed && key.readDWord(name, number) && number != 0;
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

void setHiddenFeatureQuery(HiddenFeatureQuery query) { hiddenFeatureQuery().store(query); }

bool isHiddenFeatureOn(int32_t feature)
{
    const HiddenFeatureQuery query = hiddenFeatureQuery().load();
    if (query != nullptr && query(feature))
        return true;
    return isFeatureSwitchOn(feature);
}

} // namespace OV::GP
