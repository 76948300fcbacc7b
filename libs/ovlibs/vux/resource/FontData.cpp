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
    // Faces made from the data are gone before their data manager.
    entries_.clear();
    if (--fontDataManagerCount == 0 && freeTypeLibrary != nullptr) {
        FT_Done_FreeType(freeTypeLibrary);
        freeTypeLibrary = nullptr;
    }
}

FT_LibraryRec_* FontDataManager::library()
{
    return freeTypeLibrary;
}

std::unique_ptr<FontData> FontDataManager::loadResource(uint32_t id)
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

FontData* FontDataManager::acquire(uint32_t id)
{
    auto found = entries_.find(id);
    if (found == entries_.end()) {
        std::unique_ptr<FontData> data = loadResource(id);
        if (data == nullptr) return nullptr;
        found = entries_.emplace(id, Entry{std::move(data), 0}).first;
    }
    ++found->second.uses;
    return found->second.data.get();
}

void FontDataManager::release(uint32_t id)
{
    const auto found = entries_.find(id);
    if (found != entries_.end() && --found->second.uses <= 0) entries_.erase(found);
}

int32_t FontDataManager::useCount(uint32_t id) const
{
    const auto found = entries_.find(id);
    return found == entries_.end() ? 0 : found->second.uses;
}

} // namespace OV::VUX::DETAIL
