#pragma once
// The names under which modulation assignments and zone envelopes store their
// target kind (2..224 where named). A few older names are still accepted on
// reading and are written back under the kind's own name.

#include "engine/parameters/NameIdMap.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class BModTargetNameRegistry {
public:
    static constexpr int32_t kKindCount = 225;

    BModTargetNameRegistry() = default;
    BModTargetNameRegistry(const BModTargetNameRegistry&) = delete;
    BModTargetNameRegistry& operator=(const BModTargetNameRegistry&) = delete;

    // A text already in the map keeps its id; the reverse entry of `id` takes
    // `name` either way. `name` must outlive the registry; `id` lies in 0..224.
    void Register(const char* name, int32_t id);

    // True with a non-zero `id` when the name, or one of the older names, has
    // a kind. `additive` (the additive-intensity flag) is true for every name
    // but "intensity_upper"; unknown names give 0 and false.
    bool LookupId(std::string_view name, int32_t& id, bool& additive) const;
    // Null outside 0..224 and for a kind without a name; never an older name.
    const char* LookupName(int32_t id) const;

    size_t GetNameCount() const { return names_.size(); }

    // The 147 named kinds.
    void RegisterEngineNames();

private:
    NameIdMap names_;
    const char* reverse_[kKindCount] = {};
};

// Null until BuildModTargetNameRegistry, and again after the destroy.
extern BModTargetNameRegistry* gModTargetNameRegistry;

void BuildModTargetNameRegistry();
void DestroyModTargetNameRegistry();

// The lookups of the published registry. Without one every name gives 0,
// false and the flag true, and every id null. The engine parameter names are
// another registry with other ids ("volume" is 411 there, 2 here): a caller
// asks the one its record stores.
bool LookupModTargetId(std::string_view name, int32_t& id, bool& additive);
const char* LookupModTargetName(int32_t id);
