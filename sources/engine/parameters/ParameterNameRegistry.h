#pragma once
// Stored instruments name engine parameters by text, never by number: an
// automation assignment carries its parameter's name. This process-wide
// registry turns those names into engine parameter ids and back. It is
// published at start-up and filled by the first lookup (most starts read no
// stored name: its 8,000 names held about 1 MiB for nothing), read by any
// number of threads, and freed at exit; the name texts are program constants that it points at and never
// copies. The modulation-target names are a registry of their own
// (ModTargetNameRegistry.h) with ids of their own: neither consults the other.

#include "engine/parameters/NameIdMap.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

// The engine parameter names: the parameters of the engine's objects, of the
// effects and of the script controls, with a few older alternative names that
// are accepted on reading and never written.
class BParameterNameRegistry {
public:
    static constexpr int32_t kIdCount = 10959;

    BParameterNameRegistry();
    BParameterNameRegistry(const BParameterNameRegistry&) = delete;
    BParameterNameRegistry& operator=(const BParameterNameRegistry&) = delete;

    // A text already in the map keeps its id; the reverse entry of `id` takes
    // `name` either way. `name` must outlive the registry; `id` lies in 0..10958.
    void Register(const char* name, int32_t id);
    // Inserts the alias or gives an existing one the new id.
    void RegisterAlias(const char* name, int32_t id);

    // The id of the name, then of the alias; 0 when neither is registered.
    int32_t LookupId(std::string_view name) const;
    // Never an alias; null outside 0..10958 and for an id without a name.
    const char* LookupName(int32_t id) const;

    size_t GetNameCount() const;
    size_t GetAliasCount() const;

    // Every name and alias of the engine.
    void RegisterEngineNames();
    // Every name and alias of the engine, registered by the first lookup or
    // count, on the thread that makes it. Call before the registry is shared.
    void RegisterEngineNamesOnFirstLookup() { engineNamesOnDemand_ = true; }

private:
    void FillOnDemand() const;

    bool engineNamesOnDemand_ = false;
    mutable std::once_flag engineNamesFilled_;
    NameIdMap names_;
    const char* reverse_[kIdCount] = {};
    NameIdMap aliases_;
};

// Null until BuildParameterNameRegistry, and again after the destroy.
extern BParameterNameRegistry* gParameterNameRegistry;

// Creates and publishes the registry, filled by its first lookup (a second
// call does nothing).
void BuildParameterNameRegistry();
// Frees the registry; a second call does nothing.
void DestroyParameterNameRegistry();

// The lookups of the published registry. Without one every name gives 0 and
// every id null, as for names and ids the registry does not know.
int32_t LookupParameterId(std::string_view name);
const char* LookupParameterName(int32_t id);
