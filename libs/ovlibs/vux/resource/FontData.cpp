#include "vux/resource/FontData.h"

#include "vux/resource/ResourceManagerBase.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <new>

namespace OV::VUX::DETAIL {

namespace {

// Managers live on the UI thread, so the count needs no lock.
int32_t fontDataManagerCount = 0;
FT_Library freeTypeLibrary = nullptr;

} // namespace

FontDataManager::FontDataManager()
{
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
    GP::IStorage* storage = stream->storage();
    storage->seek(0, GP::kSeekEnd);
    const int64_t size = storage->tell();
    storage->seek(0, GP::kSeekBegin);
    // FreeType takes the size as a long; font files are far below 4 GB.
    if (size <= 0 || size > int64_t(UINT32_MAX)) return size == 0 ? std::move(data) : nullptr;
    data->bytes.reset(new (std::nothrow) uint8_t[size_t(size)]);
    if (data->bytes == nullptr || stream->readBytes(data->bytes.get(), uint64_t(size)) != uint64_t(size))
        return nullptr;
    data->size = uint32_t(size);
    return data;
}

int32_t FontDataManager::useCount(uint32_t id) const
{
    const auto* entry = findEntry(id);
    return entry == nullptr || entry->resource() == nullptr ? 0 : entry->refCount;
}

} // namespace OV::VUX::DETAIL
