/*
 * Keeps the fonts and the two face managers beneath them in step when sets are loaded and
 * unloaded.
 */
#include "vux/resource/FontManager.h"

#include "vux/resource/FontRecord.h"

namespace OV::VUX {

bool FontManager::loadSet(uint32_t setId)
{
    // When the font set cannot be read, both face managers are left untouched.
    if (!ResourceManagerBase::loadSet(setId)) return false;
    fontDataManager->loadSet(0);
    sizedFontDataManager->loadSet(0);
    return true;
}

void FontManager::unloadAll()
{
    ResourceManagerBase::unloadAll();
    sizedFontDataManager->unloadAll();
    fontDataManager->unloadAll();
}

std::unique_ptr<Font> FontManager::loadResource(DETAIL::ResourceEntry<Font>& /*entry*/, uint32_t id,
                                                int32_t /*flag*/)
{
    return loadFontResource(*this, id);
}

} // namespace OV::VUX
