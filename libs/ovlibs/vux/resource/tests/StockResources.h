#pragma once
// Managers whose resources are made in the test instead of read from the
// executable: the first acquisition of an id takes what the test stocked.

#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"

#include <map>
#include <memory>

namespace OV::VUX::TESTS {

template <typename Manager, typename Entry, typename Resource> class Stocked : public Manager {
public:
    using Manager::Manager;

    // False when the id is 0 or already stocked, or the resource null.
    bool add(uint32_t id, std::unique_ptr<Resource> resource)
    {
        if (id == 0 || resource == nullptr || stock_.contains(id)) return false;
        stock_[id] = std::move(resource);
        return true;
    }

    int32_t useCount(uint32_t id) const
    {
        const Entry* entry = this->findEntry(id);
        return entry == nullptr ? 0 : entry->refCount;
    }

    std::unique_ptr<Resource> loadResource(Entry& /*entry*/, uint32_t id, int32_t /*flag*/) override
    {
        const auto found = stock_.find(id);
        return found == stock_.end() ? nullptr : std::move(found->second);
    }

private:
    std::map<uint32_t, std::unique_ptr<Resource>> stock_;
};

using StockPictures = Stocked<PictureManager, DETAIL::PictureEntry, UIA::Picture>;

struct StockFonts : Stocked<FontManager, DETAIL::ResourceEntry<Font>, Font> {
    StockFonts() : Stocked(nullptr) {}
};

} // namespace OV::VUX::TESTS
