#pragma once
// Resources by id, counted by their users. Registered in code for now; a
// resource stays when its count returns to 0.

#include <cstdint>
#include <map>
#include <memory>

namespace OV::VUX::DETAIL {

template <typename Resource> class CountedResources {
public:
    // Replaces nothing: false when the id is 0 or taken, or the resource null.
    bool add(uint32_t id, std::unique_ptr<Resource> resource)
    {
        if (id == 0 || resource == nullptr || entries_.contains(id)) return false;
        entries_[id].resource = std::move(resource);
        return true;
    }

    // Null for an id that names nothing. The variant picks a look of the same
    // resource; those registered in code have one.
    Resource* acquire(uint32_t id, int32_t /*variant*/ = 0)
    {
        auto entry = entries_.find(id);
        if (entry == entries_.end()) return nullptr;
        ++entry->second.uses;
        return entry->second.resource.get();
    }

    void release(uint32_t id)
    {
        auto entry = entries_.find(id);
        if (entry != entries_.end() && entry->second.uses > 0) --entry->second.uses;
    }

    int32_t useCount(uint32_t id) const
    {
        auto entry = entries_.find(id);
        return entry == entries_.end() ? 0 : entry->second.uses;
    }

private:
    struct Entry {
        std::unique_ptr<Resource> resource;
        int32_t uses = 0;
    };
    std::map<uint32_t, Entry> entries_;
};

} // namespace OV::VUX::DETAIL
