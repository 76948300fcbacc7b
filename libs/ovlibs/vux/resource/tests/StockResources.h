#pragma once
// Managers whose resources are made in the test instead of read from the
// executable: the first acquisition of an id takes what the test stocked, and a
// picture freed since comes back as a copy (a font does not come back).

#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceManager.h"

#include <algorithm>
#include <map>
#include <memory>
#include <type_traits>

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

    std::unique_ptr<Resource> loadResource(Entry& entry, uint32_t id, int32_t /*flag*/) override
    {
        const auto found = stock_.find(id);
        if (found == stock_.end() || found->second == nullptr) return nullptr;
        if constexpr (std::is_same_v<Resource, UIA::Picture>) {
            if (entry.propertiesPending) takeProperties(entry, *found->second);
            // The first load is the stocked picture itself, later ones copies of it.
            auto copy = std::make_unique<UIA::Picture>();
            const UIA::Picture& from = *found->second;
            if (from.width() > 0 && copy->setSize(from.width(), from.height(), true))
                std::copy(from.pixels(), from.pixels() + static_cast<size_t>(from.width()) * from.height(),
                          copy->pixels());
            std::swap(copy, found->second);
            return copy;
        } else {
            return std::move(found->second);
        }
    }

private:
    // The stocked picture's own properties stand in for the index's.
    static void takeProperties(DETAIL::PictureEntry& entry, const UIA::PictureProperties& from)
    {
        entry.setHasAlpha(from.hasAlpha());
        entry.setFrameLayout(static_cast<int32_t>(from.frameLayout()));
        entry.setFrameCount(static_cast<int32_t>(from.frameCount()));
        entry.setVerticalSlicing((from.sliceFlags() & UIA::PictureProperties::kSliceTopBottom) != 0);
        entry.setHorizontalSlicing((from.sliceFlags() & UIA::PictureProperties::kSliceLeftRight) != 0);
        entry.setTopMargin(from.topMargin());
        entry.setBottomMargin(from.bottomMargin());
        entry.setLeftMargin(from.leftMargin());
        entry.setRightMargin(from.rightMargin());
        entry.propertiesPending = false;
    }
    std::map<uint32_t, std::unique_ptr<Resource>> stock_;
};

using StockPictures = Stocked<PictureManager, DETAIL::PictureEntry, UIA::Picture>;

struct StockFonts : Stocked<FontManager, DETAIL::ResourceEntry<Font>, Font> {
    explicit StockFonts(PictureManager* pictures = nullptr) : Stocked(pictures) {}
};

// A window's resource manager, loaded with empty sets, whose managers take stock.
class StockResources : public ResourceManager {
public:
    StockResources() { load(0, 0); }
    std::unique_ptr<PictureManager> createPictureManager() override { return std::make_unique<StockPictures>(); }
    std::unique_ptr<FontManager> createFontManager(PictureManager* pictures) override
    {
        return std::make_unique<StockFonts>(pictures);
    }

    StockPictures* pictures() const { return static_cast<StockPictures*>(getPictureManager()); }
    StockFonts* fonts() const { return static_cast<StockFonts*>(getFontManager()); }
};

} // namespace OV::VUX::TESTS
