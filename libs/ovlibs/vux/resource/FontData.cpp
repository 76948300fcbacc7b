/*
 * Finds the bytes of font files by resource id and runs one FreeType library for all managers
 * together. The first manager starts the library and the last one destroyed ends it, which also
 * ends any face still made from it. The loaded data only points into the resource, so it is valid
 * only while those bytes stay in place.
 */
#include "vux/resource/FontData.h"

#include "gp/ResourceStorage.h"
#include "vux/resource/ResourceManagerBase.h"

#include <ft2build.h>
#include FT_FREETYPE_H


namespace OV::VUX::DETAIL {

namespace {

// Managers live on the UI thread, so the count needs no lock.
int32_t fontDataManagerCount = 0;
FT_Library freeTypeLibrary = nullptr;

} // namespace

FontDataManager::FontDataManager()
{
    // The count is tested before it is raised. After a failed start the library stays null until
    // all managers are gone and a new one tries again.
    if (fontDataManagerCount++ == 0 && FT_Init_FreeType(&freeTypeLibrary) != 0) freeTypeLibrary = nullptr;
}

FontDataManager::~FontDataManager()
{
    if (--fontDataManagerCount == 0 && freeTypeLibrary != nullptr) {
        FT_Done_FreeType(freeTypeLibrary);
        freeTypeLibrary = nullptr;
    }
}

FT_LibraryRec_* FontDataManager::library()
{
    return freeTypeLibrary;
}

std::unique_ptr<FontData> FontDataManager::loadResource(ResourceEntry<FontData>& /*entry*/, uint32_t id,
                                                        int32_t /*flag*/)
{
    auto data = std::make_unique<FontData>();
    const auto stream = openToolkitResource(id, "TTFd");
    if (stream == nullptr) return data;
    const auto* resource = dynamic_cast<const GP::ResourceStorage*>(stream->storage());
    // Other kinds of storage offer no bytes to point at, so they count as unreadable, not as
    // missing.
    if (resource == nullptr) return nullptr;
    const uint64_t size = resource->size();
    if (size == 0) return data;
    // FreeType takes the size as a long; font files are far below 4 GB.
    if (size > UINT32_MAX || resource->bytes() == nullptr) return nullptr;
    data->bytes = resource->bytes();
    data->size = uint32_t(size);
    return data;
}

int32_t FontDataManager::useCount(uint32_t id) const
{
    const auto* entry = findEntry(id);
    // An entry whose load gave null counts as 0, whatever its own count says.
    return entry == nullptr || entry->resource() == nullptr ? 0 : entry->refCount;
}

} // namespace OV::VUX::DETAIL
