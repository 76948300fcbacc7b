#include "gp/ResourceRegistry.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace OV::GP {

namespace {

// Handles carry their hash, so no text is hashed again here; keys compare by address.
struct NameHash {
    size_t operator()(const InternedString* name) const { return name ? static_cast<size_t>(name->hash()) : 0; }
};

using IndexedKey = std::pair<const InternedString*, int32_t>;

struct IndexedHash {
    size_t operator()(const IndexedKey& key) const
    {
        const uint64_t nameHash = key.first ? key.first->hash() : 0;
        return static_cast<size_t>(nameHash ^ (static_cast<uint64_t>(static_cast<uint32_t>(key.second)) *
                                                        0x9ddfea08eb382d69ULL));
    }
};

constexpr size_t kInitialBuckets = 8;

const InternedString* foldedTypeName(std::string typeName)
{
    std::transform(typeName.begin(), typeName.end(), typeName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return internString(typeName);
}

using TypedKey = std::pair<const InternedString*, const InternedString*>;

struct TypedHash {
    size_t operator()(const TypedKey& key) const
    {
        const uint64_t typeHash = key.first ? key.first->hash() : 0;
        const uint64_t nameHash = key.second ? key.second->hash() : 0;
        return static_cast<size_t>(typeHash ^ (nameHash * 0x9ddfea08eb382d69ULL));
    }
};

struct ResourceTables {
    std::unordered_map<const InternedString*, ResourceData, NameHash> named{kInitialBuckets};
    std::unordered_map<IndexedKey, ResourceData, IndexedHash> indexed{kInitialBuckets};
    std::unordered_map<TypedKey, ResourceData, TypedHash> typed{kInitialBuckets};
};

ResourceTables& resourceTables()
{
    static ResourceTables* instance = new ResourceTables; // used until process exit
    return *instance;
}

TypedKey typedKey(const std::string& typeName, const std::string& name)
{
    return {foldedTypeName(typeName), foldedTypeName(name)};
}

} // namespace

void registerResource(const InternedString* name, ResourceData data)
{
    if (!name)
        throw std::invalid_argument("resource name missing");
    ResourceTables& r = resourceTables();
    if (!r.named.emplace(name, data).second)
        throw std::runtime_error("resource already registered");
}

ResourceData findResource(const InternedString* name)
{
    ResourceTables& r = resourceTables();
    const auto it = r.named.find(name);
    if (it == r.named.end())
        throw std::runtime_error("resource not found");
    return it->second;
}

ResourceData lookupNamedResource(const std::string& name)
{
    return findResource(internString(name));
}

void registerIndexedResource(const std::string& typeName, int32_t id, ResourceData data)
{
    if (!resourceTables().indexed.emplace(IndexedKey{foldedTypeName(typeName), id}, data).second)
        throw std::runtime_error("resource already registered");
}

ResourceData lookupIndexedResource(const std::string& typeName, int32_t id)
{
    ResourceTables& r = resourceTables();
    const auto it = r.indexed.find({foldedTypeName(typeName), id});
    if (it == r.indexed.end())
        throw std::runtime_error("resource not found");
    return it->second;
}

void registerTypedResource(const std::string& typeName, const std::string& name, ResourceData data)
{
    if (!resourceTables().typed.emplace(typedKey(typeName, name), data).second)
        throw std::runtime_error("resource already registered");
}

ResourceData lookupTypedResource(const std::string& typeName, const std::string& name)
{
    ResourceTables& r = resourceTables();
    const auto it = r.typed.find(typedKey(typeName, name));
    if (it == r.typed.end())
        throw std::runtime_error("resource not found");
    return it->second;
}

std::vector<std::string> typedResourceNames(const std::string& typeName)
{
    const InternedString* type = foldedTypeName(typeName);
    std::vector<std::string> names;
    for (const auto& [key, data] : resourceTables().typed)
        if (key.first == type)
            names.push_back(key.second->text());
    return names;
}

} // namespace OV::GP
